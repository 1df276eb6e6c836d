// Set-up of the IR engine: tube table checks, work modes, configuration, the
// value table of a round, and publication of the configuration.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <thread>
#include <vector>

#include <QFile>

#include "ir_test_frames.h"
#include "support/temp_folders.h"
#include "touch/irengine/cross_info.h"
#include "touch/irengine/lines_info.h"
#include "touch/irengine/pre_points.h"

using namespace irtest;

namespace {

class TubeTable : public IrSlotTest {
protected:
    // Tube counts and receivers 0..n-1 that all see senders 0..9, receiver 0
    // with the given window and ranges.
    void Load(int tb, int rl, int tbsnd, int rlsnd, const RCVINFO &first)
    {
        const float off[4] = {1, 2, 3, 4};
        base().SetTubeNum(tb, rl, tbsnd, rlsnd, 320.0f, 200.0f, 7.0f, 8.0f, off);
        base().SetRcvInfo(first);
        for (int i = 1; i < 2 * (tb + rl); ++i)
            base().SetRcvInfo(Receiver(i, 0, 9, 0, 9, 0, 9));
    }
};

struct ModeCase {
    const char *name;
    int tb, rl, tbsnd, rlsnd;
    RCVINFO first;
    int workMode, dataSeq, changePercent, minBase, valueNum, packets;
};

TEST_F(TubeTable, FinishSetChoosesWorkModeAndLayout)
{
    const ModeCase cases[] = {
        // No right/left receivers: the frame reports its touches itself.
        {"no rl receivers", 2, 0, 20, 0, Receiver(0, 5, 14, 5, 9, 10, 14), 1, 2, 35, 0, 8 * 40,
         (8 * 40 + 128 + 63) / 64},
        // Receiver 0's two ranges start at the same sender.
        {"ranges from 5 and 5", 2, 1, 20, 5, Receiver(0, 5, 14, 5, 14, 5, 14), 2, 3, 30, 2, 4 * 50,
         (4 * 50 + 128 + 63) / 64},
        {"ranges from 5 and 7", 2, 1, 20, 5, Receiver(0, 5, 14, 5, 9, 7, 14), 3, 3, 30, 0, 8 * 50,
         (8 * 50 + 128 + 63) / 64},
        // 100 senders in work mode 2: ceil(528 / 64) = 9 packets.
        {"100 senders", 2, 1, 30, 20, Receiver(0, 5, 14, 5, 14, 5, 14), 2, 3, 30, 2, 400, 9},
    };
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.name);
        tavimo::test::ResetIRSlot(kSeq);
        Load(c.tb, c.rl, c.tbsnd, c.rlsnd, c.first);
        ASSERT_EQ(base().FinishSet(kSeq), 1);
        const IRCONFIG cfg = base().GetConfig();
        EXPECT_EQ(cfg.workMode, c.workMode);
        EXPECT_EQ(cfg.dataSeq, c.dataSeq);
        EXPECT_EQ(cfg.nChangePercent, c.changePercent);
        EXPECT_EQ(cfg.nMinBase, c.minBase);
        EXPECT_EQ(cfg.nMaxChangeNum, 300);
        EXPECT_EQ(cfg.nReserved10, c.workMode == 1 ? 2 : 4);
        EXPECT_EQ(cfg.getBaseOK, 0);
        EXPECT_EQ(base().nValueNum, c.valueNum);
        EXPECT_EQ(base().GetBulkPackNum(), c.packets);
        EXPECT_EQ(base().setFinished, 1);
        // The baseline was asked for: the switch to full data is pending.
        EXPECT_EQ(ring().GetStatus(), 3);
    }
}

