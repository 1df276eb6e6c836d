/*
 * Finds where a raw point lies on a board's hotkey strips, records the pressed key and performs it
 * from the board's solution table. HotkeyHitTest copies the board's hotkey and calibration records
 * under the pool lock, then walks the left, right and level strips; with hotkeyFlag 2 the areas
 * before the first key and past the last key come back as keys 48 and 49. Pub_ProcessKeyPress
 * stores the pressed key, side and pixel position in hotkeyPress. On EM-like boards the lift then
 * performs that key through DoKeyPress; on other boards repeated contacts time how long the key is
 * held. DoKeyPress ignores a repeat of the same key within 200 ms. It then simulates a function
 * key, sends the button to the application or starts the application, as the solution's entry
 * says. Board buttons and pen trays enter through Pub_ProcessButtonData and
 * Pub_ProcessPentrayData.
 */
#include "touch/hotkeys.h"

#include <cstdlib>
#include <mutex>

#include "foundation/cal_point.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/device_solutions.h"
#include "foundation/ms_clock.h"
#include "touch/app_link.h"
#include "touch/board_hooks.h"
#include "touch/cal_mapping.h"
#include "touch/connect_pool.h"
#include "touch/cursor_data.h"
#include "touch/input_injection.h"
#include "touch/pipeline_state.h"
#include "touch/pub_com_class.h"
#include "touch/screen_geometry.h"

HotkeyPressState hotkeyPress;
// A reference bound to the object, not a copy, so reassigning hotkeyPress in ResetHotkeyState also
// brings this back to -1.
int &g_nPreButtonNo = hotkeyPress.buttonNo;

void ResetHotkeyState()
{
    // Value-initialising restores every default: buttonNo and lastKeyNo -1, side KEY_SIDE_NONE,
    // positions and time 0.
    hotkeyPress = HotkeyPressState{};
}

int KeyIdToVirtualKey(int keyId)
{
    // Indexed by key id 0..20; any id outside that range maps to 0.
    static const int table[21] = {162, 163, 17, 160, 161, 16,  164, 165, 18,  91, 91,
                                  92,  9,   27, 33,  34,  112, 113, 114, 115, 121};
    return keyId >= 0 && keyId < 21 ? table[keyId] : 0;
}

// ---- hit test -----------------------------------------------------------------

namespace {

struct Rect {
    int l, t, r, b;
    // Inclusive on all four edges, so a point exactly on a border counts as inside.
    bool contains(int x, int y) const { return x >= l && x <= r && y >= t && y <= b; }
};

// Orders the corners so l <= r and t <= b however the record stored them, e.g. left 50, right 10
// gives l 10, r 50.
Rect Normalised(const HOTKEYRECT &h)
{
    return {h.left < h.right ? h.left : h.right, h.top < h.bottom ? h.top : h.bottom,
            h.left < h.right ? h.right : h.left, h.top < h.bottom ? h.bottom : h.top};
}

struct Strip {
    int side;
    // Number of keys from the record; 0 or less skips the strip.
    int count;
    Rect first;
    HOTKEYSIZE size;
    // Shift per key across the strip's direction: y for the level strip, x for the vertical ones.
    int off;
    int midOff; // bend of a type 2 board's vertical strip, 0 none
};

// The y shift of key i on a bent strip climbs linearly to midOff at key 12 and falls back after
// it, with integer division, e.g. midOff 24 gives 12 at key 6, 24 at key 12 and 12 at key 18.
int Bend(int i, int midOff)
{
    if (midOff == 0)
        return 0;
    if (i <= 11)
        return midOff * i / 12;
    if (i == 12)
        return midOff;
    return (24 - i) * midOff / 12;
}

// Where key i of the strip lies (without bend).
Rect KeyRect(const Strip &s, int i, const CALIBRATEINFO &c)
{
    Rect r = s.first;
    int dx = 0, dy = 0;
    // The level strip steps in x by width plus interval, rightward when nRLFlag is 1, else
    // leftward; vertical strips step in y by height plus interval, with the direction set by
    // nUDFlag. E.g. width 40, interval 5, nRLFlag 1: key 3 lies 135 to the right of the first.
    if (s.side == KEY_SIDE_LEVEL) {
        const int step = s.size.width + s.size.interval;
        dx = (c.nRLFlag == 1 ? step : -step) * i;
        dy = s.off * i;
    } else {
        const int step = s.size.height + s.size.interval;
        dy = (c.nUDFlag == 1 ? step : -step) * i;
        dx = s.off * i;
    }
    return {r.l + dx, r.t + dy, r.r + dx, r.b + dy};
}

// A point at least 20 units before the key along the strip (end < 0) or
// beyond it (end > 0), and at least 20 units outward of the inner edge.
bool InEndArea(const Strip &s, const Rect &k, int end, int x, int y, const CALIBRATEINFO &c)
{
    bool along = false, outward = false;
    if (s.side == KEY_SIDE_LEVEL) {
        // forward is true when the requested end lies where the keys advance, so with nRLFlag 1
        // end > 0 tests past the right edge and end < 0 tests before the left edge.
        const bool forward = (c.nRLFlag == 1) == (end > 0);
        along = forward ? x >= k.r + 20 : x <= k.l - 20;
        // With nUDFlag 1 the point must be at least 20 below the key's top value, otherwise at
        // least 20 above its bottom value.
        outward = c.nUDFlag == 1 ? y >= k.t + 20 : y <= k.b - 20;
    } else {
        const bool forward = (c.nUDFlag == 1) == (end > 0);
        along = forward ? y >= k.b + 20 : y <= k.t - 20;
        // The inner edge is on the right for the left strip in normal x orientation, and for the
        // right strip when x is mirrored.
        const bool innerIsRight = (s.side == KEY_SIDE_LEFT) == (c.nRLFlag == 1);
        outward = innerIsRight ? x <= k.r - 20 : x >= k.l + 20;
    }
    return along && outward;
}

} // namespace

