#include "touch/cursor_pipeline.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "foundation/board_records.h"
#include "foundation/cal_point.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/app_link.h"
#include "touch/cal_mapping.h"
#include "touch/connect_pool.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
#include "touch/pens_down.h"
#include "touch/pipeline_internal.h"
#include "touch/pipeline_state.h"
#include "touch/pub_com_class.h"
#include "touch/screen_geometry.h"

namespace {

const char *const kFunc = "Pub_ProcessCursorData";

// Distance of two raw values, whatever the board sent.
long long Apart(int a, int b)
{
    return std::llabs(static_cast<long long>(a) - b);
}

bool OemSoftwareMode()
{
    return g_nManufacture == 10 && g_nSupportOEMSoftware == 1;
}

// The board's slot and what the stages need of it, read as one.
bool FindBoard(int comNo, BoardView *b, CConnectPool::ReportBoard *copy)
{
    return g_cPool.ReadConsistent([comNo, b, copy] {
        const int seq = g_cPool.FindSeqLocked(comNo);
        if (seq < 0)
            return false;
        g_cPool.ReadReportBoard(seq, copy);
        const CONNECTINFO &ci = g_cPool.ConInfo[seq];
        *b = {seq,
              ci.comNo,
              ci.boardType,
              ci.connectType,
              ci.baudrate,
              ConnFlagLoad(ci.comStatus),
              g_cPool.CalInfo[seq].IsCalibrateOK,
              ci.ActScreenStartX,
              ci.ActScreenStartY};
        return true;
    });
}

// Pans with several fingers: 0 deliver (replaying the buffer), 1 a rover
// point, 2 buffered.
int RoverTest(int seq, int penID, CALPOINT abs)
{
    if (g_nEMStartFlag == 1 || g_nRover == 0)
        return 0;
    if (g_nAppState == APP_STATE_ROVER)
        return 1;
    if (pipeline.roverGiveUp > 10)
        return 0;
    if (pipeline.roverBufNum[seq][penID] >= ROVER_BUF_NUM) {
        pipeline.roverGiveUp = 20;
        return 0;
    }
    pipeline.roverBuf[seq][penID][pipeline.roverBufNum[seq][penID]++] = abs;
    pipeline.roverBuffered[seq] = true;
    int down = 0;
    for (int p = 1; p < PEN_ID_NUM; ++p)
        if (g_nPenReleased[seq][p] == 0)
            ++down;
    if (down < 3)
        return 2;
    for (int a = 1; a < 10; ++a) {
        if (g_nPenReleased[seq][a] != 0)
            continue;
        for (int c = a + 1; c < 10; ++c) {
            if (g_nPenReleased[seq][c] != 0)
                continue;
            if (Apart(pipeline.penLastRaw[seq][a].x, pipeline.penLastRaw[seq][c].x) > 7000 ||
                Apart(pipeline.penLastRaw[seq][a].y, pipeline.penLastRaw[seq][c].y) > 7000)
                return 0;
        }
    }
    for (int p = 0; p < PEN_ID_NUM; ++p)
        pipeline.roverBufNum[seq][p] = 0;
    return 1;
}

void Deliver(const CURSORDATA &cd, int seq, const CConnectPool::ReportBoard *rb, int effType, CALPOINT abs, int penType)
{
    // Types 4 to 6 have no names of their own; composite boards arrive here
    // as their sensor, 0 (IR) or 1 (EM).
    switch (effType) {
    case BOARD_TYPE_IR:
    case BOARD_TYPE_EM_PRESSURE:
    case BOARD_TYPE_CCD:
    case 6:
    case BOARD_TYPE_MULTI_IR:
    case BOARD_TYPE_TMCCD:
    case BOARD_TYPE_MULTI_IR_BULK:
    case BOARD_TYPE_TMCCD2:
    case BOARD_TYPE_CAPACITIVE:
        ProcessIRDataFor(seq, rb, cd.comNo, cd.penID, penType, abs.x, abs.y, cd.parm1, cd.parm2);
        break;
    case BOARD_TYPE_EM:
    case 4:
    case 5:
    case BOARD_TYPE_EM2:
        ProcessEMData(cd.comNo, cd.penID, penType, abs.x, abs.y, cd.parm1, cd.parm2, cd.parm3, cd.parm4);
        break;
    default: break;
    }
}

bool Process(CURSORDATA &cd, std::unique_lock<PipelineMutex> &lock);

} // namespace