TEST_F(TubeTable, FinishSetPublishesSlotAndConfiguration)
{
    const int seq = 3;
    tavimo::test::ResetIRSlot(seq);
    CBaseInfo &b = g_cBaseInfo[seq];
    tavimo::test::SyntheticIRFrame frame(FourSideFrame());
    frame.LoadInto(b);
    b.SetGain(11, 12, 13, 14);
    ASSERT_EQ(b.FinishSet(seq), 1);

    const IRCONFIG cfg = b.GetConfig();
    EXPECT_EQ(cfg.nMissRounds, 2);
    EXPECT_EQ(cfg.nConfirmRounds, 2);
    EXPECT_EQ(cfg.nMergeDist, 320);
    EXPECT_EQ(cfg.sidegain[2], 13); // a gain set before the set-up survives it
    // Borders: receiver 0, the last of the first side, the first of the
    // third side and the last of the second side.
    EXPECT_EQ(cfg.nBorderX1, b.rcv[0].x);
    EXPECT_EQ(cfg.nBorderX2, b.rcv[7].x);
    EXPECT_EQ(cfg.nBorderY1, b.rcv[12].y);
    EXPECT_EQ(cfg.nBorderY2, b.rcv[8].y);

    const IRCONFIG *copies[] = {&g_cBulkBuffer[seq].config, &g_cLinesInfo[seq].config, &g_cCrossInfo[seq].config,
                                &g_cPrePoints[seq].config};
    for (const IRCONFIG *copy : copies) {
        EXPECT_EQ(std::memcmp(copy, &cfg, sizeof cfg), 0);
    }
    EXPECT_EQ(g_cBulkBuffer[seq].nSeq, seq);
    EXPECT_EQ(g_cLinesInfo[seq].nSeq, seq);
    EXPECT_EQ(g_cCrossInfo[seq].nSeq, seq);
    EXPECT_EQ(g_cPrePoints[seq].nSeq, seq);
    tavimo::test::ResetIRSlot(seq);
}

TEST_F(TubeTable, WorkMode2ValueTable)
{
    // Six receivers on the first side; receiver 5 stands in position 5 and
    // sees senders 20..29.
    const float off[4] = {0, 0, 0, 0};
    base().SetTubeNum(6, 1, 40, 10, 320, 200, 0, 0, off);
    for (int i = 0; i < 14; ++i)
        base().SetRcvInfo(Receiver(i, 0, 3, 0, 3, 0, 3));
    base().SetRcvInfo(Receiver(5, 20, 29, 20, 29, 20, 29));
    // Receiver 8 (position 1 of the third side) shares receiver 5's bytes
    // for senders 25..29 and, coming later, takes them.
    base().SetRcvInfo(Receiver(8, 25, 34, 25, 34, 25, 34));
    ASSERT_EQ(base().FinishSet(kSeq), 1);
    ASSERT_EQ(base().GetConfig().workMode, 2);

    const IRVALUEPAIR *t = base().valueTable;
    EXPECT_EQ(t[4 * (20 + 2) + 1].receiver, 5);
    EXPECT_EQ(t[4 * (20 + 2) + 1].sender, 2);
    EXPECT_EQ(t[4 * 24 + 1].receiver, 5);
    EXPECT_EQ(t[4 * 25 + 1].receiver, 8);
    EXPECT_EQ(t[4 * 25 + 1].sender, 0);
    EXPECT_EQ(t[4 * 34 + 1].sender, 9);
    // No receiver of position 2 sees sender 30: that byte belongs to no pair.
    EXPECT_EQ(t[4 * 30 + 2].receiver, -1);
    EXPECT_EQ(t[4 * 30 + 2].sender, -1);
}