bool HotkeysMayHit(const HOTKEYINFO &hk, const CALIBRATEINFO &c)
{
    // hotkeyFlag is tested first, so a board with strips off fails before any record field
    // matters.
    return g_strForceKey.hotkeyFlag != 0 && hk.expressKey != 0 && hk.nKeyType != 1 && c.IsCalibrateOK == 1;
}

int HotkeyHitTest(int comNo, int x, int y, int *key, int *side, int *offX, int *offY, int *keyX, int *keyY)
{
    // Results stay in locals and reach the out pointers only on a hit, so a miss leaves the
    // caller's variables unchanged; every pointer may be null.
    int k = 0, sd = KEY_SIDE_NONE, ox = 0, oy = 0, kx = 0, ky = 0;
    // Most boards have no strips: that is answered before the records are
    // copied, on every report.
    if (g_strForceKey.hotkeyFlag == 0)
        return KEY_SIDE_NONE;
    HOTKEYINFO hk;
    CALIBRATEINFO c;
    int boardType = 0;
    {
        // The records are copied under the lock, so the walk and Pub_MapWBByCalInfo below run on a
        // snapshot without holding it.
        std::lock_guard<PoolMutex> guard(g_cPool.Lock());
        const int seq = g_cPool.GetSeq(comNo);
        // An unknown comNo has no records and never hits.
        if (seq < 0)
            return KEY_SIDE_NONE;
        if (!HotkeysMayHit(g_cPool.HotInfo[seq], g_cPool.CalInfo[seq]))
            return KEY_SIDE_NONE;
        hk = g_cPool.HotInfo[seq];
        c = g_cPool.CalInfo[seq];
        boardType = g_cPool.ConInfo[seq].boardType;
    }
    // Only an EM pressure board with expressKey 3 bends its vertical strips. The bend is
    // calibration point 15 (left) or 16 (right) less the mean y of points 9/10 or 11/12, e.g. 500
    // - (480 + 460) / 2 = 30.
    const bool bent = boardType == BOARD_TYPE_EM_PRESSURE && hk.expressKey == 3;
    const CALPOINT *P = c.Points;
    const Strip strips[3] = {
        {KEY_SIDE_LEFT, hk.nHasLeftKey, Normalised(hk.LeftRect), hk.LeftKeySize, hk.LeftOff,
         bent ? P[15].y - (P[9].y + P[10].y) / 2 : 0},
        {KEY_SIDE_RIGHT, hk.nHasRightKey, Normalised(hk.RightRect), hk.RightKeySize, hk.RightOff,
         bent ? P[16].y - (P[11].y + P[12].y) / 2 : 0},
        {KEY_SIDE_LEVEL, hk.nHasLevelKey, Normalised(hk.LevelRect), hk.LevelKeySize, hk.LevelOff, 0},
    };
    bool found = false;
    for (const Strip &s : strips) {
        // Strips are tried left, right, then level; after a hit the rest are skipped.
        if (s.count <= 0 || found)
            continue;
        // A strip never has more keys than a board has room for; a bad count
        // must not make the walk run on.
        const int n = s.count < 200 ? s.count : 200;
        // The start area is tested before any key, so a point there reports 48 even if a key
        // rectangle reaches it.
        if (g_strForceKey.hotkeyFlag == 2 && InEndArea(s, KeyRect(s, 0, c), -1, x, y, c)) {
            k = 48;
            sd = s.side;
            found = true;
            break;
        }
        // The walk stops at the first containing key, so where keys overlap the lower index wins.
        for (int i = 0; i < n && !found; ++i) {
            Rect r = KeyRect(s, i, c);
            // The bend moves the key's top and bottom by the same y amount, keeping its height.
            const int bend = s.side == KEY_SIDE_LEVEL ? 0 : Bend(i, s.midOff);
            r.t += bend;
            r.b += bend;
            if (!r.contains(x, y))
                continue;
            k = i;
            sd = s.side;
            // Offsets are measured from the key's starting edge in the advance direction, e.g.
            // nRLFlag 1, r.l 100, x 112 gives ox 12; when mirrored, the distance is taken from
            // r.r.
            ox = c.nRLFlag == 1 ? x - r.l : r.r - x;
            oy = c.nUDFlag == 1 ? y - r.t : r.b - y;
            // Only vertical-strip keys get an absolute position, which is the middle of the key's
            // left edge mapped through the calibration; level keys leave 0, 0.
            if (s.side != KEY_SIDE_LEVEL) {
                CALPOINT a{0, 0};
                Pub_MapWBByCalInfo(comNo, r.l, (r.t + r.b) / 2, &a);
                kx = a.x;
                ky = a.y;
            }
            found = true;
        }
        // Key 49 is tested only when no start area and no key hit, and the area lies beyond the
        // last of the n walked keys.
        if (!found && g_strForceKey.hotkeyFlag == 2 && InEndArea(s, KeyRect(s, n - 1, c), 1, x, y, c)) {
            k = 49;
            sd = s.side;
            found = true;
        }
    }
    if (!found)
        return KEY_SIDE_NONE;
    if (key)
        *key = k;
    if (side)
        *side = sd;
    if (offX)
        *offX = ox;
    if (offY)
        *offY = oy;
    if (keyX)
        *keyX = kx;
    if (keyY)
        *keyY = ky;
    return sd;
}

