// The synthetic frame the IR engine tests are fed with: its geometry, its
// beams and the rounds it packs, and one touch seen through the engine.
#include <gtest/gtest.h>

#include <set>

#include "ir_test_frames.h"

using namespace irtest;
using tavimo::test::SyntheticIRFrame;
using tavimo::test::SynthOptions;
using tavimo::test::SynthTouch;

namespace {

TEST(SyntheticFrame, RectFrameNumbersTubesRoundTheFrame)
{
    const SynthGeometry g = FourSideFrame();
    ASSERT_EQ(g.senders.size(), 104u);
    ASSERT_EQ(g.receivers.size(), 26u);
    // Top toward increasing x, right toward decreasing y, bottom toward
    // decreasing x, left toward increasing y.
    EXPECT_EQ(g.senders[0].x, 5);
    EXPECT_EQ(g.senders[0].y, 200);
    EXPECT_EQ(g.senders[31].x, 315);
    EXPECT_EQ(g.senders[32].x, 320);
    EXPECT_EQ(g.senders[32].y, 195);
    EXPECT_EQ(g.senders[52].x, 315);
    EXPECT_EQ(g.senders[52].y, 0);
    EXPECT_EQ(g.senders[84].x, 0);
    EXPECT_EQ(g.senders[84].y, 5);
    // Each receiver sees the senders facing it on the opposite side.
    for (const tavimo::test::SynthReceiver &r : g.receivers) {
        for (int s = r.sndFrom; s <= r.sndTo; ++s) {
            const auto &p = g.senders[static_cast<size_t>(s)];
            const bool tb = r.side % 2 == 0;
            EXPECT_LE(std::fabs(tb ? p.x - r.pos.x : p.y - r.pos.y), 25.0);
            EXPECT_NE(tb ? p.y : p.x, tb ? r.pos.y : r.pos.x); // the other side
        }
    }
    EXPECT_EQ(g.receivers[0].sndFrom, 79);
    EXPECT_EQ(g.receivers[0].sndTo, 83);
}

TEST(SyntheticFrame, WorkModeAndRoundSizeFollowTheLayout)
{
    EXPECT_EQ(SyntheticIRFrame(FourSideFrame()).WorkMode(), 2);
    EXPECT_EQ(SyntheticIRFrame(FourSideFrame(true)).WorkMode(), 3);
    EXPECT_EQ(SyntheticIRFrame(TopBottomFrame()).WorkMode(), 1);
    SyntheticIRFrame frame(FourSideFrame());
    EXPECT_EQ(frame.ValueCount(), 416);
    EXPECT_EQ(frame.PacketCount(), 9);
    const std::vector<std::uint8_t> round = frame.Round({});
    ASSERT_EQ(round.size(), 9u * 64u);
    const std::uint8_t start[6] = {1, 6, 1, 3, 0, 0}, end[6] = {1, 6, 1, 4, 0, 0};
    EXPECT_EQ(std::memcmp(round.data(), start, 6), 0);
    EXPECT_EQ(std::memcmp(round.data() + 8 * 64, end, 6), 0);
    const std::vector<std::uint8_t> values = frame.RoundValues({});
    EXPECT_EQ(std::memcmp(round.data() + 64, values.data(), values.size()), 0);
}

TEST(SyntheticFrame, ATouchBlocksTheBeamsThroughIt)
{
    SyntheticIRFrame frame(FourSideFrame());
    // Receiver 0 stands at (20, 200); sender 81 at (25, 0).
    const std::vector<SynthTouch> touch = {{23, 100, 8}};
    EXPECT_EQ(frame.BeamValue(0, 81, touch), 20);  // 200 less 90 percent
    EXPECT_EQ(frame.BeamValue(0, 79, touch), 200); // the beam to (45, 0) passes by
    EXPECT_EQ(frame.BeamValue(0, 81, {}), 200);
    // Two touches on one beam darken it twice.
    EXPECT_EQ(frame.BeamValue(0, 81, {{23, 100, 8}, {24, 50, 8}}), 2);

    // A soft rim: a beam inside the rim is darkened less the nearer it
    // passes the rim.
    frame.Options().softEdge = 4;
    const int deeper = frame.BeamValue(0, 81, {{22.5 + 5, 100, 8}});
    const int shallower = frame.BeamValue(0, 81, {{22.5 + 7, 100, 8}});
    EXPECT_GT(deeper, 20);
    EXPECT_LT(deeper, shallower);
    EXPECT_LT(shallower, 200);
    EXPECT_EQ(frame.BeamValue(0, 81, {{23, 100, 8}}), 20); // the core stays dark
}

TEST(SyntheticFrame, DeadSendersAmbientLightAndNoise)
{
    SynthOptions opt;
    opt.deadSenders = {81};
    opt.ambient = 30;
    opt.ambientSide = 0;
    SyntheticIRFrame frame(FourSideFrame(), opt);
    EXPECT_EQ(frame.BeamValue(0, 81, {}), 0);                                      // a dead sender reads 0 whatever
    EXPECT_EQ(frame.BeamValue(0, 80, {}), 230);                                    // receiver 0 is on the lit side
    EXPECT_EQ(frame.BeamValue(8, frame.Geometry().receivers[8].sndFrom, {}), 200); // right side
    frame.Options().ambient = 100;
    EXPECT_EQ(frame.BeamValue(0, 80, {}), 255); // saturates

    SynthOptions noisy;
    noisy.noise = 5;
    noisy.seed = 7;
    SyntheticIRFrame a(FourSideFrame(), noisy), b(FourSideFrame(), noisy);
    const std::vector<std::uint8_t> ra = a.RoundValues({}), rb = b.RoundValues({});
    EXPECT_EQ(ra, rb); // the same seed gives the same rounds
    std::set<int> seen;
    for (int k = 0; k < a.ValueCount(); ++k)
        if (a.PairOfValue(k).receiver >= 0) {
            EXPECT_GE(ra[static_cast<size_t>(k)], 195);
            EXPECT_LE(ra[static_cast<size_t>(k)], 205);
            seen.insert(ra[static_cast<size_t>(k)]);
        }
    EXPECT_GT(seen.size(), 5u);
}

class SyntheticTouch : public IrSlotTest {};

// What the next stages start from: after a baseline, a touch shows as a
// darkened run of senders at the receivers whose beams cross it.
TEST_F(SyntheticTouch, ATouchShowsAsChangedBeamsAfterTheBaseline)
{
    SyntheticIRFrame frame(FourSideFrame());
    frame.LoadInto(base());
    ASSERT_EQ(base().FinishSet(kSeq), 1);
    ring().nSwitchPending.store(0);
    tavimo::test::DrainIRSlot(kSeq);
    for (int r = 0; r < 31; ++r)
        tavimo::test::QueueRound(kSeq, frame.Round({}));
    tavimo::test::DrainIRSlot(kSeq);
    ASSERT_EQ(base().GetConfig().getBaseOK, 1);

    tavimo::test::QueueRound(kSeq, frame.Round({{23, 100, 8}}));
    tavimo::test::DrainIRSlot(kSeq);
    const RCVINFO &r0 = base().rcv[0];
    EXPECT_EQ(r0.nChanged, 1);
    EXPECT_EQ(r0.nPercent[81 - r0.nSndFrom], 90);
    EXPECT_EQ(r0.nPercent[79 - r0.nSndFrom], 0);
    EXPECT_GT(base().nChangeNum, 0);
    // Receivers far from the touch see nothing.
    EXPECT_EQ(base().rcv[5].nChanged, 0);
}

} // namespace
