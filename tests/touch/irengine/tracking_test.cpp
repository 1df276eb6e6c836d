// Tracking: candidates merged, matched to tracks, confirmed over rounds,
// lifted after misses; the adaptive re-baseline; a new set-up.
#include <gtest/gtest.h>

#include "ir_stage_fixture.h"
#include "support/hub_spy.h"

using namespace irtest;

namespace {

class Tracking : public IrStageTest {
protected:
    // One round of PostProcess2 with these candidates; its reports.
    std::vector<ACTPOINT> Round(const std::vector<IRPOINT> &candidates)
    {
        // Clearing nPreNum drops last round's candidates. Each new one then goes through
        // AddToPreList, so the merging below 320 applies here too.
        pre().nPreNum = 0;
        for (const IRPOINT &p : candidates)
            pre().AddToPreList(PREPOINT{1, 0, p.x, p.y});
        pre().PostProcess2();
        return std::vector<ACTPOINT>(pre().out, pre().out + pre().nOutNum);
    }
    static bool Has(const std::vector<ACTPOINT> &out, int id, int state, int x, int y)
    {
        for (const ACTPOINT &a : out)
            if (a.nID == id && a.nState == state && a.x == x && a.y == y)
                return true;
        return false;
    }
};

// 1000 and 1319 are 319 apart and merge to (1000 + 1319) / 2 = 1159. The third candidate is
// exactly 320 from the merged one and stays separate, so the limit is strict.
TEST_F(Tracking, CandidatesCloserThan320Merge)
{
    pre().AddToPreList(PREPOINT{1, 0, 1000, 1000});
    pre().AddToPreList(PREPOINT{1, 0, 1319, 1000});
    ASSERT_EQ(pre().nPreNum, 1);
    EXPECT_EQ(pre().pre[0].x, 1159);
    pre().AddToPreList(PREPOINT{1, 0, 1159, 1320});
    EXPECT_EQ(pre().nPreNum, 2);
    // At most 29 candidates.
    for (int i = 0; i < 40; ++i)
        pre().AddToPreList(PREPOINT{1, 0, 5000 + 400 * i, 20000});
    EXPECT_EQ(pre().nPreNum, 29);
}

TEST_F(Tracking, ATouchIsReportedFromItsThirdRoundAndLiftedAfterTwoMisses)
{
    // A new track stays unreported for its first two rounds.
    EXPECT_TRUE(Round({{5000, 6000}}).empty());
    EXPECT_TRUE(Round({{5010, 6000}}).empty());
    std::vector<ACTPOINT> out = Round({{5020, 6000}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(Has(out, 1, ACT_CONTACT, 5020, 6000));
    EXPECT_TRUE(Has(Round({{5030, 6000}}), 1, ACT_CONTACT, 5030, 6000));
    // One miss: nothing, the touch stays down.
    EXPECT_TRUE(Round({}).empty());
    EXPECT_EQ(pre().track[1].nState, TRACK_DOWN);
    // Back: it goes on with its id.
    EXPECT_TRUE(Has(Round({{5040, 6000}}), 1, ACT_CONTACT, 5040, 6000));
    // The first miss is silent. The second reports ACT_LIFTED at the last reported place, frees
    // the track and sets prevPos back to -1.
    EXPECT_TRUE(Round({}).empty());
    out = Round({});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(Has(out, 1, ACT_LIFTED, 5040, 6000));
    EXPECT_EQ(pre().track[1].nState, TRACK_FREE);
    EXPECT_EQ(pre().prevPos[1].x, -1);
}

TEST_F(Tracking, ANewTrackThatMissesARoundIsDroppedUnreported)
{
    Round({{5000, 6000}});
    Round({});
    // This candidate matches the dying new track, so it starts no track of its own, and the track
    // is freed unreported.
    EXPECT_TRUE(Round({{5000, 6000}}).empty());
    EXPECT_EQ(pre().track[1].nState, TRACK_FREE);
    // The candidate of that round took no new track, being matched: the
    // next round starts over.
    EXPECT_TRUE(Round({{5000, 6000}}).empty());
    EXPECT_EQ(pre().track[1].nState, TRACK_NEW);
}

struct MatchCase {
    int dist;
    bool sameTrack;
};

TEST_F(Tracking, ACandidateWithin800ContinuesATrack)
{
    for (const MatchCase c : {MatchCase{800, true}, MatchCase{801, false}}) {
        // Resetting between cases lets the track ids start again at 1.
        pre().ResetTracks();
        for (int r = 0; r < 3; ++r)
            Round({{10000, 10000}});
        const std::vector<ACTPOINT> out = Round({{10000 + c.dist, 10000}});
        EXPECT_EQ(Has(out, 1, ACT_CONTACT, 10000 + c.dist, 10000), c.sameTrack) << c.dist;
        // A candidate 801 away continues nothing and opens track 2 as a new track.
        EXPECT_EQ(pre().track[2].nState, c.sameTrack ? TRACK_FREE : TRACK_NEW) << c.dist;
    }
}

TEST_F(Tracking, OfEqualDistancesTheLowerCandidateTakesTheTrack)
{
    for (int r = 0; r < 3; ++r)
        Round({{10000, 10000}});
    // The candidates are written straight into pre so their order is fixed. Both lie 500 from the
    // track, and the one at index 0 keeps it.
    pre().nPreNum = 0;
    pre().pre[0] = PREPOINT{1, 0, 10500, 10000};
    pre().pre[1] = PREPOINT{1, 0, 9500, 10000};
    pre().nPreNum = 2;
    pre().PostProcess2();
    EXPECT_EQ(pre().track[1].x, 10500);
    EXPECT_EQ(pre().track[2].nState, TRACK_NEW);
    EXPECT_EQ(pre().track[2].x, 9500);
}

// Track ids run from 1 to 29. All 29 candidates are 1000 apart, so none merge.
TEST_F(Tracking, TwentyNineTracksAtMost)
{
    std::vector<IRPOINT> many;
    for (int i = 0; i < 29; ++i)
        many.push_back({1000 + 1000 * i, 5000});
    Round(many);
    for (int t = 1; t < 30; ++t)
        EXPECT_EQ(pre().track[t].nState, TRACK_NEW);
    // A 30th touch finds no free track; the others go on.
    many.push_back({1000, 15000});
    Round(many);
    // The third round with these candidates confirms the 29 tracks, and the 30th candidate stays
    // unreported.
    EXPECT_EQ(Round(many).size(), 29u);
}

TEST_F(Tracking, TooManyChangesAskForANewBaselineAndReportNothing)
{
    AddLineReceiver(1, {10000, 0}, {10000, 32767});
    AddLineReceiver(5, {0, 20000}, {32767, 20000});
    AddLineReceiver(2, {10100, 0}, {10100, 32767});
    AddLineReceiver(6, {0, 20100}, {32767, 20100});
    // 301 changes exceed nMaxChangeNum 300. RefreshAll then clears getBaseOK and sets
    // nResetRequest before any lines are built.
    base().nChangeNum = 301;
    EXPECT_EQ(pre().RefreshAll(), 0);
    EXPECT_EQ(base().GetConfig().getBaseOK, 0);
    EXPECT_EQ(g_cBulkBuffer[kSeq].nResetRequest.load(), 1);
    EXPECT_EQ(lines().nLineNum, 0); // nothing was computed

    // Calling SetUp again starts a clean slot for the limit case of exactly 300 changes.
    SetUp();
    AddLineReceiver(1, {10000, 0}, {10000, 32767});
    AddLineReceiver(5, {0, 20000}, {32767, 20000});
    AddLineReceiver(2, {10100, 0}, {10100, 32767});
    AddLineReceiver(6, {0, 20100}, {32767, 20100});
    base().nChangeNum = 300;
    pre().RefreshAll();
    EXPECT_EQ(base().GetConfig().getBaseOK, 1);
    ASSERT_EQ(pre().nPreNum, 1);
    // The crossings of x 10000 and 10100 with y 20000 and 20100 give a candidate at their centre.
    EXPECT_EQ(pre().pre[0].x, 10050);
    EXPECT_EQ(pre().pre[0].y, 20050);
}

TEST_F(Tracking, TheSecondTouchAvoidsTheFirstOnesCrossingsAndLines)
{
    // Two touches, one line per kind each: the first group spends its
    // lines, so the second search cannot reuse them.
    const IRPOS touch[2] = {{8000, 9000}, {20000, 19000}};
    for (const IRPOS &p : touch) {
        for (int k = 0; k < 4; ++k) {
            // Lines through p from receivers spread along each axis.
            const IRPOS tb = {p.x - 600 + 400 * k, 0};
            const IRPOS rl = {0, p.y - 600 + 400 * k};
            // The far end extends the line from (tb.x, 0) through p to y 32767. For p (8000, 9000)
            // and k = 0 that is 7400 + 600 * 32767 / 9000 = 9584. Truncation can move the line a
            // few units off p, hence EXPECT_NEAR with 5.
            AddLineReceiver(k, tb, {tb.x + (p.x - tb.x) * 32767 / p.y, 32767});
            AddLineReceiver(k + 4, rl, {32767, rl.y + (p.y - rl.y) * 32767 / p.x});
        }
    }
    pre().RefreshAll();
    ASSERT_EQ(lines().GetActPointNum(), 2);
    ASSERT_EQ(pre().nPreNum, 2);
    // The two candidates come in no fixed order, so they are told apart by x.
    const int first = pre().pre[0].x < 10000 ? 0 : 1;
    EXPECT_NEAR(pre().pre[first].x, 8000, 5);
    EXPECT_NEAR(pre().pre[first].y, 9000, 5);
    EXPECT_NEAR(pre().pre[1 - first].x, 20000, 5);
    EXPECT_NEAR(pre().pre[1 - first].y, 19000, 5);
    // Each line was spent by exactly one touch.
    for (int i = 0; i < lines().nLineNum; ++i)
        EXPECT_EQ(lines().lines[i].nUseNum, 1) << i;
}

TEST_F(Tracking, WorkModes1And3ComputeNoTouchAndRefreshTheTestPage)
{
    tavimo::test::HubSpy hub;
    SetWorkMode(1);
    AddLineReceiver(0, {10000, 0}, {10000, 32767});
    g_nIRDisplayMode.store(IR_DISPLAY_TEST);
    EXPECT_EQ(pre().RefreshAll(), 1);
    EXPECT_EQ(pre().nPreNum, 0);
    EXPECT_TRUE(hub.waitFor("RefreshIRGui", 1));
    g_nIRDisplayMode.store(IR_DISPLAY_NORMAL);
    pre().RefreshAll();
    // No second refresh arrives once the display is back to normal.
    EXPECT_FALSE(hub.waitFor("RefreshIRGui", 2, 50));
}

TEST(TrackingSetUp, ANewSetUpFreesTheTracks)
{
    tavimo::test::ResetIRSlot(0);
    CPrePoints &p = g_cPrePoints[0];
    p.nSeq = 0;
    // No FinishSet has run on slot 0 yet, so the tracking settings are set by hand.
    p.config.nMissRounds = 2;
    p.config.nConfirmRounds = 2;
    p.config.nMergeDist = 320;
    for (int r = 0; r < 3; ++r) {
        p.nPreNum = 0;
        p.AddToPreList(PREPOINT{1, 0, 100, 100});
        p.PostProcess2();
    }
    ASSERT_EQ(p.track[1].nState, TRACK_DOWN);
    ASSERT_EQ(p.nLastOutNum, 1);
    tavimo::test::SyntheticIRFrame frame(tavimo::test::MakeRectFrame(
        320, 200, tavimo::test::EvenPositions(32, 5, 10), tavimo::test::EvenPositions(20, 5, 10),
        tavimo::test::EvenPositions(8, 20, 40), tavimo::test::EvenPositions(5, 20, 40), 25));
    frame.LoadInto(g_cBaseInfo[0]);
    ASSERT_EQ(g_cBaseInfo[0].FinishSet(0), 1);
    // A finished set-up frees every track and clears the last reported count and the previous
    // positions.
    EXPECT_EQ(p.track[1].nState, TRACK_FREE);
    EXPECT_EQ(p.nLastOutNum, 0);
    EXPECT_EQ(p.prevPos[1].x, -1);
    tavimo::test::ResetIRSlot(0);
}

} // namespace
