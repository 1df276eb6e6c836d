#include "touch/cursor_pipeline.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/cal_mapping.h"
#include "touch/connect_pool.h"
#include "touch/app_link.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_internal.h"
#include "touch/pipeline_state.h"
#include "touch/pub_com_class.h"
#include "touch/screen_geometry.h"

namespace {

const char *const kFunc = "Pub_ProcessCursorData";

// Distance of two raw values, whatever the board sent.
long long Apart(int a, int b) { return std::llabs(static_cast<long long>(a) - b); }

bool OemSoftwareMode() { return g_nManufacture == 10 && g_nSupportOEMSoftware == 1; }
bool IsComposite(int boardType) { return boardType == 7 || boardType == 11; }

bool ReadBoard(int seq, BoardView *b)
{
    std::lock_guard<std::recursive_mutex> guard(g_cPool.Lock());
    if (!g_cPool.IsUsed(seq))
        return false;
    CONNECTINFO &ci = g_cPool.ConInfo[seq];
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
}

// Pans with several fingers: 0 deliver (replaying the buffer), 1 a rover
// point, 2 buffered.
int RoverTest(int seq, int penID, CALPOINT abs)
{
    if (g_nEMStartFlag == 1 || g_nRover == 0)
        return 0;
    if (g_nAppState == 8)
        return 1;
    if (pipeline.roverGiveUp > 10)
        return 0;
    if (pipeline.roverBufNum[seq][penID] >= ROVER_BUF_NUM) {
        pipeline.roverGiveUp = 20;
        return 0;
    }
    pipeline.roverBuf[seq][penID][pipeline.roverBufNum[seq][penID]++] = abs;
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

// Test page, EM pressure boards: a run of weak contacts shows as kind 15.
int WeakSignalKind(const CURSORDATA &cd, const BoardView &b, int effType, CALPOINT abs)
{
    if (effType != 2 || !b.calibrated || g_nRover == 0 || cd.penType != PEN_TYPE_CONTACT)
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

void Deliver(const CURSORDATA &cd, int effType, CALPOINT abs, int penType)
{
    switch (effType) {
    case 0: case 2: case 3: case 6: case 8: case 9: case 13: case 14: case 15:
        ProcessIRData(cd.comNo, cd.penID, penType, abs.x, abs.y, cd.parm1, cd.parm2, cd.parm3, cd.parm4);
        break;
    case 1: case 4: case 5: case 10:
        ProcessEMData(cd.comNo, cd.penID, penType, abs.x, abs.y, cd.parm1, cd.parm2, cd.parm3, cd.parm4);
        break;
    default:
        break;
    }
}

void Process(CURSORDATA cd, std::unique_lock<std::mutex> &lock);

} // namespace

void Refuse(std::unique_lock<std::mutex> &lock, const char *text)
{
    WriteDebugLog(LOG_PUB, kFunc, 6, "%s", text);
    if (lock.owns_lock())
        lock.unlock();
}

void Pub_ProcessCursorData(CURSORDATA cd)
{
    std::unique_lock<std::mutex> lock(g_mutexCursorData, std::defer_lock);
    // A lost lift would leave a button pressed: lifts wait for the pipeline,
    // every other report is dropped while another thread is inside.
    if (cd.penType == PEN_TYPE_LIFT)
        lock.lock();
    else if (!lock.try_lock())
        return;
    Process(cd, lock);
    if (lock.owns_lock())
        lock.unlock();
}

void Pub_SmoothPoints(int boardType, int mtID, CALPOINT *point)
{
    if (point == nullptr || mtID < 1 || mtID >= PEN_ID_NUM)
        return;
    int radius;
    switch (boardType) {
    case 0: radius = 130; break;
    case 1: radius = 80; break;
    case 2: radius = 40; break;
    case 3: radius = 110; break;
    default: radius = 120; break;
    }
    const long long limit = static_cast<long long>(g_nSlowSmoothLMD / 10) * radius;
    const int n = pipeline.smoothCount[mtID];
    pipeline.smoothCount[mtID] = n + 1;
    const int m = std::min(n, 6);
    long long sx = 0, sy = 0;
    int used = 0, j = 0;
    for (; j < m; ++j) {
        const CALPOINT &e = pipeline.smoothHist[mtID][(n - 1 - j) % SMOOTH_HIST_NUM];
        if (std::llabs(static_cast<long long>(e.x) - point->x) > limit ||
            std::llabs(static_cast<long long>(e.y) - point->y) > limit)
            break;
        sx += e.x;
        sy += e.y;
        ++used;
    }
    point->x = static_cast<int>((sx + 2LL * point->x) / (used + 2));
    point->y = static_cast<int>((sy + 2LL * point->y) / (used + 2));
    WriteDebugLog(LOG_PUB, "Pub_SmoothPoints", 6, "      j=%d, m=%d, usedPoints=%d", j, m, used);
    pipeline.smoothHist[mtID][n % SMOOTH_HIST_NUM] = *point;
}

namespace {

void Process(CURSORDATA cd, std::unique_lock<std::mutex> &lock)
{
    BoardView b{};
    const int seq = g_cPool.GetSeq(cd.comNo);
    if (seq < 0 || !ReadBoard(seq, &b))
        return Refuse(lock, "Return 1");
    if (cd.penID < 1)
        return Refuse(lock, "Return 2");

    if (g_nDualMode == 1 && (b.boardType == 1 || b.boardType == 10) && (b.startX != 0 || b.startY != 0))
        cd.penID += 2;
    // Pen tables hold ids 1..29; anything else must not index them.
    if (!IsValidPenID(cd.penID))
        return Refuse(lock, "Return 2");

    WriteDebugLog(LOG_PUB, kFunc, 6,
                  "Pub_ProcessCursorData(seq=%d, comNo=%d, penID=%d, penType=%d, Xpos=%d, Ypos=%d, parm1=%d, parm2=%d) "
                  "status=%d, CalibrateOK=%d, g_nWorkPenID=%d, g_nEMIRPenFlag=%d, g_nEMIRFlag=%d, g_nEnableTouch=%d, "
                  "g_nIRDataNum=%d",
                  seq, cd.comNo, cd.penID, cd.penType, cd.Xpos, cd.Ypos, cd.parm1, cd.parm2, b.comStatus, b.calibrated,
                  g_nWorkPenID, g_nEMIRPenFlag, g_nEMIRFlag, g_nEnableTouch, g_nIRDataSeq);

    const std::int64_t now = GetTickMs();
    if (g_nEnableTouch == 0) {
        if (HotkeyHitTest(cd.comNo, cd.Xpos, cd.Ypos, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) ==
            KEY_SIDE_NONE) {
            pipeline.longPressFlag = 0;
            pipeline.hotkeyPressTime = 0;
        } else if (pipeline.hotkeyPressTime == 0) {
            pipeline.hotkeyPressTime = now;
        } else if (now - pipeline.hotkeyPressTime > 3000) {
            pipeline.longPressFlag = 1;
        }
        lock.unlock();
        return;
    }

    ++pipeline.pointCount[seq];
    if (now - pipeline.statStartTime >= 2000) {
        WriteDebugLog(LOG_PUB, kFunc, 4, "  Points in 2 seconds = (%d, %d, %d, %d, %d)", pipeline.pointCount[0],
                      pipeline.pointCount[1], pipeline.pointCount[2], pipeline.pointCount[3], pipeline.pointCount[4]);
        // All eight restart, so the counters of slots not in the line never
        // run over.
        for (int &n : pipeline.pointCount)
            n = 0;
        pipeline.statStartTime = now;
    }

    if (cd.penType == PEN_TYPE_ERASER || cd.penType == PEN_TYPE_ROVER || cd.penType == PEN_TYPE_PEN_TRAY)
        cd.penID = 1;

    int effType = b.boardType;
    if (IsComposite(b.boardType)) {
        if (g_nAppSensorSel != 2 && g_nAppSensorSel != cd.parm2) {
            lock.unlock();
            return;
        }
        if (ArbitrateComposite(cd, b, lock) == Arbitration::Done)
            return;
        effType = cd.parm2;
    }
    const int pen = cd.penID;

    if (effType != 0 && cd.penType == PEN_TYPE_CONTACT && g_nPenDownFlag[seq][pen] == 1 && b.calibrated &&
        g_nAppState != 8 && !OemSoftwareMode()) {
        CALPOINT a{}, last{};
        if (Pub_MapWBByCalInfo(cd.comNo, cd.Xpos, cd.Ypos, &a) == 0 &&
            Pub_MapWBByCalInfo(cd.comNo, pipeline.penLastRaw[seq][pen].x, pipeline.penLastRaw[seq][pen].y, &last) == 0) {
            const int limit = effType == 2 ? 2501 : 6001;
            if (std::abs(a.x - last.x) >= limit || std::abs(a.y - last.y) >= limit)
                return Refuse(lock, "  DATA JUMP!!!!!!!!!   ABANDON！！！！！");
        }
    }

    if (effType == 0 && cd.penType == PEN_TYPE_LIFT && g_nPenReleased[seq][pen] == 1) {
        lock.unlock();
        return;
    }

    if (OemSoftwareMode() && b.boardType == 1 && (b.baudrate == 115200 || b.baudrate == 0))
        cd.penID = cd.penID == 1 ? 2 : 1;
    const int id = cd.penID;

    g_nPenReleased[seq][id] = 0;
    const int mt = MT_AllocPenID(seq, id);
    if (mt < 1)
        return Refuse(lock, "  No free MTID!");

    if (b.comStatus == COM_STATUS_CALIBRATING) {
        if (cd.penType == PEN_TYPE_RIGHT_BUTTON) {
            if (++pipeline.quitCalibrateCount >= 5)
                g_cPubComClass.EmitQuitCalibrate(cd.comNo);
            return Refuse(lock, "  RightDown!!! Quit Calibrate!!!!");
        }
        pipeline.quitCalibrateCount = 0;
        if (cd.penType != PEN_TYPE_CONTACT)
            return Refuse(lock, "Return 5");
        if (g_nCurrentSeqNo == -1)
            g_nCurrentSeqNo = seq;
        else if (g_nCurrentSeqNo != seq)
            return Refuse(lock, "Return 6");
        g_cPubComClass.EmitGetCalibratePoint(effType, cd.Xpos, cd.Ypos);
        if (b.boardType == 2) {
            pipeline.thresholdSum += cd.parm1;
            ++pipeline.thresholdNum;
        }
        ++pipeline.calSampleNum;
        WriteDebugLog(LOG_PUB, kFunc, 6,
                      "Pub_ProcessCursorData(comNo=%d, penID=%d) Normal End!! Calibrate Mode!! boardType=%d, "
                      "g_nCurrentSeqNo=%d\n",
                      cd.comNo, id, b.boardType, g_nCurrentSeqNo);
        lock.unlock();
        return;
    }

    if (b.comStatus == COM_STATUS_LINEAR_TEST) {
        g_cPubComClass.EmitGetOriginData(effType, cd.Xpos, cd.Ypos);
        lock.unlock();
        return;
    }

    if (cd.penType == PEN_TYPE_CONTACT) {
        const int t = b.boardType;
        if (t != 1 && t != 2 && t != 7 && t != 10 && t != 11) {
            CALPOINT p{cd.Xpos, cd.Ypos};
            Pub_SmoothPoints(effType, mt, &p);
            WriteDebugLog(LOG_PUB, kFunc, 6, "  After Smooth(MTID=%d, g_nPHDLevel=(%d, %d)(%d, %d) )", mt, g_nPHDLevel,
                          pipeline.smoothCount[mt], p.x, p.y);
            if (p.x < 0.5 && p.y < 0.5) {
                lock.unlock();
                return;
            }
            cd.Xpos = p.x;
            cd.Ypos = p.y;
        }
        if (g_nFilterRate == 1) {
            const int state = pipeline.filterRateState;
            pipeline.filterRateState = (state + 1) % 3;
            if (state == 0) {
                lock.unlock();
                return;
            }
        }
        pipeline.penContactTime[seq][id] = now;
        g_nPenDownFlag[seq][id] = 1;
        pipeline.penHadContact[seq][id] = 1;
        pipeline.penLastRaw[seq][id] = {cd.Xpos, cd.Ypos};
    }

    if (b.comStatus == COM_STATUS_TEST_PAGE) {
        CALPOINT abs{0, 0};
        const int ret = Pub_MapWBToAbsulate(cd.comNo, id, cd.penType, cd.Xpos, cd.Ypos, &abs);
        if (ret != 0 && ret != 2)
            abs = {0, 0};
        const int inHotkey = ret == 3 ? 1 : 0;
        const int pixX = static_cast<int>(static_cast<long long>(abs.x) * g_nMainScreenX / 65535);
        const int pixY = static_cast<int>(static_cast<long long>(abs.y) * g_nMainScreenY / 65535);
        const int kind = WeakSignalKind(cd, b, effType, abs);
        if (cd.penType == PEN_TYPE_LIFT) {
            ++pipeline.testLiftCount;
            if (g_nPenDownFlag[seq][id] == 1)
                Pub_PenLeftBoardLocked(cd.comNo, id, 1, 10);
            else
                pipeline.testLiftCount = 0;
        }
        WriteDebugLog(LOG_PUB, kFunc, 6,
                      "  Send to Test program(comNo=%d, boardType=%d, penID=%d, (OrgX=%d ,OrgY=%d) (pixX=%d, pixY=%d), "
                      "penType=%d, parm1=%d)",
                      cd.comNo, effType, id, cd.Xpos, cd.Ypos, pixX, pixY, kind, cd.parm1);
        g_cPubComClass.EmitGetTestPoint(cd.comNo, effType,
                                        TESTPOINTINFO{id, mt, cd.Xpos, cd.Ypos, pixX, pixY, kind, inHotkey, cd.parm1,
                                                      cd.parm2, cd.parm3, cd.parm4});
        lock.unlock();
        return;
    }

    if (!b.calibrated) {
        lock.unlock();
        return;
    }
    pipeline.penReportTime[seq][id] = now;
    if (g_nWorkPenID == 0 && cd.penType != PEN_TYPE_LIFT) {
        g_nWorkPenID = mt;
        WriteDebugLog(LOG_PUB, kFunc, 6, "  Set as MainID:%d", mt);
        CALPOINT a{0, 0};
        Pub_MapWBByCalInfo(cd.comNo, cd.Xpos, cd.Ypos, &a);
        APP_SwitchToPen(seq, a.x, a.y);
    }

    CALPOINT abs{0, 0};
    const int ret = Pub_MapWBToAbsulate(cd.comNo, id, cd.penType, cd.Xpos, cd.Ypos, &abs);
    WriteDebugLog(LOG_PUB, kFunc, 6, "  Pub_MapWBToAbsulate ret=%d(%d, %d), boardType=%d", ret, abs.x, abs.y, effType);
    if (ret != 0)
        return Refuse(lock, "Return 11");

    if (g_nAppState != 8) {
        int limit = 120;
        if (b.boardType == 3)
            limit = 60;
        else if (IsComposite(b.boardType) || b.boardType == 8 || b.connectType == 3)
            limit = 100;
        for (int p = 1; p < PEN_ID_NUM; ++p)
            if (p != id && g_nPenReleased[seq][p] == 0 && now - pipeline.penReportTime[seq][p] > limit)
                Pub_PenLeftBoardLocked(cd.comNo, p, 0, 11);
    }

    if (g_nEMIRTogether == 1) {
        bool recent = false;
        if (IsComposite(b.boardType))
            for (int p = 1; p < PEN_ID_NUM && !recent; ++p)
                recent = pipeline.emLastTime[p] != 0 && now - pipeline.emLastTime[p] < 60;
        g_nEMStartFlag = recent ? 1 : 0;
    }

    if (cd.penType != PEN_TYPE_LIFT) {
        g_pPenPos[seq][id] = abs;
        if (cd.penType == PEN_TYPE_CONTACT && mt == g_nWorkPenID && g_nPenState[seq][id] == 3) {
            pipeline.penDownPos[seq][id] = abs;
            pipeline.penDownTime[seq][id] = now;
        }
    }

    if (OemSoftwareMode() && IsAppRunning() && b.boardType != 8 && b.boardType != 13) {
        KZR_SetPenNoSignal(seq, id, 0, cd.penType, abs.x, abs.y);
        lock.unlock();
        return;
    }

    if (g_nHowToStartApp == 2) {
        if (IsAppRunning()) {
            pipeline.appStartPending = 0;
        } else {
            if (pipeline.appStartPending)
                return Refuse(lock, "Return 12");
            if (cd.penType == PEN_TYPE_LIFT)
                return Refuse(lock, "Return 13");
            APP_Start(0);
            pipeline.appStartPending = 1;
            lock.unlock();
            return;
        }
    }

    int penType = cd.penType;
    if (penType == PEN_TYPE_CONTACT && (effType == 0 || effType == 8 || effType == 13)) {
        const int r = RoverTest(seq, id, abs);
        if (r == 1) {
            WriteDebugLog(LOG_PUB, kFunc, 6,
                          "    MultiPen very close, set to ROVER!!!, penID=%d, l_preAbsX=%d, l_preAbsY=%d", id,
                          pipeline.roverAvg.x, pipeline.roverAvg.y);
            penType = PEN_TYPE_ROVER;
            if (mt != g_nWorkPenID) {
                const int mainPen = MT_FindPenByContact(g_nWorkPenID);
                if (IsValidPenID(mainPen))
                    cd.penID = mainPen;
            }
            if (pipeline.roverAvgNum > 0)
                abs = {(abs.x + pipeline.roverAvg.x) / 2, (abs.y + pipeline.roverAvg.y) / 2};
            pipeline.roverAvg = abs;
            if (++pipeline.roverAvgNum % 4 != 0) {
                lock.unlock();
                return;
            }
        } else if (r == 2) {
            lock.unlock();
            return;
        } else {
            for (int p = 1; p <= 3; ++p)
                for (int i = 0; i < pipeline.roverBufNum[seq][p]; ++i)
                    ProcessIRData(cd.comNo, p, PEN_TYPE_CONTACT, pipeline.roverBuf[seq][p][i].x, pipeline.roverBuf[seq][p][i].y,
                                  cd.parm1, cd.parm2, cd.parm3, cd.parm4);
            for (int p = 0; p < PEN_ID_NUM; ++p)
                pipeline.roverBufNum[seq][p] = 0;
        }
    }

    Deliver(cd, effType, abs, penType);
    lock.unlock();
    WriteDebugLog(LOG_PUB, kFunc, 6, "Pub_ProcessCursorData(comNo=%d, penID=%d) Normal End!!\n", cd.comNo, cd.penID);
}

} // namespace
