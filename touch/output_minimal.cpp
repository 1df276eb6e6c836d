/*
 * Routes touch and pen events from board slots either to the system cursor by input injection or
 * to an application window as posted messages. It keeps a table giving each slot's pen a
 * multi-touch contact number from 1 to 29, shared across slots. ProcessIRData and ProcessEMData
 * find the slot through g_cPool. ContactOut sends the pen whose contact number equals g_nWorkPenID
 * to the cursor and others to APP_SendPenSignal. Lifts go through Pub_PenLeftBoard, which clears
 * per-pen state and frees the contact number. In g_nPenState, 1 means down and 3 up, for both
 * paths.
 */
#include "touch/output_minimal.h"

#include <cstring>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "platform/app_window_link.h"
#include "platform/input_injector.h"
#include "touch/connect_pool.h"
#include "touch/pipeline_state.h"
#include "touch/pub_com_class.h"

using tavimo::platform::MouseButton;

// ---- multi-touch ids ------------------------------------------------------

int g_nMTPenID[8][30];
// Marks contact numbers in use, shared by all slots. Number 0 is never handed out, so 0 in
// g_nMTPenID means none.
int g_nMTIDUsed[30];

// Returns the pen's existing number if it has one, otherwise the lowest free number from 1 to 29.
// It returns -1 for invalid input or when all 29 are taken.
int MT_AllocPenID(int seq, int penID)
{
    if (!IsValidSeq(seq) || penID < 0 || penID >= PEN_ID_NUM)
        return -1;
    if (g_nMTPenID[seq][penID] > 0)
        return g_nMTPenID[seq][penID];
    for (int k = 1; k < 30; ++k) {
        if (g_nMTIDUsed[k] == 0) {
            g_nMTIDUsed[k] = 1;
            g_nMTPenID[seq][penID] = k;
            return k;
        }
    }
    return -1;
}

void MT_FreePenID(int seq, int penID)
{
    if (!IsValidSeq(seq) || penID < 0 || penID >= PEN_ID_NUM)
        return;
    const int k = g_nMTPenID[seq][penID];
    // The shared number is released only when it lies in 1 to 29; the pen's entry is cleared
    // either way.
    if (k > 0 && k < 30) {
        g_nMTIDUsed[k] = 0;
    }
    g_nMTPenID[seq][penID] = 0;
}

// Gives the pen ID of the first slot holding mtID, not the slot itself, and 30 when none does.
int MT_FindPenByContact(int mtID)
{
    for (int s = 0; s < 8; ++s)
        for (int p = 0; p < 30; ++p)
            if (g_nMTPenID[s][p] == mtID)
                return p;
    return 30;
}

void MT_ClearAll()
{
    std::memset(g_nMTPenID, 0, sizeof(g_nMTPenID));
    std::memset(g_nMTIDUsed, 0, sizeof(g_nMTIDUsed));
}

// ---- plain-mouse injection ------------------------------------------------

int g_nIsMTOK = 0;
int g_nLeftDown = 0;

// Only a value of 0 is changed; any other mode stays.
void InitMT()
{
    // Plain mouse until the touch device binding is in place.
    if (g_nIsMTOK == 0)
        g_nIsMTOK = 2;
}

// Maps the board's 0 to 65535 range onto the slot's screen area, under the pool lock. With width
// 1920, start 0 and absX 32767 the result is 959. It returns false, leaving the outputs untouched,
// when comNo has no slot.
bool AbsToPixel(int comNo, int absX, int absY, int *px, int *py)
{
    std::lock_guard<std::recursive_mutex> guard(g_cPool.Lock());
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return false;
    const CONNECTINFO &ci = g_cPool.ConInfo[seq];
    *px = static_cast<int>(ci.ActScreenX * (absX / 65535.0) + ci.ActScreenStartX);
    *py = static_cast<int>(ci.ActScreenY * (absY / 65535.0) + ci.ActScreenStartY);
    return true;
}

namespace {
int g_nLastRelX = 0;
int g_nLastRelY = 0;

bool Position(int flag, int comNo, int absX, int absY)
{
    // Flag 0 skips conversion and keeps the last computed position.
    if (flag == 0)
        return true;
    int x = 0, y = 0;
    if (!AbsToPixel(comNo, absX, absY, &x, &y))
        return false;
    g_nLastRelX = x;
    g_nLastRelY = y;
    return true;
}
} // namespace

void SimulateMouseDown(int flag, int comNo, int absX, int absY)
{
    // With flag 0 the cursor moves back to the last computed position before the press.
    if (!Position(flag, comNo, absX, absY))
        return;
    auto &inj = tavimo::platform::injector();
    inj.moveCursor(g_nLastRelX, g_nLastRelY);
    inj.mouseButton(MouseButton::Left, true);
    g_nLeftDown = 1;
}