TEST_F(TubeTable, WorkModes1And3SplitTheRoundIntoHalves)
{
    struct Case {
        int tb, rl, tbsnd, rlsnd;
        int expectMode;
    };
    for (const Case c : {Case{4, 0, 30, 0, 1}, Case{4, 1, 25, 5, 3}}) {
        SCOPED_TRACE(c.expectMode);
        tavimo::test::ResetIRSlot(kSeq);
        const float off[4] = {0, 0, 0, 0};
        base().SetTubeNum(c.tb, c.rl, c.tbsnd, c.rlsnd, 320, 200, 0, 0, off);
        const int rcvTotal = 2 * (c.tb + c.rl);
        for (int i = 0; i < rcvTotal; ++i)
            base().SetRcvInfo(Receiver(i, 50, 52, 50, 51, 51, 52));
        // Receiver 2 (position 2): senders 10..19, range A 10..14, range B 13..19.
        base().SetRcvInfo(Receiver(2, 10, 19, 10, 14, 13, 19));
        // Receiver 0: ranges starting at different senders.
        base().SetRcvInfo(Receiver(0, 0, 9, 0, 4, 5, 9));
        ASSERT_EQ(base().FinishSet(kSeq), 1);
        ASSERT_EQ(base().GetConfig().workMode, c.expectMode);

        const int half = base().nValueNum / 2;
        ASSERT_EQ(half, 4 * 60);
        const IRVALUEPAIR *t = base().valueTable;
        // First half: range A, sender index counted from the receiver's first sender.
        EXPECT_EQ(t[4 * 10 + 2].receiver, 2);
        EXPECT_EQ(t[4 * 10 + 2].sender, 0);
        EXPECT_EQ(t[4 * 14 + 2].sender, 4);
        EXPECT_EQ(t[4 * 15 + 2].receiver, -1); // beyond range A
        // Second half: range B.
        EXPECT_EQ(t[half + 4 * 13 + 2].receiver, 2);
        EXPECT_EQ(t[half + 4 * 13 + 2].sender, 3);
        EXPECT_EQ(t[half + 4 * 19 + 2].sender, 9);
        EXPECT_EQ(t[half + 4 * 12 + 2].receiver, -1); // before range B
        // Receiver 0, position 0: its second range in the second half.
        EXPECT_EQ(t[half + 4 * 5 + 0].receiver, 0);
        EXPECT_EQ(t[half + 4 * 5 + 0].sender, 5);
    }
}

