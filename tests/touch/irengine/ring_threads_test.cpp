// The bulk receiver thread and the process thread on one ring, at full
// speed: every round is computed whole or dropped whole. Meant to run under
// ThreadSanitizer as well as in the normal build.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ir_test_frames.h"

using namespace irtest;
using tavimo::test::SyntheticIRFrame;

namespace {

constexpr int kRounds = 100000;
constexpr int kLight = 150;

// Round m carries its number in its values: value k is kLight plus the
// five-bit digit (k mod 4) of m. Every value stays within 21 percent of any
// other round's, so no round counts as changed.
std::vector<std::uint8_t> NumberedValues(int m, int count)
{
    std::vector<std::uint8_t> v(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        v[static_cast<size_t>(k)] = static_cast<std::uint8_t>(kLight + ((m >> (5 * (k % 4))) & 31));
    return v;
}

struct Observed {
    int rounds = 0;
    int torn = 0;      // rounds whose values belong to more than one round
    int reordered = 0; // rounds older than the one before them
    int last = -1;
};
Observed g_seen;

// On the process thread at the end of every round: read the round's values
// back out of the receiver records and decode its number.
void CheckRound(int seq)
{
    const CBaseInfo &b = g_cBaseInfo[seq];
    int digit[4] = {-1, -1, -1, -1};
    bool torn = false;
    for (int k = 0; k < b.nValueNum; ++k) {
        const IRVALUEPAIR p = b.valueTable[k];
        if (p.receiver < 0)
            continue;
        const RCVINFO &r = b.rcv[p.receiver];
        const int d = r.nBase[p.sender] - r.nDiff[p.sender] - kLight;
        int &slot = digit[k % 4];
        if (slot == -1)
            slot = d;
        else if (slot != d)
            torn = true;
    }
    ++g_seen.rounds;
    if (torn) {
        ++g_seen.torn;
        return;
    }
    int m = 0;
    for (int i = 0; i < 4; ++i)
        m |= (digit[i] < 0 ? 0 : digit[i]) << (5 * i);
    if (m <= g_seen.last)
        ++g_seen.reordered;
    g_seen.last = m;
}

TEST(BulkRingThreads, EveryRoundIsComputedWholeOrDroppedWhole)
{
    constexpr int kSeq = 5;
    tavimo::test::ResetIRSlot(kSeq);
    SyntheticIRFrame frame(TinyFrame());
    frame.LoadInto(g_cBaseInfo[kSeq]);
    ASSERT_EQ(g_cBaseInfo[kSeq].FinishSet(kSeq), 1);
    CBulkBuffer &ring = g_cBulkBuffer[kSeq];
    ring.nSwitchPending.store(0);
    const int packets = frame.PacketCount();
    ASSERT_EQ(g_cBaseInfo[kSeq].GetBulkPackNum(), packets);

    // Every value of a round must be decodable: each byte position k mod 4
    // belongs to some pair.
    bool mapped[4] = {false, false, false, false};
    for (int k = 0; k < g_cBaseInfo[kSeq].nValueNum; ++k)
        if (g_cBaseInfo[kSeq].valueTable[k].receiver >= 0)
            mapped[k % 4] = true;
    ASSERT_TRUE(mapped[0] && mapped[1] && mapped[2] && mapped[3]);

    g_seen = Observed();
    g_pfnIRRoundEnded = &CheckRound;
    std::atomic<int> writerDone{0};
    std::atomic<int> stall{0}; // the process thread is held up (the ring fills)
    int strays = 0;            // data or end packs the process thread met outside a round

    std::thread process([&] {
        BULKENTRY e;
        for (;;) {
            if (stall.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
                continue;
            }
            const int status = ring.GetStatus();
            if (ring.GetOneData(&e)) {
                if (e.nType != BULK_START_PACK)
                    ++strays;
                else if (status == 0)
                    g_cBaseInfo[kSeq].FlushAllRounds();
                continue;
            }
            if (writerDone.load(std::memory_order_acquire) && ring.PendingEntries() == 0)
                break;
            std::this_thread::yield();
        }
    });
    std::thread receiver([&] {
        bool stalling = false;
        unsigned dropsBefore = 0;
        for (int m = 0; m < kRounds; ++m) {
            // Mostly at the pace a frame sends (the reader keeps up), with
            // bursts faster than the reader that fill the ring. Once, the
            // reader is held up until the ring has surely overflowed, however
            // slow this machine is.
            if (m == 56000) {
                stalling = true;
                dropsBefore = ring.nDroppedRounds.load();
                stall.store(1, std::memory_order_relaxed);
            } else if (stalling && ring.nDroppedRounds.load() > dropsBefore + 10) {
                stalling = false;
                stall.store(0, std::memory_order_relaxed);
            }
            const bool burst = stalling || m % 20000 >= 16000;
            while (!burst &&
                   ((ring.nWrite.load() - ring.nRead.load() + IR_RING_ENTRIES) % IR_RING_ENTRIES) > 40 * packets)
                std::this_thread::yield();
            const std::vector<std::uint8_t> round =
                tavimo::test::PackScanRound(NumberedValues(m, frame.ValueCount()), packets);
            ring.PutOneBulkData(kSeq, static_cast<int>(round.size()), round.data());
        }
        stall.store(0);
        writerDone.store(1, std::memory_order_release);
    });
    receiver.join();
    process.join();
    g_pfnIRRoundEnded = nullptr;

    const unsigned dropped = ring.nDroppedRounds.load();
    const unsigned skipped = ring.nSkippedRounds.load();
    RecordProperty("computed", g_seen.rounds);
    RecordProperty("dropped_by_writer", static_cast<int>(dropped));
    RecordProperty("skipped_by_reader", static_cast<int>(skipped));
    EXPECT_EQ(g_seen.torn, 0);
    EXPECT_EQ(g_seen.reordered, 0);
    EXPECT_EQ(strays, 0);
    EXPECT_EQ(static_cast<unsigned>(g_seen.rounds) + dropped + skipped, static_cast<unsigned>(kRounds));
    EXPECT_EQ(g_cBaseInfo[kSeq].GetConfig().getBaseOK, 1);
    EXPECT_GT(g_seen.rounds, kRounds / 2);
    EXPECT_GT(dropped, 0u);
    EXPECT_GT(skipped, 0u);
    tavimo::test::ResetIRSlot(kSeq);
}

} // namespace
