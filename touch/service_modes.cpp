/*
 * Switches the boards' comStatus between normal and the service statuses: calibrating, test page
 * and linear test. In dual mode 3 the calibrate calls act on every used slot instead of the one
 * named by comNo. Starting a calibration clears g_nCurrentSeqNo and the pipeline's threshold and
 * sample counters under g_mutexCursorData. Ending one on a single board turns the accumulated
 * pressure sum into g_nThreshold. Pub_SaveCalibrateParm puts new points in the calibration group
 * table, the pool slot and the auto-calibration table, which is keyed by slot. It then writes that
 * table to file after releasing the pool lock.
 */
#include "touch/service_modes.h"

#include <cstring>
#include <mutex>

#include "foundation/calibration_config.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/cal_mapping.h"
#include "touch/connect_pool.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_state.h"
#include "touch/pub_board.h"

namespace {

void SetStatus(int seq, int status)
{
    ConnFlagStore(g_cPool.ConInfo[seq].comStatus, status);
}

} // namespace

int Pub_StartCalibrate(int comNo)
{
    {
        // The pipeline's state: readers set it while they sample.
        std::lock_guard<PipelineMutex> lock(g_mutexCursorData);
        // In dual mode 3, Pub_SaveCalibrateParm saves to the slot held here, so a value left from
        // before this calibration is not taken.
        g_nCurrentSeqNo = -1;
    }
    if (g_nDualMode == 3) {
        for (int s = 0; s < POOL_SLOT_NUM; ++s) {
            if (!g_cPool.IsUsed(s))
                continue;
            SetStatus(s, COM_STATUS_CALIBRATING);
            WriteDebugLog(LOG_PUB, "Pub_StartCalibrate", LOG_LEVEL_DETAIL,
                          "Pub_StartCalibrate(seq=%d, comNo=%d, DualMode!!)!!!!", s, g_cPool.ConInfo[s].comNo);
        }
    } else {
        // An unknown port returns 1 and resets nothing; dual mode 3 always returns 0.
        const int seq = g_cPool.GetSeq(comNo);
        if (seq < 0)
            return 1;
        SetStatus(seq, COM_STATUS_CALIBRATING);
        WriteDebugLog(LOG_PUB, "Pub_StartCalibrate", LOG_LEVEL_DETAIL, "Pub_StartCalibrate(seq=%d, comNo=%d)!!!!", seq,
                      comNo);
    }
    // The counters are cleared only after the statuses are set.
    std::lock_guard<PipelineMutex> lock(g_mutexCursorData);
    pipeline.thresholdSum = 0;
    pipeline.thresholdNum = 0;
    pipeline.calSampleNum = 0;
    return 0;
}

void Pub_EndCalibrate(int comNo)
{
    if (g_nDualMode == 3) {
        for (int s = 0; s < POOL_SLOT_NUM; ++s) {
            if (!g_cPool.IsUsed(s))
                continue;
            SetStatus(s, COM_STATUS_NORMAL);
            Pub_SetCalibrateEndTime(s);
        }
        return;
    }
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return;
    // Called before g_mutexCursorData is taken; the dual-mode path above neither calls it nor
    // learns a threshold.
    Pub_PenLeftBoard(comNo, 0, 0, 2);
    std::lock_guard<PipelineMutex> lock(g_mutexCursorData);
    WriteDebugLog(LOG_PUB, "Pub_EndCalibrate", LOG_LEVEL_DETAIL,
                  "Pub_EndCalibrate(seq=%d, comNo=%d)!!!! totalCalPoints=%d", seq, comNo, pipeline.calSampleNum);
    SetStatus(seq, COM_STATUS_NORMAL);
    Pub_SetCalibrateEndTime(seq);
    // More than 100 samples are needed: a sum of 5050 over 101 samples gives 50. With fewer,
    // g_nThreshold is kept, and the counters are cleared by the next start.
    if (g_cPool.ConInfo[seq].boardType == BOARD_TYPE_EM_PRESSURE && pipeline.thresholdNum > 100) {
        g_nThreshold = static_cast<int>(pipeline.thresholdSum / pipeline.thresholdNum);
        pipeline.thresholdSum = 0;
        pipeline.thresholdNum = 0;
    }
}

