// From packets to injected input: a synthetic multi-point frame's rounds go
// through the ring, the whole engine and the pointer pipeline into the
// recording injector.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "foundation/config_globals.h"
#include "support/board_catalogue.h"
#include "support/ir_engine_rig.h"
#include "support/pipeline_harness.h"
#include "touch/connect_pool.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/ir_display_mode.h"
#include "touch/irengine/pre_points.h"
#include "touch/pipeline_state.h"

using namespace tavimo::test;

namespace {

constexpr int kComNo = 301;

int Count(const std::vector<InjectedEvent> &events, InjectedEvent::Kind kind)
{
    int n = 0;
    for (const InjectedEvent &e : events)
        n += e.kind == kind;
    return n;
}

std::set<int> Ids(const std::vector<ACTPOINT> &out, int state = ACT_CONTACT)
{
    std::set<int> ids;
    for (const ACTPOINT &a : out)
        if (a.nState == state)
            ids.insert(a.nID);
    return ids;
}

SynthOptions Finger()
{
    SynthOptions o;
    o.softEdge = 2;
    o.noise = 2;
    return o;
}

// A 1000 x 600 frame (say mm): senders every 10, receivers every 40, fans of
// 76 either way. Connected as a USB multi-point IR board whose calibration
// maps engine units onto the whole screen.
class IrEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nRover = 0;
        g_nRightClick = 0; // no press-and-hold: a touch presses at its first report
        ASSERT_EQ(h.connect(PipelineBoard(boards::kMultiIrFrameUsb, kComNo), false), 0);
        CalPoints p{};
        const int lo = 1024, mid = 16384, hi = 31743;
        p[0] = {mid, mid};
        p[1] = {lo, lo};
        p[2] = {mid, lo};
        p[3] = {hi, lo};
        p[4] = {hi, mid};
        p[5] = {hi, hi};
        p[6] = {mid, hi};
        p[7] = {lo, hi};
        p[8] = {lo, mid};
        ASSERT_EQ(h.calibrate(kComNo, p), 0);
        ASSERT_EQ(g_cPool.GetSeq(kComNo), 0);
        ASSERT_TRUE(rig.Start());
        h.injector.clear();
    }
    void TearDown() override { g_nIRDisplayMode.store(IR_DISPLAY_NORMAL); }

    std::vector<ACTPOINT> Feed(const std::vector<SynthTouch> &touches)
    {
        h.advance(8);
        return rig.Feed(touches);
    }
    static int PixelX(double x) { return static_cast<int>(1920 * x / 1000); }

    PipelineHarness h;
    IrEngineRig rig{0, MakeFanFrame(1000, 600, 10, 40, 76), Finger()};
};

TEST_F(IrEndToEnd, AStaticTouchIsReportedFromTheThirdRoundAndLifted)
{
    const SynthTouch t{400, 250, 5};
    Feed({t});
    Feed({t});
    EXPECT_TRUE(h.injector.events().empty());
    Feed({t});
    auto ev = h.injector.events();
    ASSERT_EQ(Count(ev, InjectedEvent::ButtonDown), 1);
    EXPECT_NEAR(ev.front().a, PixelX(400), 3);
    EXPECT_NEAR(ev.front().b, 1080 * 250 / 600, 3);
    for (int r = 0; r < 5; ++r)
        Feed({t});
    Feed({});
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonUp), 0); // one miss keeps the stroke
    Feed({});
    ev = h.injector.events();
    EXPECT_EQ(Count(ev, InjectedEvent::ButtonUp), 1);
    EXPECT_EQ(ev.back().kind, InjectedEvent::ButtonUp);
    Feed({});
    EXPECT_EQ(g_cPrePoints[0].nLastOutNum, 0);
    EXPECT_EQ(g_nWorkPenID, 0); // the board's pens are all up
}

TEST_F(IrEndToEnd, ATouchThatMissesOneRoundKeepsItsStroke)
{
    // The whole board is lifted only once no touch is down: a single miss
    // in the middle of a stroke neither lifts nor presses again.
    for (int r = 0; r < 4; ++r)
        Feed({{300, 300, 5}});
    Feed({});
    for (int r = 0; r < 4; ++r)
        Feed({{302.0 + r, 300, 5}});
    const auto ev = h.injector.events();
    EXPECT_EQ(Count(ev, InjectedEvent::ButtonDown), 1);
    EXPECT_EQ(Count(ev, InjectedEvent::ButtonUp), 0);
}

TEST_F(IrEndToEnd, AMovingTouchKeepsItsId)
{
    std::set<int> ids;
    int lastX = -1;
    for (int r = 0; r < 60; ++r) {
        const auto out = Feed({{200 + 8.0 * r, 150 + 4.0 * r, 5}});
        for (const ACTPOINT &a : out) {
            ids.insert(a.nID);
            EXPECT_GT(a.x, lastX);
            lastX = a.x;
        }
    }
    EXPECT_EQ(ids, std::set<int>{1});
    const auto ev = h.injector.events();
    EXPECT_EQ(Count(ev, InjectedEvent::ButtonDown), 1);
    EXPECT_GE(Count(ev, InjectedEvent::Move), 50);
    EXPECT_EQ(Count(ev, InjectedEvent::ButtonUp), 0);
}

