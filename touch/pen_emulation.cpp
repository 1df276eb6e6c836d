/*
 * Turns pen reports from IR and EM boards into mouse input for the main pen and into pen signals
 * to the application for the other pens, and ends strokes. All of this file's own state lives in
 * one PenEmulation object; some of its fields are shared with the rest of the program through the
 * references below. A reset overwrites that object with a fresh one. Reports come in through
 * ProcessIRDataFor and ProcessEMData, and every lift goes through Pub_PenLeftBoardLocked. For one
 * pen, that runs BeginLift, SettleMainPenClick, LiftElsewhere, ReleaseButtons, DoubleClickAssist
 * and FinishPen in that order; penID 0 lifts pens 1 and up, then ends any rover. Pub_PenLeftBoard
 * takes the pipeline mutex first; every other entry expects the caller to hold it.
 */
#include "touch/pen_emulation.h"

#include <cstdlib>
#include <cstring>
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
#include "touch/cursor_data.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pipeline_state.h"
#include "touch/pub_board.h"
#include "touch/pub_com_class.h"
#include "touch/screen_geometry.h"

namespace {

// Capacity of holdBuf; once it is full, further held points overwrite its last slot.
constexpr int HOLD_BUF_NUM = 200;

// A restart assigns a fresh object.
struct PenEmulation {
    // Per slot.
    int holdForRightKey[8] = {};
    // 1 once a press and hold has fired a right click; the main pen's contacts are then ignored
    // until its lift sets this back to 0.
    int rightKeyMode[8] = {};
    // Armed by the EM side button; while it is 1, the main pen's next lift sends a right click at
    // the lift point.
    int needARightKey[8] = {};
    // First point of a driver-run pan; RoverEnd uses it with roverEnd to pick a swipe direction.
    CALPOINT roverStart[8] = {};
    CALPOINT roverEnd[8] = {};
    // Rover reports in the current pan; 0 means no pan is running, and every IR contact sets it
    // back to 0.
    int roverCount[8] = {};
    // Per slot and pen.
    CALPOINT penUpPos[8][30] = {};
    // Filled from pipeline.penContactTime at that lift, not from the time of the lift itself.
    std::int64_t penUpTime[8][30] = {};
    // EM lift reports in a row, capped at 10; a count of 2 or more ends the stroke, and contacts
    // set it back to 0.
    int liftCount[8][30] = {};
    // Process-wide.
    int holdNum = 0;
    // Main-pen points held back while a press and hold may still become a right click;
    // ReleaseHeldPoints replays them.
    CALPOINT holdBuf[HOLD_BUF_NUM] = {};
    // Centre of the press-and-hold window; it stays fixed while the hold lasts.
    CALPOINT holdStart = {0, 0};
    std::int64_t holdStartTime = 0;
    // isClick0 and isClick1 record whether the stroke before last and the last stroke were clicks;
    // both must be 1 for the double-click assist.
    int isClick0 = 0;
    int isClick1 = 0;
    // Tick of the last whole-board lift made in the rover state.
    std::int64_t lastRoverTime = 0;
    int mouseRate = 0;
    // Counts repeated EM button and mode reports; every EM contact or lift clears it.
    int emSpecialCount = 0;
    // 1 while the EM window button may fire; firing clears it, and the next lift or stroke report
    // sets it again.
    int emSpecialFlag = 1;
    // 1 while a simulated middle button is down for a pan with g_nRover 2.
    int middleHeld = 0;
};

PenEmulation emu;

} // namespace

// These references bind to fields of emu. ResetPenEmulationState assigns into emu instead of
// replacing it, so the references stay valid after a reset.
int (&g_nHoldForRightKey)[8] = emu.holdForRightKey;
int (&g_nRightKeyMode)[8] = emu.rightKeyMode;
int (&g_nNeedARightKey)[8] = emu.needARightKey;
int &g_nHoldNum = emu.holdNum;
int &g_nIsClick0 = emu.isClick0;
int &g_nIsClick1 = emu.isClick1;
std::int64_t &g_nLastRoverTime = emu.lastRoverTime;
int &g_nMouseRate = emu.mouseRate;

void ResetPenEmulationState()
{
    // Assigning in place keeps the storage, so the exported references point at the cleared
    // fields.
    emu = PenEmulation{};
}

// Counts the slot's pens whose released flag is 0, which means down or hovering, with penID 0
// included; returns 0 for an invalid slot.
int Pub_GetPenNum(int seq)
{
    if (!IsValidSeq(seq))
        return 0;
    int n = 0;
    for (int p = 0; p < PEN_ID_NUM; ++p)
        if (g_nPenReleased[seq][p] == 0)
            ++n;
    return n;
}

