#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <thread>
#include <vector>

#include "foundation/config_globals.h"
#include "support/pipeline_harness.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"
#include "touch/cursor_pipeline.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_state.h"

using tavimo::test::InjectedEvent;
using tavimo::test::PipelineHarness;
using tavimo::test::TestBoard;

namespace {

constexpr int CONTACT = 1, LIFT = 3, SIDE = 4;

int PixelX(int absX)
{
    return static_cast<int>(1920 * (absX / 65535.0));
}
int PixelY(int absY)
{
    return static_cast<int>(1080 * (absY / 65535.0));
}

std::vector<int> MoveXs(const std::vector<InjectedEvent> &events)
{
    std::vector<int> xs;
    for (const InjectedEvent &e : events)
        if (e.kind == InjectedEvent::Move)
            xs.push_back(e.a);
    return xs;
}

int Count(const std::vector<InjectedEvent> &events, InjectedEvent::Kind kind)
{
    int n = 0;
    for (const InjectedEvent &e : events)
        n += e.kind == kind;
    return n;
}

TestBoard Board(int boardType, int comNo = 601, int connectType = 2)
{
    TestBoard b;
    b.boardType = boardType;
    b.comNo = comNo;
    b.connectType = connectType;
    return b;
}

// A raw x on the harness board whose absolute x lies exactly delta beyond
// that of raw x0 (rows at y = 66535).
int RawForDelta(int comNo, int x0, int delta)
{
    const int a0 = PipelineHarness::Map(comNo, x0, 66535).x;
    for (int x = x0 + 2 * delta - 10; x < x0 + 2 * delta + 10; ++x)
        if (PipelineHarness::Map(comNo, x, 66535).x - a0 == delta)
            return x;
    ADD_FAILURE() << "no raw point for delta " << delta;
    return x0;
}

struct JumpCase {
    int boardType;
    int delta;
    bool passes;
};

void PrintTo(const JumpCase &c, std::ostream *os)
{
    *os << "type" << c.boardType << "_delta" << c.delta;
}

class JumpFilterTest : public ::testing::TestWithParam<JumpCase> {};

TEST_P(JumpFilterTest, ContactsFartherThanTheLimitAreRefused)
{
    const JumpCase &c = GetParam();
    PipelineHarness h;
    g_nRightClick = 0; // no press-and-hold: the first contact presses at once
    g_nRover = 0;
    ASSERT_EQ(h.connect(Board(c.boardType)), 0);
    const int x0 = 20001;
    const int x1 = RawForDelta(601, x0, c.delta);
    h.feed(601, 1, CONTACT, x0, 66535);
    const size_t before = h.injector.events().size();
    ASSERT_EQ(before, 2u); // move and press
    h.feed(601, 1, CONTACT, x1, 66535);
    EXPECT_EQ(h.injector.events().size(), before + (c.passes ? 1 : 0)) << c.boardType << " " << c.delta;
}

INSTANTIATE_TEST_SUITE_P(Limits, JumpFilterTest,
                         ::testing::Values(JumpCase{1, 6000, true}, JumpCase{1, 6001, false}, JumpCase{2, 2500, true},
                                           JumpCase{2, 2501, false}, JumpCase{0, 30000, true}));

TEST(Pipeline, JumpFilterRestartsWithANewStroke)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(1)), 0);
    h.feed(601, 1, CONTACT, 20001, 66535);
    // An EM pen is up from its second lift report on.
    h.feed(601, 1, LIFT, 20001, 66535);
    h.feed(601, 1, LIFT, 20001, 66535);
    h.injector.clear();
    h.feed(601, 1, CONTACT, 120001, 66535); // far away, but a new stroke
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown), 1);
}

TEST(Pipeline, RateFilterDropsEveryThirdContact)
{
    PipelineHarness h;
    g_nFilterRate = 1;
    ASSERT_EQ(h.connect(Board(1)), 0);
    std::vector<int> expected;
    for (int i = 0; i < 9; ++i) {
        const int raw = 20001 + 2000 * i;
        h.feed(601, 1, CONTACT, raw, 66535);
        if (i % 3 != 2)
            expected.push_back(PixelX(PipelineHarness::Map(601, raw, 66535).x));
    }
    EXPECT_EQ(MoveXs(h.injector.events()), expected);

    // A whole-board pen-up puts the counter back to its start.
    Pub_PenLeftBoard(601, 0, 0, 0);
    h.injector.clear();
    for (int i = 0; i < 3; ++i)
        h.feed(601, 1, CONTACT, 30001 + 2000 * i, 66535);
    EXPECT_EQ(MoveXs(h.injector.events()).size(), 2u);
}

