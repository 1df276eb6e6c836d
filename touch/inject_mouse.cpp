// The mouse of the main pen in plain, virtual-mouse and native-touch mode.
#include <mutex>

#include "foundation/cal_point.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ms_clock.h"
#include "foundation/platform_services.h"
#include "platform/input_injector.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_state.h"
#include "touch/touch_library_binding.h"

using tavimo::platform::MouseButton;

// 1 while the main pen's press is held as injected here. Down sets it and Up clears it. Move, the
// double-click path and the report to the application all decide by it, one value for every board.
int g_nLeftDown = 0;
// Last pixel position on the virtual desktop. A call with flag other than 1 reuses it.
int g_nLastRelX = 0;
int g_nLastRelY = 0;

// Runs at pipeline start and clears all 30 native-touch entries and the work id. It leaves
// g_nMTPenID and g_nMTIDUsed as they are; MT_ClearAll clears those.
void ResetInjectionState()
{
    g_nLeftDown = 0;
    g_nLastRelX = g_nLastRelY = 0;
    for (int k = 0; k < 30; ++k) {
        g_nMTDownFlag[k] = 0;
        g_nMTPending[k] = 0;
        g_nMTQueueCount[k] = 0;
    }
    g_nMTWorkPenID = 0;
    g_nMTLastUpTime = 0;
    g_nMTLastUpID = 0;
}

namespace {

// Both axes in the two lanes of one register: each lane rounds as the
// scalar form, actScreen * (abs / ABS_COORD_MAX) + actScreenStart, does.
typedef double TwoDoubles __attribute__((vector_size(16)));

// Take actScreenX 1920, actScreenStartX 0 and absX at half of ABS_COORD_MAX. Then x = 1920 * 0.5 +
// 0 = 960. The int cast truncates toward zero in each lane, as the scalar form does.
void ReportPixels(const CConnectPool::ReportBoard &rb, int absX, int absY, int *px, int *py)
{
    const TwoDoubles abs{static_cast<double>(absX), static_cast<double>(absY)};
    const TwoDoubles size{static_cast<double>(rb.actScreenX), static_cast<double>(rb.actScreenY)};
    const TwoDoubles start{static_cast<double>(rb.actScreenStartX), static_cast<double>(rb.actScreenStartY)};
    const TwoDoubles pix = size * (abs / double{ABS_COORD_MAX}) + start;
    *px = static_cast<int>(pix[0]);
    *py = static_cast<int>(pix[1]);
}

} // namespace

// Uses the board's report copy when CurrentBoard has one, without taking the pool lock. Otherwise
// it reads the pool's connection info under the lock. For a board with no slot it returns false
// and leaves *px and *py untouched.
bool AbsToPixel(int comNo, int absX, int absY, int *px, int *py)
{
    if (const CConnectPool::ReportBoard *rb = CConnectPool::CurrentBoard(comNo)) {
        ReportPixels(*rb, absX, absY, px, py);
        return true;
    }
    std::lock_guard<PoolMutex> guard(g_cPool.Lock());
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return false;
    const CONNECTINFO &ci = g_cPool.ConInfo[seq];
    *px = static_cast<int>(ci.ActScreenX * (absX / double{ABS_COORD_MAX}) + ci.ActScreenStartX);
    *py = static_cast<int>(ci.ActScreenY * (absY / double{ABS_COORD_MAX}) + ci.ActScreenStartY);
    return true;
}