namespace {

// Absolute units of one pixel of the board's area; 1 for an area of no size.
void PixelUnits(int seq, int *pixX, int *pixY)
{
    // Integer division of ABS_COORD_MAX by the area's width and height; a zero-sized area would
    // otherwise divide by zero.
    const CConnectPool::ScreenArea a = g_cPool.AreaOf(seq);
    const int w = a.width;
    const int h = a.height;
    *pixX = w > 0 ? ABS_COORD_MAX / w : 1;
    *pixY = h > 0 ? ABS_COORD_MAX / h : 1;
}

// Left click used when a held press ends before the right-click delay. When g_nPortable is 0, two
// extra downs with no up go out first, 1 ms apart, and then the final down and up.
void Click(int comNo)
{
    if (g_nPortable == 0) {
        for (int i = 0; i < 2; ++i) {
            SimulateMouseDown(0, comNo, 0, 0);
            SleepMs(1);
        }
    }
    SimulateMouseDown(0, comNo, 0, 0);
    SleepMs(1);
    SimulateMouseUp(0, comNo, 0, 0);
}

void RoverEnd(int comNo, int seq)
{
    // Fewer than 3 rover reports count as too short to measure as a swipe.
    if (emu.roverCount[seq] < 3) {
        // A pan the driver ran ends with the fingers even when it was too
        // short to measure (or a scroll had just restarted it); left in the
        // rover state, every later touch would pan instead of write.
        if (g_nAppState == APP_STATE_ROVER && g_nRoverMode == 1) {
            emu.roverStart[seq] = emu.roverEnd[seq] = {0, 0};
            emu.roverCount[seq] = 0;
            g_nAppState = APP_STATE_NORMAL;
            ClearIRQueue();
        }
        return;
    }
    // The larger axis decides the direction. For example, start (1000, 5000) and end (3500, 5200)
    // give dx 2500 and dy 200, so dir is 0 (horizontal) and diff is 2500. That is over 1000 and
    // the start is left of the end, so function key 2 is sent.
    const CALPOINT s = emu.roverStart[seq], e = emu.roverEnd[seq];
    const int dx = std::abs(s.x - e.x), dy = std::abs(s.y - e.y);
    const int dir = dy > dx ? 1 : 0;
    const int diff = dir ? dy : dx;
    WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL,
                  "End Rover, (%d)(%d, %d) ->> (%d, %d), dir=%d, diff=%d", emu.roverCount[seq], s.x, s.y, e.x, e.y, dir,
                  diff);
    // With g_nRover 2 the pan held the middle button, so ending it only releases that button and
    // sends no function key.
    if (g_nRover == 2) {
        if (emu.middleHeld) {
            SimulateMiddleUp(0);
            emu.middleHeld = 0;
            WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL, "mouse middle click is up");
        }
    } else if (dir == 0 && diff > 1000) {
        SimulateFunctionKey(comNo, s.x > e.x ? 1 : 2);
    }
    // Each path past the short-pan check clears the pan and leaves the rover state.
    emu.roverStart[seq] = emu.roverEnd[seq] = {0, 0};
    emu.roverCount[seq] = 0;
    g_nAppState = APP_STATE_NORMAL;
    ClearIRQueue();
}

// Ends the stroke of every pen 1 and up on the board, then clears the IR/EM state shared by all
// pens and ends any pan.
void LeftWholeBoard(int comNo, int seq, int position)
{
    WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL,
                  "用户停止操作,Pub_PenLeftBoard(penID=0, comNo=%d) IsCalibrateOK=%d, g_nWorkPenID=%d, position=%d",
                  comNo, g_cPool.CalInfo[seq].IsCalibrateOK, g_nWorkPenID, position);
    // A long press still pending when the whole board lifts toggles whether touch is enabled and
    // refreshes the menu.
    if (pipeline.longPressFlag) {
        pipeline.longPressFlag = 0;
        g_nPreButtonNo = -1;
        g_nEnableTouch = g_nEnableTouch == 0 ? 1 : 0;
        g_cPubComClass.EmitRefreshMenu();
    }
    pipeline.roverGiveUp = 0;
    if (g_nAppState == APP_STATE_ROVER)
        g_nLastRoverTime = GetTickMs();
    // Each pen goes through the locked entry with leftType 0 and position 1, so pens already
    // released fall out at BeginLift.
    for (int i = 1; i < PEN_ID_NUM; ++i)
        Pub_PenLeftBoardLocked(comNo, i, 0, 1);
    std::memset(g_nIRStartFlag, 0, sizeof(g_nIRStartFlag));
    g_nEMIRFlag = -1;
    g_nEMIRPenFlag = -1;
    pipeline.filterRateState = 1;
    pipeline.roverAvg = {0, 0};
    pipeline.roverAvgNum = 0;
    g_nEMStartFlag = 0;
    bool anyDown = false;
    // Scans every slot, not only this board; g_nWorkPenID is cleared only when no pen anywhere is
    // still down.
    for (int s = 0; s < PEN_SLOT_NUM && !anyDown; ++s)
        for (int p = 0; p < PEN_ID_NUM && !anyDown; ++p)
            if (g_nPenReleased[s][p] == 0) {
                anyDown = true;
                WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL, "   (seqNo=%d, PenId=%d) is Working!!!!",
                              s, p);
            }
    if (!anyDown) {
        WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL, "   g_nWorkPenID(%d) Released!!!!", g_nWorkPenID);
        g_nWorkPenID = 0;
    }
    // The pan ends only after the pens, so their lifts still see the rover state in
    // ReleaseButtons.
    RoverEnd(comNo, seq);
}

// Last step of each lift that passed BeginLift: clears the down flag and frees the multi-touch id.
void FinishPen(int seq, int penID)
{
    g_nPenDownFlag[seq][penID] = 0;
    MT_FreePenID(seq, penID);
}

// One pen's lift, with what its start found out.
struct PenLift {
    int comNo;
    int seq;
    int penID;
    int mt;          // its multi-touch id
    bool mainPen;    // it drives the mouse
    bool hadContact; // it was down (not only hovering)
    int boardType;
    CALPOINT pos;   // its last absolute position
    int pixX, pixY; // absolute units of one pixel
    std::int64_t now;
};

