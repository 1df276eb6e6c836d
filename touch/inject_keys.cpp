// Key strokes of hotkey functions and of the two OEM key maps.
#include <QString>
#include <QStringList>

#include "foundation/debug_log.h"
#include "platform/app_window_link.h"
#include "platform/desktop_windows.h"
#include "platform/input_injector.h"
#include "platform/process_launcher.h"
#include "touch/app_link.h"
#include "touch/gui_state.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pub_com_class.h"

namespace {

// Virtual-key numbers used below. Letter keys are passed as their uppercase character codes, such
// as 'Z', and digit keys as '0' to '9'.
enum VK {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_LWIN = 91,
    VK_F4 = 115,
    VK_VOLUME_DOWN = 174,
    VK_VOLUME_UP = 175
};

// Presses a combination written inline. For example, Keys({VK_CONTROL, 'Z'}) presses Control and
// then Z. The list's array lives until the full expression ends, so the begin pointer stays valid
// for the whole SimulateKeyCombination call.
void Keys(std::initializer_list<int> keys)
{
    SimulateKeyCombination(keys.begin(), static_cast<int>(keys.size()));
}

// The driver's own main window, found once and then remembered.
tavimo::platform::DesktopWindowId ownMainWindow = 0;

// True only when the driver's own main window is the active one. A lookup that finds nothing
// leaves 0 and is tried again on the next call. A found id is kept and never looked up again.
bool OwnWindowIsActive()
{
    auto &w = tavimo::platform::desktopWindows();
    if (ownMainWindow == 0)
        ownMainWindow = w.findWindow("QuorvaneComm", "PZN-Framehost");
    return ownMainWindow != 0 && w.activeWindow() == ownMainWindow;
}

} // namespace

// keys must hold at least count values. A count of 0 or less injects nothing.
void SimulateKeyCombination(const int *keys, int count)
{
    auto &inj = tavimo::platform::injector();
    for (int i = 0; i < count; ++i)
        inj.key(keys[i], true);
    // Released in the order pressed, as the boards' users have always had it.
    for (int i = 0; i < count; ++i)
        inj.key(keys[i], false);
}

// Maps a hotkey function number to one action. Numbers that are not listed do nothing: negatives,
// 14 to 17, 19 to 30, 33 to 39 and anything above 41. comNo is used only by calibration (11) and
// the log line.
void SimulateFunctionKey(int comNo, int functionID)
{
    WriteDebugLog(LOG_PUB, "SimulateFunctionKey", LOG_LEVEL_DETAIL, "SimulateFunctionKey(comNo=%d, functionID=%d)",
                  comNo, functionID);
    switch (functionID) {
    case 0: Keys({VK_CONTROL, 'Z'}); break;
    case 1: Keys({VK_NEXT}); break;
    case 2: Keys({VK_PRIOR}); break;
    case 3: Keys({VK_CONTROL, 'C'}); break;
    case 4: Keys({VK_CONTROL, 'X'}); break;
    case 5: Keys({VK_CONTROL, 'V'}); break;
    case 6: Keys({VK_RETURN}); break;
    case 7: Keys({VK_TAB}); break;
    case 8: Keys({VK_ESCAPE}); break;
    case 9: Keys({VK_BACK}); break;
    // The Alt+F4 stroke is withheld while the driver's own main window is active and no tool
    // dialog is open. With the tool dialog open, the stroke goes out even over the driver's
    // window.
    case 10:
        if (g_gui_bToolDlgOpen == 0 && OwnWindowIsActive())
            break;
        Keys({VK_MENU, VK_F4});
        break;
    case 11: g_cPubComClass.EmitDoCalibrate(comNo); break;
    case 12: Keys({VK_CONTROL, 'Y'}); break;
    // Starts the application only when g_hAppWnd no longer names a window. A running application
    // is left as it is.
    case 13:
        if (!tavimo::platform::appWindowLink().isWindow(g_hAppWnd))
            APP_Start(0);
        break;
    case 18: Keys({VK_LWIN, 'D'}); break;
    case 31: Keys({VK_VOLUME_UP}); break;
    case 32: Keys({VK_VOLUME_DOWN}); break;
    case 40: Keys({VK_CONTROL, 'P'}); break;
    case 41: Keys({VK_CONTROL, 'A'}); break;
    default: break;
    }
}

// Ids 0 to 9 press Control, Alt and Shift with the digit; for example, 3 gives
// Control+Alt+Shift+'3'. The parameter is unsigned, so a negative id passed in wraps to a large
// value and is rejected as above 9.
void VantrelSimulateKeyPress(unsigned functionID)
{
    if (functionID > 9) {
        WriteDebugLog(LOG_PUB, "VantrelSimulateKeyPress", LOG_LEVEL_DETAIL, "nFunctionID(%d) invalid",
                      static_cast<int>(functionID));
        return;
    }
    Keys({VK_CONTROL, VK_MENU, VK_SHIFT, static_cast<int>('0' + functionID)});
}

// Ids 0 to 14 each map to one action, and larger ids are logged and ignored. Most keys come from
// KeyIdToVirtualKey rather than fixed codes.
void LumetraSimulateKeyPress(unsigned functionID)
{
    if (functionID > 14) {
        WriteDebugLog(LOG_PUB, "LumetraSimulateKeyPress", LOG_LEVEL_DETAIL, "nFunctionID(%d) invalid",
                      static_cast<int>(functionID));
        return;
    }
    WriteDebugLog(LOG_PUB, "LumetraSimulateKeyPress", LOG_LEVEL_DETAIL, "in");
    // The three modifiers are looked up once per call and shared by every case that needs them.
    const int ctrl = KeyIdToVirtualKey(2), alt = KeyIdToVirtualKey(8), shift = KeyIdToVirtualKey(5);
    switch (functionID) {
    case 0: Keys({KeyIdToVirtualKey(13)}); break;
    case 1: Keys({ctrl, alt, shift, KeyIdToVirtualKey(16)}); break;
    case 2: Keys({ctrl, alt, shift, KeyIdToVirtualKey(17)}); break;
    case 3: Keys({ctrl, alt, shift, KeyIdToVirtualKey(18)}); break;
    case 4: Keys({ctrl, alt, shift, KeyIdToVirtualKey(19)}); break;
    case 5: Keys({ctrl, 'Z'}); break;
    case 6: Keys({ctrl, 'Y'}); break;
    case 7: Keys({KeyIdToVirtualKey(9)}); break;
    case 8: Keys({ctrl, 'P'}); break;
    case 9: Keys({KeyIdToVirtualKey(14)}); break;
    case 10: Keys({KeyIdToVirtualKey(15)}); break;
    case 11:
        // The desktop's web browser, opened without a page of ours.
        tavimo::platform::processLauncher().startDetached(QStringLiteral("xdg-open"), {QStringLiteral("about:blank")});
        break;
    case 12: Keys({alt, KeyIdToVirtualKey(12)}); break;
    case 13: Keys({ctrl, alt, shift, KeyIdToVirtualKey(20)}); break;
    // This id sends no key stroke; it only posts the configuration action.
    case 14: g_cPubComClass.PostTriggeredToSetconfigAction(); break;
    default: break;
    }
}