TEST(Pipeline, SmoothingAveragesNearbyHistoryOnly)
{
    PipelineHarness h;
    struct Step {
        int x, y, ox, oy;
    } steps[] = {
        {1000, 1000, 1000, 1000}, // first point: only itself
        {1131, 1000, 1131, 1000}, // 131 away: averaged with itself twice
        {1140, 1000, 1137, 1000}, // (1131 + 2*1140) / 3; 1000 is too far
        {1140, 1010, 1137, 1005}, // (1137 + 1131 + 2*1140) / 4, (1000 + 1000 + 2020) / 4
    };
    for (const Step &s : steps) {
        CALPOINT p{s.x, s.y};
        Pub_SmoothPoints(0, 5, &p);
        EXPECT_EQ(p.x, s.ox) << s.x << "," << s.y;
        EXPECT_EQ(p.y, s.oy) << s.x << "," << s.y;
    }
    // Type 2 boards use a radius of 40.
    CALPOINT a{500, 500}, b{541, 500};
    Pub_SmoothPoints(2, 6, &a);
    Pub_SmoothPoints(2, 6, &b);
    EXPECT_EQ(b.x, 541);
    // Ids outside the tables are left alone.
    CALPOINT c{7, 7};
    Pub_SmoothPoints(0, 30, &c);
    Pub_SmoothPoints(0, 0, &c);
    EXPECT_EQ(c.x, 7);
}

// A long stroke per board type through the ring of past points: steady
// runs of every length up to the six points used, jumps beyond the radius,
// negative positions and more points than the ring holds, folded into one
// hash of the smoothed points (taken from the plain modulo-and-divide form).
TEST(Pipeline, SmoothingOfALongStrokeStaysAsItWas)
{
    PipelineHarness h;
    struct Row {
        int boardType, mtID;
        std::uint64_t hash;
    } rows[] = {{0, 3, 0x5aa014cc1a6ff1efull},
                {1, 4, 0x88367424aaa2e8edull},
                {2, 7, 0x4a973f4d4394af4dull},
                {3, 8, 0xbebbfc75ca8e25e2ull},
                {9, 29, 0x4650be088a23ceb3ull}};
    for (const Row &r : rows) {
        std::uint64_t hash = 1469598103934665603ull;
        unsigned seed = 99;
        int x = -3000, y = 2000;
        for (int i = 0; i < 400; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int step = static_cast<int>((seed >> 16) % 97);
            if (step < 6)
                x += 5000; // far beyond any radius: the history is cut short
            else
                x += step % 61 - 20;
            y -= step % 13 - 4;
            CALPOINT p{x, y};
            Pub_SmoothPoints(r.boardType, r.mtID, &p);
            for (int v : {p.x, p.y})
                for (int b = 0; b < 4; ++b) {
                    hash ^= static_cast<std::uint8_t>(v >> (8 * b));
                    hash *= 1099511628211ull;
                }
        }
        EXPECT_EQ(hash, r.hash) << "type " << r.boardType << ": 0x" << std::hex << hash;
    }
}

// The reporting pen lifts a silent one whichever ids the two have; a pen
// that is alone is never lifted by its own report.
TEST(Pipeline, SilentPenOfAnyIdIsLifted)
{
    struct Row {
        int silent, reporting;
    } rows[] = {{1, 29}, {29, 1}, {28, 29}, {4, 5}, {5, 4}, {25, 24}, {13, 17}};
    for (const Row &r : rows) {
        PipelineHarness h;
        g_nRover = 0;
        ASSERT_EQ(h.connect(Board(0)), 0);
        const int seq = g_cPool.GetSeq(601);
        h.feed(601, r.silent, CONTACT, 20001, 66535);
        h.advance(121);
        h.feed(601, r.silent, CONTACT, 20001, 66535);
        EXPECT_EQ(g_nPenReleased[seq][r.silent], 0) << r.silent << " alone";
        h.advance(121);
        h.feed(601, r.reporting, CONTACT, 90001, 66535);
        EXPECT_EQ(g_nPenReleased[seq][r.silent], 1) << r.silent << " by " << r.reporting;
        EXPECT_EQ(g_nPenReleased[seq][r.reporting], 0) << r.silent << " by " << r.reporting;
    }
}

