// Baseline acquisition and change detection of CBaseInfo. Process thread,
// except RefreshBase at set-up (control thread, before the process thread
// exists).
#include "touch/irengine/base_info.h"

#include <cmath>
#include <cstdlib>

#include "foundation/debug_log.h"
#include "touch/irengine/bulk_buffer.h"
#include "touch/irengine/pre_points.h"

namespace {

constexpr int kBaseRoundsNeeded = 31; // rounds in a row that make a baseline
constexpr int kMaxBaseChanges = 20;   // changed values a baseline round may have
constexpr int kMaxBadTubes = 3;       // bad tubes a baseline may have

} // namespace

bool CBaseInfo::LookUpPair(int k, int *i, int *j) const
{
    if (setFinished != 1 || k < 0 || k >= nValueNum || k >= IR_MAX_VALUES)
        return false;
    const IRVALUEPAIR p = valueTable[k];
    if (p.receiver < 0 || p.receiver >= nRcvTotal || p.receiver >= IR_MAX_RCV)
        return false;
    if (p.sender < 0 || p.sender >= rcv[p.receiver].nSndNum || p.sender >= IR_RCV_SND_SLOTS)
        return false;
    *i = p.receiver;
    *j = p.sender;
    return true;
}

bool CBaseInfo::IsBadSender(int sender) const
{
    for (int b = 0; b < nBadNum && b < IR_MAX_RCV; ++b)
        if (nBadList[b] == sender)
            return true;
    return false;
}

void CBaseInfo::SetBaseValue(int k, int v)
{
    int i, j;
    if (!LookUpPair(k, &i, &j))
        return;
    rcv[i].nBase[j] = v;
    rcv[i].nDiff[j] = 0;
    rcv[i].nPercent[j] = 0;
}

void CBaseInfo::SetFullValue(int k, int v)
{
    int i, j;
    if (!LookUpPair(k, &i, &j))
        return;
    SetChangeValue(i, j, rcv[i].nBase[j] - v);
}

void CBaseInfo::SetChangeValue(int i, int j, int d)
{
    if (i < 0 || i >= nRcvTotal || i >= IR_MAX_RCV)
        return;
    RCVINFO &r = rcv[i];
    if (j < 0 || j >= r.nSndNum || j >= IR_RCV_SND_SLOTS)
        return;

    // A bad tube between two good ones takes its neighbours' reading, but
    // only once the whole round is in: its higher neighbour has not been
    // stored yet (InterpolateBadTubes, at the end of the round).
    if (config.getBaseOK == 1 && j > 0 && j < r.nSndNum - 1 && IsBadSender(r.nSndFrom + j)) {
        r.nDiff[j] = 0;
        r.nPercent[j] = 0;
        return;
    }

    r.nDiff[j] = d;
    const int base = r.nBase[j];
    r.nPercent[j] = base == 0 ? 0 : static_cast<int>(std::trunc(std::abs(d) * 100.0 / base));
    if (r.nPercent[j] >= config.nChangePercent) {
        r.nChanged = 1;
        ++nChangeNum;
    }
}

void CBaseInfo::InterpolateBadTubes()
{
    if (nBadNum == 0)
        return;
    for (int i = 0; i < nRcvTotal && i < IR_MAX_RCV; ++i) {
        RCVINFO &r = rcv[i];
        const int last = (r.nSndNum < IR_RCV_SND_SLOTS ? r.nSndNum : IR_RCV_SND_SLOTS) - 1;
        for (int j = 1; j < last; ++j) {
            if (!IsBadSender(r.nSndFrom + j))
                continue;
            r.nDiff[j] = (r.nDiff[j - 1] + r.nDiff[j + 1]) / 2;
            r.nPercent[j] = (r.nPercent[j - 1] + r.nPercent[j + 1]) / 2;
            if (r.nPercent[j] >= config.nChangePercent) {
                r.nChanged = 1;
                ++nChangeNum;
            }
        }
    }
}