void SimulateMouseUp(int flag, int comNo, int absX, int absY)
{
    if (!Position(flag, comNo, absX, absY))
        return;
    auto &inj = tavimo::platform::injector();
    // With flag 0 the button is released wherever the cursor is.
    if (flag)
        inj.moveCursor(g_nLastRelX, g_nLastRelY);
    inj.mouseButton(MouseButton::Left, false);
    g_nLeftDown = 0;
}

void SimulateMouseMove(int comNo, int absX, int absY)
{
    if (!Position(1, comNo, absX, absY))
        return;
    tavimo::platform::injector().moveCursor(g_nLastRelX, g_nLastRelY);
}

// ---- application link -----------------------------------------------------

long long g_hAppWnd = 0;
int g_nAppRunning = 0;
// 3 is the ordinary state; APP_EnterSpecialStatus moves it to 6 or 8 and back. ProcessIRData
// ignores lifts in state 8.
int g_nAppState = 3;
int g_nAppSensorSel = 2;
int g_nRoverMode = 1;
int g_nEnableTouch = 1;
int g_nPreButtonNo = -1;

namespace {
constexpr unsigned UM_WBCOMMANDMSG = 0x591;
constexpr unsigned UM_PENMSG = 0x593;

// Puts hi above bit 16 and adds lo: Pack(2, 100) is 131172. lo is not masked, so values over 65535
// or below 0 spill into hi.
long long Pack(int hi, int lo) { return (static_cast<long long>(hi) << 16) + lo; }

void Post(unsigned msg, long long wParam, long long lParam)
{
    tavimo::platform::appWindowLink().postMessage(g_hAppWnd, msg, wParam, lParam);
}
} // namespace

bool IsAppRunning() { return g_nAppRunning == 1 && tavimo::platform::appWindowLink().isWindow(g_hAppWnd); }

int APP_Start(int type)
{
    // It only checks its preconditions and logs; every path returns 0 and nothing is started.
    if (g_szAppPath[0] == '\0' || g_nHowToStartApp == 0 || g_nSupportOEMSoftware == 1)
        return 0;
    WriteDebugLog(LOG_PUB, "APP_Start", 6, "fullpath[%s]", g_szAppPath);
    WriteDebugLog(LOG_PUB, "APP_Start", 6, "APP_Start(%d)！！！", type);
    return 0;
}

void WinApp_ConnectedChanged(int connected)
{
    // With start mode 3 and no running application, a connect asks APP_Start. Otherwise a running
    // application only gets a log entry.
    if (g_nHowToStartApp == 3 && !IsAppRunning()) {
        if (connected == 1)
            APP_Start(0);
        return;
    }
    if (!IsAppRunning())
        return;
    WriteDebugLog(LOG_PUB, "WinApp_ConnectedChanged", 6, "WinApp_ConnectedChanged(%d)", connected);
}

void APP_SwitchToPen(int seq, int absX, int absY)
{
    if (!IsAppRunning() || g_nWorkPenID == 0 || !IsValidSeq(seq))
        return;
    if (g_nManufacture == 10 && g_nSupportOEMSoftware == 1)
        return;
    int x = 0, y = 0;
    if (!AbsToPixel(g_cPool.ConInfo[seq].comNo, absX, absY, &x, &y))
        return;
    WriteDebugLog(LOG_PUB, "WinAPP_SwitchToPen", 6, "WinAPP_SwitchToPen(MTPenID=%d, rel_x=%d, rel_y=%d)", g_nWorkPenID,
                  x, y);
    for (int i = 0; i < 4; ++i)
        Post(UM_WBCOMMANDMSG, Pack(g_nWorkPenID, 12), Pack(x, y));
}

void APP_EnterSpecialStatus(int seq, int state, int preParm)
{
    WriteDebugLog(LOG_PUB, "WinAPP_EnterSpecialStatus", 6, "WinAPP_EnterSpecialStatus(seqNo=%d, %d, %d) preParm=%d",
                  seq, state, preParm, preParm);
    // The state is recorded even when no application runs: 6 and 8 are kept, 7 and 9 return to 3.
    // Only 16 and 17 post command 71.
    switch (state) {
    case 6: g_nAppState = 6; break;
    case 7: g_nAppState = 3; break;
    case 8: g_nAppState = 8; break;
    case 9: g_nAppState = 3; break;
    default: break;
    }
    if (!IsAppRunning())
        return;
    if (state == 16)
        Post(UM_WBCOMMANDMSG, 71, 2);
    else if (state == 17)
        Post(UM_WBCOMMANDMSG, 71, 1);
}