// ---- key press ----------------------------------------------------------------

namespace {

bool IsEMLike(int boardType)
{
    if (boardType == BOARD_TYPE_EM || boardType == BOARD_TYPE_EMIR || boardType == BOARD_TYPE_EM2 ||
        boardType == BOARD_TYPE_EMIR_EM)
        return true;
    // EMIR_IR boards count as EM-like only when Pub_EMIRBoardVariant is non-zero.
    return boardType == BOARD_TYPE_EMIR_IR && Pub_EMIRBoardVariant() != 0;
}

bool OnRightOfDualSetup(int seq)
{
    // Left and right of the primary screen, wherever it starts.
    const int mainX = MainScreenStartX();
    const int myX = g_cPool.AreaOf(seq).startX;
    // A board whose area starts right of the primary screen's start is on the right. A board
    // starting exactly there is on the right only in a two-board setup whose other occupied slot
    // starts left of it.
    if (myX > mainX)
        return true;
    if (myX != mainX || g_cPool.m_nTotalNum != 2)
        return false;
    for (int s = 0; s < POOL_SLOT_NUM; ++s)
        if (s != seq && g_cPool.Slot[s] != -1 && g_cPool.AreaOf(s).startX < mainX)
            return true;
    return false;
}

int SolutionIndex(int solutionID)
{
    // Id 0 never matches, so it returns -1 like an absent id; only entry 0 of each row carries the
    // id.
    for (int i = 0; i < MAX_SOLUTION_NUM; ++i)
        if (g_stSolutionInfo[i][0].solutionID == solutionID && solutionID != 0)
            return i;
    return -1;
}

// The button count of a solution, as far as the table holds buttons.
int ButtonLimit(int index)
{
    const int n = g_stSolutionInfo[index][0].buttonCount;
    // Clamps to 0..MAX_SOLUTION_BUTTON_NUM so a negative or oversized count can't index past the
    // row.
    return n < 0 ? 0 : (n > MAX_SOLUTION_BUTTON_NUM ? MAX_SOLUTION_BUTTON_NUM : n);
}

int SolutionOf(int seq)
{
    // Presses without a strip side, such as board buttons, use solution 6; strip presses use the
    // board's expressKey.
    return hotkeyPress.side == KEY_SIDE_NONE ? 6 : g_cPool.HotInfo[seq].expressKey;
}

} // namespace