TEST_F(IrEndToEnd, TwoTouchesAboveTheMergeDistanceStayTwo)
{
    for (double gap : {25.0, 60.0, 300.0}) {
        std::vector<ACTPOINT> out;
        for (int r = 0; r < 4; ++r)
            out = Feed({{450, 300, 5}, {450 + gap, 300, 5}});
        EXPECT_EQ(Ids(out).size(), 2u) << gap;
        for (int r = 0; r < 3; ++r)
            Feed({});
    }
}

TEST_F(IrEndToEnd, UpToNineTouchesAreFound)
{
    std::vector<SynthTouch> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back({150 + 330.0 * (i % 3) + 25 * (i / 3), 110 + 190.0 * (i / 3) + 18 * (i % 3), 5});
    std::vector<ACTPOINT> out;
    for (int r = 0; r < 3; ++r)
        out = Feed(nine);
    ASSERT_EQ(Ids(out).size(), 9u);
    for (const SynthTouch &t : nine) {
        bool found = false;
        for (const ACTPOINT &a : out)
            found |= std::hypot(rig.DesignX(a.x) - t.x, rig.DesignY(a.y) - t.y) < 8;
        EXPECT_TRUE(found) << t.x << "," << t.y;
    }
}

TEST_F(IrEndToEnd, ATouchSeenFromOneAxisOnlyIsPutOnTheBorder)
{
    // At the bottom edge only the top/bottom receivers see the finger: it is
    // put onto the border, the row of the outermost right/left receivers.
    std::vector<ACTPOINT> out;
    for (int r = 0; r < 3; ++r)
        out = Feed({{504, 2, 5}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].y, g_cBaseInfo[0].GetConfig().nBorderY1);
    EXPECT_NEAR(rig.DesignX(out[0].x), 504, 5);
}

TEST_F(IrEndToEnd, APalmAsksForANewBaselineAndTheFrameRecovers)
{
    for (int r = 0; r < 4; ++r)
        Feed({{300, 300, 5}});
    h.injector.clear();
    const SynthTouch palm{500, 300, 120};
    EXPECT_TRUE(Feed({palm}).empty());
    EXPECT_EQ(g_cBaseInfo[0].GetConfig().getBaseOK, 0);
    EXPECT_TRUE(h.injector.events().empty());
    // A palm held still becomes part of the next baseline; the touch that
    // was down before it is lifted two computed rounds after that.
    for (int r = 0; r < 34; ++r)
        EXPECT_TRUE(Ids(Feed({palm})).empty());
    EXPECT_EQ(g_cBaseInfo[0].GetConfig().getBaseOK, 1);
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonUp), 1);
    // Lifting the palm disturbs that baseline in turn.
    Feed({});
    EXPECT_EQ(g_cBaseInfo[0].GetConfig().getBaseOK, 0);
    for (int r = 0; r < 31; ++r)
        Feed({});
    ASSERT_EQ(g_cBaseInfo[0].GetConfig().getBaseOK, 1);
    h.injector.clear();
    std::vector<ACTPOINT> out;
    for (int r = 0; r < 3; ++r)
        out = Feed({{700, 200, 5}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(rig.DesignX(out[0].x), 700, 5);
    EXPECT_NEAR(rig.DesignY(out[0].y), 200, 5);
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown), 1);
}

TEST_F(IrEndToEnd, NoiseAloneReportsNothingOver10000Rounds)
{
    rig.frame.Options().noise = 12; // +-6 % of the light
    rig.frame.Options().seed = 99;
    int reports = 0;
    for (int r = 0; r < 10000; ++r)
        reports += static_cast<int>(rig.Feed({}).size());
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(h.injector.events().empty());
    EXPECT_EQ(g_cBaseInfo[0].GetConfig().getBaseOK, 1);
}

TEST_F(IrEndToEnd, TestDisplayModesReportNothing)
{
    g_nIRDisplayMode.store(IR_DISPLAY_TEST);
    for (int r = 0; r < 5; ++r)
        Feed({{400, 300, 5}});
    EXPECT_TRUE(h.hub.waitFor("RefreshIRGui", 5));
    EXPECT_TRUE(h.injector.events().empty());

    g_nIRDisplayMode.store(IR_DISPLAY_FROZEN);
    for (int r = 0; r < 5; ++r)
        Feed({{400, 300, 5}});
    EXPECT_TRUE(h.injector.events().empty());
    EXPECT_EQ(h.hub.count("RefreshIRGui"), 5);
}

TEST_F(IrEndToEnd, TheBoardIsLiftedUnderThePipelineLock)
{
    for (int r = 0; r < 3; ++r)
        Feed({{400, 300, 5}});
    Feed({});
    Feed({}); // the lift report
    ASSERT_EQ(Count(h.injector.events(), InjectedEvent::ButtonUp), 1);
    ASSERT_EQ(g_cPrePoints[0].nLastOutNum, 1);

    // The round that lifts the whole board waits while another board's
    // thread is inside the pipeline.
    std::atomic<bool> done{false};
    std::unique_lock<PipelineMutex> held(g_mutexCursorData);
    std::thread process([&] {
        rig.Feed({});
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done.load());
    held.unlock();
    process.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(g_cPrePoints[0].nLastOutNum, 0);
}

} // namespace