namespace {

auto &Inj()
{
    return tavimo::platform::injector();
}

// Pixels by flag: 1 converts and stores, 0 reuses the last position.
void Pixels(int flag, int comNo, int absX, int absY)
{
    // Any flag other than 1 does nothing. A board missing from the pool also leaves the last
    // position unchanged.
    if (flag != 1)
        return;
    int x = 0, y = 0;
    if (AbsToPixel(comNo, absX, absY, &x, &y)) {
        g_nLastRelX = x;
        g_nLastRelY = y;
    }
}

// The main pen's position for the application, k 1 first down, 2 move, 0 lift.
void ReportMainPen(int seq, int k)
{
    // Nothing is posted unless the application asked for the main pen and is running. It is also
    // withheld while native multi-touch is both supported and enabled.
    if (g_nSendMainPenToApp != 1 || IsAppRuning() != 1 || (g_nMTSupport == 1 && g_nEnableMT == 1))
        return;
    const int p = MT_FindPenByContact(g_nWorkPenID);
    // A work pen with no valid pen slot is reported with id 0.
    const int m = IsValidPenID(p) ? g_nMTPenID[seq][p] : 0;
    static const char *const kLog[3] = {"主控笔抬笔(ID=%d, x=%d, y=%d)", "主控笔首次落下(ID=%d, x=%d, y=%d)",
                                        "主控笔落下移动(ID=%d, x=%d, y=%d)"};
    WriteDebugLog(LOG_PUB, "ReportMainPen", LOG_LEVEL_DETAIL, kLog[k], m, g_nLastRelX, g_nLastRelY);
    // Packs id, kind and x into one value. For id 2, a move (k 2) and x 100: 2 * 0x30000 + 2 *
    // 0x10000 + 100 = 0x80064. y goes as the second argument.
    const std::int64_t wParam = static_cast<std::int64_t>(m) * 0x30000 + k * 0x10000 + g_nLastRelX;
    APP_PostPenMessage(wParam, g_nLastRelY);
}

} // namespace

// Needs the board in the pool and a valid pen slot for the work pen. Without either, nothing
// happens and g_nLeftDown stays as it was.
void SimulateMouseDown(int flag, int comNo, int absX, int absY)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return;
    const int p = MT_FindPenByContact(g_nWorkPenID);
    if (!IsValidPenID(p))
        return;
    Pixels(flag, comNo, absX, absY);
    g_nPenState[seq][p] = PEN_STATE_DOWN;
    WriteDebugLog(LOG_PUB, "SimulateMouseDown", LOG_LEVEL_DETAIL,
                  "      SimulateMouseDown(comNo=%d, seqNo=%d, flag=%d, rel_x=%d, rel_Y=%d) g_nIsMTOK=%d, "
                  "g_nMTSupport=%d, g_nLeftDown=%d, g_nEnableMT=%d",
                  comNo, seq, flag, g_nLastRelX, g_nLastRelY, g_nIsMTOK.load(), g_nMTSupport, g_nLeftDown,
                  g_nEnableMT.load());
    // Only the first down of a press is reported; repeated downs while held are not.
    if (g_nLeftDown == 0)
        ReportMainPen(seq, 1);
    // Plain moves the cursor only for fresh coordinates and presses the left button. NativeTouch
    // sends a contact. VirtualMouse moves the library cursor and presses only on the first down.
    switch (InjectModeFor(seq)) {
    case InjectMode::Plain:
        if (flag == 1)
            Inj().moveCursor(g_nLastRelX, g_nLastRelY);
        Inj().mouseButton(MouseButton::Left, true);
        break;
    case InjectMode::NativeTouch: MT_MouseDown(seq, p, g_nLastRelX, g_nLastRelY); break;
    case InjectMode::VirtualMouse:
        if (flag == 1 && g_stTouchCalls.MoveTo_Ex)
            g_stTouchCalls.MoveTo_Ex(g_nLastRelX, g_nLastRelY);
        if (g_nLeftDown == 0)
            VirtualMouseDown();
        break;
    }
    // Set after the mode switch, so the checks above still see the state before this call.
    g_nLeftDown = 1;
}