int Pub_ProcessKeyPress(int comNo, int penID, int penType, int key, int side, int offX, int offY, int keyX, int keyY)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return -1;
    int solution = g_cPool.HotInfo[seq].expressKey;
    // Board buttons arrive numbered from 1, so button 1 becomes key 0 of solution 6.
    if (side == KEY_SIDE_NONE) {
        solution = 6;
        key -= 1;
    }
    // An invalid pen id skips the per-pen table and gives multi-touch id 0.
    const int mt = IsValidPenID(penID) ? g_nMTPenID[seq][penID] : 0;
    WriteDebugLog(LOG_PUB, "Pub_ProcessKeyPress", LOG_LEVEL_DETAIL,
                  "Pub_ProcessKeyPress(comNo=%d, ButtonNo=%d, status=%d, solutionID=%d, preButtonNo=%d, "
                  "preButtomTime=%d, MTPenID=%d, g_nWorkPenID=%d, posFlag=%d)",
                  comNo, key, g_cPool.ConInfo[seq].comStatus, solution, g_nPreButtonNo,
                  static_cast<int>(pipeline.hotkeyPressTime), mt, g_nWorkPenID, side);
    const CONNECTINFO &ci = g_cPool.ConInfo[seq];
    const CConnectPool::ScreenArea a = g_cPool.AreaOf(seq);
    // keyX and keyY span ABS_COORD_SPAN and are scaled into the board's screen area, e.g. width
    // 1920, startX 0 and keyX at half the span give px 960.
    const int px = static_cast<int>(a.width * (keyX / double{ABS_COORD_SPAN}) + a.startX);
    const int py = static_cast<int>(a.height * (keyY / double{ABS_COORD_SPAN}) + a.startY);
    const int status = ConnFlagLoad(g_cPool.ConInfo[seq].comStatus);
    // On the test page only contacts are reported, as test-button info, and nothing is performed.
    if (status == COM_STATUS_TEST_PAGE) {
        if (penType == PEN_TYPE_CONTACT)
            g_cPubComClass.EmitGetTestButton(comNo, TESTBUTTONINFO{key, side, offX, offY, 0, 0});
        return 0;
    }
    if (status != COM_STATUS_NORMAL || solution == 0)
        return 0;
    // End areas are only made pending, on contact, and DoKeyPress turns them into function keys 11
    // and 18.
    if (key == 48 || key == 49) {
        if (penType == PEN_TYPE_CONTACT) {
            g_nPreButtonNo = key;
            hotkeyPress.side = side;
        }
        return 0;
    }
    // Level keys of solution 104 are offset by 100, keeping them apart from the vertical strips'
    // keys.
    if (solution == 104 && side == KEY_SIDE_LEVEL)
        key += 100;
    // The right board of a dual setup, chosen by screen position in mode 1 or by right-half
    // mapping in mode 3, offsets its keys by 150.
    if ((g_nDualMode == 1 && OnRightOfDualSetup(seq)) || (g_nDualMode == 3 && ci.mapType == MAP_TYPE_RIGHT_HALF))
        key += 150;
    const std::int64_t now = GetTickMs();
    // Stores the pending key with its side and pixel position, which DoKeyPress reads.
    auto makePending = [&] {
        g_nPreButtonNo = key;
        hotkeyPress.side = side;
        hotkeyPress.pixX = px;
        hotkeyPress.pixY = py;
    };
    // On EM-like boards the contact only arms the key and marks the pen down. The lift performs
    // the pending key once for a pen that was down and clears that contact's smoothing count.
    if (IsEMLike(ci.boardType)) {
        if (penType == PEN_TYPE_CONTACT) {
            makePending();
            if (IsValidPenID(penID)) {
                g_nPenDownFlag[seq][penID] = 1;
                g_nPenReleased[seq][penID] = 0;
            }
            return 0;
        }
        if (penType == PEN_TYPE_LIFT) {
            if (g_nPreButtonNo != -1 && IsValidPenID(penID) && g_nPenDownFlag[seq][penID] == 1) {
                DoKeyPress(comNo, g_nPreButtonNo);
                g_nPenDownFlag[seq][penID] = 0;
                if (mt > 0 && mt < PEN_ID_NUM)
                    pipeline.smoothCount[mt] = 0;
            }
            // A lift on a key other than the pending one makes it pending and sends it to the
            // application with action 3.
            if (key != g_nPreButtonNo) {
                makePending();
                APP_SendButtonToApp(comNo, mt, 3, solution, key, side, px, py);
            }
        }
        return 0;
    }
    // Other boards act on contacts only. A new key is armed and starts the timer, and further
    // contacts on the same key measure the hold.
    if (penType != PEN_TYPE_CONTACT)
        return 0;
    if (key != g_nPreButtonNo) {
        makePending();
        pipeline.hotkeyPressTime = now;
        return 0;
    }
    // In hotkey mode 1 a hold over 3000 ms sets the long-press flag. Otherwise a hold over 800 ms
    // sends the key once while the application runs, and zeroing the timer stops repeats.
    if (g_nHotkeyMode == 1) {
        if (pipeline.hotkeyPressTime != 0 && now - pipeline.hotkeyPressTime > 3000)
            pipeline.longPressFlag = 1;
    } else if (pipeline.hotkeyPressTime != 0 && now - pipeline.hotkeyPressTime > 800 && IsAppRunning()) {
        APP_SendButtonToApp(comNo, mt, 3, solution, key, side, px, py);
        pipeline.hotkeyPressTime = 0;
    }
    return 0;
}