void LogRefusal(const char *text)
{
    WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL, "%s", text);
}

void Pub_ProcessCursorData(CURSORDATA cd)
{
    // The report's log lines go out after the pipeline lock is released.
    const DebugLogBatch logBatch;
    std::unique_lock<PipelineMutex> lock(g_mutexCursorData, std::defer_lock);
    // A lost lift would leave a button pressed: lifts wait for the pipeline,
    // every other report is dropped while another thread is inside.
    if (cd.penType == PEN_TYPE_LIFT)
        lock.lock();
    else if (!lock.try_lock())
        return;
    if (!Process(cd, lock))
        return;
    lock.unlock();
    if (DebugLogWanted(LOG_PUB, LOG_LEVEL_DETAIL))
        WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL, "Pub_ProcessCursorData(comNo=%d, penID=%d) Normal End!!\n",
                      cd.comNo, cd.penID);
}

namespace {
std::atomic<int> g_slowSmoothOverride{-1};
} // namespace

void Pub_SetSlowSmoothOverride(int value)
{
    g_slowSmoothOverride.store(value);
}

namespace {
inline int SlowSmoothLMD()
{
    const int value = g_slowSmoothOverride.load();
    return value >= 0 ? value : g_nSlowSmoothLMD;
}
} // namespace

int Pub_SlowSmoothLMD()
{
    return SlowSmoothLMD();
}

namespace {

// v / d for the weights the smoothing divides by (2..8), each a division by a
// constant (a multiplication), the same quotient as v / d.
inline long long DivideByFewPoints(long long v, int d)
{
    switch (d) {
    case 2: return v / 2;
    case 3: return v / 3;
    case 4: return v / 4;
    case 5: return v / 5;
    case 6: return v / 6;
    case 7: return v / 7;
    case 8: return v / 8;
    default: return v / d;
    }
}

} // namespace

namespace {

// The smoothed point, handed back by value: the stages read it whole right
// away, and a point read back whole from memory just after its two halves
// were stored stalls the load.
CALPOINT SmoothPoint(int boardType, int mtID, const CALPOINT point)
{
    int radius;
    switch (boardType) {
    case BOARD_TYPE_IR: radius = 130; break;
    case BOARD_TYPE_EM: radius = 80; break;
    case BOARD_TYPE_EM_PRESSURE: radius = 40; break;
    case BOARD_TYPE_CCD: radius = 110; break;
    default: radius = 120; break;
    }
    const long long limit = static_cast<long long>(SlowSmoothLMD() / 10) * radius;
    const int n = pipeline.smoothCount[mtID];
    pipeline.smoothCount[mtID] = n + 1;
    const int m = std::min(n, 6);
    CALPOINT *hist = pipeline.smoothHist[mtID];
    // Newest first: entry (n - 1 - j) % SMOOTH_HIST_NUM, stepping back round
    // the ring (n - 1 - j >= 0 while j < m). This report's entry is
    // n % SMOOTH_HIST_NUM, the one after the newest.
    const int slot = n % SMOOTH_HIST_NUM;
    int at = n > 0 ? (slot == 0 ? SMOOTH_HIST_NUM - 1 : slot - 1) : 0;
    long long sx = 0, sy = 0;
    int used = 0, j = 0;
    for (; j < m; ++j) {
        const CALPOINT &e = hist[at];
        if (std::llabs(static_cast<long long>(e.x) - point.x) > limit ||
            std::llabs(static_cast<long long>(e.y) - point.y) > limit)
            break;
        sx += e.x;
        sy += e.y;
        ++used;
        at = at == 0 ? SMOOTH_HIST_NUM - 1 : at - 1;
    }
    const CALPOINT smoothed{static_cast<int>(DivideByFewPoints(sx + 2LL * point.x, used + 2)),
                            static_cast<int>(DivideByFewPoints(sy + 2LL * point.y, used + 2))};
    if (DebugLogWanted(LOG_PUB, LOG_LEVEL_DETAIL))
        WriteDebugLog(LOG_PUB, "Pub_SmoothPoints", LOG_LEVEL_DETAIL, "      j=%d, m=%d, usedPoints=%d", j, m, used);
    hist[slot] = smoothed;
    return smoothed;
}

} // namespace