TEST_F(TubeTable, OverlappingRangesGoToTheLaterReceiver)
{
    tavimo::test::TempFolders folders;
    g_nDebugLevel = 6;
    const float off[4] = {0, 0, 0, 0};
    base().SetTubeNum(5, 0, 30, 0, 320, 200, 0, 0, off);
    for (int i = 0; i < 10; ++i)
        base().SetRcvInfo(Receiver(i, 50, 52, 50, 51, 51, 52));
    // Receivers 0 and 4 are both in position 0 mod 4 and scan sender 8.
    base().SetRcvInfo(Receiver(0, 0, 9, 0, 9, 0, 9));
    base().SetRcvInfo(Receiver(4, 8, 12, 8, 12, 8, 12));
    ASSERT_EQ(base().FinishSet(kSeq), 1);
    EXPECT_EQ(base().valueTable[4 * 8].receiver, 4);
    EXPECT_EQ(base().valueTable[4 * 8].sender, 0);
    EXPECT_EQ(base().valueTable[4 * 7].receiver, 0);
    // Work mode 1 logs every byte a later receiver takes over.
    QFile log(QString::fromStdString(folders.userConfig()) + "/debug_pub.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("DUP 32(0, 8)"));
    EXPECT_TRUE(text.contains("灯管分布信息获取完毕，参数初始化(seqNo=0)！！！！, workMode=1, dataSeq=2"));
}

TEST_F(TubeTable, GroupsOfWorkMode2)
{
    tavimo::test::SyntheticIRFrame frame(MakeRectFrame(100, 100, EvenPositions(12, 4, 8), EvenPositions(8, 4, 12),
                                                       EvenPositions(3, 20, 30), EvenPositions(2, 30, 40), 30));
    frame.LoadInto(base());
    ASSERT_EQ(base().FinishSet(kSeq), 1);
    ASSERT_EQ(base().GetConfig().workMode, 2);
    // tb 3, rl 2: receivers 0..2 first side, 3..4 second, 5..7 third, 8..9 fourth.
    const int expected[10] = {1, 2, 3, 5, 6, 1, 0, 3, 4, 7};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(base().rcv[i].nGrp, expected[i]) << "receiver " << i;
}

struct RefusalCase {
    const char *name;
    std::function<void(CBaseInfo &)> load;
};

void LoadValid(CBaseInfo &b, int tb, int rl, int tbsnd, int rlsnd)
{
    const float off[4] = {0, 0, 0, 0};
    b.SetTubeNum(tb, rl, tbsnd, rlsnd, 320, 200, 0, 0, off);
    for (int i = 0; i < 2 * (tb + rl); ++i)
        b.SetRcvInfo(Receiver(i, 0, 9, 0, 9, 0, 9));
}

TEST_F(TubeTable, FinishSetRefusesTablesThatDoNotFit)
{
    const RefusalCase cases[] = {
        {"a receiver sees 251 senders",
         [](CBaseInfo &b) {
             LoadValid(b, 2, 1, 200, 5);
             b.SetRcvInfo(Receiver(1, 0, 250, 0, 250, 0, 250));
         }},
        {"a receiver never supplied",
         [](CBaseInfo &b) {
             const float off[4] = {0, 0, 0, 0};
             b.SetTubeNum(2, 1, 20, 5, 320, 200, 0, 0, off);
             for (int i = 0; i < 5; ++i)
                 b.SetRcvInfo(Receiver(i, 0, 9, 0, 9, 0, 9));
         }},
        {"senders beyond the sender table",
         [](CBaseInfo &b) {
             LoadValid(b, 2, 1, 20, 5);
             b.SetRcvInfo(Receiver(3, 45, 50, 45, 50, 45, 50));
         }},
        {"a negative first sender",
         [](CBaseInfo &b) {
             LoadValid(b, 2, 1, 20, 5);
             b.SetRcvInfo(Receiver(3, -2, 5, 0, 5, 0, 5));
         }},
        {"range A before the receiver's senders",
         [](CBaseInfo &b) {
             LoadValid(b, 2, 1, 20, 5);
             b.SetRcvInfo(Receiver(2, 10, 19, 8, 15, 10, 19));
         }},
        {"range B beyond the receiver's senders",
         [](CBaseInfo &b) {
             LoadValid(b, 2, 1, 20, 5);
             b.SetRcvInfo(Receiver(2, 10, 19, 10, 19, 15, 21));
         }},
        {"a range with one end unset",
         [](CBaseInfo &b) {
             LoadValid(b, 2, 1, 20, 5);
             b.SetRcvInfo(Receiver(2, 10, 19, -1, 15, 10, 19));
         }},
        {"no receiver on the top/bottom sides", [](CBaseInfo &b) { LoadValid(b, 0, 2, 20, 5); }},
        {"92 receivers", [](CBaseInfo &b) { LoadValid(b, 40, 6, 200, 100); }},
        {"1002 senders", [](CBaseInfo &b) { LoadValid(b, 2, 1, 400, 101); }},
        {"negative counts", [](CBaseInfo &b) { LoadValid(b, 3, -1, 20, 5); }},
        {"counts that overflow",
         [](CBaseInfo &b) {
             const float off[4] = {0, 0, 0, 0};
             b.SetTubeNum(INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1, 1, 0, 0, off);
             b.SetRcvInfo(Receiver(0, 0, 9, 0, 9, 0, 9));
         }},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        tavimo::test::ResetIRSlot(kSeq);
        c.load(base());
        EXPECT_EQ(base().FinishSet(kSeq), 0);
        EXPECT_EQ(base().setFinished, 0);
        EXPECT_EQ(base().nValueNum, 0);
        // No baseline was asked for: the ring was neither emptied nor
        // switched, and the engine stays idle.
        EXPECT_EQ(ring().nResetRequest.load(), 0);
        base().FlushAllRounds();
        EXPECT_EQ(RoundCounter::count(), 0);
    }
}

TEST_F(TubeTable, AcceptsTheLargestTables)
{
    // 90 receivers, 1000 senders, a receiver seeing 250 senders, and reversed
    // (empty) ranges.
    LoadValid(base(), 40, 5, 400, 100);
    base().SetRcvInfo(Receiver(89, 750, 999, 750, 999, 800, 999));
    base().SetRcvInfo(Receiver(1, 0, 249, 0, 249, 9, 3));
    ASSERT_EQ(base().FinishSet(kSeq), 1);
    EXPECT_EQ(base().nRcvTotal, 90);
    EXPECT_EQ(base().nSndTotal, 1000);
    EXPECT_EQ(base().GetConfig().workMode, 2);
    EXPECT_EQ(base().nValueNum, 4000);
}

TEST_F(TubeTable, ReceiverRecordsOutsideTheTable)
{
    LoadValid(base(), 2, 1, 20, 5);
    base().SetRcvInfo(Receiver(6, 0, 3, 0, 3, 0, 3)); // one past the last receiver
    base().SetRcvInfo(Receiver(-1, 0, 3, 0, 3, 0, 3));
    RCVINFO out;
    EXPECT_EQ(base().GetRcvInfo(6, &out), 0);
    EXPECT_EQ(base().GetRcvInfo(-1, &out), 0);
    ASSERT_EQ(base().GetRcvInfo(5, &out), 1);
    EXPECT_EQ(out.nIndex, 5);
    EXPECT_EQ(out.nSndNum, 10); // computed on store
    EXPECT_EQ(base().rcv[6].nIndex, 0);
}

TEST_F(TubeTable, SetWorkModeDoesNotOutliveFinishSet)
{
    LoadValid(base(), 2, 1, 20, 5);
    base().SetWorkMode(1);
    EXPECT_EQ(ring().config.workMode, 1);
    ASSERT_EQ(base().FinishSet(kSeq), 1);
    EXPECT_EQ(base().GetConfig().workMode, 2);
}

TEST_F(TubeTable, SetGainReachesEveryCopy)
{
    LoadValid(base(), 2, 1, 20, 5);
    ASSERT_EQ(base().FinishSet(kSeq), 1);
    base().SetGain(1, 2, 3, 4);
    const IRCONFIG *copies[] = {&ring().config, &g_cLinesInfo[kSeq].config, &g_cCrossInfo[kSeq].config,
                                &g_cPrePoints[kSeq].config};
    for (const IRCONFIG *c : copies) {
        EXPECT_EQ(c->sidegain[0], 1);
        EXPECT_EQ(c->sidegain[3], 4);
    }
}

// Board communication sets the gains while the process thread publishes the
// end of a baseline: neither update may be lost.
TEST_F(TubeTable, LateSetGainKeepsTheProcessThreadsUpdate)
{
    tavimo::test::SyntheticIRFrame frame(TopBottomFrame()); // no bad tubes in work mode 1
    frame.LoadInto(base());
    ASSERT_EQ(base().FinishSet(kSeq), 1);

    constexpr int kRounds = 2000;
    std::atomic<int> go{0};
    std::thread gains([&] {
        while (go.load() == 0) {
        }
        for (int g = 1; g <= kRounds; ++g)
            base().SetGain(g, g + 1, g + 2, g + 3);
    });
    std::thread process([&] {
        while (go.load() == 0) {
        }
        for (int r = 0; r < kRounds; ++r) {
            base().RefreshBase();
            base().EndBaseSignal();
        }
    });
    go.store(1);
    gains.join();
    process.join();

    const IRCONFIG *copies[] = {&ring().config, &g_cLinesInfo[kSeq].config, &g_cCrossInfo[kSeq].config,
                                &g_cPrePoints[kSeq].config};
    EXPECT_EQ(base().GetConfig().getBaseOK, 1);
    for (const IRCONFIG *c : copies) {
        EXPECT_EQ(c->getBaseOK, 1);
        EXPECT_EQ(c->sidegain[0], kRounds);
        EXPECT_EQ(c->sidegain[3], kRounds + 3);
    }
}

} // namespace
