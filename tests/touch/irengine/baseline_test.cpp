// Baseline acquisition, bad tubes and change detection, fed with synthetic
// scan rounds through the slot's ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ir_test_frames.h"
#include "touch/irengine/cross_info.h"
#include "touch/irengine/lines_info.h"
#include "touch/irengine/pre_points.h"

using namespace irtest;
using tavimo::test::QueueRound;
using tavimo::test::SyntheticIRFrame;
using tavimo::test::SynthOptions;

namespace {

// Drives slot kSeq with a synthetic frame: Start loads the geometry and finishes set-up, then
// Rounds and IdleRounds queue whole scan rounds into the ring. Draining runs them through
// processing, so each test asserts on the resulting base() and ring() state.
class Baseline : public IrSlotTest {
protected:
    void Start(SynthGeometry geo, SynthOptions opt = SynthOptions())
    {
        frame = std::make_unique<SyntheticIRFrame>(std::move(geo), opt);
        frame->LoadInto(base());
        // This ASSERT only returns from Start, so a failed set-up still lets the calling test
        // continue.
        ASSERT_EQ(base().FinishSet(kSeq), 1);
        ring().nSwitchPending.store(0);  // the control thread switched the frame
        tavimo::test::DrainIRSlot(kSeq); // the process thread starts
    }
    // All count rounds are queued before a single drain, so they are processed back to back.
    void Rounds(int count, const std::vector<std::uint8_t> &values)
    {
        for (int r = 0; r < count; ++r)
            QueueRound(kSeq, tavimo::test::PackScanRound(values, frame->PacketCount()));
        tavimo::test::DrainIRSlot(kSeq);
    }
    void IdleRounds(int count)
    {
        for (int r = 0; r < count; ++r)
            QueueRound(kSeq, frame->Round({}));
        tavimo::test::DrainIRSlot(kSeq);
    }
    // Value index of the pair (receiver, sender number) on the wire.
    int ValueOf(int receiver, int sender) const
    {
        for (int k = 0; k < frame->ValueCount(); ++k) {
            const IRVALUEPAIR p = frame->PairOfValue(k);
            if (p.receiver == receiver && p.sender == sender)
                return k;
        }
        // A missing pair marks the test failed but still returns 0, so the caller goes on with
        // value 0.
        ADD_FAILURE() << "no value for " << receiver << "/" << sender;
        return 0;
    }
    // getBaseOK is 1 only once a baseline has been acquired; an acquisition restart or a
    // re-baseline sets it back to 0.
    bool BaseOK() { return base().GetConfig().getBaseOK == 1; }