void APP_SendPenSignal(int comNo, int penID, int penType, int absX, int absY, int parm1, int)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0 || !IsValidPenID(penID) || !IsAppRunning())
        return;
    const int m = g_nMTPenID[seq][penID];
    WriteDebugLog(LOG_PUB, "WinAPP_SendPenSignal",
                  6, "WinAPP_SendPenSignal(comNo=%d, penID=%d, MTPenID=%d, penType=%d, x=%d, y=%d, parm1=%d)", comNo,
                  penID, m, penType, absX, absY, parm1);
    // Only contact numbers 0 to 2 are forwarded.
    if (m > 2)
        return;
    if (penType == 1) {
        // k is 1 when the pen was last up and 2 otherwise, so contact 1 going down sends 3 * 1 + 1
        // = 4 beside absX. A lift sends k 0, only if the pen was down, but the state becomes 3 in
        // every case.
        const int k = g_nPenState[seq][penID] == 3 ? 1 : 2;
        Post(UM_PENMSG, Pack(3 * m + k, absX), absY);
        g_nPenState[seq][penID] = 1;
    } else if (penType == 3) {
        if (g_nPenState[seq][penID] == 1)
            Post(UM_PENMSG, Pack(3 * m, absX), absY);
        g_nPenState[seq][penID] = 3;
    }
}

void KZR_SetPenNoSignal(int seq, int penID, int noSignal, int penType, int absX, int absY)
{
    WriteDebugLog(LOG_PUB, "KZR_SetPenNoSignal", 6,
                  "KZR_SetPenNoSignal(penID=%d, NoSignal=%d, penType=%d, AbsX=%d, AbsY=%d)nOldPendId=%d, g_nWorkPenID=%d",
                  penID, noSignal, penType, absX, absY, 0, g_nWorkPenID);
    (void)seq;
}

// ---- pen-up and mouse emulation ---------------------------------------------

int Pub_GetPenNum(int seq)
{
    if (!IsValidSeq(seq))
        return 0;
    int n = 0;
    // Counts the slot's pens not yet released, index 0 included.
    for (int p = 0; p < PEN_ID_NUM; ++p)
        if (g_nPenReleased[seq][p] == 0)
            ++n;
    return n;
}

namespace {

void PenLeftOne(int comNo, int seq, int penID, int leftType, int position)
{
    // A second lift of the same pen does nothing.
    if (g_nPenReleased[seq][penID] == 1)
        return;
    g_nPenReleased[seq][penID] = 1;
    // Read before MT_FreePenID at the end, so the log and routing below still see the contact
    // number.
    const int mt = g_nMTPenID[seq][penID];
    if (penID < EMIR_QUEUE_PENS)
        g_nIRDataNum[penID] = 0;
    const int boardType = g_cPool.ConInfo[seq].boardType;
    if ((boardType == 7 || boardType == 11) && penID >= 3)
        g_nIRStartFlag[penID - 2] = 0;
    if (mt > 0 && mt < PEN_ID_NUM)
        g_nSmoothCount[mt] = 0;
    g_nRoverBufNum[seq][penID] = 0;
    const CALPOINT pos = g_pPenPos[seq][penID];
    WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", 6,
                  "Pub_PenLeftBoard(leftType=%d, comNo=%d, penID=%d, g_nWorkPenID=%d, MTPenID=%d, position=%d) "
                  "g_pPenPos(%d, %d) g_nPenState=%d",
                  leftType, comNo, penID, g_nWorkPenID, mt, position, pos.x, pos.y, g_nPenState[seq][penID]);

    const int status = ConnFlagLoad(g_cPool.ConInfo[seq].comStatus);
    // While the connection status is 1 to 3 the lift goes out as a signal. Otherwise a pen other
    // than the work pen goes to the application, and the work pen, if down, gets a mouse release
    // at its last position.
    if (status == 1 || status == 2 || status == 3) {
        g_cPubComClass.EmitPenLeftBoard(comNo);
    } else if (mt != g_nWorkPenID && g_nWorkPenID != 0) {
        APP_SendPenSignal(comNo, penID, 3, pos.x, pos.y, 0, 0);
    } else if (g_nPenState[seq][penID] == 1) {
        SimulateMouseUp(1, comNo, pos.x, pos.y);
        g_nPenState[seq][penID] = 3;
    }
    g_nPenDownFlag[seq][penID] = 0;
    MT_FreePenID(seq, penID);
}

} // namespace