void Pub_SmoothPoints(int boardType, int mtID, CALPOINT *point)
{
    if (point == nullptr || mtID < 1 || mtID >= PEN_ID_NUM)
        return;
    *point = SmoothPoint(boardType, mtID, *point);
}

namespace {

// One report on its way through the stages, with what admission learnt.
struct Report {
    CURSORDATA cd;
    BoardView b{};
    const CConnectPool::ReportBoard *rb = nullptr; // the copy of the board's slot
    int effType = 0;                               // board type the report is handled as (a composite board's sensor)
    int id = 0;                                    // pen id once admitted
    int mt = 0;                                    // its multi-touch id
    std::int64_t now = 0;
};

enum class Step { Next, Stop };

Step Refuse(const char *text)
{
    LogRefusal(text);
    return Step::Stop;
}

// With touch switched off, only a long hold on a hotkey strip counts: held
// over 3000 ms it switches touch back on at the lift.
void TrackKeyHoldWhileTouchOff(const CURSORDATA &cd, std::int64_t now)
{
    PipelineState &s = pipeline;
    if (HotkeyHitTest(cd.comNo, cd.Xpos, cd.Ypos, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) ==
        KEY_SIDE_NONE) {
        s.longPressFlag = 0;
        s.hotkeyPressTime = 0;
    } else if (s.hotkeyPressTime == 0) {
        s.hotkeyPressTime = now;
    } else if (now - s.hotkeyPressTime > 3000) {
        s.longPressFlag = 1;
    }
}

void CountForStatistics(int seq, std::int64_t now)
{
    PipelineState &s = pipeline;
    ++s.pointCount[seq];
    if (now - s.statStartTime < 2000)
        return;
    WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_INFO, "  Points in 2 seconds = (%d, %d, %d, %d, %d)", s.pointCount[0],
                  s.pointCount[1], s.pointCount[2], s.pointCount[3], s.pointCount[4]);
    // All eight restart, so the counters of slots not in the line never run
    // over.
    for (int &n : s.pointCount)
        n = 0;
    s.statStartTime = now;
}

// Admission: a known board, a pen id the tables hold, touch switched on, and
// on a composite board the sensor that owns it. May release the lock.
Step Admit(Report &r, std::unique_lock<PipelineMutex> &lock)
{
    CURSORDATA &cd = r.cd;
    const BoardView &b = r.b;
    const int seq = b.seq;
    if (cd.penID < 1)
        return Refuse("Return 2");
    if (g_nDualMode == 1 && (b.boardType == BOARD_TYPE_EM || b.boardType == BOARD_TYPE_EM2) &&
        !IsMainScreenOrigin(b.startX, b.startY))
        cd.penID += 2;
    // Pen tables hold ids 1..29; anything else must not index them.
    if (!IsValidPenID(cd.penID))
        return Refuse("Return 2");

    if (DebugLogWanted(LOG_PUB, LOG_LEVEL_DETAIL))
        WriteDebugLog(
            LOG_PUB, kFunc, LOG_LEVEL_DETAIL,
            "Pub_ProcessCursorData(seq=%d, comNo=%d, penID=%d, penType=%d, Xpos=%d, Ypos=%d, parm1=%d, parm2=%d) "
            "status=%d, CalibrateOK=%d, g_nWorkPenID=%d, g_nEMIRPenFlag=%d, g_nEMIRFlag=%d, g_nEnableTouch=%d, "
            "g_nIRDataNum=%d",
            seq, cd.comNo, cd.penID, cd.penType, cd.Xpos, cd.Ypos, cd.parm1, cd.parm2, b.comStatus, b.calibrated,
            g_nWorkPenID, g_nEMIRPenFlag, g_nEMIRFlag, g_nEnableTouch.load(), g_nIRDataSeq);

    r.now = GetTickMs();
    if (g_nEnableTouch == 0) {
        TrackKeyHoldWhileTouchOff(cd, r.now);
        return Step::Stop;
    }
    CountForStatistics(seq, r.now);

    if (cd.penType == PEN_TYPE_ERASER || cd.penType == PEN_TYPE_ROVER || cd.penType == PEN_TYPE_PEN_TRAY)
        cd.penID = 1;
    r.effType = b.boardType;
    if (IsCompositeBoard(b.boardType)) {
        if (g_nAppSensorSel != 2 && g_nAppSensorSel != cd.parm2)
            return Step::Stop;
        if (ArbitrateComposite(cd, b, lock) == Arbitration::Done)
            return Step::Stop;
        r.effType = cd.parm2;
    }
    return Step::Next;
}

