/*
 * Turns a snapshot of the configuration globals and the connection pool into the tray's menu list,
 * icon, window title and popup position. TrayMenuStateNow takes the snapshot under the pool lock.
 * BuildTrayMenu uses it to pick the full or the reduced layout, each written in order through
 * MenuWriter. TrayLookFor and TrayIconFor choose the icon from the same snapshot. The builders and
 * the icon choice read only the snapshot, so they can be called on a state built by hand.
 */
#include "app/tray_menu.h"

#include <mutex>

#include "app/shell_images.h"
#include "boardcomm/em_board.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/wireless_dongle.h"
#include "foundation/config_globals.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"

namespace {

// Values compared with the snapshot's manufacture field; QLT hides remote diagnosis and
// configuration and has its own icons.
constexpr int MANUFACTURE_QLT = 17;
constexpr int MANUFACTURE_VANTREL = 22;
constexpr int MANUFACTURE_VANTREL_TEPA = 23;
constexpr int MANUFACTURE_OEM = 10;

// TrayActionInfoOf indexes this array by the enum's integer value, so the rows must stay in
// TrayAction order, one per action.
const std::array<TrayActionInfo, TRAY_ACTION_NUM> kActions = {{
    {TrayAction::SetScreenDialog, "SetScreenDialog", 130},
    {TrayAction::HotKeytest, "HotKeytest", 134},
    {TrayAction::About, "About", 136},
    {TrayAction::DealWithQuit, "DealWithQuit", 10},
    {TrayAction::BurnBoardInfoDialog, "BurnBoardInfoDialog", 450},
    {TrayAction::SimulateHotkeyDialog, "SimulateHotkeyDialog", 487},
    {TrayAction::SetWirelessDialog, "SetWirelessDialog", 515},
    {TrayAction::PktLossTestDialog, "PktLossTestDialog", 540},
    {TrayAction::RemoteDiagnoseDialog, "RemoteDiagnoseDialog", 593},
    {TrayAction::SetConfigDialog, "SetConfigDialog", 650},
    {TrayAction::DealWithLeftCalibrate, "DealWithLeftCalibrate", 664},
    {TrayAction::DealWithRightCalibrate, "DealWithRightCalibrate", 665},
    {TrayAction::DealWithSetAP, "DealWithSetAP", 710},
    {TrayAction::DealWithSetProjector, "DealWithSetProjector", 757},
    {TrayAction::DealWithCapSen, "DealWithCapSen", 724},
    {TrayAction::DealWithNoDriverCalibrate, "DealWithNoDriverCalibrate", 756},
    {TrayAction::MultiIRTestDialog, "MultiIRTestDialog", 545},
    {TrayAction::LinearTestDialog, "LinearTestDialog", 570},
    {TrayAction::LightTestDialog, "LightTestDialog", 609},
}};

// Appends entries in the order given; the layouts below read as the lists
// of the two menus.
class MenuWriter {
public:
    explicit MenuWriter(TrayMenu &menu) : m_menu(menu) {}
    // Each call returns the writer so entries chain in list order: w.sep().act(X) appends a
    // default-constructed entry and then X.
    MenuWriter &sep()
    {
        m_menu.entries.push_back(TrayMenuEntry{});
        return *this;
    }
    MenuWriter &act(TrayAction a)
    {
        TrayMenuEntry e;
        e.kind = TrayMenuEntry::Action;
        e.action = a;
        m_menu.entries.push_back(e);
        return *this;
    }

private:
    TrayMenu &m_menu;
};

// The AP entry shows for a value of 1 or 2; 0 or any other value hides it.
bool ApMenuOn(const TrayMenuState &s)
{
    return s.apShowMenu == 1 || s.apShowMenu == 2;
}
bool CapSenMenuOn(const TrayMenuState &s)
{
    // slot0BoardType is -1 when slot 0 is empty, so this stays false without a board in that slot,
    // whatever capSensivity says.
    return s.slot0BoardType == BOARD_TYPE_CAPACITIVE && s.capSensivity == 1;
}

// With no dongle, neither wireless entry appears. The packet-loss entry also needs the
// hotkey-test-page flag; it has no flag of its own.
void AddWireless(MenuWriter &w, const TrayMenuState &s)
{
    if (!s.donglePresent)
        return;
    w.sep().act(TrayAction::SetWirelessDialog);
    if (s.hotkeyTestPage == 1)
        w.sep().act(TrayAction::PktLossTestDialog);
}

} // namespace

const std::array<TrayActionInfo, TRAY_ACTION_NUM> &TrayActionTable()
{
    return kActions;
}

const TrayActionInfo &TrayActionInfoOf(TrayAction action)
{
    return kActions[static_cast<int>(action)];
}