// Start of a lift: the pen is marked released and its queues, smoothing and
// rover buffer are dropped. False when it was released already.
bool BeginLift(PenLift *l, int comNo, int seq, int penID, int leftType, int position)
{
    // A second lift for the same pen does nothing, because the first lift set this flag.
    if (g_nPenReleased[seq][penID] == 1)
        return false;
    g_nPenReleased[seq][penID] = 1;
    const int mt = g_nMTPenID[seq][penID];
    // Only the first EMIR_QUEUE_PENS pens have an IR queue to empty.
    if (penID < EMIR_QUEUE_PENS)
        g_nIRDataNum[penID] = 0;
    const int boardType = g_cPool.ConInfo[seq].boardType;
    // On composite boards, pens from 3 up map to IR start flag penID - 2.
    if (IsCompositeBoard(boardType) && penID >= 3)
        g_nIRStartFlag[penID - 2] = 0;
    // The smoothing counters are indexed by multi-touch id; id 0 and out-of-range ids are skipped.
    if (mt > 0 && mt < PEN_ID_NUM)
        pipeline.smoothCount[mt] = 0;
    // An id of 0 means no multi-touch id, and such a pen is never the main pen.
    const bool mainPen = mt != 0 && mt == g_nWorkPenID;
    // If rover points were buffered for the main pen, the cursor goes to the first of them and a
    // held press is flagged, so SettleMainPenClick turns the lift into a click there.
    if (mainPen && pipeline.roverBufNum[seq][penID] > 0) {
        g_nHoldForRightKey[seq] = 1;
        SimulateMouseMove(comNo, pipeline.roverBuf[seq][penID][0].x, pipeline.roverBuf[seq][penID][0].y);
    }
    pipeline.roverBufNum[seq][penID] = 0;
    const CALPOINT pos = g_pPenPos[seq][penID];
    WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL,
                  "Pub_PenLeftBoard(leftType=%d, comNo=%d, penID=%d, g_nWorkPenID=%d, MTPenID=%d, position=%d) "
                  "g_pPenPos(%d, %d) g_nPenState=%d, g_nHoldForRightKey=%d, g_nAppState=%d, g_nNeedARightKey=%d, "
                  "g_nPreButtonNo=%d, g_nPenDownFlag = %d",
                  leftType, comNo, penID, g_nWorkPenID, mt, position, pos.x, pos.y, g_nPenState[seq][penID],
                  g_nHoldForRightKey[seq], g_nAppState, g_nNeedARightKey[seq], g_nPreButtonNo,
                  g_nPenDownFlag[seq][penID]);
    *l = {comNo, seq, penID, mt, mainPen, g_nPenDownFlag[seq][penID] == 1, boardType, pos, 1, 1, GetTickMs()};
    PixelUnits(seq, &l->pixX, &l->pixY);
    return true;
}

// The main pen's lift ends a held right click, performs a pressed hotkey or
// notes whether the stroke was a click; the board's press-and-hold check
// starts again.
void SettleMainPenClick(const PenLift &l)
{
    const int seq = l.seq, penID = l.penID;
    // A hold that ended before the 600 ms right-click delay becomes a left click, and counts as a
    // click toward a double click.
    if (g_nHoldForRightKey[seq] == 1) {
        g_nIsClick0 = g_nIsClick1;
        Click(l.comNo);
        g_nHoldForRightKey[seq] = 0;
        g_nIsClick1 = 1;
    } else if (l.hadContact) {
        // A hotkey button pressed during the stroke is performed instead, and the stroke does not
        // count as a click.
        if (g_nPreButtonNo != -1) {
            g_nIsClick1 = 0;
            DoKeyPress(l.comNo, g_nPreButtonNo);
        } else {
            const CALPOINT d = pipeline.penDownPos[seq][penID];
            const int offX = std::abs(l.pos.x - d.x), offY = std::abs(l.pos.y - d.y);
            // A click is a lift less than 10 pixels from the down point on each axis and less than
            // 2000 ms after the down. For example, with pixX 17, offX must stay under 170.
            const int flag =
                offX < 10 * l.pixX && offY < 10 * l.pixY && l.now - pipeline.penDownTime[seq][penID] < 2000 ? 1 : 0;
            g_nIsClick0 = g_nIsClick1;
            g_nIsClick1 = flag;
            WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL,
                          "   FirstD(%d, %d, %d), LastU(%d, %d), Flag=%d, off(%d, %d)", d.x, d.y,
                          static_cast<int>(pipeline.penDownTime[seq][penID]), l.pos.x, l.pos.y, flag, offX, offY);
        }
    }
    // An armed side button turns the lift into a right click, and the stroke stops counting as a
    // click.
    if (g_nNeedARightKey[seq] == 1) {
        g_nNeedARightKey[seq] = 0;
        SimulateMouseRight(1, l.comNo, l.pos.x, l.pos.y);
        g_nIsClick1 = 0;
    }
    pipeline.hotkeyPressTime = 0;
    g_nPreButtonNo = -1;
    const CConnectPool::ScreenArea a = g_cPool.AreaOf(seq);
    // The press-and-hold check is armed again according to where the board's area starts.
    g_nNeedCheckRightKey[seq] = NeedCheckRightKeyFor(a.startX, a.startY);
    g_nRightKeyMode[seq] = 0;
}