TEST(Composite, FirstEmPointWinsAndIrIsRefused)
{
    PipelineHarness h;
    h.attachApp();
    ASSERT_EQ(h.connect(Board(7)), 0);
    h.app.clear(); // the application's notice of the new board
    h.feed(601, 1, CONTACT, 30001, 30001, 500, 1);
    EXPECT_EQ(g_nEMIRFlag, 1);
    const auto posts = h.app.messages(0x591);
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.front().wParam, 71);
    EXPECT_EQ(posts.front().lParam, 1);
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown), 1);

    const size_t before = h.injector.events().size();
    h.feed(601, 1, CONTACT, 100001, 100001, 0, 0); // IR far from the pen
    h.feed(601, 1, CONTACT, 30101, 30101, 0, 0);   // IR next to the pen
    EXPECT_EQ(h.injector.events().size(), before);
}

TEST(Composite, FiveIrContactsDecideIrAndAreReplayedInOrder)
{
    PipelineHarness h;
    g_nRightClick = 0; // no press-and-hold: the first contact presses at once
    h.attachApp();
    ASSERT_EQ(h.connect(Board(7)), 0);
    std::vector<int> expected;
    for (int i = 0; i < 5; ++i) {
        const int raw = 20001 + 1000 * i;
        expected.push_back(PixelX(PipelineHarness::Map(601, raw, 66535).x));
        h.feed(601, 1, CONTACT, raw, 66535, 0, 0);
        if (i < 4) {
            EXPECT_TRUE(h.injector.events().empty()) << "queued point " << i << " leaked";
        }
    }
    EXPECT_EQ(g_nEMIRFlag, 0);
    EXPECT_EQ(MoveXs(h.injector.events()), expected);
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown), 1);
    const int seq = g_cPool.GetSeq(601);
    EXPECT_EQ(g_nMTPenID[seq][3], g_nWorkPenID); // IR pen 1 runs as pen 3
    const auto posts = h.app.messages(0x591);
    bool toldIr = false;
    for (const auto &m : posts)
        toldIr |= m.wParam == 71 && m.lParam == 2;
    EXPECT_TRUE(toldIr);

    // An EM point then forces the switch.
    h.feed(601, 1, CONTACT, 90001, 90001, 500, 1);
    EXPECT_EQ(g_nEMIRFlag, 1);
    EXPECT_EQ(g_nPenReleased[seq][3], 1);
}

TEST(Composite, IrLiftWhileUndecidedReplaysThenLiftsTheBoard)
{
    PipelineHarness h;
    g_nRover = 0; // no multi-finger buffering of the replayed points
    ASSERT_EQ(h.connect(Board(7)), 0);
    h.feed(601, 1, CONTACT, 20001, 66535, 0, 0);
    h.feed(601, 1, CONTACT, 21001, 66535, 0, 0);
    EXPECT_TRUE(h.injector.events().empty());
    h.feed(601, 1, LIFT, 21001, 66535, 0, 0);
    const auto ev = h.injector.events();
    EXPECT_EQ(Count(ev, InjectedEvent::ButtonDown), 1);
    EXPECT_EQ(Count(ev, InjectedEvent::ButtonUp), 1);
    EXPECT_EQ(ev.back().kind, InjectedEvent::ButtonUp);
    EXPECT_EQ(g_nEMIRFlag, -1); // the whole-board lift starts undecided again
}

TEST(Composite, SensorOutsideTheTwoAndBigIrPenIdsAreRefused)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(7)), 0);
    h.feed(601, 1, CONTACT, 20001, 66535, 0, 5);
    h.feed(601, 10, CONTACT, 20001, 66535, 0, 0);
    EXPECT_EQ(g_nIRDataSeq, 0);
    EXPECT_EQ(g_nEMIRFlag, -1);
}

struct StaleCase {
    int boardType;
    int connectType;
    int silentMs;
    bool lifted;
};

void PrintTo(const StaleCase &c, std::ostream *os)
{
    *os << "type" << c.boardType << "_conn" << c.connectType << "_" << c.silentMs << "ms";
}