TrayMenuState TrayMenuStateNow()
{
    TrayMenuState s;
    s.manufacture = g_nManufacture;
    s.oemSoftware = g_nSupportOEMSoftware;
    s.supportOtherBrd = g_nSupportOtherBrd;
    s.writeFlash = g_nWriteFlash;
    s.dualMode = g_nDualMode;
    s.noDriverCalMenu = g_nNoDriverCalMenu;
    s.hotkeyTestPage = g_nHotkeyTestPage;
    s.simulateHotkey = g_nSimulateHotkey;
    s.multiIRTest = g_nMultiIRTest;
    s.linearTest = g_nLinearTest;
    s.lightTest = g_nLightTest;
    s.remoteDiagnose = g_nRemoteDiagnose;
    s.configMenu = g_nConfigMenu;
    s.apShowMenu = g_nIsAPNFC;
    s.capSensivity = g_nCapSensivity;
    s.projectorMenu = g_nProjectorMenu;

    s.otherBrdType = g_nOtherBrdType;
    s.enableTouch = g_nEnableTouch;
    s.nfcDevType = g_com_nNFCDevType;
    int comNo = 0, node = 0;
    // Only a return of exactly 1 counts as a dongle; the port and node it fills in are not used.
    s.donglePresent = g_cWireless.GetDongleInfo(&comNo, &node) == 1;

    // The guard is held until return, so the total, the board types and slot 0 all come from one
    // consistent view of the pool.
    std::lock_guard<PoolMutex> guard(g_cPool.Lock());
    s.poolTotal = g_cPool.m_nTotalNum;
    for (int i = 0; i < s.poolTotal; ++i) {
        const int seq = g_cPool.GetValidSeq(i);
        // The first walk index without a valid slot stops the walk. boardTypes then holds only the
        // types found before it, and the full menu refuses to attach.
        if (!IsValidSeq(seq)) {
            s.poolConsistent = false;
            break;
        }
        s.boardTypes.push_back(g_cPool.ConInfo[seq].boardType);
    }
    s.slot0BoardType = g_cPool.IsUsed(0) ? g_cPool.ConInfo[0].boardType : -1;
    return s;
}

bool IsOtherBoardMode(const TrayMenuState &s)
{
    return s.supportOtherBrd == 1 && s.otherBrdType == 1;
}

TrayMenu BuildFullTrayMenu(const TrayMenuState &s)
{
    TrayMenu menu;
    menu.kind = TrayMenuKind::Full;
    MenuWriter w(menu);

    if (s.writeFlash == 1)
        w.act(TrayAction::BurnBoardInfoDialog).sep();
    // dualMode 3 replaces the single screen entry with a left and a right calibration entry,
    // separated by a divider.
    if (s.dualMode == 3)
        w.act(TrayAction::DealWithLeftCalibrate).sep().act(TrayAction::DealWithRightCalibrate);
    else
        w.act(TrayAction::SetScreenDialog);
    if (s.noDriverCalMenu == 1)
        w.act(TrayAction::DealWithNoDriverCalibrate);
    if (s.hotkeyTestPage == 1)
        w.sep().act(TrayAction::HotKeytest);
    if (s.simulateHotkey == 1)
        w.sep().act(TrayAction::SimulateHotkeyDialog);

    bool multiIR = false;
    bool composite = false;
    // In other-board mode the board types are not read, so multiIR and composite stay false and
    // the multi-IR entry cannot appear in this layout.
    if (!IsOtherBoardMode(s)) {
        if (!s.poolConsistent) {
            // A partial menu is returned with attach cleared; only the entries written before this
            // point are in it.
            menu.attach = false;
            return menu;
        }
        for (int type : s.boardTypes) {
            multiIR = multiIR || IsMultiIRBoard(type);
            composite = composite || IsCompositeBoard(type);
        }
    }

    AddWireless(w, s);
    if ((multiIR || composite) && s.multiIRTest == 1)
        w.sep().act(TrayAction::MultiIRTestDialog);
    if (s.linearTest == 1)
        w.sep().act(TrayAction::LinearTestDialog);
    if (s.lightTest == 1)
        w.sep().act(TrayAction::LightTestDialog);
    if (s.manufacture != MANUFACTURE_QLT) {
        if (s.remoteDiagnose == 1)
            w.sep().act(TrayAction::RemoteDiagnoseDialog);
        if (s.configMenu == 1)
            w.sep().act(TrayAction::SetConfigDialog);
    }
    if (ApMenuOn(s))
        w.sep().act(TrayAction::DealWithSetAP);
    if (CapSenMenuOn(s))
        w.sep().act(TrayAction::DealWithCapSen);
    // The projector entry needs NFC device type 2 as well as its own menu flag.
    if (s.nfcDevType == 2 && s.projectorMenu == 1)
        w.sep().act(TrayAction::DealWithSetProjector);
    w.sep().act(TrayAction::About).act(TrayAction::DealWithQuit);
    return menu;
}