// Lifts that do not reach the mouse: the OEM application's pens, pens on a
// calibration or test page, and pens other than the main one. True when the
// lift was handled here.
bool LiftElsewhere(const PenLift &l, int leftType)
{
    const int seq = l.seq, penID = l.penID;
    // While the OEM application runs, a plain lift (leftType 0) on boards other than the multi-IR
    // types goes to it as no signal, and the mouse is left alone.
    if (g_nSupportOEMSoftware == 1 && IsAppRunning() && leftType == 0 && l.boardType != BOARD_TYPE_MULTI_IR &&
        l.boardType != BOARD_TYPE_MULTI_IR_BULK) {
        KZR_SetPenNoSignal(seq, penID, 1, 3, l.pos.x, l.pos.y);
        return true;
    }
    // Any nonzero status stops the lift here; only statuses 1 to 3 notify the interface and clear
    // the down flag.
    const int status = ConnFlagLoad(g_cPool.ConInfo[seq].comStatus);
    if (status != 0) {
        if (status >= 1 && status <= 3) {
            g_cPubComClass.EmitPenLeftBoard(l.comNo);
            g_nPenDownFlag[seq][penID] = 0;
        }
        return true;
    }
    // A non-main pen goes to the application as signal 3 while some main pen exists; when
    // g_nWorkPenID is 0, the lift falls through to the mouse release.
    if (!l.mainPen && g_nWorkPenID != 0) {
        WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL,
                      "APP_SendPenSignal, penID=%d, MTPenID=%d, LEFTUP, (%d, %d)", penID, l.mt, l.pos.x, l.pos.y);
        APP_SendPenSignal(l.comNo, penID, 3, l.pos.x, l.pos.y, 0, 0);
        return true;
    }
    return false;
}

// The buttons the stroke holds go up, and the application leaves the mode
// the stroke put it in.
void ReleaseButtons(const PenLift &l)
{
    const CALPOINT pos = l.pos;
    // The eraser and mode-0 rover held the left button inside an application mode, so the button
    // is released and the mode switched off; mode-1 rover pans hold no button; the brush gets
    // signal 13.
    if (g_nAppState == APP_STATE_ERASER) {
        SimulateMouseUp(1, l.comNo, pos.x, pos.y);
        APP_EnterSpecialStatus(l.seq, APP_SPECIAL_ERASER_OFF, 0);
    } else if (g_nAppState == APP_STATE_ROVER) {
        if (g_nRoverMode == 0) {
            SimulateMouseUp(1, l.comNo, pos.x, pos.y);
            APP_EnterSpecialStatus(l.seq, APP_SPECIAL_ROVER_OFF, 0);
        }
    } else if (g_nAppState == APP_STATE_BRUSH) {
        APP_SendPenSignal(l.comNo, l.penID, 13, pos.x, pos.y, 0, 0);
    }
    // A pen that is still down gets its final left up here.
    if (g_nPenState[l.seq][l.penID] == PEN_STATE_DOWN)
        SimulateMouseUp(1, l.comNo, pos.x, pos.y);
    pipeline.weakLowCount = 0;
}

// Double-click assist: two clicks close in time and place that the system
// would not take for a double click are made one. True when it made one.
bool DoubleClickAssist(const PenLift &l)
{
    const int seq = l.seq, penID = l.penID;
    const CALPOINT pos = l.pos;
    const CALPOINT u = emu.penUpPos[seq][penID];
    const std::int64_t t0 = emu.penUpTime[seq][penID];
    WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL,
                  "  DClick, t0=%d, t1=%d, x0=%d, x1=%d, y0=%d, y1=%d, g_nIsClick0=%d, g_nIsClick1=%d, "
                  "g_nPenDownFlag=%d",
                  static_cast<int>(t0), static_cast<int>(l.now), u.x, pos.x, u.y, pos.y, g_nIsClick0, g_nIsClick1,
                  l.hadContact ? 1 : 0);
    // An assist needs a pen that had contact, the option set to 1, and both of the last two
    // strokes being clicks.
    if (!l.hadContact || g_nDoubleClick != 1 || g_nIsClick0 != 1 || g_nIsClick1 != 1) {
        WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL, "    Not click, don't SimulateMouseDClick!");
        return false;
    }
    const std::int64_t dt = l.now - t0;
    const int dx = std::abs(pos.x - u.x), dy = std::abs(pos.y - u.y);
    WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL,
                  "    pixOffX=%d, pixOffY=%d, diffT=%d, diffX=%d, diffY=%d, g_DclickTime=%d, g_DclickOffset=%d",
                  l.pixX, l.pixY, static_cast<int>(dt), dx, dy, g_DclickTime, g_DclickOffset);
    // Pens on board types below BOARD_TYPE_MULTI_IR, and on EMIR_EM boards, get 2000 ms; other
    // boards get 800 ms.
    const std::int64_t limit = (l.boardType < BOARD_TYPE_MULTI_IR || l.boardType == BOARD_TYPE_EMIR_EM) ? 2000 : 800;
    // A pair inside the system's own double-click time and offset is left for the system to
    // recognise.
    if (dt < g_DclickTime && dx <= g_DclickOffset * l.pixX && dy <= g_DclickOffset * l.pixY) {
        WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL, "Let System to Do Dclick!");
        WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL,
                      "    Too Far or Too close, don't SimulateMouseDClick!");
        return false;
    }
    // Otherwise the pair must be under the limit and within 6 pixels on each axis. For example,
    // with g_DclickTime 500 on an 800 ms board, taps 700 ms and 3 pixels apart get a double click.
    if (dt >= limit || dx > 6 * l.pixX || dy > 6 * l.pixY) {
        WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL,
                      "    Too Far or Too close, don't SimulateMouseDClick!");
        return false;
    }
    // After the double click the stored points, times and click flags are cleared, so a third tap
    // cannot pair with the second.
    SimulateMouseDClick(1, l.comNo, pos.x, pos.y);
    emu.penUpPos[seq][penID] = {0, 0};
    emu.penUpTime[seq][penID] = 0;
    pipeline.penDownPos[seq][penID] = {0, 0};
    pipeline.penDownTime[seq][penID] = 0;
    g_nIsClick0 = g_nIsClick1 = 0;
    WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL, "    After SimulateMouseDClick, t0=%d, x0=%d, y0=%d",
                  0, 0, 0);
    return true;
}