// A contact of a pen already down that lands far from its last one is noise.
bool IsDataJump(const Report &r)
{
    const CURSORDATA &cd = r.cd;
    const int seq = r.b.seq, pen = cd.penID;
    if (r.effType == BOARD_TYPE_IR || cd.penType != PEN_TYPE_CONTACT || g_nPenDownFlag[seq][pen] != 1 ||
        !r.b.calibrated || g_nAppState == APP_STATE_ROVER || OemSoftwareMode())
        return false;
    CALPOINT a{}, last{};
    if (Pub_MapWBByCalInfo(cd.comNo, cd.Xpos, cd.Ypos, &a) != 0 ||
        Pub_MapWBByCalInfo(cd.comNo, pipeline.penLastRaw[seq][pen].x, pipeline.penLastRaw[seq][pen].y, &last) != 0)
        return false;
    const int limit = r.effType == BOARD_TYPE_EM_PRESSURE ? 2501 : 6001;
    return std::abs(a.x - last.x) >= limit || std::abs(a.y - last.y) >= limit;
}

// The pen this report moves: marked down and given a multi-touch id.
Step ClaimPen(Report &r)
{
    CURSORDATA &cd = r.cd;
    const BoardView &b = r.b;
    if (IsDataJump(r))
        return Refuse("  DATA JUMP!!!!!!!!!   ABANDON！！！！！");
    if (r.effType == BOARD_TYPE_IR && cd.penType == PEN_TYPE_LIFT && g_nPenReleased[b.seq][cd.penID] == 1)
        return Step::Stop;
    if (OemSoftwareMode() && b.boardType == BOARD_TYPE_EM && (b.baudrate == 115200 || b.baudrate == 0))
        cd.penID = cd.penID == 1 ? 2 : 1;
    r.id = cd.penID;
    g_nPenReleased[b.seq][r.id] = 0;
    r.mt = MT_AllocPenID(b.seq, r.id);
    if (r.mt < 1)
        return Refuse("  No free MTID!");
    return Step::Next;
}

// Calibration page: contacts become samples of the board being calibrated;
// five right-button reports leave the page.
void CalibrationPage(const Report &r)
{
    const CURSORDATA &cd = r.cd;
    const BoardView &b = r.b;
    PipelineState &s = pipeline;
    if (cd.penType == PEN_TYPE_RIGHT_BUTTON) {
        if (++s.quitCalibrateCount >= 5)
            g_cPubComClass.EmitQuitCalibrate(cd.comNo);
        Refuse("  RightDown!!! Quit Calibrate!!!!");
        return;
    }
    s.quitCalibrateCount = 0;
    if (cd.penType != PEN_TYPE_CONTACT) {
        Refuse("Return 5");
        return;
    }
    if (g_nCurrentSeqNo == -1)
        g_nCurrentSeqNo = b.seq;
    else if (g_nCurrentSeqNo != b.seq) {
        Refuse("Return 6");
        return;
    }
    g_cPubComClass.EmitGetCalibratePoint(r.effType, cd.Xpos, cd.Ypos);
    if (b.boardType == BOARD_TYPE_EM_PRESSURE) {
        s.thresholdSum += cd.parm1;
        ++s.thresholdNum;
    }
    ++s.calSampleNum;
    WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL,
                  "Pub_ProcessCursorData(comNo=%d, penID=%d) Normal End!! Calibrate Mode!! boardType=%d, "
                  "g_nCurrentSeqNo=%d\n",
                  cd.comNo, r.id, b.boardType, g_nCurrentSeqNo);
}

