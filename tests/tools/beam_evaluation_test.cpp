// The pass/fail rules of the frame test: receivers, beams, the faulty-beam
// records and the verdicts of the two tube grids.
#include "tools/beam_evaluation.h"

#include <gtest/gtest.h>

#include "frame_fixture.h"

using namespace tavimo::test;

namespace {

class BeamRules : public FrameFixture {};

// One receiver of `beams` senders starting at 0.
MULTIIRINFO OneReceiver(int beams)
{
    MULTIIRINFO m{};
    m.nTotalRecvNum = 1;
    m.nTotalSendNum = beams;
    m.startid[0] = 0;
    m.endid[0] = beams - 1;
    m.nSendNum[0] = beams;
    m.sideRecvNum[0] = 1;
    return m;
}

TEST_F(BeamRules, SaturationNeedsSeventyPercentOfTheBeamsNearFullScale)
{
    const struct {
        int fullScale;
        int high;  // beams at the high value
        int value; // of those beams; the rest read 100
        int saturated;
    } cases[] = {
        {4096, 7, 3892, 1}, {4096, 6, 3892, 0}, {4096, 7, 3891, 0}, {4096, 10, 4095, 1},
        {256, 7, 244, 1},   {256, 7, 243, 0},   {256, 6, 255, 0},
    };
    const MULTIIRINFO m = OneReceiver(10);
    for (const auto &c : cases) {
        BeamValues v;
        for (int s = 0; s < 10; ++s)
            v.set(0, s, s < c.high ? c.value : 100, 100);
        const ReceiverVerdict r = CheckReceivers(m, v, c.fullScale);
        EXPECT_EQ(r.saturated, c.saturated) << c.fullScale << " " << c.high << " x " << c.value;
    }
}

TEST_F(BeamRules, HalfTheReceiversSaturatedRaiseTheWaveMessage)
{
    MULTIIRINFO m = SyntheticFrame(1, 10, 10);
    m.nTotalRecvNum = 10;
    for (int r = 0; r < 10; ++r) {
        m.startid[r] = 0;
        m.endid[r] = 9;
        m.nSendNum[r] = 10;
    }
    m.sideRecvNum[0] = 10;
    for (int saturated : {4, 5, 6}) {
        BeamValues v;
        for (int r = 0; r < 10; ++r)
            for (int s = 0; s < 10; ++s)
                v.set(r, s, r < saturated ? 4000 : 3500, 3500);
        const ReceiverVerdict verdict = CheckReceivers(m, v, 4096);
        EXPECT_EQ(verdict.saturated, saturated);
        EXPECT_EQ(verdict.waveHigh, saturated >= 5) << saturated;
    }
}

TEST_F(BeamRules, NeighbouringReceiversOfOneSideAreComparedButNotAcrossACorner)
{
    // Two receivers on each side.
    MULTIIRINFO m = SyntheticFrame(2, 10, 5);
    const struct {
        int low;  // receiver given level 1999 (the others 3000)
        int pair; // expected first pair, -1 none
    } cases[] = {
        {1, 0}, // bottom 0 and 1
        {2, 2}, // first right receiver: 1-2 straddles a corner, 2-3 counts
        {3, 2}, // right 2 and 3
        {6, 6}, // first left receiver: 5-6 straddles a corner
    };
    for (const auto &c : cases) {
        BeamValues v;
        for (int r = 0; r < m.nTotalRecvNum; ++r)
            for (int s = m.startid[r]; s <= m.endid[r]; ++s)
                v.set(r, s, r == c.low ? 1999 : 3000, 3000);
        EXPECT_EQ(CheckReceivers(m, v, 4096).diffPair, c.pair) << c.low;
    }
    // A difference of exactly 1000 is no fault.
    BeamValues v;
    for (int r = 0; r < m.nTotalRecvNum; ++r)
        for (int s = m.startid[r]; s <= m.endid[r]; ++s)
            v.set(r, s, r == 1 ? 2000 : 3000, 3000);
    EXPECT_EQ(CheckReceivers(m, v, 4096).diffPair, -1);
    // The corner pair (1, 2) alone differs: nothing.
    BeamValues corner;
    for (int r = 0; r < m.nTotalRecvNum; ++r)
        for (int s = m.startid[r]; s <= m.endid[r]; ++s)
            corner.set(r, s, r < 2 ? 3000 : 100, 3000);
    EXPECT_EQ(CheckReceivers(m, corner, 4096).diffPair, -1);
}

TEST_F(BeamRules, BeamFlagsFollowTheThresholds)
{
    const struct {
        int value, average, left, right;
        bool edge;
        int basic, diff, compare;
        bool fault, low, neighbour;
    } cases[] = {
        // deviation: 151 > 15 % of 1000, 150 is not
        {849, 1000, 849, 849, false, 500, 15, 33, true, false, false},
        {850, 1000, 850, 850, false, 500, 15, 33, false, false, false},
        {1150, 1000, 1150, 1150, false, 500, 15, 33, false, false, false},
        {1151, 1000, 1151, 1151, false, 500, 15, 33, true, false, false},
        // below the basic value: low and faulty though steady
        {499, 499, 499, 499, false, 500, 15, 33, true, true, false},
        {500, 500, 500, 500, false, 500, 15, 33, false, false, false},
        // dip below the neighbours' mean (1000): more than 33 % of it
        {669, 669, 1000, 1000, false, 500, 15, 33, false, false, true},
        {670, 670, 1000, 1000, false, 500, 15, 33, false, false, false},
        // an edge beam never carries the neighbour flag
        {100, 100, 1000, 1000, true, 50, 15, 33, false, false, false},
        // a missing neighbour reads 0: the mean falls, no dip
        {600, 600, 1000, 0, false, 500, 15, 33, false, false, false},
    };
    for (const auto &c : cases) {
        BeamValues v;
        v.set(0, 4, c.left, c.left);
        v.set(0, 5, c.value, c.average);
        if (c.right)
            v.set(0, 6, c.right, c.right);
        BeamThresholds t;
        t.basic = c.basic;
        t.diffPercent = c.diff;
        t.comparePercent = c.compare;
        const BeamFlags f = JudgeBeam(v, 0, 5, c.edge, t);
        EXPECT_EQ(f.fault, c.fault) << c.value << "/" << c.average;
        EXPECT_EQ(f.low, c.low) << c.value << "/" << c.average;
        EXPECT_EQ(f.neighbour, c.neighbour) << c.value << "/" << c.average;
    }
}

TEST_F(BeamRules, TheFirstAndLastBeamOfAReceiverAreItsEdges)
{
    const MULTIIRINFO m = SyntheticFrame(1, 10, 6);
    const int r = 0;
    EXPECT_TRUE(IsEdgeBeam(m, r, m.startid[r]));
    EXPECT_TRUE(IsEdgeBeam(m, r, m.endid[r]));
    EXPECT_FALSE(IsEdgeBeam(m, r, m.startid[r] + 1));
    // Deep dips at both ends: no neighbour fault recorded there.
    BeamValues v;
    for (int s = m.startid[r]; s <= m.endid[r]; ++s)
        v.set(r, s, s == m.startid[r] || s == m.endid[r] ? 600 : 3000,
              s == m.startid[r] || s == m.endid[r] ? 600 : 3000);
    QList<int> recv, send, value;
    MULTIIRINFO one = m;
    one.nTotalRecvNum = 1;
    EXPECT_EQ(RecordFaultyBeams(one, v, BeamThresholds(), recv, send, value), 0);
}

TEST_F(BeamRules, FaultyBeamsAreCountedOverEveryTestedReceiver)
{
    const MULTIIRINFO m = SyntheticFrame(4, 40, 20); // 16 receivers x 20 beams
    for (int faulty : {60, 61}) {
        BeamValues v;
        int n = 0;
        for (int r = 0; r < m.nTotalRecvNum; ++r)
            for (int s = m.startid[r]; s <= m.endid[r]; ++s, ++n)
                v.set(r, s, n < faulty ? 100 : 1000, 1000);
        const int count = CountFaultyBeams(m, v, BeamThresholds());
        EXPECT_EQ(count, faulty);
        EXPECT_EQ(count > MULTIIR_RESTART_AVG_ABOVE, faulty == 61);
    }
}

TEST_F(BeamRules, TheRecordsKeepEachPairOnceAndDropTheOldestOnlyForANewOne)
{
    const MULTIIRINFO m = OneReceiver(200);
    QList<int> recv, send, value;
    BeamValues v;
    for (int s = 0; s < 200; ++s)
        v.set(0, s, 1000, 1000);
    auto fault = [&v](int s) { v.set(0, s, 100, 1000); };
    auto heal = [&v](int s) { v.set(0, s, 1000, 1000); };

    // Receiver 0 is already recorded with sender 3: sender 7 at receiver 0 is
    // another pair and is recorded too.
    fault(3);
    fault(7);
    EXPECT_EQ(RecordFaultyBeams(m, v, BeamThresholds(), recv, send, value), 2);
    EXPECT_EQ(send, (QList<int>{3, 7}));
    EXPECT_EQ(recv, (QList<int>{0, 0}));
    EXPECT_EQ(value, (QList<int>{100, 100}));
    // Seen again: nothing new, nothing dropped.
    RecordFaultyBeams(m, v, BeamThresholds(), recv, send, value);
    EXPECT_EQ(send, (QList<int>{3, 7}));

    // Full lists: a pair already held pushes nothing out; a new one drops
    // the oldest.
    for (int s = 10; s < 108; ++s)
        fault(s);
    RecordFaultyBeams(m, v, BeamThresholds(), recv, send, value);
    ASSERT_EQ(send.size(), 100);
    EXPECT_EQ(send.front(), 3);
    EXPECT_EQ(send.back(), 107);
    RecordFaultyBeams(m, v, BeamThresholds(), recv, send, value);
    EXPECT_EQ(send.front(), 3);
    fault(150);
    RecordFaultyBeams(m, v, BeamThresholds(), recv, send, value);
    ASSERT_EQ(send.size(), 100);
    EXPECT_EQ(send.front(), 7);
    EXPECT_EQ(send.back(), 150);
    EXPECT_EQ(recv.size(), 100);
    EXPECT_EQ(value.size(), 100);

    // A pass without faulty beams empties them.
    for (int s = 0; s < 200; ++s)
        heal(s);
    EXPECT_EQ(RecordFaultyBeams(m, v, BeamThresholds(), recv, send, value), 0);
    EXPECT_TRUE(send.isEmpty());
    EXPECT_TRUE(recv.isEmpty());
    EXPECT_TRUE(value.isEmpty());
}

TEST_F(BeamRules, TheRulesReadOnlyTheReceiversTheMapsHold)
{
    // 70 receivers in the record, 60 maps: receivers 60.. are not judged and
    // nothing reads past the maps.
    MULTIIRINFO m = SyntheticFrame(1, 10, 10);
    m.nTotalRecvNum = 70;
    for (int r = 0; r < 70; ++r) {
        m.startid[r] = 0;
        m.endid[r] = 9;
        m.nSendNum[r] = 10;
    }
    EXPECT_EQ(TestedReceiverCount(m), IRMULT_MAP_NUM);
    m.nSendNum[5] = -3;
    EXPECT_EQ(ReceiverBeamCount(m, 5), 0);
    EXPECT_EQ(ReceiverBeamCount(m, MULTIIR_MAX_RECV), 0);
    EXPECT_EQ(ReceiverLevel(m, BeamValues(), 5), 0);
    const BeamValues v = BeamValues::Snapshot(1000);
    EXPECT_EQ(v.value(IRMULT_MAP_NUM, 0), 0);
    EXPECT_EQ(v.average(-1, 0), 0);
}

TEST_F(BeamRules, ASnapshotNeverInsertsIntoTheWorkersMaps)
{
    g_stMultiIRInfo = SyntheticFrame(1, 10, 10);
    setBeam(0, 20, 700, 650);
    const BeamValues v = BeamValues::Snapshot(4);
    EXPECT_EQ(v.value(0, 20), 700);
    EXPECT_EQ(v.average(0, 20), 650);
    EXPECT_EQ(v.value(0, 21), 0);
    EXPECT_EQ(v.value(3, 5), 0);
    std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
    EXPECT_EQ(g_com_mapIRMultValue[0].size(), 1u);
    EXPECT_TRUE(g_com_mapIRMultValue[3].empty());
}

TEST_F(BeamRules, AReceiverIsGoodWhenOneSenderIsSteadyAndHighEnough)
{
    const MULTIIRINFO m = SyntheticFrame(1, 10, 10);
    const struct {
        int value, average;
        bool good;
    } cases[] = {{600, 600, true}, {499, 499, false}, {600, 800, false}, {690, 600, true}, {0, 0, false}};
    for (const auto &c : cases) {
        BeamValues v;
        v.set(0, m.startid[0] + 3, c.value, c.average);
        EXPECT_EQ(ReceiverGood(m, v, 0, 15, 500), c.good) << c.value << "/" << c.average;
    }
    // Outside the tested receivers: never good.
    EXPECT_FALSE(ReceiverGood(m, BeamValues(), 4, 15, 0));
    EXPECT_FALSE(ReceiverGood(m, BeamValues(), -1, 15, 0));
}

TEST_F(BeamRules, ASenderIsJudgedAtTheReceiversThatSeeIt)
{
    // Receivers 0 and 1 see senders 0..9 and 5..14; sender 7 is seen by both.
    MULTIIRINFO m{};
    m.nTotalRecvNum = 3;
    m.nTotalSendNum = 20;
    m.startid[0] = 0, m.endid[0] = 9, m.nSendNum[0] = 10;
    m.startid[1] = 5, m.endid[1] = 14, m.nSendNum[1] = 10;
    m.startid[2] = 15, m.endid[2] = 19, m.nSendNum[2] = 5;
    QList<int> lists[20];
    BuildSendRecvLists(m, lists, 20);
    EXPECT_EQ(lists[7], (QList<int>{0, 1}));
    EXPECT_EQ(lists[2], (QList<int>{0}));
    EXPECT_EQ(lists[15], (QList<int>{2}));

    BeamThresholds t;
    const struct {
        const char *name;
        int at0, at1; // latest values of sender 7 at receivers 0 and 1 (average the same)
        int neighbours;
        bool fault, neighbour;
    } cases[] = {
        {"both good", 800, 800, 800, false, false},
        {"one good", 100, 800, 100, false, false},
        {"both low", 100, 100, 100, true, false},
        {"dips at one", 500, 800, 1000, true, true},
    };
    for (const auto &c : cases) {
        BeamValues v;
        for (int r = 0; r < 2; ++r) {
            v.set(r, 6, c.neighbours, c.neighbours);
            v.set(r, 8, c.neighbours, c.neighbours);
        }
        v.set(0, 7, c.at0, c.at0);
        v.set(1, 7, c.at1, c.at1);
        const SenderVerdict s = JudgeSender(m, v, 7, lists[7], t);
        EXPECT_EQ(s.fault, c.fault) << c.name;
        EXPECT_EQ(s.neighbour, c.neighbour) << c.name;
        EXPECT_EQ(s.value1, c.at0) << c.name;
        EXPECT_EQ(s.value2, c.at1) << c.name;
    }

    // A sender only one receiver sees is judged on that one; its missing
    // second receiver counts as not good, and a sender no receiver sees is
    // faulty.
    BeamValues v;
    v.set(0, 2, 800, 800);
    EXPECT_FALSE(JudgeSender(m, v, 2, lists[2], t).fault);
    v.set(0, 2, 100, 100);
    EXPECT_TRUE(JudgeSender(m, v, 2, lists[2], t).fault);
    EXPECT_TRUE(JudgeSender(m, v, 19, QList<int>(), t).fault);
    // The first and last sender of both its receivers get no neighbour test.
    BeamValues edge;
    edge.set(2, 15, 600, 600);
    edge.set(2, 16, 3000, 3000);
    EXPECT_FALSE(JudgeSender(m, edge, 15, lists[15], t).neighbour);
}

} // namespace