// Lifts one pen in order: start of the lift, main-pen click handling, then the mouse release and
// double-click step unless the lift is handled elsewhere, and finally freeing the pen.
void LeftOnePen(int comNo, int seq, int penID, int leftType, int position)
{
    PenLift l;
    if (!BeginLift(&l, comNo, seq, penID, leftType, position))
        return;
    if (l.mainPen)
        SettleMainPenClick(l);
    // These are reset on every lift, including lifts of pens other than the main one.
    g_nHoldNum = 0;
    g_nMouseRate = 0;
    emu.emSpecialFlag = 1;
    if (!LiftElsewhere(l, leftType)) {
        ReleaseButtons(l);
        if (!l.mainPen) {
            WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL,
                          "    After PenLeftBoard, t0=%d, x0=%d, y0=%d, g_nIsClick0=%d",
                          static_cast<int>(emu.penUpTime[seq][penID]), l.pos.x, l.pos.y, g_nIsClick0);
        } else if (!DoubleClickAssist(l)) {
            // Without an assisted double click, the main pen's up point and time are stored for
            // the next one.
            g_nPenDownFlag[seq][penID] = 0;
            emu.penUpPos[seq][penID] = l.pos;
            emu.penUpTime[seq][penID] = pipeline.penContactTime[seq][penID];
            WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", LOG_LEVEL_DETAIL, "    After PenLeftBoard, t0=%d, x0=%d, y0=%d",
                          static_cast<int>(emu.penUpTime[seq][penID]), l.pos.x, l.pos.y);
        }
    }
    // Runs on every path after a successful BeginLift, including lifts handled in LiftElsewhere.
    FinishPen(seq, penID);
}

} // namespace

void Pub_PenLeftBoardLocked(int comNo, int penID, int leftType, int position)
{
    // An unknown port is ignored; penID 0 means the whole board, and other invalid ids are
    // ignored.
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return;
    if (penID == 0)
        LeftWholeBoard(comNo, seq, position);
    else if (IsValidPenID(penID))
        LeftOnePen(comNo, seq, penID, leftType, position);
}

void Pub_PenLeftBoard(int comNo, int penID, int leftType, int position)
{
    if (g_cPool.GetSeq(comNo) < 0)
        return;
    // The mutex is polled with try_lock every 1 ms rather than locked in a blocking way; it is
    // released when lock leaves scope.
    std::unique_lock<PipelineMutex> lock(g_mutexCursorData, std::defer_lock);
    while (!lock.try_lock())
        SleepMs(1);
    Pub_PenLeftBoardLocked(comNo, penID, leftType, position);
}

// ---- IR emulation -------------------------------------------------------------