// Linear test: raw positions go to the test as they come.
void LinearTest(const Report &r)
{
    g_cPubComClass.EmitGetOriginData(r.effType, r.cd.Xpos, r.cd.Ypos);
}

// EM boards deliver steady positions; the others are smoothed here.
bool SmoothedHere(int boardType)
{
    return boardType != BOARD_TYPE_EM && boardType != BOARD_TYPE_EM_PRESSURE && boardType != BOARD_TYPE_EMIR &&
           boardType != BOARD_TYPE_EM2 && boardType != BOARD_TYPE_EMIR_IR;
}

// Filters of a contact: smoothing, the rate filter (drops one report in
// three), then the contact is recorded for its pen.
Step FilterContact(Report &r)
{
    CURSORDATA &cd = r.cd;
    if (cd.penType != PEN_TYPE_CONTACT)
        return Step::Next;
    PipelineState &s = pipeline;
    CALPOINT p{cd.Xpos, cd.Ypos};
    if (SmoothedHere(r.b.boardType)) {
        if (IsValidPenID(r.mt))
            p = SmoothPoint(r.effType, r.mt, p);
        if (DebugLogWanted(LOG_PUB, LOG_LEVEL_DETAIL))
            WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL, "  After Smooth(MTID=%d, g_nPHDLevel=(%d, %d)(%d, %d) )",
                          r.mt, g_nPHDLevel, s.smoothCount[r.mt], p.x, p.y);
        if (p.x < 0.5 && p.y < 0.5)
            return Step::Stop;
        cd.Xpos = p.x;
        cd.Ypos = p.y;
    }
    if (g_nFilterRate == 1) {
        const int state = s.filterRateState;
        s.filterRateState = (state + 1) % 3;
        if (state == 0)
            return Step::Stop;
    }
    const int seq = r.b.seq;
    s.penContactTime[seq][r.id] = r.now;
    g_nPenDownFlag[seq][r.id] = 1;
    s.penHadContact[seq][r.id] = 1;
    s.penLastRaw[seq][r.id] = p;
    return Step::Next;
}

// Test page, EM pressure boards: a run of weak contacts shows as kind 15.
int WeakSignalKind(const Report &r, CALPOINT abs)
{
    const CURSORDATA &cd = r.cd;
    if (r.effType != BOARD_TYPE_EM_PRESSURE || !r.b.calibrated || g_nRover == 0 || cd.penType != PEN_TYPE_CONTACT)
        return cd.penType;
    if (abs.x < 101 || abs.x > 65435 || abs.y < 101 || abs.y > 65435)
        return cd.penType;
    const bool cornerX = abs.x <= 16000 || abs.x >= 50000;
    const bool cornerY = abs.y <= 16000 || abs.y >= 50000;
    const int margin = (cornerX && cornerY) ? 20 : 0;
    if (cd.parm1 >= g_nThreshold - margin - 40) {
        pipeline.weakLowCount = 0;
        return cd.penType;
    }
    ++pipeline.weakLowCount;
    return pipeline.weakLowCount >= 5 ? PEN_TYPE_WEAK_SIGNAL : cd.penType;
}

// Test page: every report goes to the test program, in absolute and
// primary-screen pixel units.
void TestPage(const Report &r)
{
    const CURSORDATA &cd = r.cd;
    const int seq = r.b.seq, id = r.id;
    CALPOINT abs{0, 0};
    const int ret = Pub_MapWBToAbsulate(cd.comNo, id, cd.penType, cd.Xpos, cd.Ypos, &abs);
    if (ret != 0 && ret != 2)
        abs = {0, 0};
    const int inHotkey = ret == 3 ? 1 : 0;
    const int pixX = static_cast<int>(static_cast<long long>(abs.x) * g_nMainScreenX / ABS_COORD_MAX);
    const int pixY = static_cast<int>(static_cast<long long>(abs.y) * g_nMainScreenY / ABS_COORD_MAX);
    const int kind = WeakSignalKind(r, abs);
    if (cd.penType == PEN_TYPE_LIFT) {
        ++pipeline.testLiftCount;
        if (g_nPenDownFlag[seq][id] == 1)
            Pub_PenLeftBoardLocked(cd.comNo, id, 1, 10);
        else
            pipeline.testLiftCount = 0;
    }
    WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL,
                  "  Send to Test program(comNo=%d, boardType=%d, penID=%d, (OrgX=%d ,OrgY=%d) (pixX=%d, pixY=%d), "
                  "penType=%d, parm1=%d)",
                  cd.comNo, r.effType, id, cd.Xpos, cd.Ypos, pixX, pixY, kind, cd.parm1);
    g_cPubComClass.EmitGetTestPoint(
        cd.comNo, r.effType,
        TESTPOINTINFO{id, r.mt, cd.Xpos, cd.Ypos, pixX, pixY, kind, inHotkey, cd.parm1, cd.parm2, cd.parm3, cd.parm4});
}