void CBaseInfo::EndOneRound()
{
    if (setFinished == 0)
        return;

    if (config.getBaseOK == 1) {
        InterpolateBadTubes();
        if (g_pfnIRRoundEnded)
            g_pfnIRRoundEnded(nSeq);
        g_cPrePoints[nSeq].RefreshAll();
        return;
    }

    if (g_pfnIRRoundEnded)
        g_pfnIRRoundEnded(nSeq);
    if (nChangeNum > kMaxBaseChanges) {
        WriteDebugLog(LOG_PUB, "CBaseInfo::EndOneRound", LOG_LEVEL_DETAIL,
                      "  基准值模式下，变化值太多(%d)，已获取轮次(%d)。重新开始获取！！！！ ", nChangeNum, nBaseRound);
        nBaseRound = 0;
        return;
    }

    WriteDebugLog(LOG_PUB, "CBaseInfo::EndOneRound", LOG_LEVEL_DETAIL,
                  "  基准值模式下，已获取轮次(%d)，本轮变化个数(%d)", nBaseRound, nChangeNum);
    RCVINFO *slot = baseHistory[nBaseRound % IR_BASE_HISTORY];
    for (int i = 0; i < nRcvTotal && i < IR_MAX_RCV; ++i)
        slot[i] = rcv[i];
    ++nBaseRound;
    if (nBaseRound < kBaseRoundsNeeded)
        return;

    WriteDebugLog(LOG_PUB, "CBaseInfo::EndOneRound", LOG_LEVEL_DETAIL, "  基准值模式下，获取成功！！！！ ");
    // The new baseline moves by the mean difference of the last rounds; the
    // current round is one of the five kept and counts twice.
    for (int i = 0; i < nRcvTotal && i < IR_MAX_RCV; ++i) {
        RCVINFO &r = rcv[i];
        for (int j = 0; j < IR_RCV_SND_SLOTS; ++j) {
            int sum = r.nDiff[j];
            for (int h = 0; h < IR_BASE_HISTORY; ++h)
                sum += baseHistory[h][i].nDiff[j];
            r.nBase[j] -= sum / 6;
        }
    }
    EndBaseSignal();
}

int CBaseInfo::EndBaseSignal()
{
    nBadNum = 0;
    if (setFinished == 0)
        return 0;

    for (int i = 0; i < nRcvTotal && i < IR_MAX_RCV; ++i) {
        const RCVINFO &r = rcv[i];
        for (int j = 0; j < r.nSndNum && j < IR_RCV_SND_SLOTS; ++j) {
            if (r.nBase[j] >= config.nMinBase)
                continue;
            const int sender = r.nSndFrom + j;
            if (nBadNum < IR_MAX_RCV && !IsBadSender(sender))
                nBadList[nBadNum++] = sender;
        }
    }
    if (nBadNum > kMaxBadTubes) {
        WriteDebugLog(LOG_PUB, "CBaseInfo::EndBaseSignal", LOG_LEVEL_DETAIL,
                      "  基准值模式下，坏管太多(%d)，重新获取！！！！ ", nBadNum);
        nBaseRound = 0;
        return 0;
    }

    {
        std::lock_guard<std::mutex> guard(cfgLock);
        config.getBaseOK = 1;
        PublishLocked(false);
    }
    // Rounds that arrived during the acquisition are not computed.
    if (nSeq >= 0 && nSeq < IR_SLOT_NUM)
        g_cBulkBuffer[nSeq].RequestReset();
    WriteDebugLog(LOG_PUB, "CBaseInfo::EndBaseSignal", LOG_LEVEL_DETAIL, "基准值获取完毕，坏管总数量:%d", nBadNum);
    return 0;
}

void CBaseInfo::RefreshBase()
{
    WriteDebugLog(LOG_PUB, "CBaseInfo::RefreshBase", LOG_LEVEL_DETAIL, "  进入驱动程序内部的获取基准值模式！！！！ ");
    {
        std::lock_guard<std::mutex> guard(cfgLock);
        config.getBaseOK = 0;
        PublishLocked(false);
    }
    nBaseRound = 0;
    nBadNum = 0;
}