namespace {

// Replays the held points. The first becomes a left down unless the main pen is already down, and
// a mainPen of -1 counts as not down; the rest are moves. Afterwards the buffer is empty.
void ReleaseHeldPoints(int comNo, int seq, int mainPen, const char *logText)
{
    for (int i = 0; i < g_nHoldNum && i < HOLD_BUF_NUM; ++i) {
        const CALPOINT p = emu.holdBuf[i];
        if (i == 0 && (mainPen < 0 || g_nPenState[seq][mainPen] != PEN_STATE_DOWN)) {
            WriteDebugLog(LOG_PUB, "ProcessIRData", LOG_LEVEL_DETAIL, logText, emu.holdStart.x, emu.holdStart.y, p.x,
                          p.y, g_nHoldNum, 0);
            SimulateMouseDown(1, comNo, p.x, p.y);
        } else {
            SimulateMouseMove(comNo, p.x, p.y);
        }
    }
    g_nHoldNum = 0;
}

// The press-and-hold window in absolute units: three screen pixels (six on
// a TMCCD board) each way.
void HoldWindow(int seq, int *t, int *u)
{
    // One pixel is ABS_COORD_SPAN divided by the area size (1 for a zero size), and that is
    // multiplied by the factor.
    const CConnectPool::ScreenArea a = g_cPool.AreaOf(seq);
    const int w = a.width, h = a.height;
    const int factor = g_cPool.ConInfo[seq].boardType == BOARD_TYPE_TMCCD ? 6 : 3;
    *t = (w > 0 ? ABS_COORD_SPAN / w : 1) * factor;
    *u = (h > 0 ? ABS_COORD_SPAN / h : 1) * factor;
}

// The window is needed only while a right click may be pending; its two
// divisions are not worked out on every report.
bool WithinHoldWindow(int seq, int x, int y)
{
    int t = 0, u = 0;
    HoldWindow(seq, &t, &u);
    return std::abs(x - emu.holdStart.x) < t && std::abs(y - emu.holdStart.y) < u;
}

// Main-pen contacts run the press-and-hold right click; other pens' contacts go to the
// application.
void IRContact(int comNo, int seq, const CConnectPool::ReportBoard *rb, int penID, int x, int y, int parm1)
{
    emu.roverCount[seq] = 0;
    const int mt = g_nMTPenID[seq][penID];
    // A contact from another pen cancels a pending right-click check and replays the held points,
    // so the main pen's held down is not lost, before the contact goes out as signal 1.
    if (mt != g_nWorkPenID) {
        if (g_nNeedCheckRightKey[seq] == 1) {
            g_nNeedCheckRightKey[seq] = 0;
            g_nHoldForRightKey[seq] = 0;
            const int mainPen = MT_FindPenByContact(g_nWorkPenID);
            ReleaseHeldPoints(comNo, seq, IsValidPenID(mainPen) ? mainPen : -1,
                              "    RightClick out 2!!! (%d, %d)(%d, %d)(%d, %d)");
        }
        APP_SendPenSignal(comNo, penID, 1, x, y, parm1, 0);
        return;
    }
    // Once the right click has fired, the main pen's contacts are ignored until its lift.
    if (g_nRightKeyMode[seq] == 1)
        return;
    // The time matters only while a press and hold may become a right click.
    const std::int64_t now = g_nNeedCheckRightKey[seq] == 1 ? GetTickMs() : 0;
    // The window is centred where the check starts; while the hold lasts, the centre stays put.
    if (g_nNeedCheckRightKey[seq] == 1 && g_nHoldForRightKey[seq] == 0) {
        emu.holdStart = {x, y};
        emu.holdStartTime = now;
    }
    if (g_nRightClick == 1 && g_nNeedCheckRightKey[seq] == 1 && WithinHoldWindow(seq, x, y)) {
        // A hold that stays in the window more than 600 ms fires the right click. For example,
        // with a start at tick 1000, a report at 1650 fires it, while a report at 1500 is
        // buffered.
        if (now - emu.holdStartTime > 600) {
            SimulateMouseRight(1, comNo, x, y);
            g_nRightKeyMode[seq] = 1;
            g_nHoldForRightKey[seq] = 0;
            return;
        }
        g_nHoldForRightKey[seq] = 1;
        // When the buffer is full, the last slot is overwritten, so at most HOLD_BUF_NUM points
        // are replayed.
        const int slot = g_nHoldNum < HOLD_BUF_NUM ? g_nHoldNum++ : HOLD_BUF_NUM - 1;
        emu.holdBuf[slot] = {x, y};
        // The cursor follows the held points with no button pressed.
        SimulateMouseMoveFor(seq, rb, comNo, x, y);
        return;
    }
    // Leaving the window, or having right click or the check off, replays the held points and ends
    // the check for this stroke.
    ReleaseHeldPoints(comNo, seq, penID, "    RightClick out!!! (%d, %d)(%d, %d)(%d, %d)");
    g_nNeedCheckRightKey[seq] = 0;
    g_nHoldForRightKey[seq] = 0;
    if (g_nPenState[seq][penID] == PEN_STATE_DOWN)
        SimulateMouseMoveFor(seq, rb, comNo, x, y);
    else
        SimulateMouseDown(1, comNo, x, y);
}

// Rover (several-finger) reports: in mode 1 the driver pans or scrolls itself, and in mode 0 the
// application's rover mode is used.
void IRRover(int comNo, int seq, int penID, int x, int y)
{
    g_nHoldNum = 0;
    if (g_nRoverMode == 1) {
        g_nAppState = APP_STATE_ROVER;
        const CConnectPool::ScreenArea a = g_cPool.AreaOf(seq);
        // Absolute coordinates are scaled to screen pixels. For example, x at half of
        // ABS_COORD_MAX on an area 1920 wide starting at 0 gives px 960.
        const int px = static_cast<int>(x / double{ABS_COORD_MAX} * a.width + a.startX);
        const int py = static_cast<int>(y / double{ABS_COORD_MAX} * a.height + a.startY);
        auto &inj = tavimo::platform::injector();
        // With g_nRover 2, the first report presses the middle button and later reports move the
        // mouse.
        if (g_nRover == 2) {
            inj.moveCursor(px, py);
            if (emu.middleHeld) {
                SimulateMouseMove(comNo, x, y);
            } else {
                SimulateMiddleClick(0);
                emu.middleHeld = 1;
            }
        } else if (emu.roverCount[seq] > 0 && std::abs(x - emu.roverStart[seq].x) < 1000 &&
                   std::abs(y - emu.roverStart[seq].y) > 2500) {
            WriteDebugLog(LOG_PUB, "ProcessIRData", LOG_LEVEL_DETAIL, "One-Scroll, (%d, %d) ->> (%d, %d)",
                          emu.roverStart[seq].x, emu.roverStart[seq].y, x, y);
            inj.moveCursor(px, py);
            SimulateMouseWheel(y > emu.roverStart[seq].y ? -1 : 1);
            emu.roverStart[seq] = emu.roverEnd[seq] = {0, 0};
            emu.roverCount[seq] = 0;
        }
        // The first report after a restart becomes the new start point; later reports extend the
        // end point and the count.
        if (emu.roverCount[seq] > 0) {
            ++emu.roverCount[seq];
            emu.roverEnd[seq] = {x, y};
        } else {
            emu.roverStart[seq] = {x, y};
            emu.roverCount[seq] = 1;
            WriteDebugLog(LOG_PUB, "ProcessIRData", LOG_LEVEL_DETAIL, "Begin Rover, (%d, %d)", x, y);
        }
        return;
    }
    // In mode 0 the application's rover mode is entered before the left down. If the pen is down
    // in another state, the whole board is lifted first and g_nWorkPenID is set to 1.
    if (g_nPenState[seq][penID] != PEN_STATE_DOWN) {
        APP_EnterSpecialStatus(seq, APP_SPECIAL_ROVER_ON, 0);
        SleepMs(1);
    } else if (g_nAppState == APP_STATE_ROVER) {
        SimulateMouseMove(comNo, x, y);
        return;
    } else {
        Pub_PenLeftBoardLocked(comNo, 0, 0, 6);
        APP_EnterSpecialStatus(seq, APP_SPECIAL_ROVER_ON, 0);
        SleepMs(1);
        g_nWorkPenID = 1;
    }
    // Reached only on the two paths that entered the rover mode.
    SimulateMouseDown(1, comNo, x, y);
}

} // namespace