// Unlike Down, this runs without a valid pen slot as well. In that case only the pen state and the
// native-touch lift are skipped.
void SimulateMouseUp(int flag, int comNo, int absX, int absY)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return;
    const int p = MT_FindPenByContact(g_nWorkPenID);
    const bool pen = IsValidPenID(p);
    Pixels(flag, comNo, absX, absY);
    if (pen)
        g_nPenState[seq][p] = PEN_STATE_UP;
    WriteDebugLog(
        LOG_PUB, "SimulateMouseUp", LOG_LEVEL_DETAIL,
        "      SimulateMouseUp(comNo=%d, seqNo=%d, flag=%d, rel_x=%d, rel_Y=%d) g_nIsMTOK=%d, g_nMTSupport=%d, "
        "g_nLeftDown=%d",
        comNo, seq, flag, g_nLastRelX, g_nLastRelY, g_nIsMTOK.load(), g_nMTSupport, g_nLeftDown);
    // A lift is reported only when a press was held.
    if (g_nLeftDown == 1)
        ReportMainPen(seq, 0);
    switch (InjectModeFor(seq)) {
    case InjectMode::Plain:
        // Plain always moves to the last position before releasing, even for flag 0.
        Inj().moveCursor(g_nLastRelX, g_nLastRelY);
        Inj().mouseButton(MouseButton::Left, false);
        break;
    case InjectMode::NativeTouch:
        if (g_nLeftDown == 1 && pen)
            MT_MouseUp(seq, p);
        break;
    case InjectMode::VirtualMouse:
        if (g_stTouchCalls.MoveTo_Ex)
            g_stTouchCalls.MoveTo_Ex(g_nLastRelX, g_nLastRelY);
        if (g_nLeftDown == 1) {
            if (g_stTouchCalls.LeftUp)
                g_stTouchCalls.LeftUp(1);
            WriteDebugLog(LOG_PUB, "SimulateMouseUp", LOG_LEVEL_DETAIL, "VirtualMouseUp");
        }
        // The 20 ms pause follows every virtual-mouse release, held or not.
        SleepMs(20);
        break;
    }
    // Cleared in every mode, so a later Up finds nothing held.
    g_nLeftDown = 0;
}

void SimulateMouseMove(int comNo, int absX, int absY)
{
    SimulateMouseMoveFor(g_cPool.GetSeq(comNo), CConnectPool::CurrentBoard(comNo), comNo, absX, absY);
}

// Always takes fresh coordinates: from rb when given, otherwise through the pool. If the board is
// missing from the pool, the old position stays.
void SimulateMouseMoveFor(int seq, const CConnectPool::ReportBoard *rb, int comNo, int absX, int absY)
{
    if (seq < 0)
        return;
    if (rb != nullptr)
        ReportPixels(*rb, absX, absY, &g_nLastRelX, &g_nLastRelY);
    else
        Pixels(1, comNo, absX, absY);
    if (DebugLogWanted(LOG_PUB, LOG_LEVEL_DETAIL))
        WriteDebugLog(
            LOG_PUB, "SimulateMouseMove", LOG_LEVEL_DETAIL,
            "      Begin SimulateMouseMove(comNo=%d, seqNo=%d, rel_x=%d, rel_Y=%d) g_nIsMTOK=%d, g_nMTSupport=%d, "
            "g_nLeftDown=%d",
            comNo, seq, g_nLastRelX, g_nLastRelY, g_nIsMTOK.load(), g_nMTSupport, g_nLeftDown);
    if (g_nLeftDown == 1)
        ReportMainPen(seq, 2);
    switch (InjectModeFor(seq)) {
    case InjectMode::Plain:
        // One motion event both places the cursor and reports the move.
        Inj().moveCursor(g_nLastRelX, g_nLastRelY);
        break;
    case InjectMode::NativeTouch:
        // A held contact is moved by sending it again at the new position.
        if (g_nLeftDown == 1) {
            // Only this mode moves a pen: the search over every slot's pens
            // is not paid for on each move of the others.
            const int p = MT_FindPenByContact(g_nWorkPenID);
            if (IsValidPenID(p))
                MT_MouseDown(seq, p, g_nLastRelX, g_nLastRelY);
        } else if (Pub_GetPenNum(seq) <= 1) {
            // With nothing held, the cursor follows only while the slot has at most one pen.
            Inj().moveCursor(g_nLastRelX, g_nLastRelY);
        }
        break;
    case InjectMode::VirtualMouse:
        if (g_nLeftDown == 1) {
            if (g_stTouchCalls.MoveTo_Ex)
                g_stTouchCalls.MoveTo_Ex(g_nLastRelX, g_nLastRelY);
        } else {
            // With nothing held, the plain cursor follows the pen.
            Inj().moveCursor(g_nLastRelX, g_nLastRelY);
        }
        break;
    }
}