class StalePenTest : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StalePenTest, SilentPenIsLiftedAfterTheLimit)
{
    const StaleCase &c = GetParam();
    PipelineHarness h;
    g_nRover = 0;
    ASSERT_EQ(h.connect(Board(c.boardType, 601, c.connectType)), 0);
    const int seq = g_cPool.GetSeq(601);
    h.feed(601, 1, CONTACT, 20001, 66535);
    ASSERT_EQ(g_nPenReleased[seq][1], 0);
    h.advance(c.silentMs);
    h.feed(601, 2, CONTACT, 90001, 66535);
    EXPECT_EQ(g_nPenReleased[seq][1], c.lifted ? 1 : 0);
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonUp), c.lifted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, StalePenTest,
                         ::testing::Values(StaleCase{0, 2, 120, false}, StaleCase{0, 2, 121, true},
                                           StaleCase{3, 2, 60, false}, StaleCase{3, 2, 61, true},
                                           StaleCase{8, 2, 100, false}, StaleCase{8, 2, 101, true},
                                           StaleCase{0, 3, 101, true}));

TEST(Calibrating, FifthSideButtonQuitsAndOtherReportsReset)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(1)), 0);
    h.setStatus(601, 1);
    g_nCurrentSeqNo = -1;
    for (int i = 0; i < 4; ++i)
        h.feed(601, 1, SIDE, 100, 100);
    EXPECT_EQ(h.hub.count("QuitCalibrate"), 0);
    h.feed(601, 1, SIDE, 100, 100);
    EXPECT_EQ(h.hub.count("QuitCalibrate"), 1);
    h.feed(601, 1, SIDE, 100, 100);
    EXPECT_EQ(h.hub.count("QuitCalibrate"), 2);

    h.feed(601, 1, CONTACT, 1234, 5678);
    const auto pts = h.hub.events("GetCalibratePoint");
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0].args, (QVariantList{1, 1234, 5678}));
    for (int i = 0; i < 4; ++i)
        h.feed(601, 1, SIDE, 100, 100);
    EXPECT_EQ(h.hub.count("QuitCalibrate"), 2);
    EXPECT_TRUE(h.injector.events().empty());
}

TEST(Calibrating, OnlyTheFirstBoardSampledIsCalibrated)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(0, 601)), 0);
    ASSERT_EQ(h.connect(Board(0, 602)), 0);
    h.setStatus(601, 1);
    h.setStatus(602, 1);
    g_nCurrentSeqNo = -1;
    h.feed(602, 1, CONTACT, 10, 20);
    h.feed(601, 1, CONTACT, 30, 40);
    h.feed(602, 1, LIFT, 10, 20);
    ASSERT_EQ(h.hub.count("GetCalibratePoint"), 1);
    EXPECT_EQ(h.hub.events("GetCalibratePoint")[0].args, (QVariantList{0, 10, 20}));
    EXPECT_EQ(g_nCurrentSeqNo, g_cPool.GetSeq(602));
}

TEST(Pipeline, LinearTestForwardsRawPoints)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(2)), 0);
    h.setStatus(601, 3);
    h.feed(601, 1, CONTACT, 321, 654);
    ASSERT_EQ(h.hub.count("GetOriginData"), 1);
    EXPECT_EQ(h.hub.events("GetOriginData")[0].args, (QVariantList{2, 321, 654}));
}

TEST(Pipeline, PenIdsAreCheckedAfterEveryShift)
{
    PipelineHarness h;
    g_nRover = 0;
    ASSERT_EQ(h.connect(Board(1)), 0);
    const int seq = g_cPool.GetSeq(601);
    h.feed(601, 0, CONTACT, 20001, 66535);
    h.feed(601, -3, CONTACT, 20001, 66535);
    h.feed(601, 30, CONTACT, 20001, 66535);
    h.feed(601, 1000000, CONTACT, 20001, 66535);
    h.feed(999, 1, CONTACT, 20001, 66535);
    EXPECT_TRUE(h.injector.events().empty());

    h.feed(601, 6, 8, 20001, 66535); // single-pen kind: pen 1
    EXPECT_EQ(g_nPenReleased[seq][1], 0);
    EXPECT_EQ(g_nPenReleased[seq][6], 1);

    // Dual mode 1 shifts pens of a board on the second screen by 2.
    g_nDualMode = 1;
    g_cPool.ConInfo[seq].ActScreenStartX = 1920;
    h.feed(601, 28, CONTACT, 20001, 66535);
    h.feed(601, 27, CONTACT, 20001, 66535);
    EXPECT_EQ(g_nPenReleased[seq][29], 0);
    EXPECT_EQ(g_nPenReleased[seq][27], 1);
}

TEST(Pipeline, UncalibratedBoardDropsPointsSilently)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(1), false), 0);
    h.feed(601, 1, CONTACT, 20001, 66535);
    EXPECT_TRUE(h.injector.events().empty());
    EXPECT_EQ(g_nWorkPenID, 0);
}

