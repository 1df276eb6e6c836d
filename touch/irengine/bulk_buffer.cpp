/*
 * Carries a slot's scan rounds from the receiver thread to the process thread. The writer checks a
 * whole bulk read, turns each packet into a typed entry of sixteen words, queues the round through
 * nWriteNext and publishes nWrite only once the round is complete. The reader takes entries one by
 * one and advances nRead. Other threads can only flag a reset, which the reader carries out later.
 * SetStatus switches a slot between full data and baseline, and counters record rounds lost on
 * either side.
 */
#include "touch/irengine/bulk_buffer.h"

#include <cstring>

#include "foundation/debug_log.h"
#include "touch/irengine/base_info.h"

CBulkBuffer g_cBulkBuffer[IR_SLOT_NUM];

namespace {

const unsigned char kStartPack[6] = {0x01, 0x06, 0x01, 0x03, 0x00, 0x00};
const unsigned char kEndPack[6] = {0x01, 0x06, 0x01, 0x04, 0x00, 0x00};

// Forward distance round the ring. For example, from 5 to 2 gives -3 plus IR_RING_ENTRIES.
int RingDistance(int from, int to)
{
    int d = to - from;
    if (d < 0)
        d += IR_RING_ENTRIES;
    return d;
}

int RingNext(int index)
{
    return index + 1 == IR_RING_ENTRIES ? 0 : index + 1;
}

// Byte 0 lands in the lowest bits of each word, so the flush can read a byte back by its index
// whatever the host byte order.
BULKENTRY EntryOf(int type, const unsigned char *packet)
{
    BULKENTRY e;
    e.nType = type;
    for (int w = 0; w < 16; ++w) {
        const unsigned char *b = packet + 4 * w;
        e.data[w] = static_cast<int>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                     static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    return e;
}

} // namespace

void CBulkBuffer::PutOneBulkData(int seq, int len, const unsigned char *buf)
{
    if (seq < 0 || seq >= IR_SLOT_NUM)
        return;
    // The expected length follows the slot's current work mode and sender count, so a read sized
    // for another mode is refused.
    const int n = g_cBaseInfo[seq].GetBulkPackNum();
    if (buf == nullptr || len != n * IR_PACKET_BYTES) {
        WriteDebugLog(LOG_PUB, "CBulkBuffer::PutOneBulkData", LOG_LEVEL_DETAIL,
                      "Wrong Bulk Len(%d, %d), Abandon!!!!!!!!!\n", len, n * IR_PACKET_BYTES);
        return;
    }
    if (std::memcmp(buf, kStartPack, sizeof kStartPack) != 0) {
        WriteDebugLog(LOG_PUB, "CBulkBuffer::PutOneBulkData", LOG_LEVEL_DETAIL,
                      "Wrong Bulk StartPack(%02x %02x %02x %02x %02x %02x), Abandon!!!!!!!!!\n", buf[0], buf[1], buf[2],
                      buf[3], buf[4], buf[5]);
        return;
    }
    const unsigned char *last = buf + (n - 1) * IR_PACKET_BYTES;
    if (std::memcmp(last, kEndPack, sizeof kEndPack) != 0) {
        WriteDebugLog(LOG_PUB, "CBulkBuffer::PutOneBulkData", LOG_LEVEL_DETAIL,
                      "Wrong Bulk EndPack, Abandon!!!!!!!!!\n");
        return;
    }

    // Room for the whole round, one entry always left free so that a full
    // ring never reads as empty. Entries the reader has not released yet
    // are never overwritten.
    nWriteNext = nWrite.load(std::memory_order_relaxed);
    const int pending = RingDistance(nRead.load(std::memory_order_acquire), nWriteNext);
    // For example, with n = 5 and pending = IR_RING_ENTRIES - 5, only 4 entries are free and the
    // round is dropped whole.
    if (IR_RING_ENTRIES - 1 - pending < n) {
        const unsigned dropped = nDroppedRounds.fetch_add(1, std::memory_order_relaxed) + 1;
        WriteDebugLog(LOG_PUB, "CBulkBuffer::PutOneBulkData", LOG_LEVEL_DETAIL,
                      "Bulk ring full(%d waiting), round dropped, %u dropped so far", pending, dropped);
        return;
    }

    // These writes only move nWriteNext, so the reader sees none of them until the store below.
    PutOneData(EntryOf(BULK_START_PACK, buf));
    for (int p = 1; p < n - 1; ++p)
        PutOneData(EntryOf(BULK_DATA_PACK, buf + p * IR_PACKET_BYTES));
    PutOneData(EntryOf(BULK_END_PACK, last));
    // The release store publishes the whole round at once, pairing with the reader's acquire loads
    // of nWrite.
    nWrite.store(nWriteNext, std::memory_order_release);
}

int CBulkBuffer::PutOneData(const BULKENTRY &entry)
{
    const bool known = entry.nType >= BULK_START_PACK && entry.nType <= BULK_END_PACK;
    // Entries queued by PutOneBulkData always have a known type; an unknown type is refused only
    // while nStatus is 0.
    if (!known && nStatus.load(std::memory_order_relaxed) == 0)
        return 0;
    entries[nWriteNext] = entry;
    nWriteNext = RingNext(nWriteNext);
    return 1;
}

int CBulkBuffer::GetOneData(BULKENTRY *out)
{
    // Unlike TakeOne, this carries out a pending reset first, so it must not be used inside a
    // round already checked as whole.
    ServiceReset();
    return TakeOne(out);
}

int CBulkBuffer::TakeOne(BULKENTRY *out)
{
    const int r = nRead.load(std::memory_order_relaxed);
    if (r == nWrite.load(std::memory_order_acquire))
        return 0;
    if (out != nullptr)
        *out = entries[r];
    // nRead is released only after the copy, so the writer cannot reuse the slot while it is still
    // being read.
    nRead.store(RingNext(r), std::memory_order_release);
    return 1;
}

int CBulkBuffer::SetStatus(int status)
{
    nStatus.store(status, std::memory_order_relaxed);
    // Every status change empties the ring and marks the switch pending, so GetStatus reads at
    // least 3 until that is cleared.
    RequestReset();
    nSwitchPending.store(1, std::memory_order_relaxed);

    int baseFromHardware;
    int getBaseOK;
    if (nSeq >= 0 && nSeq < IR_SLOT_NUM) {
        // The configuration copy is written under the slot's cfgLock, so it is read under the same
        // lock.
        std::lock_guard<std::mutex> guard(g_cBaseInfo[nSeq].cfgLock);
        baseFromHardware = config.baseFromHardware;
        getBaseOK = config.getBaseOK;
    } else {
        baseFromHardware = config.baseFromHardware;
        getBaseOK = config.getBaseOK;
    }
    if (status == 0)
        WriteDebugLog(LOG_PUB, "CBulkBuffer::SetStatus", LOG_LEVEL_DETAIL,
                      "进入全数据模式，清除缓冲区！！！baseFromHardware=%d, getBaseOK=%d", baseFromHardware, getBaseOK);
    else if (status == 1)
        WriteDebugLog(LOG_PUB, "CBulkBuffer::SetStatus", LOG_LEVEL_DETAIL,
                      "进入基准值模式，清除缓冲区！！！baseFromHardware=%d, getBaseOK=%d", baseFromHardware, getBaseOK);

    // Without a hardware baseline, the ring stays in full data and the engine builds the baseline
    // itself through RefreshBase. The switch stays pending only while no baseline is held.
    if (status == 1 && baseFromHardware == 0) {
        if (getBaseOK == 1)
            nSwitchPending.store(0, std::memory_order_relaxed);
        nStatus.store(0, std::memory_order_relaxed);
        if (nSeq >= 0 && nSeq < IR_SLOT_NUM)
            g_cBaseInfo[nSeq].RefreshBase();
    }
    return 1;
}

int CBulkBuffer::GetStatus() const
{
    // For example, status 1 with the switch pending gives 4. The flush treats any nonzero value as
    // baseline data.
    return nStatus.load(std::memory_order_relaxed) + 3 * nSwitchPending.load(std::memory_order_relaxed);
}

void CBulkBuffer::RequestReset()
{
    nResetRequest.store(1, std::memory_order_release);
}

int CBulkBuffer::ServiceReset()
{
    // The relaxed load avoids the exchange when nothing is pending, and the exchange lets only one
    // caller consume each request.
    if (nResetRequest.load(std::memory_order_relaxed) == 0 || nResetRequest.exchange(0, std::memory_order_acq_rel) == 0)
        return 0;
    DiscardUpTo(nWrite.load(std::memory_order_acquire));
    return 1;
}

int CBulkBuffer::PendingEntries() const
{
    return RingDistance(nRead.load(std::memory_order_relaxed), nWrite.load(std::memory_order_acquire));
}

int CBulkBuffer::PeekType() const
{
    const int r = nRead.load(std::memory_order_relaxed);
    if (r == nWrite.load(std::memory_order_acquire))
        return 0;
    return entries[r].nType;
}

void CBulkBuffer::DropBacklog()
{
    DiscardUpTo(nWrite.load(std::memory_order_acquire));
}

void CBulkBuffer::SkipToNextStart()
{
    int r = nRead.load(std::memory_order_relaxed);
    const int w = nWrite.load(std::memory_order_acquire);
    // If no start pack follows, the loop stops at the write index and leaves the ring empty.
    while (r != w && entries[r].nType != BULK_START_PACK)
        r = RingNext(r);
    nRead.store(r, std::memory_order_release);
}

int CBulkBuffer::DiscardUpTo(int newRead)
{
    int starts = 0;
    // Start packs are counted so that nSkippedRounds grows by whole rounds, not by entries.
    for (int r = nRead.load(std::memory_order_relaxed); r != newRead; r = RingNext(r))
        if (entries[r].nType == BULK_START_PACK)
            ++starts;
    nRead.store(newRead, std::memory_order_release);
    if (starts > 0)
        nSkippedRounds.fetch_add(static_cast<unsigned>(starts), std::memory_order_relaxed);
    return starts;
}