int DoKeyPress(int comNo, int key)
{
    WriteDebugLog(LOG_PUB, "DoKeyPress", LOG_LEVEL_DETAIL, "DoKeyPress(%d, %d) g_nDoKeyPress=%d\n", comNo, key,
                  hotkeyPress.lastKeyNo);
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return -1;
    const std::int64_t now = GetTickMs();
    // The same key within 200 ms is dropped, e.g. performed at 1000 and asked again at 1150; at
    // 1200 it runs.
    if (key == hotkeyPress.lastKeyNo && now - hotkeyPress.lastKeyTime < 200)
        return 0;
    hotkeyPress.lastKeyNo = key;
    hotkeyPress.lastKeyTime = now;
    // The strip's start area maps to function key 11 and its end area to 18.
    if (key == 48) {
        SimulateFunctionKey(comNo, 11);
        return 0;
    }
    if (key == 49) {
        SimulateFunctionKey(comNo, 18);
        return 0;
    }
    const int solution = SolutionOf(seq);
    const int side = hotkeyPress.side;
    // These solutions, and board buttons of manufacturer 25, hand every key to the application
    // with action 1, without looking in the table.
    if (solution == 13 || solution == 14 || solution == 17 || solution == 18 ||
        (solution == 6 && g_nManufacture == 25)) {
        APP_SendButtonToApp(comNo, g_nWorkPenID, 1, solution, key, side, 0, 0);
        return 0;
    }
    const int index = SolutionIndex(solution);
    if (index < 0) {
        WriteDebugLog(LOG_PUB, "DoKeyPress", LOG_LEVEL_DETAIL, "   Can't find solutionID(%d)", solution);
        return 0;
    }
    // The offsets of the level strip and the right board, and board button 0,
    // make keys the solution has no entry for.
    if (key < 0 || key >= ButtonLimit(index)) {
        WriteDebugLog(LOG_PUB, "DoKeyPress", LOG_LEVEL_DETAIL, "   wrong buttonID(%d)(max=%d)", key,
                      ButtonLimit(index));
        return 0;
    }
    const SOLUTIONINFO &b = g_stSolutionInfo[index][key];
    const bool running = IsAppRunning();
    WriteDebugLog(LOG_PUB, "DoKeyPress", LOG_LEVEL_DETAIL, "   solutionID=%d, KeyType=%d, IsAppRuning=%d\n", solution,
                  b.buttonType, running ? 1 : 0);
    // Server-only buttons are always simulated, and compound buttons go to the application while
    // it runs or are simulated otherwise. Any other type starts the application when it is not
    // running and OEM software is off, and is sent to it in every other case.
    if (b.buttonType == BUTTON_SERVERONLY) {
        SimulateFunctionKey(comNo, b.functionCode);
    } else if (b.buttonType == BUTTON_COMPOUND) {
        if (running)
            APP_SendButtonToApp(comNo, g_nWorkPenID, 1, solution, key, side, hotkeyPress.pixX, hotkeyPress.pixY);
        else
            SimulateFunctionKey(comNo, b.functionCode);
    } else if (!running && g_nSupportOEMSoftware != 1) {
        // Here the key itself is not performed or sent.
        APP_Start(0);
    } else {
        APP_SendButtonToApp(comNo, g_nWorkPenID, 1, solution, key, side, hotkeyPress.pixX, hotkeyPress.pixY);
    }
    return 0;
}