TEST(Pipeline, MainPenIsAnnouncedAndOtherPensGoToTheApplication)
{
    PipelineHarness h;
    g_nRightClick = 0; // no press-and-hold: the first contact presses at once
    h.attachApp();
    g_nRover = 0;
    ASSERT_EQ(h.connect(Board(0)), 0);
    h.app.clear(); // the application's notice of the new board
    h.feed(601, 1, CONTACT, 66535, 66535);
    const auto sw = h.app.messages(0x591);
    ASSERT_EQ(sw.size(), 4u);
    const int seq = g_cPool.GetSeq(601);
    const int m = g_nMTPenID[seq][1];
    EXPECT_EQ(g_nWorkPenID, m);
    EXPECT_EQ(sw[0].wParam, (static_cast<long long>(m) << 16) + 12);
    EXPECT_EQ(sw[0].lParam, (static_cast<long long>(PixelX(32767)) << 16) + PixelY(32767));

    h.feed(601, 2, CONTACT, 90001, 66535);
    const auto pens = h.app.messages(0x593);
    ASSERT_EQ(pens.size(), 1u);
    const int m2 = g_nMTPenID[seq][2];
    const int ax = PipelineHarness::Map(601, 90001, 66535).x;
    EXPECT_EQ(pens[0].wParam, (static_cast<long long>(3 * m2 + 1) << 16) + ax);
    h.feed(601, 2, LIFT, 90001, 66535);
    ASSERT_EQ(h.app.messages(0x593).size(), 2u);
    EXPECT_EQ(h.app.messages(0x593)[1].wParam, (static_cast<long long>(3 * m2) << 16) + ax);
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown), 1);
}

TEST(Pipeline, ThreeClosePensBecomeARoverAndFarPensDoNot)
{
    struct Row {
        int spacing;
        int roverPoints;
        int presses;
    } rows[] = {{1000, 7, 0}, {8000, 0, 1}};
    for (const Row &r : rows) {
        PipelineHarness h;
        g_nRightClick = 0; // no press-and-hold: the first contact presses at once
        ASSERT_EQ(h.connect(Board(0)), 0);
        // The first two fingers are buffered; from the third on the pens are
        // compared.
        for (int round = 0; round < 3; ++round)
            for (int pen = 1; pen <= 3; ++pen)
                h.feed(601, pen, CONTACT, 40000 + r.spacing * pen, 60000 + 100 * round);
        EXPECT_EQ(pipeline.roverAvgNum, r.roverPoints) << r.spacing;
        // Close fingers: every fourth rover point reaches the emulation, which
        // pans without pressing. Far fingers: the buffered points are
        // replayed and the main pen presses at once.
        EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown), r.presses) << r.spacing;
    }
}

// Fingers far apart: the points buffered while the rover was undecided reach
// the emulation first, before the report that decided it.
TEST(Pipeline, FarPensReplayTheBufferedPointsFirst)
{
    PipelineHarness h;
    g_nRightClick = 0;
    ASSERT_EQ(h.connect(Board(0)), 0);
    for (int pen = 1; pen <= 3; ++pen)
        h.feed(601, pen, CONTACT, 40000 + 8000 * pen, 60000);
    std::vector<InjectedEvent> moves;
    for (const InjectedEvent &e : h.injector.events())
        if (e.kind == InjectedEvent::Move)
            moves.push_back(e);
    ASSERT_FALSE(moves.empty());
    const CALPOINT first = PipelineHarness::Map(601, 48000, 60000);
    EXPECT_EQ(moves[0].a, PixelX(first.x));
    EXPECT_EQ(moves[0].b, PixelY(first.y));
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown), 1);
}