void ProcessIRData(int comNo, int penID, int penType, int x, int y, int parm1, int parm2, int, int)
{
    // The slot and board are looked up here; the last two parameters are ignored.
    ProcessIRDataFor(g_cPool.GetSeq(comNo), CConnectPool::CurrentBoard(comNo), comNo, penID, penType, x, y, parm1,
                     parm2);
}

void ProcessIRDataFor(int seq, const CConnectPool::ReportBoard *rb, int comNo, int penID, int penType, int x, int y,
                      int parm1, int parm2)
{
    if (seq < 0 || !IsValidPenID(penID))
        return;
    if (DebugLogWanted(LOG_PUB, LOG_LEVEL_DETAIL))
        WriteDebugLog(LOG_PUB, "ProcessIRData", LOG_LEVEL_DETAIL,
                      "    ProcessIRData(penID=%d, penType=%d, AbsX=%d, AbsY=%d, parm1=%d, parm2=%d), g_nWorkPenID:%d, "
                      "g_nRightKeyMode=%d, g_nHoldForRightKey=%d, g_nNeedCheckRightKey=%d, g_nHoldNum=%d, "
                      "g_nAppState=%d, Pub_GetPenNum=%d, g_nLastRoverTime=%d",
                      penID, penType, x, y, parm1, parm2, g_nWorkPenID, g_nRightKeyMode[seq], g_nHoldForRightKey[seq],
                      g_nNeedCheckRightKey[seq].load(), g_nHoldNum, g_nAppState, Pub_GetPenNum(seq),
                      static_cast<int>(g_nLastRoverTime));
    // In the rover state a lift report does not end the pen's stroke; the pan ends with the
    // whole-board lift. The composite-board IR start flag is cleared either way.
    if (penType == PEN_TYPE_LIFT) {
        if (g_nAppState != APP_STATE_ROVER)
            Pub_PenLeftBoardLocked(comNo, penID, 0, 5);
        if (IsCompositeBoard(g_cPool.ConInfo[seq].boardType) && penID >= 3)
            g_nIRStartFlag[penID - 2] = 0;
        return;
    }
    // A second pen touching during a pending press and hold cancels the right-click emulation.
    if (g_nHoldForRightKey[seq] == 1 && penType != PEN_TYPE_ROVER && Pub_GetPenNum(seq) > 1) {
        WriteDebugLog(LOG_PUB, "ProcessIRData", LOG_LEVEL_DETAIL, "    Begin double pen, don't simulate rightMouse!");
        g_nRightKeyMode[seq] = 0;
        g_nHoldForRightKey[seq] = 0;
        g_nNeedCheckRightKey[seq] = 0;
    }
    if (penType == PEN_TYPE_CONTACT)
        IRContact(comNo, seq, rb, penID, x, y, parm1);
    else if (penType == PEN_TYPE_ROVER)
        IRRover(comNo, seq, penID, x, y);
}

// ---- EM emulation -------------------------------------------------------------