void Pub_SaveCalibrateParm(int comNo, int pointNum, const CALPOINT *P, int position)
{
    WriteDebugLog(LOG_PUB, "Pub_SaveCalibrateParm", LOG_LEVEL_DETAIL,
                  "Pub_SaveCalibrateParm(comNo=%d, pointsNum=%d, pos=%d)!!!!", comNo, pointNum, position);
    // Fewer points than a calibration has would be read past their end.
    if (P == nullptr || pointNum < CAL_POINT_COUNT) {
        WriteDebugLog(LOG_PUB, "Pub_SaveCalibrateParm", LOG_LEVEL_DETAIL, "   too few points(%d), nothing saved",
                      pointNum);
        return;
    }
    for (int i = 0; i < pointNum; ++i)
        WriteDebugLog(LOG_PUB, "Pub_SaveCalibrateParm", LOG_LEVEL_DETAIL, "    Point%d(%d, %d)", i, P[i].x, P[i].y);
    std::unique_lock<PoolMutex> guard(g_cPool.Lock());
    // In dual mode 3 comNo is ignored and the slot comes from g_nCurrentSeqNo.
    const int seq = g_nDualMode == 3 ? g_nCurrentSeqNo : g_cPool.GetSeq(comNo);
    if (!IsValidSeq(seq) || !g_cPool.IsUsed(seq))
        return;
    CONNECTINFO &ci = g_cPool.ConInfo[seq];
    const int group = GetCalibrateSeq(ci);
    // A group out of range skips only the group table; the slot still gets the points below.
    if (group >= 0 && group < CAL_GROUP_NUM) {
        WriteDebugLog(LOG_PUB, "Pub_SaveCalibrateParm", LOG_LEVEL_DETAIL, "   GetCalibrateSeq() = %d", group);
        for (int i = 0; i < CAL_POINT_NUM; ++i)
            g_pCalibratePoints[group][i] = P[i];
    }
    ConnFlagStore(ci.nCalChanged, 1);
    // The position argument is stored only in dual mode 3.
    if (g_nDualMode == 3)
        ci.mapType = position;
    g_cPool.SetCalInfo(seq, CAL_POINT_COUNT, P);
    // The auto-calibration table and its file change only when FlashUsedTimes is -1 and
    // needSaveAndSet is 0; otherwise the guard releases the lock on return.
    if (ci.FlashUsedTimes != -1 || ci.needSaveAndSet != 0)
        return;

    // fill claims an entry for this slot. The serial number copy stops at ci.SN's first NUL or one
    // byte short of e.SN, so after the memset e.SN always ends in a NUL.
    auto fill = [&](CLASSCALINFO &e) {
        e.seqNo = seq;
        e.hasCalInfo = 1;
        std::memset(e.SN, 0, sizeof e.SN);
        // The record's serial number need not end in a NUL.
        for (std::size_t i = 0; i < sizeof ci.SN && i + 1 < sizeof e.SN && ci.SN[i] != '\0'; ++i)
            e.SN[i] = ci.SN[i];
        for (int i = 0; i < CAL_POINT_NUM; ++i)
            e.points[i] = P[i];
    };
    // An entry already keyed to this slot keeps its serial number and gets only the new points.
    int entry = -1;
    for (int i = 0; i < CAL_PRESET_NUM && entry < 0; ++i)
        if (g_stAutoCalInfo[i].seqNo == seq)
            entry = i;
    if (entry >= 0) {
        for (int i = 0; i < CAL_POINT_NUM; ++i)
            g_stAutoCalInfo[entry].points[i] = P[i];
        WriteDebugLog(LOG_PUB, "Pub_SaveCalibrateParm", LOG_LEVEL_DETAIL, "   Found, Save Cal Info(seq=%d, SN=%s)", seq,
                      g_stAutoCalInfo[entry].SN);
    } else {
        // Otherwise the first entry with no calibration is taken.
        for (int i = 0; i < CAL_PRESET_NUM && entry < 0; ++i)
            if (g_stAutoCalInfo[i].hasCalInfo == 0)
                entry = i;
        if (entry >= 0) {
            fill(g_stAutoCalInfo[entry]);
            WriteDebugLog(LOG_PUB, "Pub_SaveCalibrateParm", LOG_LEVEL_DETAIL,
                          "   Not Found, Save Cal Info(seq=%d, SN=%s)", seq, g_stAutoCalInfo[entry].SN);
        } else {
            // A full table gives up an entry no connected board uses, so the
            // calibration of a board in use is never lost; the oldest slot
            // order decides among several.
            for (int i = 0; i < CAL_PRESET_NUM && entry < 0; ++i) {
                const int s = g_stAutoCalInfo[i].seqNo;
                if (!IsValidSeq(s) || !g_cPool.IsUsed(s))
                    entry = i;
            }
            if (entry < 0) {
                WriteDebugLog(LOG_PUB, "Pub_SaveCalibrateParm", LOG_LEVEL_DETAIL,
                              "   Full, every entry in use, nothing saved(seq=%d)", seq);
                return;
            }
            fill(g_stAutoCalInfo[entry]);
            WriteDebugLog(LOG_PUB, "Pub_SaveCalibrateParm", LOG_LEVEL_DETAIL, "   Full, Save Cal Info(seq=%d, SN=%s)",
                          seq, g_stAutoCalInfo[entry].SN);
        }
    }
    // The file is written without holding up the reader threads.
    guard.unlock();
    // Called with the pool lock released.
    SaveAutoCalInfo();
}

