// The ring of scan-round packets and the flushing of whole rounds.
#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "ir_test_frames.h"
#include "support/temp_folders.h"

using namespace irtest;
using tavimo::test::QueueRound;
using tavimo::test::SyntheticIRFrame;

namespace {

// A tiny four-sided frame (rounds of 3 packets) with a baseline, so every
// round it sends is computed.
class BulkRing : public IrSlotTest {
protected:
    void SetUp() override
    {
        IrSlotTest::SetUp();
        frame = std::make_unique<SyntheticIRFrame>(TinyFrame());
        frame->LoadInto(base());
        ASSERT_EQ(base().FinishSet(kSeq), 1);
        ASSERT_EQ(base().GetBulkPackNum(), 3);
        ring().nSwitchPending.store(0);  // the control thread switched the frame
        tavimo::test::DrainIRSlot(kSeq); // the process thread starts
        for (int r = 0; r < 31; ++r)
            QueueRound(kSeq, frame->Round({}));
        tavimo::test::DrainIRSlot(kSeq);
        ASSERT_EQ(base().GetConfig().getBaseOK, 1);
        RoundCounter::count() = 0;
        ring().nSkippedRounds.store(0);
        ring().nRead.store(0);
        ring().nWrite.store(0);
    }

    std::vector<std::uint8_t> Idle() { return frame->Round({}); }

    // Writes one entry the way a writer does, published at once: lets a
    // test build ring contents the receiver thread never queues.
    void RawPut(int type)
    {
        BULKENTRY e{};
        e.nType = type;
        ring().nWriteNext = ring().nWrite.load();
        ring().PutOneData(e);
        ring().nWrite.store(ring().nWriteNext);
    }

    // The process thread took a start pack and flushes.
    void TakeStartAndFlush()
    {
        BULKENTRY e;
        ASSERT_EQ(ring().GetOneData(&e), 1);
        ASSERT_EQ(e.nType, BULK_START_PACK);
        base().FlushAllRounds();
    }