// Lifts are never lost to the try-lock; other reports are.
TEST(Pipeline, LiftWaitsForTheLockWhileContactsAreDropped)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(1)), 0);
    h.feed(601, 1, CONTACT, 20001, 66535);
    ASSERT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown), 1);

    std::unique_lock<PipelineMutex> held(g_mutexCursorData);
    std::thread contact([] { Pub_ProcessCursorData({601, 1, CONTACT, 21001, 66535, 0, 0, 0, 0}); });
    contact.join();
    std::atomic<bool> liftDone{false};
    std::thread lift([&] {
        Pub_ProcessCursorData({601, 1, LIFT, 21001, 66535, 0, 0, 0, 0});
        liftDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(liftDone.load());
    held.unlock();
    lift.join();
    // An EM pen is up at its second lift report: the first one counted.
    h.feed(601, 1, LIFT, 21001, 66535);
    const auto ev = h.injector.events();
    EXPECT_EQ(MoveXs(ev).size(), 2u); // the press and the lift's own move; the contact was dropped
    EXPECT_EQ(Count(ev, InjectedEvent::ButtonUp), 1);
}

// The pipeline's lock under contention: blocking takers and try-lockers
// never overlap, every taking counts, and no waiter is left asleep.
TEST(PipelineLock, ExcludesAndWakesEveryWaiter)
{
    PipelineMutex m;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    long long counter = 0, taken = 0; // guarded by m
    const auto critical = [&] {
        if (inside.fetch_add(1) != 0)
            overlap = true;
        const long long c = counter;
        std::this_thread::yield();
        counter = c + 1;
        ++taken;
        inside.fetch_sub(1);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0) {
                    const std::lock_guard<PipelineMutex> hold(m);
                    critical();
                } else if (m.try_lock()) {
                    critical();
                    m.unlock();
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(counter, taken);
    EXPECT_GE(taken, 4000); // the blocking takers always get through

    // Held elsewhere: a try fails, and every blocked taker gets it in turn
    // once it is given back.
    m.lock();
    std::thread tryer([&] { EXPECT_FALSE(m.try_lock()); });
    tryer.join();
    std::atomic<int> done{0};
    std::vector<std::thread> waiters;
    for (int t = 0; t < 3; ++t)
        waiters.emplace_back([&] {
            const std::lock_guard<PipelineMutex> hold(m);
            done.fetch_add(1);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(done.load(), 0);
    m.unlock();
    for (std::thread &t : waiters)
        t.join();
    EXPECT_EQ(done.load(), 3);
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

TEST(TestPage, PointArrivesOnTheUiThreadWithEveryField)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(1)), 0);
    h.setStatus(601, 2);
    std::thread reader([] { Pub_ProcessCursorData({601, 2, CONTACT, 66535, 66535, 11, 22, 33, 44}); });
    reader.join();
    ASSERT_TRUE(h.hub.waitFor("GetTestPoint", 1));
    const auto e = h.hub.events("GetTestPoint")[0];
    EXPECT_EQ(e.thread, QThread::currentThread());
    EXPECT_EQ(e.args.at(0).toInt(), 601);
    EXPECT_EQ(e.args.at(1).toInt(), 1);
    const TESTPOINTINFO p = e.args.at(2).value<TESTPOINTINFO>();
    const int seq = g_cPool.GetSeq(601);
    EXPECT_EQ(p.penID, 2);
    EXPECT_EQ(p.MTPenID, g_nMTPenID[seq][2]);
    EXPECT_EQ(p.OrgX, 66535);
    EXPECT_EQ(p.OrgY, 66535);
    EXPECT_EQ(p.pixX, 32767 * 1920 / 65535);
    EXPECT_EQ(p.pixY, 32767 * 1080 / 65535);
    EXPECT_EQ(p.penType, 1);
    EXPECT_EQ(p.inHotkey, 0);
    EXPECT_EQ(p.parm1, 11);
    EXPECT_EQ(p.parm2, 22);
    EXPECT_EQ(p.parm3, 33);
    EXPECT_EQ(p.parm4, 44);
    EXPECT_TRUE(h.injector.events().empty());

    // The lift of a pen that was down ends it with the test page's code.
    Pub_ProcessCursorData({601, 2, LIFT, 66535, 66535, 0, 0, 0, 0});
    EXPECT_EQ(g_nPenReleased[seq][2], 1);
    EXPECT_EQ(h.hub.count("PenLeftBoard"), 1);
}

TEST(TestPage, RunOfWeakContactsIsMarked)
{
    PipelineHarness h;
    g_nThreshold = 400;
    ASSERT_EQ(h.connect(Board(2)), 0);
    h.setStatus(601, 2);
    for (int i = 0; i < 6; ++i)
        h.feed(601, 1, CONTACT, 66535, 66535, 300);
    const auto e = h.hub.events("GetTestPoint");
    ASSERT_EQ(e.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(e[i].args.at(2).value<TESTPOINTINFO>().penType, i >= 4 ? 15 : 1) << i;
    h.feed(601, 1, CONTACT, 66535, 66535, 360); // threshold - 40: strong enough
    EXPECT_EQ(h.hub.lastTestPoint().penType, 1);
}

} // namespace