// Pens of the board that stopped reporting are lifted: a lift report may
// never come.
void LiftSilentPens(const Report &r)
{
    if (g_nAppState == APP_STATE_ROVER)
        return;
    const BoardView &b = r.b;
    int limit = 120;
    if (b.boardType == BOARD_TYPE_CCD)
        limit = 60;
    else if (IsCompositeBoard(b.boardType) || b.boardType == BOARD_TYPE_MULTI_IR ||
             b.connectType == CONNECT_TYPE_DONGLE)
        limit = 100;
    if (!AnyOtherPenDown(g_nPenReleased[b.seq], r.id))
        return;
    for (int p = 1; p < PEN_ID_NUM; ++p)
        if (p != r.id && g_nPenReleased[b.seq][p] == 0 && r.now - pipeline.penReportTime[b.seq][p] > limit)
            Pub_PenLeftBoardLocked(r.cd.comNo, p, 0, 11);
}

// Delivery, step one: the report of a calibrated board mapped to absolute
// units, the main pen chosen, silent pens lifted and the pen's position kept.
Step MapForDelivery(Report &r, CALPOINT *abs)
{
    const CURSORDATA &cd = r.cd;
    const BoardView &b = r.b;
    PipelineState &s = pipeline;
    if (!b.calibrated)
        return Step::Stop;
    s.penReportTime[b.seq][r.id] = r.now;
    if (g_nWorkPenID == 0 && cd.penType != PEN_TYPE_LIFT) {
        g_nWorkPenID = r.mt;
        WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL, "  Set as MainID:%d", r.mt);
        CALPOINT a{0, 0};
        Pub_MapWBByCalInfo(cd.comNo, cd.Xpos, cd.Ypos, &a);
        APP_SwitchToPen(b.seq, a.x, a.y);
        KZR_AnnounceMainPen(r.id);
    }

    *abs = {0, 0};
    const int ret = MapReportToAbsolute(b.seq, r.rb, cd.comNo, r.id, cd.penType, cd.Xpos, cd.Ypos, abs);
    if (DebugLogWanted(LOG_PUB, LOG_LEVEL_DETAIL))
        WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL, "  Pub_MapWBToAbsulate ret=%d(%d, %d), boardType=%d", ret,
                      abs->x, abs->y, r.effType);
    if (ret != 0)
        return Refuse("Return 11");

    LiftSilentPens(r);
    if (g_nEMIRTogether == 1) {
        bool recent = false;
        if (IsCompositeBoard(b.boardType))
            for (int p = 1; p < PEN_ID_NUM && !recent; ++p)
                recent = s.emLastTime[p] != 0 && r.now - s.emLastTime[p] < 60;
        g_nEMStartFlag = recent ? 1 : 0;
    }
    if (cd.penType != PEN_TYPE_LIFT) {
        g_pPenPos[b.seq][r.id] = *abs;
        if (cd.penType == PEN_TYPE_CONTACT && r.mt == g_nWorkPenID && g_nPenState[b.seq][r.id] == PEN_STATE_UP) {
            s.penDownPos[b.seq][r.id] = *abs;
            s.penDownTime[b.seq][r.id] = r.now;
        }
    }
    return Step::Next;
}

