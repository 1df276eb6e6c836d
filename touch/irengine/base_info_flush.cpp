// Flushing whole scan rounds out of the slot's ring into the engine. Runs on
// the process thread, the ring's one reader.
#include "touch/irengine/base_info.h"

#include "foundation/debug_log.h"
#include "touch/irengine/bulk_buffer.h"
#include "touch/irengine/cross_info.h"
#include "touch/irengine/lines_info.h"
#include "touch/irengine/pre_points.h"

namespace {

// Byte k of a round's data packs: the packets went into the ring as
// little-endian words.
unsigned char ByteOf(const BULKENTRY *packs, int k)
{
    const unsigned w = static_cast<unsigned>(packs[k / IR_PACKET_BYTES].data[(k % 64) / 4]);
    return static_cast<unsigned char>(w >> (8 * (k % 4)));
}

// Gives up the round whose start pack was taken: the rest of it is skipped,
// so the next entry taken is a start pack (or the ring is empty) and no data
// pack is ever read outside its round.
int AbandonRound(CBulkBuffer &ring)
{
    ring.CountSkippedRound();
    ring.SkipToNextStart();
    return 0;
}

} // namespace

void CBaseInfo::FlushAllRounds()
{
    while (setFinished == 1) {
        nChangeNum = 0;
        for (int i = 0; i < nRcvTotal && i < IR_MAX_RCV; ++i) {
            RCVINFO &r = rcv[i];
            r.nChanged = 0;
            const int n = r.nSndNum < IR_RCV_SND_SLOTS ? r.nSndNum : IR_RCV_SND_SLOTS;
            for (int j = 0; j < n; ++j) {
                r.nDiff[j] = 0;
                r.nPercent[j] = 0;
            }
        }
        if (StartFlushProcess() != 1)
            break;
    }
}

int CBaseInfo::StartFlushProcess()
{
    if (nSeq < 0 || nSeq >= IR_SLOT_NUM)
        return 0;
    CBulkBuffer &ring = g_cBulkBuffer[nSeq];
    const int n = GetBulkPackNum();
    const int w = ring.GetStatus();

    // A reset asked for since the start pack was taken drops this round too.
    if (ring.ServiceReset()) {
        ring.CountSkippedRound();
        return 0;
    }
    const int pending = ring.PendingEntries();
    if (pending < n - 1)
        return AbandonRound(ring);
    if (pending > IR_RING_BACKLOG) {
        ring.CountSkippedRound();
        ring.DropBacklog();
        return 0;
    }
    if (n - 2 > IR_MAX_DATA_PACKS)
        return AbandonRound(ring);

    BULKENTRY packs[IR_MAX_DATA_PACKS];
    for (int p = 0; p < n - 2; ++p) {
        if (!ring.TakeOne(&packs[p]))
            return AbandonRound(ring);
        if (w == 0 && packs[p].nType != BULK_DATA_PACK) {
            WriteDebugLog(LOG_PUB, "CBaseInfo::StartFlushProcess", LOG_LEVEL_DETAIL,
                          "Something must be Wrong 1(%d)!!!!!", p);
            // A start pack taken here is the next round's, which goes too.
            if (packs[p].nType == BULK_START_PACK)
                ring.CountSkippedRound();
            return AbandonRound(ring);
        }
    }

    const bool toBase = w != 0 || (config.getBaseOK == 0 && nBaseRound == 0);
    for (int k = 0; k < nValueNum; ++k) {
        const int v = ByteOf(packs, k);
        if (toBase)
            SetBaseValue(k, v);
        else
            SetFullValue(k, v);
    }

    BULKENTRY end;
    if (!ring.TakeOne(&end))
        return AbandonRound(ring);
    if (w == 0) {
        if (end.nType != BULK_END_PACK) {
            WriteDebugLog(LOG_PUB, "CBaseInfo::StartFlushProcess", LOG_LEVEL_DETAIL,
                          "Something must be Wrong 2(%d)!!!!!", end.nType);
            if (end.nType == BULK_START_PACK)
                ring.CountSkippedRound();
            return AbandonRound(ring);
        }
        EndOneRound();
    } else {
        EndBaseSignal();
    }

    // A reset asked for during the round (a new baseline, the end of one)
    // drops everything that waits.
    const bool emptied = ring.ServiceReset() == 1;
    const int remain = ring.PendingEntries();
    if (w == 0 && g_cLinesInfo[nSeq].nLineNum > 0)
        WriteDebugLog(LOG_PUB, "CBaseInfo::StartFlushProcess", LOG_LEVEL_DETAIL,
                      "End One Flush, Line:%d, Cross:%d, act:%d, Pre:%d, real:%d, remainNum=%d\n",
                      g_cLinesInfo[nSeq].nLineNum, g_cCrossInfo[nSeq].nCrossNum, g_cLinesInfo[nSeq].GetActPointNum(),
                      g_cPrePoints[nSeq].nPreNum, g_cPrePoints[nSeq].nOutNum, remain);
    if (emptied || remain <= n - 1)
        return 0;

    BULKENTRY next;
    if (!ring.TakeOne(&next))
        return 0;
    if (w == 0 && next.nType != BULK_START_PACK) {
        WriteDebugLog(LOG_PUB, "CBaseInfo::StartFlushProcess", LOG_LEVEL_DETAIL, "Something must be Wrong 3(%d)!!!!!",
                      next.nType);
        ring.SkipToNextStart();
        return 0;
    }
    return 1;
}