void Pub_PenLeftBoard(int comNo, int penID, int leftType, int position)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return;
    // A nonzero pen lifts only itself. Pen 0 lifts pens 1 onward of the slot and resets the shared
    // IR and EM state.
    if (penID != 0) {
        if (IsValidPenID(penID))
            PenLeftOne(comNo, seq, penID, leftType, position);
        return;
    }
    std::unique_lock<std::mutex> lock(g_mutexCursorData, std::defer_lock);
    // Only position 0 waits for the cursor data lock, polling every millisecond; the lock is
    // released on return.
    if (position == 0)
        while (!lock.try_lock())
            SleepMs(1);
    WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", 6,
                  "用户停止操作,Pub_PenLeftBoard(penID=0, comNo=%d) IsCalibrateOK=%d, g_nWorkPenID=%d, position=%d",
                  comNo, g_cPool.CalInfo[seq].IsCalibrateOK, g_nWorkPenID, position);
    g_nRoverGiveUp = 0;
    for (int i = 1; i < PEN_ID_NUM; ++i)
        PenLeftOne(comNo, seq, i, 0, 1);
    std::memset(g_nIRStartFlag, 0, sizeof(g_nIRStartFlag));
    g_nEMIRFlag = -1;
    g_nEMIRPenFlag = -1;
    g_nFilterRateState = 1;
    g_pRoverAvg = {0, 0};
    g_nRoverAvgNum = 0;
    g_nEMStartFlag = 0;
    bool anyDown = false;
    // g_nWorkPenID is cleared only when no pen of any slot is still down.
    for (int s = 0; s < PEN_SLOT_NUM && !anyDown; ++s)
        for (int p = 0; p < PEN_ID_NUM && !anyDown; ++p)
            if (g_nPenReleased[s][p] == 0) {
                anyDown = true;
                WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", 6, "   (seqNo=%d, PenId=%d) is Working!!!!", s, p);
            }
    if (!anyDown) {
        WriteDebugLog(LOG_PUB, "Pub_PenLeftBoard", 6, "   g_nWorkPenID(%d) Released!!!!", g_nWorkPenID);
        g_nWorkPenID = 0;
    }
}

namespace {

void ContactOut(int comNo, int seq, int penID, int x, int y, int parm1)
{
    // A pen without a contact number matches a work pen ID of 0, so with no work pen set it drives
    // the cursor. The first contact presses the button and later ones move it.
    if (g_nMTPenID[seq][penID] != g_nWorkPenID) {
        APP_SendPenSignal(comNo, penID, 1, x, y, parm1, 0);
        return;
    }
    if (g_nPenState[seq][penID] == 1) {
        SimulateMouseMove(comNo, x, y);
    } else {
        SimulateMouseDown(1, comNo, x, y);
        g_nPenState[seq][penID] = 1;
    }
}

} // namespace

void ProcessIRData(int comNo, int penID, int penType, int x, int y, int parm1, int parm2, int, int)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0 || !IsValidPenID(penID))
        return;
    WriteDebugLog(LOG_PUB, "ProcessIRData", 6,
                  "    ProcessIRData(penID=%d, penType=%d, AbsX=%d, AbsY=%d, parm1=%d, parm2=%d), g_nWorkPenID:%d", penID,
                  penType, x, y, parm1, parm2, g_nWorkPenID);
    // The IR lift is passed on with position 5 unless the application is in state 8. Contacts are
    // pen types 1 and 8; other types are ignored.
    if (penType == 3) {
        if (g_nAppState != 8)
            Pub_PenLeftBoard(comNo, penID, 0, 5);
        return;
    }
    if (penType == 1 || penType == 8)
        ContactOut(comNo, seq, penID, x, y, parm1);
}

void ProcessEMData(int comNo, int penID, int penType, int x, int y, int parm1, int parm2, int, int)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0 || !IsValidPenID(penID))
        return;
    WriteDebugLog(LOG_PUB, "ProcessEMData", 6,
                  "    ProcessEMData(penID=%d, penType=%d, AbsX=%d, AbsY=%d, parm1=%d, parm2=%d), g_nWorkPenID:%d", penID,
                  penType, x, y, parm1, parm2, g_nWorkPenID);
    if (penType == 3) {
        // The EM lift carries position 8 for the work pen and 7 for others; only pen type 1 counts
        // as contact.
        Pub_PenLeftBoard(comNo, penID, 0, g_nMTPenID[seq][penID] == g_nWorkPenID ? 8 : 7);
        return;
    }
    if (penType == 1)
        ContactOut(comNo, seq, penID, x, y, parm1);
}

// ---- hotkey strips ------------------------------------------------------------

int HotkeyHitTest(int, int, int, HOTKEYHIT *) { return 0; }

// Key presses are accepted and ignored.
void Pub_ProcessKeyPress(int, int, int, int, int, int, int, int, int) {}