    std::unique_ptr<SyntheticIRFrame> frame;
};

TEST_F(BulkRing, PutOneBulkDataQueuesOnlyWholeRounds)
{
    tavimo::test::TempFolders folders;
    g_nDebugLevel = 6;
    struct Case {
        const char *name;
        int trimBytes;    // bytes cut off the end (negative: added)
        int badByte;      // index of a byte to change, -1 none
        unsigned char to; // its new value
        int queued;       // entries queued
        const char *log;  // line that must appear, nullptr none
    };
    const Case cases[] = {
        {"good round", 0, -1, 0, 3, nullptr},
        {"one packet short", 64, -1, 0, 0, "Wrong Bulk Len(128, 192), Abandon!!!!!!!!!"},
        {"one packet long", -64, -1, 0, 0, "Wrong Bulk Len(256, 192), Abandon!!!!!!!!!"},
        {"bad start pack", 0, 3, 0x04, 0, "Wrong Bulk StartPack(01 06 01 04 00 00), Abandon!!!!!!!!!"},
        {"end pack that reads as a start", 0, 128 + 3, 0x03, 0, "Wrong Bulk EndPack, Abandon!!!!!!!!!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> round = Idle();
        if (c.trimBytes >= 0)
            round.resize(round.size() - static_cast<size_t>(c.trimBytes));
        else
            round.resize(round.size() + static_cast<size_t>(-c.trimBytes), 0);
        if (c.badByte >= 0)
            round[static_cast<size_t>(c.badByte)] = c.to;
        const int before = ring().nWrite.load();
        QueueRound(kSeq, round);
        EXPECT_EQ(ring().nWrite.load() - before, c.queued);
        if (c.log) {
            QFile f(QString::fromStdString(folders.userConfig()) + "/debug_pub.txt");
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains(c.log));
        }
    }
    // Slot numbers outside the pool and a missing buffer are ignored.
    const int before = ring().nWrite.load();
    const std::vector<std::uint8_t> round = Idle();
    g_cBulkBuffer[0].PutOneBulkData(8, static_cast<int>(round.size()), round.data());
    g_cBulkBuffer[0].PutOneBulkData(-1, static_cast<int>(round.size()), round.data());
    g_cBulkBuffer[0].PutOneBulkData(kSeq, 192, nullptr);
    EXPECT_EQ(ring().nWrite.load(), before);
}

TEST_F(BulkRing, EntriesKeepThePacketAsLittleEndianWords)
{
    std::vector<std::uint8_t> round = Idle();
    round[64] = 0x11;
    round[65] = 0x22;
    round[66] = 0x33;
    round[67] = 0x84;
    QueueRound(kSeq, round);
    BULKENTRY e;
    ASSERT_EQ(ring().GetOneData(&e), 1);
    EXPECT_EQ(e.nType, BULK_START_PACK);
    EXPECT_EQ(e.data[0], 0x03010601);
    ASSERT_EQ(ring().GetOneData(&e), 1);
    EXPECT_EQ(e.nType, BULK_DATA_PACK);
    EXPECT_EQ(static_cast<unsigned>(e.data[0]), 0x84332211u);
    ASSERT_EQ(ring().GetOneData(&e), 1);
    EXPECT_EQ(e.nType, BULK_END_PACK);
    EXPECT_EQ(ring().GetOneData(&e), 0);
}

TEST_F(BulkRing, RoundWithNMinus1EntriesWaitingIsFlushed)
{
    QueueRound(kSeq, Idle());
    TakeStartAndFlush();
    EXPECT_EQ(RoundCounter::count(), 1);
    EXPECT_EQ(ring().PendingEntries(), 0);
}

TEST_F(BulkRing, RoundWithNMinus2EntriesWaitingIsSkippedToTheNextStart)
{
    RawPut(BULK_START_PACK);
    RawPut(BULK_DATA_PACK); // n - 2 = 1 entry after the start pack
    TakeStartAndFlush();
    EXPECT_EQ(RoundCounter::count(), 0);
    EXPECT_EQ(ring().nSkippedRounds.load(), 1u);
    // The lone data pack is gone: the next entry taken starts a round.
    QueueRound(kSeq, Idle());
    EXPECT_EQ(ring().PeekType(), BULK_START_PACK);
    tavimo::test::DrainIRSlot(kSeq);
    EXPECT_EQ(RoundCounter::count(), 1);
}

TEST_F(BulkRing, BacklogOf500IsFlushedAnd501Dropped)
{
    // 167 rounds of 3: after the first start pack 500 entries wait.
    for (int r = 0; r < 167; ++r)
        QueueRound(kSeq, Idle());
    TakeStartAndFlush();
    EXPECT_EQ(RoundCounter::count(), 167);
    EXPECT_EQ(ring().PendingEntries(), 0);

    RoundCounter::count() = 0;
    for (int r = 0; r < 167; ++r)
        QueueRound(kSeq, Idle());
    RawPut(BULK_DATA_PACK); // 501 waiting
    TakeStartAndFlush();
    EXPECT_EQ(RoundCounter::count(), 0);
    EXPECT_EQ(ring().PendingEntries(), 0);
    EXPECT_EQ(ring().nSkippedRounds.load(), 167u);
}

TEST_F(BulkRing, WrapAt2999KeepsThePendingCount)
{
    ring().nRead.store(2998);
    ring().nWrite.store(2998);
    QueueRound(kSeq, Idle());
    EXPECT_EQ(ring().nWrite.load(), 1);
    EXPECT_EQ(ring().PendingEntries(), 3);
    EXPECT_EQ(ring().entries[2999].nType, BULK_DATA_PACK);
    EXPECT_EQ(ring().entries[0].nType, BULK_END_PACK);
    QueueRound(kSeq, Idle());
    EXPECT_EQ(ring().PendingEntries(), 6);
    tavimo::test::DrainIRSlot(kSeq);
    EXPECT_EQ(RoundCounter::count(), 2);
    EXPECT_EQ(ring().nRead.load(), 4);
}

TEST_F(BulkRing, TwoWholeRoundsFlushedAndAnIncompleteThirdLeft)
{
    QueueRound(kSeq, Idle());
    QueueRound(kSeq, Idle());
    RawPut(BULK_START_PACK);
    RawPut(BULK_DATA_PACK);
    TakeStartAndFlush();
    EXPECT_EQ(RoundCounter::count(), 2);
    EXPECT_EQ(ring().PendingEntries(), 2);
    EXPECT_EQ(ring().PeekType(), BULK_START_PACK);
}

TEST_F(BulkRing, StatusWord)
{
    tavimo::test::ResetIRSlot(kSeq);
    frame->LoadInto(base());
    ASSERT_EQ(base().FinishSet(kSeq), 1);
    EXPECT_EQ(ring().GetStatus(), 3); // right after set-up
    ring().nSwitchPending.store(0);   // the control thread sent the switch
    EXPECT_EQ(ring().GetStatus(), 0);

    // Calibration data was written: full data again, the ring emptied.
    QueueRound(kSeq, Idle());
    EXPECT_EQ(ring().SetStatus(0), 1);
    EXPECT_EQ(ring().GetStatus(), 3);
    EXPECT_EQ(ring().nWrite.load(), 3); // only the writer moves its index
    EXPECT_EQ(ring().GetOneData(nullptr), 0);
    ring().nSwitchPending.store(0);

    // A re-baseline while a baseline exists keeps the switch cleared.
    for (int r = 0; r < 31; ++r)
        QueueRound(kSeq, Idle());
    tavimo::test::DrainIRSlot(kSeq);
    ASSERT_EQ(base().GetConfig().getBaseOK, 1);
    EXPECT_EQ(ring().SetStatus(1), 1);
    EXPECT_EQ(ring().GetStatus(), 0);
    EXPECT_EQ(base().GetConfig().getBaseOK, 0);
    EXPECT_EQ(ring().config.getBaseOK, 0);
}

TEST_F(BulkRing, FullRingDropsTheNewRoundWholeAndCountsIt)
{
    // Nobody reads: 999 rounds of 3 fill the ring (one entry stays free).
    for (int r = 0; r < 999; ++r)
        QueueRound(kSeq, Idle());
    EXPECT_EQ(ring().PendingEntries(), 2997);
    EXPECT_EQ(ring().nDroppedRounds.load(), 0u);
    QueueRound(kSeq, Idle());
    EXPECT_EQ(ring().nDroppedRounds.load(), 1u);
    EXPECT_EQ(ring().nWrite.load(), 2997);
    EXPECT_EQ(ring().entries[0].nType, BULK_START_PACK); // not overwritten

    // Once the reader made room for a round, rounds are queued again.
    for (int e = 0; e < 3; ++e)
        ASSERT_EQ(ring().GetOneData(nullptr), 1);
    QueueRound(kSeq, Idle());
    EXPECT_EQ(ring().nDroppedRounds.load(), 1u);
    EXPECT_EQ(ring().PendingEntries(), 2997);
}

TEST_F(BulkRing, AbandonedRoundSkipsToTheNextStartPack)
{
    tavimo::test::TempFolders folders;
    g_nDebugLevel = 6;
    struct Case {
        std::vector<int> types;
        const char *log;
    };
    const Case cases[] = {
        {{BULK_START_PACK, BULK_END_PACK, BULK_END_PACK}, "Something must be Wrong 1(0)!!!!!"},
        {{BULK_START_PACK, BULK_DATA_PACK, BULK_DATA_PACK}, "Something must be Wrong 2(2)!!!!!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        RoundCounter::count() = 0;
        for (int t : c.types)
            RawPut(t);
        RawPut(BULK_DATA_PACK); // strays of the broken round
        QueueRound(kSeq, Idle());
        TakeStartAndFlush();
        EXPECT_EQ(RoundCounter::count(), 0);
        EXPECT_EQ(ring().PeekType(), BULK_START_PACK);
        tavimo::test::DrainIRSlot(kSeq);
        EXPECT_EQ(RoundCounter::count(), 1);
        QFile f(QString::fromStdString(folders.userConfig()) + "/debug_pub.txt");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains(c.log));
    }
}

} // namespace