namespace {

struct EMReport {
    int comNo;
    int seq;
    int penID;
    int x, y; // absolute
    int parm1, parm2;
};

// The main pen's buttons and modes: side button (a right click at the lift),
// window button, eraser and rover ends, and the brush, which the application
// takes while it runs. True when the report was handled here; otherwise
// penType is the contact or lift the report goes on as.
bool EMButtonsAndModes(const EMReport &e, int *penType)
{
    const int seq = e.seq, penID = e.penID;
    // Number of reports a held EM button needs before it acts. For example, g_nEMLMD 2 gives 11;
    // because ProcessEMData raises g_nEMLMD to at least 1, the number is at least 6.
    const int lmdReports = g_nEMLMD * 5 + 1;
    switch (*penType) {
    case PEN_TYPE_RIGHT_BUTTON:
        // The side button arms after lmdReports reports, and lift counting starts over.
        if (g_nNeedARightKey[seq] == 0 && ++emu.emSpecialCount >= lmdReports) {
            emu.liftCount[seq][penID] = 0;
            g_nNeedARightKey[seq] = 1;
            emu.emSpecialCount = 0;
        }
        return true;
    case PEN_TYPE_EM_WINDOW:
        // The window button fires at most once until a lift or stroke report sets emSpecialFlag
        // again.
        if (emu.emSpecialFlag && ++emu.emSpecialCount >= lmdReports) {
            emu.emSpecialFlag = 0;
            emu.emSpecialCount = 0;
            if (IsAppRunning())
                APP_EnterSpecialStatus(seq, APP_SPECIAL_EM_WINDOW, 0);
        }
        return true;
    case PEN_TYPE_ERASER:
    case PEN_TYPE_ROVER:
        // The report type is compared with g_nAppState directly. Until they match, up to 5 reports
        // are dropped; after that the pen goes down in that mode, or moves if it is already down.
        if (g_nAppState != *penType && ++emu.emSpecialCount < 6)
            return true;
        if (g_nPenState[seq][penID] != PEN_STATE_DOWN) {
            APP_EnterSpecialStatus(seq, *penType, 0);
            SleepMs(5);
            SimulateMouseDown(1, e.comNo, e.x, e.y);
        } else {
            SimulateMouseMove(e.comNo, e.x, e.y);
        }
        return true;
    case PEN_TYPE_BRUSH_DOWN:
        // Brush reports go to the application as pen 1 while it runs; without it, a brush down
        // continues as a contact and a brush up as a lift.
        if (IsAppRunning()) {
            APP_SendPenSignal(e.comNo, 1, PEN_TYPE_BRUSH_DOWN, e.x, e.y, e.parm1, e.parm2);
            return true;
        }
        *penType = PEN_TYPE_CONTACT;
        return false;
    case PEN_TYPE_BRUSH_UP:
        if (IsAppRunning()) {
            APP_SendPenSignal(e.comNo, 1, PEN_TYPE_BRUSH_UP, e.x, e.y, e.parm1, e.parm2);
            return true;
        }
        *penType = PEN_TYPE_LIFT;
        return false;
    // Contacts and lifts continue to EMStroke, and any other type is dropped.
    default: return *penType != PEN_TYPE_CONTACT && *penType != PEN_TYPE_LIFT;
    }
}

// Contacts and lifts: the main pen drives the mouse, the others go to the
// application; the second lift report in a row ends the stroke.
void EMStroke(const EMReport &e, int penType, bool mainPen)
{
    const int seq = e.seq, penID = e.penID, comNo = e.comNo, x = e.x, y = e.y;
    const int status = ConnFlagLoad(g_cPool.ConInfo[seq].comStatus);
    // The first contact on a composite board with EMIR together, status 0 and the application
    // running also goes out as signal 17.
    if (penType == PEN_TYPE_CONTACT && g_nPenState[seq][penID] != PEN_STATE_DOWN &&
        IsCompositeBoard(g_cPool.ConInfo[seq].boardType) && g_nEMIRTogether == 1 && status == 0 && IsAppRunning())
        APP_SendPenSignal(comNo, penID, 17, x, y, e.parm1, e.parm2);
    // Each contact or lift re-arms the window button.
    emu.emSpecialCount = 0;
    emu.emSpecialFlag = 1;
    int position = 7;
    if (mainPen) {
        if (penType == PEN_TYPE_CONTACT) {
            if (g_nPenState[seq][penID] == PEN_STATE_DOWN)
                SimulateMouseMove(comNo, x, y);
            else
                SimulateMouseDown(1, comNo, x, y);
            emu.liftCount[seq][penID] = 0;
            g_nNeedARightKey[seq] = 0;
            return;
        }
        // An armed side button turns this lift report into a right click and does not end the
        // stroke.
        if (g_nNeedARightKey[seq] == 1) {
            g_nNeedARightKey[seq] = 0;
            SimulateMouseRight(1, comNo, x, y);
            return;
        }
        // A hovering main pen moves the cursor.
        if (g_nPenState[seq][penID] != PEN_STATE_DOWN)
            SimulateMouseMove(comNo, x, y);
        if (emu.liftCount[seq][penID] < 10)
            ++emu.liftCount[seq][penID];
        position = 8;
    } else {
        if (penType != PEN_TYPE_LIFT) {
            emu.liftCount[seq][penID] = 0;
            APP_SendPenSignal(comNo, penID, penType, x, y, e.parm1, e.parm2);
            return;
        }
        if (emu.liftCount[seq][penID] < 10)
            ++emu.liftCount[seq][penID];
    }
    // For example, the first lift report makes the count 1 and nothing happens; the second makes
    // it 2 and ends the stroke if the pen had contact.
    if (emu.liftCount[seq][penID] >= 2 && g_nPenDownFlag[seq][penID] == 1)
        Pub_PenLeftBoardLocked(comNo, penID, 1, position);
}

} // namespace

void ProcessEMData(int comNo, int penID, int penType, int x, int y, int parm1, int parm2, int, int)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0 || !IsValidPenID(penID))
        return;
    // Keeps the button report count in EMButtonsAndModes at 6 or more.
    if (g_nEMLMD < 1)
        g_nEMLMD = 1;
    WriteDebugLog(LOG_PUB, "ProcessEMData", LOG_LEVEL_DETAIL,
                  "    ProcessEMData(penID=%d, penType=%d, AbsX=%d, AbsY=%d, parm1=%d, parm2=%d), g_nWorkPenID:%d, "
                  "g_nRightKeyMode=%d, g_nHoldForRightKey=%d, g_nNeedCheckRightKey=%d",
                  penID, penType, x, y, parm1, parm2, g_nWorkPenID, g_nRightKeyMode[seq], g_nHoldForRightKey[seq],
                  g_nNeedCheckRightKey[seq].load());
    // A brush down outside the brush state lifts the whole board and waits 20 ms. The pen then
    // gets a new multi-touch id and is marked not released, and it becomes the main pen when the
    // id is above 0.
    if (penType == PEN_TYPE_BRUSH_DOWN && g_nAppState != APP_STATE_BRUSH) {
        Pub_PenLeftBoardLocked(comNo, 0, 0, 20);
        SleepMs(20);
        const int m = MT_AllocPenID(seq, penID);
        g_nPenReleased[seq][penID] = 0;
        if (m > 0)
            g_nWorkPenID = m;
    }
    const int mt = g_nMTPenID[seq][penID];
    const bool mainPen = mt != 0 && mt == g_nWorkPenID;
    // Other pens' reports continue only as contacts and lifts.
    if (penType != PEN_TYPE_CONTACT && penType != PEN_TYPE_LIFT && !mainPen)
        return;
    const EMReport e{comNo, seq, penID, x, y, parm1, parm2};
    if (EMButtonsAndModes(e, &penType))
        return;
    EMStroke(e, penType, mainPen);
}