TrayMenu BuildOtherBoardTrayMenu(const TrayMenuState &s)
{
    TrayMenu menu;
    menu.kind = TrayMenuKind::Reduced;
    MenuWriter w(menu);

    if (s.writeFlash == 1)
        w.act(TrayAction::BurnBoardInfoDialog).sep();
    AddWireless(w, s);
    // Unlike the full layout, the multi-IR entry below depends only on its flag, not on the
    // connected board types.
    if (s.manufacture != MANUFACTURE_QLT && s.remoteDiagnose == 1)
        w.sep().act(TrayAction::RemoteDiagnoseDialog);
    if (s.multiIRTest == 1)
        w.sep().act(TrayAction::MultiIRTestDialog);
    if (s.lightTest == 1)
        w.sep().act(TrayAction::LightTestDialog);
    if (s.manufacture != MANUFACTURE_QLT && s.configMenu == 1)
        w.sep().act(TrayAction::SetConfigDialog);
    if (ApMenuOn(s))
        w.sep().act(TrayAction::DealWithSetAP);
    if (CapSenMenuOn(s))
        w.sep().act(TrayAction::DealWithCapSen);
    w.sep().act(TrayAction::About).act(TrayAction::DealWithQuit);
    return menu;
}

TrayMenu BuildTrayMenu(const TrayMenuState &s)
{
    // An empty pool always gets the reduced layout, even when other-board mode is off.
    if (TrayLookFor(s) == TrayLook::NoBoard || IsOtherBoardMode(s))
        return BuildOtherBoardTrayMenu(s);
    return BuildFullTrayMenu(s);
}

TrayLook TrayConnectedLook(const TrayMenuState &s)
{
    return s.enableTouch == 1 ? TrayLook::TouchOn : TrayLook::TouchOff;
}

TrayLook TrayLookFor(const TrayMenuState &s)
{
    // A zero or negative total means no board; otherwise the touch flag picks between the two
    // connected looks.
    return s.poolTotal <= 0 ? TrayLook::NoBoard : TrayConnectedLook(s);
}

TrayIconChoice TrayIconFor(const TrayMenuState &s, TrayLook look)
{
    // Whoever asks for an icon name is about to load it.
    ShellImages_Register();
    const int m = s.manufacture;
    switch (look) {
    case TrayLook::TouchOn:
        // QLT is checked before other-board mode, so a QLT build shows its own icon even in that
        // mode.
        if (m == MANUFACTURE_QLT)
            return {":/images/QLT_OK.png", 139};
        if (IsOtherBoardMode(s))
            return {":/images/otherbrd.png", 139};
        if (m == MANUFACTURE_VANTREL)
            return {":/images/VantrelBoard.png", 139};
        if (m == MANUFACTURE_VANTREL_TEPA)
            return {":/images/VantrelBoard_TepaCnt.png", 139};
        return {":/images/iconok.png", 139};
    case TrayLook::TouchOff:
        if (m == MANUFACTURE_QLT)
            return {":/images/QLT_Disable.png", 139};
        return {":/images/disable.png", 139};
    case TrayLook::NoBoard: break;
    }
    // Reached only for NoBoard; connected looks pair with 139 and this look with 171.
    if (m == MANUFACTURE_QLT)
        return {":/images/QLT_Error.png", 171};
    if (m == MANUFACTURE_VANTREL)
        return {":/images/VantrelBoardDisconnect.png", 171};
    if (m == MANUFACTURE_VANTREL_TEPA)
        return {":/images/VantrelBoard_TepaDisCnt.png", 171};
    return {":/images/iconerror.png", 171};
}

const char *TrayWindowTitle(const TrayMenuState &s)
{
    // The first title needs both manufacture 10 and the OEM-software flag at 1; anything else gets
    // the second.
    return s.manufacture == MANUFACTURE_OEM && s.oemSoftware == 1 ? "Slatehost" : "PZN-Framehost";
}

// The menu opens 20 px right of and below the point, and flips to 10 px left of or above it when
// it would come within 20 px of the main screen's edge. Example: point (1900,500), menu 200x300,
// screen 1920x1080 at the origin: 1900 > 1920-200-20 = 1700 gives x = 1900-200-10 = 1690; 500 ≤
// 1080-300-20 = 760 gives y = 520.
QPoint TrayMenuPopupPos(QPoint topLeft, QSize menu, const QRect &mainScreen)
{
    const int w = menu.width();
    const int h = menu.height();
    const int right = mainScreen.x() + mainScreen.width();
    const int bottom = mainScreen.y() + mainScreen.height();
    int x = topLeft.x() + 20;
    if (topLeft.x() > right - w - 20)
        x = topLeft.x() - w - 10;
    int y = topLeft.y() + 20;
    if (topLeft.y() > bottom - h - 20)
        y = topLeft.y() - h - 10;
    return QPoint(x, y);
}