// Delivery, step two: the OEM application takes the points itself, and a
// first touch starts the application when it is to be started that way.
Step HandToApplication(const Report &r, CALPOINT abs)
{
    const CURSORDATA &cd = r.cd;
    const int t = r.b.boardType;
    if (OemSoftwareMode() && IsAppRunning() && t != BOARD_TYPE_MULTI_IR && t != BOARD_TYPE_MULTI_IR_BULK) {
        KZR_SetPenNoSignal(r.b.seq, r.id, 0, cd.penType, abs.x, abs.y);
        return Step::Stop;
    }
    if (g_nHowToStartApp != 2)
        return Step::Next;
    if (IsAppRunning()) {
        pipeline.appStartPending = 0;
        return Step::Next;
    }
    if (pipeline.appStartPending)
        return Refuse("Return 12");
    if (cd.penType == PEN_TYPE_LIFT)
        return Refuse("Return 13");
    APP_Start(0);
    pipeline.appStartPending = 1;
    return Step::Stop;
}

// Delivery, step three: several fingers close together pan (the rover);
// contacts wait in a small buffer until that is decided.
Step RoverStage(Report &r, CALPOINT *abs, int *penType)
{
    CURSORDATA &cd = r.cd;
    const int t = r.effType;
    if (*penType != PEN_TYPE_CONTACT ||
        (t != BOARD_TYPE_IR && t != BOARD_TYPE_MULTI_IR && t != BOARD_TYPE_MULTI_IR_BULK))
        return Step::Next;
    PipelineState &s = pipeline;
    const int seq = r.b.seq;
    const int verdict = RoverTest(seq, r.id, *abs);
    if (verdict == 2)
        return Step::Stop;
    if (verdict == 0) {
        if (!s.roverBuffered[seq])
            return Step::Next;
        // Only pens 1..3 are replayed.
        for (int p = 1; p <= 3; ++p)
            for (int i = 0; i < s.roverBufNum[seq][p]; ++i)
                ProcessIRData(cd.comNo, p, PEN_TYPE_CONTACT, s.roverBuf[seq][p][i].x, s.roverBuf[seq][p][i].y, cd.parm1,
                              cd.parm2, cd.parm3, cd.parm4);
        std::memset(s.roverBufNum[seq], 0, sizeof s.roverBufNum[seq]);
        s.roverBuffered[seq] = false;
        return Step::Next;
    }
    WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL,
                  "    MultiPen very close, set to ROVER!!!, penID=%d, l_preAbsX=%d, l_preAbsY=%d", r.id, s.roverAvg.x,
                  s.roverAvg.y);
    *penType = PEN_TYPE_ROVER;
    if (r.mt != g_nWorkPenID) {
        const int mainPen = MT_FindPenByContact(g_nWorkPenID);
        if (IsValidPenID(mainPen))
            cd.penID = mainPen;
    }
    if (s.roverAvgNum > 0)
        *abs = {(abs->x + s.roverAvg.x) / 2, (abs->y + s.roverAvg.y) / 2};
    s.roverAvg = *abs;
    return ++s.roverAvgNum % 4 != 0 ? Step::Stop : Step::Next;
}

// True when the report was delivered to the emulation or the application.
bool Process(CURSORDATA &cd, std::unique_lock<PipelineMutex> &lock)
{
    Report r{cd};
    CConnectPool::ReportBoard board;
    if (!FindBoard(cd.comNo, &r.b, &board)) {
        Refuse("Return 1");
        return false;
    }
    const CConnectPool::ReportSlot slot(cd.comNo, r.b.seq, &board);
    r.rb = &board;
    if (Admit(r, lock) == Step::Stop || ClaimPen(r) == Step::Stop)
        return false;
    switch (r.b.comStatus) {
    case COM_STATUS_CALIBRATING: CalibrationPage(r); return false;
    case COM_STATUS_LINEAR_TEST: LinearTest(r); return false;
    default: break;
    }
    if (FilterContact(r) == Step::Stop)
        return false;
    if (r.b.comStatus == COM_STATUS_TEST_PAGE) {
        TestPage(r);
        return false;
    }
    CALPOINT abs{0, 0};
    if (MapForDelivery(r, &abs) == Step::Stop || HandToApplication(r, abs) == Step::Stop)
        return false;
    int penType = r.cd.penType;
    if (RoverStage(r, &abs, &penType) == Step::Stop)
        return false;
    Deliver(r.cd, r.b.seq, r.rb, r.effType, abs, penType);
    cd = r.cd;
    return true;
}

} // namespace