// Acts on every used slot whatever the dual mode.
void Pub_StartTestMode()
{
    for (int s = 0; s < POOL_SLOT_NUM; ++s) {
        if (!g_cPool.IsUsed(s))
            continue;
        SetStatus(s, COM_STATUS_TEST_PAGE);
        WriteDebugLog(LOG_PUB, "Pub_StartTestMode", LOG_LEVEL_DETAIL, "Pub_StartTestMode(seq=%d, ComNo=%d)!!!!", s,
                      g_cPool.ConInfo[s].comNo);
    }
}

void Pub_EndTestMode()
{
    for (int s = 0; s < POOL_SLOT_NUM; ++s) {
        if (!g_cPool.IsUsed(s))
            continue;
        const int comNo = g_cPool.ConInfo[s].comNo;
        // Each board goes through Pub_PenLeftBoard before its status returns to normal, as in
        // Pub_EndCalibrate.
        Pub_PenLeftBoard(comNo, 0, 0, 3);
        SetStatus(s, COM_STATUS_NORMAL);
        WriteDebugLog(LOG_PUB, "Pub_EndTestMode", LOG_LEVEL_DETAIL, "Pub_EndTestMode(seq=%d, ComNo=%d)!!!!", s, comNo);
    }
}

// Returns 1 for an unknown port, 0 otherwise; the log shows seq -1 in the first case.
int Pub_StartLinearTest(int comNo)
{
    const int seq = g_cPool.GetSeq(comNo);
    WriteDebugLog(LOG_PUB, "Pub_StartLinearTest", LOG_LEVEL_DETAIL, "Pub_StartLinearTest(seq=%d, comNo=%d)!!!!", seq,
                  comNo);
    if (seq < 0)
        return 1;
    SetStatus(seq, COM_STATUS_LINEAR_TEST);
    return 0;
}

void Pub_EndLinearTest(int comNo)
{
    const int seq = g_cPool.GetSeq(comNo);
    WriteDebugLog(LOG_PUB, "Pub_EndLinearTest", LOG_LEVEL_DETAIL, "Pub_EndLinearTest(seq=%d, comNo=%d)!!!!", seq,
                  comNo);
    // An unknown port is only logged.
    if (seq >= 0)
        SetStatus(seq, COM_STATUS_NORMAL);
}

void Pub_SetIRDisplayMode(int mode)
{
    // The mode is stored without any range check; Pub_ClearIRDisplayMode sets IR_DISPLAY_NORMAL
    // again.
    g_nIRDisplayMode = mode;
}

void Pub_ClearIRDisplayMode()
{
    g_nIRDisplayMode = IR_DISPLAY_NORMAL;
}