void Pub_ProcessButtonData(int comNo, int buttonNo)
{
    WriteDebugLog(LOG_PUB, "Pub_ProcessButtonData", LOG_LEVEL_DETAIL, "Pub_ProcessButtonData(comNo=%d, ButtonNo=%d)",
                  comNo, buttonNo);
    // Board buttons enter as pen 1 and pen type 1 with no strip side, so Pub_ProcessKeyPress
    // treats them as solution 6.
    if (g_cPool.GetSeq(comNo) >= 0)
        Pub_ProcessKeyPress(comNo, 1, 1, buttonNo, KEY_SIDE_NONE, 0, 0, 0, 0);
}

void Pub_ProcessPentrayData(int comNo, int pen, int parm1)
{
    const int seq = g_cPool.GetSeq(comNo);
    const int status = seq >= 0 ? ConnFlagLoad(g_cPool.ConInfo[seq].comStatus) : -1;
    WriteDebugLog(LOG_PUB, "Pub_ProcessPentrayData", LOG_LEVEL_DETAIL,
                  "Pub_ProcessPentrayData(seq=%d, comNo=%d, penSelected=%d, parm1=%d) status=%d", seq, comNo, pen,
                  parm1, status);
    // Unknown boards and the calibration and linear-test states drop tray data; the test page gets
    // it as a test point.
    if (seq < 0 || status == COM_STATUS_CALIBRATING || status == COM_STATUS_LINEAR_TEST)
        return;
    if (status == COM_STATUS_TEST_PAGE) {
        g_cPubComClass.EmitGetTestPoint(comNo, 2, TESTPOINTINFO{1, 1, 0, 0, 0, 0, 10, 0, pen, parm1, 0, 0});
        return;
    }
    // Pen goes in the upper 16 bits and parm1 in the lower, e.g. pen 2, parm1 5 give 0x20005.
    APP_EnterSpecialStatus(seq, APP_SPECIAL_PEN_COLOUR,
                           static_cast<int>((static_cast<unsigned>(pen) << 16) + static_cast<unsigned>(parm1)));
}

int Pub_SimulateKeyPress(int solutionID, int buttonID)
{
    if (!IsAppRunning())
        return -1;
    const int index = SolutionIndex(solutionID);
    if (index < 0) {
        WriteDebugLog(LOG_PUB, "Pub_SimulateKeyPress", LOG_LEVEL_DETAIL,
                      "Pub_SimulateKeyPress, Can't find solutionID(%d)", solutionID);
        return -1;
    }
    if (buttonID < 0 || buttonID >= ButtonLimit(index)) {
        WriteDebugLog(LOG_PUB, "Pub_SimulateKeyPress", LOG_LEVEL_DETAIL,
                      "Pub_SimulateKeyPress, wrong buttonID(%d)(max=%d)", buttonID, ButtonLimit(index));
        return -1;
    }
    const int type = g_stSolutionInfo[index][buttonID].buttonType;
    WriteDebugLog(LOG_PUB, "Pub_SimulateKeyPress", LOG_LEVEL_DETAIL,
                  "Pub_SimulateKeyPress(solutionID=%d, buttonID=%d, keyType=%d", solutionID, buttonID, type);
    // Server-only buttons, and any button while OEM software is supported, return 0 without
    // sending anything.
    if (type != BUTTON_SERVERONLY && g_nSupportOEMSoftware != 1)
        APP_SendButtonToApp(0, 1, 1, solutionID, buttonID, 0, 0, 0);
    return 0;
}