void SimulateMouseDClick(int flag, int comNo, int absX, int absY)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return;
    Pixels(flag, comNo, absX, absY);
    WriteDebugLog(LOG_PUB, "SimulateMouseDClick", LOG_LEVEL_DETAIL,
                  "      SimulateMouseDClick(flag=%d, rel_x=%d, rel_Y=%d) g_nLeftDown=%d", flag, g_nLastRelX,
                  g_nLastRelY, g_nLeftDown);
    const int type = g_cPool.ConInfo[seq].boardType;
    // For IR boards with native multi-touch on, only the position is updated and no click is made.
    if ((type == BOARD_TYPE_IR || type == BOARD_TYPE_MULTI_IR || type >= BOARD_TYPE_MULTI_IR_BULK) &&
        g_nMTSupport == 1 && g_nEnableMT == 1)
        return;
    if (InjectModeFor(seq) != InjectMode::Plain) {
        // The library's presses make the double click themselves.
        if (g_nPortable == 0) {
            for (int i = 0; i < 2; ++i) {
                SimulateMouseDown(flag, comNo, absX, absY);
                SleepMs(1);
            }
        }
        // With g_nPortable 0, this path makes three downs and then one up. Portable mode makes one
        // down and one up.
        SimulateMouseDown(flag, comNo, absX, absY);
        SleepMs(4);
        SimulateMouseUp(flag, comNo, absX, absY);
        return;
    }
    // The X server drops a press of a button that is already down, so a
    // client sees a double click only as two press/release pairs at one place
    // within its double-click time: each press gets its release before the
    // next one.
    if (g_nPortable == 0) {
        SimulateMouseDown(flag, comNo, absX, absY);
        SleepMs(1);
        SimulateMouseUp(flag, comNo, absX, absY);
        SleepMs(1);
    }
    // Portable mode sends only this last pair.
    SimulateMouseDown(flag, comNo, absX, absY);
    SleepMs(4);
    SimulateMouseUp(flag, comNo, absX, absY);
}

void SimulateMouseRight(int flag, int comNo, int absX, int absY)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return;
    Pixels(flag, comNo, absX, absY);
    WriteDebugLog(LOG_PUB, "SimulateMouseRight", LOG_LEVEL_DETAIL,
                  "      SimulateMouseRight(comNo=%d, seqNo=%d, flag=%d, rel_x=%d, rel_Y=%d) g_nIsMTOK=%d", comNo, seq,
                  flag, g_nLastRelX, g_nLastRelY, g_nIsMTOK.load());
    // When the library is ready, the click goes through it, with 5 ms between press and release.
    // Otherwise the injector presses and releases with no pause. Any library call that is not
    // bound is skipped.
    if (MTReady()) {
        if (g_stTouchCalls.MoveTo_Ex)
            g_stTouchCalls.MoveTo_Ex(g_nLastRelX, g_nLastRelY);
        if (g_stTouchCalls.RightDown)
            g_stTouchCalls.RightDown(1);
        SleepMs(5);
        if (g_stTouchCalls.RightUp)
            g_stTouchCalls.RightUp(1);
        return;
    }
    Inj().moveCursor(g_nLastRelX, g_nLastRelY);
    Inj().mouseButton(MouseButton::Right, true);
    Inj().mouseButton(MouseButton::Right, false);
}

void SimulateMouseWheel(int delta)
{
    // The library's wheel needs both a ready library and a bound MouseWheel; otherwise the
    // injector scrolls.
    if (MTReady() && g_stTouchCalls.MouseWheel)
        g_stTouchCalls.MouseWheel(delta);
    else
        Inj().mouseWheel(delta);
    WriteDebugLog(LOG_PUB, "SimulateMouseWheel", LOG_LEVEL_DETAIL, "SimulateMouseWheel(%d)！！！", delta);
}

void SimulateMiddleClick(int data)
{
    // Presses only; SimulateMiddleUp releases. data is only logged.
    Inj().mouseButton(MouseButton::Middle, true);
    WriteDebugLog(LOG_PUB, "SimulateMiddleClick", LOG_LEVEL_DETAIL, "SimulateMiddleClick(%d)！！！", data);
}

void SimulateMiddleUp(int data)
{
    Inj().mouseButton(MouseButton::Middle, false);
    WriteDebugLog(LOG_PUB, "SimulateMiddleUp", LOG_LEVEL_DETAIL, "SimulateMiddleUp(%d)！！！", data);
}