    std::unique_ptr<SyntheticIRFrame> frame;
};

// Thirty rounds leave nBaseRound at 30 without a baseline. Of the three rounds queued next, the
// first completes the baseline and the other two are counted in nSkippedRounds instead of being
// computed. The flag then shows in ring() and g_cPrePoints[kSeq] too.
TEST_F(Baseline, ThirtyOneIdleRoundsMakeABaseline)
{
    SynthOptions opt;
    opt.noise = 3;
    Start(FourSideFrame(), opt);
    IdleRounds(30);
    EXPECT_FALSE(BaseOK());
    EXPECT_EQ(base().nBaseRound, 30);

    // The 31st round completes it; rounds queued behind it are not computed.
    for (int r = 0; r < 3; ++r)
        QueueRound(kSeq, frame->Round({}));
    tavimo::test::DrainIRSlot(kSeq);
    EXPECT_TRUE(BaseOK());
    EXPECT_EQ(RoundCounter::count(), 31);
    EXPECT_EQ(ring().nSkippedRounds.load(), 2u);
    EXPECT_EQ(base().nBadNum, 0);
    EXPECT_EQ(ring().config.getBaseOK, 1);
    EXPECT_EQ(g_cPrePoints[kSeq].config.getBaseOK, 1);
    for (int i = 0; i < base().nRcvTotal; ++i)
        for (int j = 0; j < base().rcv[i].nSndNum; ++j) {
            // The frame's default light is 200, so noise 3 must keep every baseline within
            // 197..203.
            EXPECT_GE(base().rcv[i].nBase[j], 197);
            EXPECT_LE(base().rcv[i].nBase[j], 203);
        }

    // Computed from now on.
    IdleRounds(2);
    // Two rounds after the baseline raise the count from 31 to 33.
    EXPECT_EQ(RoundCounter::count(), 33);
}

// After one idle round, a round with 20 changed values continues the acquisition (nBaseRound 1 →
// 2). With 21 changed values, nBaseRound drops to 0.
TEST_F(Baseline, ARoundWithMoreThan20ChangesRestartsTheAcquisition)
{
    struct Case {
        int changes;
        int baseRoundsAfter;
    };
    for (const Case c : {Case{20, 2}, Case{21, 0}}) {
        SCOPED_TRACE(c.changes);
        tavimo::test::ResetIRSlot(kSeq);
        Start(FourSideFrame());
        IdleRounds(1);
        std::vector<std::uint8_t> values = frame->RoundValues({});
        int changed = 0;
        for (int k = 0; k < frame->ValueCount() && changed < c.changes; ++k)
            if (frame->PairOfValue(k).receiver >= 0) {
                values[static_cast<size_t>(k)] = 100; // half the light: 50 percent
                ++changed;
            }
        Rounds(1, values);
        EXPECT_EQ(base().nChangeNum, c.changes);
        EXPECT_EQ(base().nBaseRound, c.baseRoundsAfter);
    }
}

// With three dead senders the baseline is accepted and nBadList holds them in no set order, hence
// the sort. With four, nBaseRound resets to 0, and because the senders stay dead every later
// acquisition fails the same way.
TEST_F(Baseline, MoreThanThreeBadTubesRestartTheAcquisition)
{
    struct Case {
        std::vector<int> dead;
        bool accepted;
    };
    const Case cases[] = {{{10, 60, 81}, true}, {{10, 60, 81, 90}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dead.size());
        tavimo::test::ResetIRSlot(kSeq);
        SynthOptions opt;
        opt.deadSenders = c.dead;
        Start(FourSideFrame(), opt);
        IdleRounds(31);
        EXPECT_EQ(BaseOK(), c.accepted);
        EXPECT_EQ(base().nBadNum, static_cast<int>(c.dead.size()));
        if (c.accepted) {
            std::vector<int> list(base().nBadList, base().nBadList + base().nBadNum);
            std::sort(list.begin(), list.end());
            EXPECT_EQ(list, c.dead);
        } else {
            EXPECT_EQ(base().nBaseRound, 0);
            IdleRounds(31); // the frame never leaves the acquisition
            EXPECT_FALSE(BaseOK());
        }
    }
}

// Receiver 0 sees senders 79..83 at indexes 0..4, so dead sender 81 sits at index 2 between 80 and
// 82, and dead 79 sits at index 0 with no lower neighbour.
TEST_F(Baseline, BadTubeTakesBothNeighboursOnceTheRoundIsIn)
{
    // Receiver 0 sees senders 79..83; 79 is its first sender, 81 lies inside.
    SynthOptions opt;
    opt.deadSenders = {10, 79, 81};
    Start(FourSideFrame(), opt);
    ASSERT_EQ(base().rcv[0].nSndFrom, 79);
    ASSERT_EQ(base().rcv[0].nSndNum, 5);
    IdleRounds(31);
    ASSERT_TRUE(BaseOK());
    ASSERT_EQ(base().nBadNum, 3);

    // A shadow over sender 81: its neighbours read 100 and 140 against 200.
    std::vector<std::uint8_t> values = frame->RoundValues({});
    values[static_cast<size_t>(ValueOf(0, 80))] = 100; // difference 100, 50 percent
    values[static_cast<size_t>(ValueOf(0, 82))] = 140; // difference 60, 30 percent
    Rounds(1, values);
    ASSERT_EQ(RoundCounter::count(), 32);

    const RCVINFO &r = base().rcv[0];
    // Index 2 takes the mean of its neighbours: diff (100 + 60) / 2 = 80 and percent (50 + 30) / 2
    // = 40. nChangeNum counts senders 80, 81 and 82.
    EXPECT_EQ(r.nDiff[2], 80);
    EXPECT_EQ(r.nPercent[2], 40);
    EXPECT_EQ(r.nChanged, 1);
    EXPECT_EQ(base().nChangeNum, 3);
    // A bad tube at the receiver's first sender is left as read.
    EXPECT_EQ(r.nDiff[0], 0);
    EXPECT_EQ(r.nPercent[0], 0);
}

// nDiff keeps the sign of base − value, and the percent is its size × 100 / base, truncated: 3
// against 2 gives 100 / 3 = 33. Baseline 0 yields 0 percent. In FourSideFrame geometries 30
// percent counts as a change and 29 does not; TopBottomFrame rejects 30 and accepts 35.
TEST_F(Baseline, ChangePercentages)
{
    struct Case {
        const char *name;
        SynthGeometry geo;
        int base, value;
        int percent;
        bool changed;
    };
    const Case cases[] = {
        {"30 percent, work mode 2", FourSideFrame(), 100, 70, 30, true},
        {"30 percent, work mode 3", FourSideFrame(true), 100, 70, 30, true},
        {"30 percent, work mode 1", TopBottomFrame(), 100, 70, 30, false},
        {"35 percent, work mode 1", TopBottomFrame(), 100, 65, 35, true},
        {"29 percent", FourSideFrame(), 100, 71, 29, false},
        {"a value that grew", FourSideFrame(), 100, 140, 40, true},
        {"baseline 0", FourSideFrame(), 0, 50, 0, false},
        {"truncated toward zero", FourSideFrame(), 3, 2, 33, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tavimo::test::ResetIRSlot(kSeq);
        Start(c.geo);
        int k = 0;
        // The loop assumes that some value is scanned by a receiver.
        while (base().valueTable[k].receiver < 0)
            ++k;
        const IRVALUEPAIR p = base().valueTable[k];
        base().SetBaseValue(k, c.base);
        // nChangeNum is cleared so that only the change made by SetFullValue is counted.
        base().nChangeNum = 0;
        base().SetFullValue(k, c.value);
        const RCVINFO &r = base().rcv[p.receiver];
        EXPECT_EQ(r.nDiff[p.sender], c.base - c.value);
        EXPECT_EQ(r.nPercent[p.sender], c.percent);
        EXPECT_EQ(base().nChangeNum, c.changed ? 1 : 0);
        EXPECT_EQ(r.nChanged, c.changed ? 1 : 0);
    }
}

// Indexes outside 0..nValueNum−1, receiver indexes -1 and 90, and sender index 5 on a five-sender
// receiver must all leave rcv[0] byte-for-byte unchanged.
TEST_F(Baseline, ValuesOutsideTheTableAreIgnored)
{
    Start(FourSideFrame());
    const RCVINFO before = base().rcv[0];
    for (int k : {-1, base().nValueNum, 8000, 1 << 30}) {
        base().SetBaseValue(k, 7);
        base().SetFullValue(k, 7);
    }
    base().SetChangeValue(-1, 0, 5);
    base().SetChangeValue(90, 0, 5);
    base().SetChangeValue(0, 5, 5); // receiver 0 sees five senders: index 5 is none of them
    // A value no receiver scans.
    int unmapped = 0;
    while (base().valueTable[unmapped].receiver >= 0)
        ++unmapped;
    ASSERT_LT(unmapped, base().nValueNum);
    base().SetBaseValue(unmapped, 9);
    base().SetFullValue(unmapped, 9);
    EXPECT_EQ(std::memcmp(&before, &base().rcv[0], sizeof before), 0);
    EXPECT_EQ(base().nChangeNum, 0);
}

// The new baseline is the earlier level 100 plus the mean difference over six terms, truncated
// toward zero. For 99 and 98: (4·(−1) + 2·(−2)) / 6 = −8/6, which truncates to −1, giving 99,
// where a plain mean 592/6 would give 98. For 103 and 106: 100 + 24/6 = 104.
TEST_F(Baseline, NewBaselineMovesByTheMeanDifferenceOfTheLastRounds)
{
    struct Case {
        int last4, last, expectedBase;
    };
    // Six terms: the last round twice and the four before it.
    for (const Case c : {Case{103, 106, 104}, Case{101, 102, 101}, Case{99, 98, 99}}) {
        SCOPED_TRACE(c.expectedBase);
        tavimo::test::ResetIRSlot(kSeq);
        SynthOptions opt;
        opt.light = 100;
        Start(FourSideFrame(), opt);
        IdleRounds(26);
        frame->Options().light = c.last4;
        IdleRounds(4);
        ASSERT_FALSE(BaseOK());
        frame->Options().light = c.last;
        IdleRounds(1);
        ASSERT_TRUE(BaseOK());
        // Two receivers are sampled, since all scanned values move by the same light.
        EXPECT_EQ(base().rcv[3].nBase[1], c.expectedBase);
        EXPECT_EQ(base().rcv[12].nBase[0], c.expectedBase);
    }
}

// SetStatus(1) drops the baseline and resets nBaseRound to 0, so a full 31 fresh rounds are needed
// again. The earlier rounds give no head start.
TEST_F(Baseline, ReBaselineStartsAFreshAcquisition)
{
    Start(FourSideFrame());
    IdleRounds(31);
    ASSERT_TRUE(BaseOK());
    ring().SetStatus(1); // the adaptive re-baseline
    tavimo::test::DrainIRSlot(kSeq);
    EXPECT_FALSE(BaseOK());
    EXPECT_EQ(base().nBaseRound, 0);
    EXPECT_EQ(ring().GetStatus(), 0); // the frame already sends full data
    IdleRounds(30);
    EXPECT_FALSE(BaseOK());
    IdleRounds(1);
    EXPECT_TRUE(BaseOK());
}

} // namespace
