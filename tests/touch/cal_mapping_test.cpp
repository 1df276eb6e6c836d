#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/pipeline_harness.h"
#include "touch/cal_mapping.h"
#include "touch/connect_pool.h"

using tavimo::test::CalPoints;
using tavimo::test::PipelineHarness;
using tavimo::test::TestBoard;

namespace {

class MappingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(h.connect(TestBoard{}), 0); }
    int seq() const { return g_cPool.GetSeq(601); }
    CALPOINT map(int x, int y) const { return PipelineHarness::Map(601, x, y); }
    PipelineHarness h;
};

TEST_F(MappingTest, CentreRoundingAndClamping)
{
    // Both ratios give 32767.5 at the centre; .5 is not rounded up.
    const CALPOINT c = map(66535, 66535);
    EXPECT_EQ(c.x, 32767);
    EXPECT_EQ(c.y, 32767);

    struct Row {
        int x, y, ax, ay;
    } rows[] = {
        {1001, 1001, 0, 0},     // the outer corner of the calibrated area
        {-50000, -50000, 0, 0}, // beyond it: clamped
        {132069, 132069, 65535, 65535},
        {400000, 400000, 65535, 65535},
        {1001, 132069, 0, 65535},
        {132069, 1001, 65535, 0},
        {33768, 66535, 16384, 32767},            // 16383.75 rounds up (.75 >= .6)
        {2147483647, -2147483647 - 1, 65535, 0}, // whatever a board sends
        {-2147483647 - 1, 2147483647, 0, 65535},
    };
    for (const Row &r : rows) {
        const CALPOINT p = map(r.x, r.y);
        EXPECT_EQ(p.x, r.ax) << r.x << "," << r.y;
        EXPECT_EQ(p.y, r.ay) << r.x << "," << r.y;
    }
}

TEST_F(MappingTest, FractionRoundsUpOnlyFromPointSix)
{
    // On this board x = (raw - 1001) / 65534 * 32767.5 in the left half: raw
    // 1002 gives 0.4999..., raw 1003 gives 0.99998.
    EXPECT_EQ(map(1002, 66535).x, 0);
    EXPECT_EQ(map(1003, 66535).x, 1);
    // Scan for fractions around .6 and check the rule against the exact value.
    for (int raw = 20001; raw < 20040; ++raw) {
        const double exact = (raw - 1001) / 65534.0 * 32767.5;
        const int whole = static_cast<int>(exact);
        const int expected = exact - whole >= 0.6 ? whole + 1 : whole;
        EXPECT_EQ(map(raw, 66535).x, expected) << raw;
    }
}

TEST_F(MappingTest, MapTypeTable)
{
    struct Row {
        int mapType;
        int ax, ay;
    } rows[] = {{0, 65535, 65535}, {1, 32767, 65535}, {2, 65534, 65535}, {3, 32767, 32767},
                {4, 32767, 65534}, {5, 65534, 32767}, {6, 65534, 65534}, {9, 65535, 65535}};
    for (const Row &r : rows) {
        g_cPool.ConInfo[seq()].mapType = r.mapType;
        const CALPOINT p = map(132069, 132069);
        EXPECT_EQ(p.x, r.ax) << r.mapType;
        EXPECT_EQ(p.y, r.ay) << r.mapType;
    }
}

TEST_F(MappingTest, MirroredBoardLandsOnTheOtherSide)
{
    CalPoints p = PipelineHarness::GridPoints();
    for (CALPOINT &q : p)
        if (q.x != 0)
            q.x = 133070 - q.x; // mirror x around the centre 66535
    ASSERT_EQ(h.calibrate(601, p), 0);
    ASSERT_EQ(g_cPool.CalInfo[seq()].nRLFlag, 0);
    const CALPOINT left = map(20000, 66535);
    EXPECT_GT(left.x, 32767);
    const CALPOINT right = map(110000, 30000);
    EXPECT_LT(right.x, 32767);
    EXPECT_LT(right.y, 32767);
    // Mirror images map to mirrored absolute points.
    const CALPOINT a = map(30000, 40000), b = map(133070 - 30000, 40000);
    CalPoints straight = PipelineHarness::GridPoints();
    ASSERT_EQ(h.calibrate(601, straight), 0);
    const CALPOINT c = map(30000, 40000);
    EXPECT_NEAR(a.x, 65535 - c.x, 1);
    EXPECT_EQ(a.y, c.y);
    EXPECT_EQ(b.x, c.x);
}

TEST_F(MappingTest, FourColumnsOfTypeThreeBoards)
{
    g_cPool.ConInfo[seq()].boardType = 3;
    CalPoints p = PipelineHarness::GridPoints();
    // Quarter lines bent to the right at the top.
    p[15] = {41000, 5096};
    p[16] = {106302, 5096};
    ASSERT_EQ(h.calibrate(601, p), 0);
    ASSERT_EQ(g_cPool.CalInfo[seq()].IsCalibrateOK, 1);
    const CALIBRATEINFO &c = g_cPool.CalInfo[seq()];
    // On each quarter line the point is exactly on the column boundary.
    const CALPOINT q1 = map(p[15].x, p[15].y);
    EXPECT_EQ(q1.x, 16384); // 16383.75
    const CALPOINT q3 = map(p[16].x, p[16].y);
    EXPECT_EQ(q3.x, 49151); // 49151.25
    // The four columns in order across the upper half.
    const int y = 20000;
    int prev = -1;
    for (int x : {10000, 30000, 50000, 80000, 100000, 120000}) {
        const CALPOINT m = map(x, y);
        EXPECT_GT(m.x, prev) << x;
        prev = m.x;
    }
    // Without the four columns the bent line means nothing: raw 41000 is
    // simply (41000 - 1001) / 2.
    g_cPool.ConInfo[seq()].boardType = 0;
    EXPECT_EQ(map(p[15].x, p[15].y).x, 20000);
    (void)c;
}

TEST_F(MappingTest, AbsoluteResultCodes)
{
    CALPOINT out{-1, -1};
    EXPECT_EQ(Pub_MapWBToAbsulate(999, 1, 1, 5000, 5000, &out), -1);
    EXPECT_EQ(Pub_MapWBToAbsulate(601, 1, 1, 66535, 66535, &out), 0);
    EXPECT_EQ(out.x, 32767);

    Pub_SetCalibrateEndTime(seq());
    h.advance(1999);
    EXPECT_EQ(Pub_MapWBToAbsulate(601, 1, 1, 66535, 66535, &out), -2);
    h.advance(1);
    EXPECT_EQ(Pub_MapWBToAbsulate(601, 1, 1, 66535, 66535, &out), 0);

    CalPoints none{};
    ASSERT_EQ(h.calibrate(601, none), 0);
    out = {5, 5};
    EXPECT_EQ(Pub_MapWBToAbsulate(601, 1, 1, 66535, 66535, &out), 2);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    out = {5, 5};
    EXPECT_EQ(Pub_MapWBByCalInfo(601, 66535, 66535, &out), -1);
    EXPECT_EQ(out.x, 5);
}

TEST_F(MappingTest, PixelsUseTheBoardsScreenArea)
{
    CALPOINT px{-1, -1};
    ASSERT_EQ(Pub_PixlMap(601, 66535, 66535, &px), 0);
    EXPECT_EQ(px.x, 959); // 1920 * 32767 / 65536
    EXPECT_EQ(px.y, 539);
    g_cPool.ConInfo[seq()].ActScreenStartX = 1920;
    g_cPool.ConInfo[seq()].ActScreenX = 1280;
    ASSERT_EQ(Pub_PixlMap(601, 132069, 1001, &px), 0);
    EXPECT_EQ(px.x, 1920 + 1279);
    EXPECT_EQ(px.y, 0);
    px = {-1, -1};
    EXPECT_EQ(Pub_PixlMap(999, 1, 1, &px), -1);
    EXPECT_EQ(px.x, -1);
}

// The reference lines' lengths are kept between points: boards mapped in
// turn on one thread, and a board calibrated again, must each map by their
// own calibration, as a thread that never mapped before does.
TEST_F(MappingTest, BoardsInTurnAndARecalibrationMapByTheirOwnCalibration)
{
    TestBoard second;
    second.comNo = 602;
    ASSERT_EQ(h.connect(second, false), 0);
    const CalPoints halfScale = PipelineHarness::GridPoints(2024, 17384, 32743);
    ASSERT_EQ(h.calibrate(602, halfScale), 0);
    const CALPOINT raw[] = {{2024, 32743}, {17384, 17384}, {30000, 5000}, {9000, 26000}};
    const auto fresh = [](int comNo, CALPOINT p) {
        CALPOINT a{-1, -1};
        std::thread([&] { a = PipelineHarness::Map(comNo, p.x, p.y); }).join();
        return a;
    };
    for (const CALPOINT &p : raw) {
        const CALPOINT first = map(p.x, p.y);
        const CALPOINT second = PipelineHarness::Map(602, p.x, p.y);
        EXPECT_TRUE(first.x != second.x || first.y != second.y) << p.x << "," << p.y;
        const CALPOINT want = fresh(601, p);
        EXPECT_EQ(first.x, want.x) << p.x << "," << p.y;
        EXPECT_EQ(first.y, want.y) << p.x << "," << p.y;
    }
    ASSERT_EQ(h.calibrate(601, halfScale), 0);
    for (const CALPOINT &p : raw) {
        const CALPOINT again = map(p.x, p.y);
        const CALPOINT want = PipelineHarness::Map(602, p.x, p.y);
        EXPECT_EQ(again.x, want.x) << p.x << "," << p.y;
        EXPECT_EQ(again.y, want.y) << p.x << "," << p.y;
    }
}

// A thread keeps what it worked out of the last calibration it mapped with;
// moving any one reference point of it in place must be noticed.
TEST(MappingCache, AnyMovedReferencePointIsNoticed)
{
    PipelineHarness h;
    TestBoard board;
    board.boardType = 3; // the camera board's columns use every reference point
    ASSERT_EQ(h.connect(board, false), 0);
    ASSERT_EQ(h.calibrate(board.comNo, PipelineHarness::GridPoints()), 0);
    CALIBRATEINFO &cal = g_cPool.CalInfo[g_cPool.GetSeq(board.comNo)];
    const auto sweep = [&board] {
        std::vector<int> v;
        for (int y = 4000; y <= 130000; y += 6000)
            for (int x = 4000; x <= 130000; x += 6000) {
                const CALPOINT a = PipelineHarness::Map(board.comNo, x, y);
                v.push_back(a.x);
                v.push_back(a.y);
            }
        return v;
    };
    for (int i = 0; i < 13; ++i) {
        const CALPOINT saved = cal.StandardPoints[i];
        const std::vector<int> before = sweep();
        cal.StandardPoints[i].x += 900;
        cal.StandardPoints[i].y += 700;
        const std::vector<int> after = sweep();
        std::vector<int> fresh;
        std::thread([&] { fresh = sweep(); }).join();
        EXPECT_EQ(after, fresh) << "point " << i;
        EXPECT_NE(after, before) << "point " << i << " plays no part in the sweep";
        cal.StandardPoints[i] = saved;
    }
}

TEST(Geometry, LineDistanceAndIntersection)
{
    EXPECT_NEAR(LineDistance({0, 0}, {3000, 0}, {0, 3000}), 1000.0, 1e-9); // thirds of units
    EXPECT_NEAR(LineDistance({0, 0}, {3000, 3000}, {3000, 0}), 1000 / std::sqrt(2.0) * 1, 1e-6);
    EXPECT_NEAR(LineDistance({0, 0}, {3000, 0}, {1500, 0}), 0.0, 1e-9);
    EXPECT_EQ(LineDistance({5, 5}, {5, 5}, {100, 100}), 0.0); // no line

    CALPOINT out{-1, -1};
    EXPECT_EQ(LineIntersect({0, 0}, {10, 10}, {0, 10}, {10, 0}, &out), 1);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 5);
    EXPECT_EQ(LineIntersect({0, 0}, {1000, 0}, {300, -50}, {300, 400}, &out), 1);
    EXPECT_EQ(out.x, 300);
    EXPECT_EQ(out.y, 0);
    out = {-1, -1};
    EXPECT_EQ(LineIntersect({0, 0}, {10, 0}, {0, 5}, {10, 5}, &out), 0);
    EXPECT_EQ(out.x, -1);
}

TEST(Geometry, BilinearFitAndSingularPoints)
{
    const CALPOINT P[4] = {{0, 0}, {1000, 0}, {0, 1000}, {1000, 1000}};
    const CALPOINT Q[4] = {{10, 20}, {2010, 20}, {10, 3020}, {2010, 3020}}; // q = 2p + (10, 20) / 3p
    double c[8];
    ASSERT_EQ(Pub_CalcTransforParam(P, Q, c), 0);
    const double expect[8] = {2, 0, 0, 10, 0, 3, 0, 20};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(c[i], expect[i], 1e-9) << i;

    const CALPOINT line[4] = {{0, 0}, {100, 100}, {200, 200}, {300, 300}};
    double untouched[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(Pub_CalcTransforParam(line, Q, untouched), -1);
    for (double v : untouched)
        EXPECT_EQ(v, 7);
}

} // namespace

namespace {

// A sweep of raw points over and beyond a calibrated area, folded into one
// FNV-1a hash of the mapped points: any result that moves by one unit
// changes it. The hashes were taken from the plain one-distance-at-a-time
// mapping; a faster way of working it out must keep every one of them.
struct SweepCase {
    const char *name;
    int boardType;
    bool mirrorX, mirrorY;
    int warp;      // units the grid points are pushed about, deterministically
    bool bend;     // quarter lines of a camera board bent at the top
    bool collapse; // reference lines of no length (a corrupt calibration)
    std::uint64_t hash;
    // When not 0, the slopes of the quadrant and column bounds (R1..R6) are
    // replaced by +-slope (a corrupt calibration): bounds beyond the int range,
    // or NaN.
    double slope = 0;
};

void PrintTo(const SweepCase &c, std::ostream *os)
{
    *os << c.name;
}

std::uint64_t SweepHash(int comNo)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto fold = [&h](int v) {
        for (int i = 0; i < 4; ++i) {
            h ^= static_cast<std::uint8_t>(v >> (8 * i));
            h *= 1099511628211ull;
        }
    };
    // Every 977 raw units from well outside the area, plus points on and
    // around the reference lines through the centre.
    for (int y = -9000; y <= 141000; y += 977)
        for (int x = -9000; x <= 141000; x += 977) {
            const CALPOINT a = PipelineHarness::Map(comNo, x, y);
            fold(a.x);
            fold(a.y);
        }
    for (int d = -3; d <= 3; ++d)
        for (int t = 0; t <= 132070; t += 1013) {
            const CALPOINT a = PipelineHarness::Map(comNo, 66535 + d, t);
            const CALPOINT b = PipelineHarness::Map(comNo, t, 66535 + d);
            fold(a.x);
            fold(a.y);
            fold(b.x);
            fold(b.y);
        }
    return h;
}

// Connects the board and calibrates it as the case says.
void CalibrateAsCase(PipelineHarness &h, const TestBoard &board, const SweepCase &c)
{
    ASSERT_EQ(h.connect(board, false), 0);
    CalPoints p = PipelineHarness::GridPoints();
    unsigned seed = 7;
    for (CALPOINT &q : p) {
        if (q.x == 0 && q.y == 0)
            continue;
        seed = seed * 1103515245u + 12345u;
        q.x += static_cast<int>((seed >> 16) % (2 * c.warp + 1)) - c.warp;
        seed = seed * 1103515245u + 12345u;
        q.y += static_cast<int>((seed >> 16) % (2 * c.warp + 1)) - c.warp;
        if (c.mirrorX)
            q.x = 133070 - q.x;
        if (c.mirrorY)
            q.y = 133070 - q.y;
    }
    if (c.bend) {
        p[15] = {c.mirrorX ? 133070 - 41000 : 41000, p[15].y};
        p[16] = {c.mirrorX ? 133070 - 106302 : 106302, p[16].y};
    }
    ASSERT_EQ(h.calibrate(board.comNo, p), 0);
    CALIBRATEINFO &cal = g_cPool.CalInfo[g_cPool.GetSeq(board.comNo)];
    ASSERT_EQ(cal.IsCalibrateOK, 1);
    if (c.collapse) {
        cal.StandardPoints[1] = cal.StandardPoints[8];
        cal.StandardPoints[3] = cal.StandardPoints[2];
        cal.StandardPoints[6] = cal.StandardPoints[0];
    }
    if (c.slope != 0) {
        cal.R1 = cal.R4 = cal.R5 = c.slope;
        cal.R2 = cal.R3 = cal.R6 = -c.slope;
    }
}

class MappingSweep : public ::testing::TestWithParam<SweepCase> {
protected:
    void SetUp() override
    {
        board.boardType = GetParam().boardType;
        ASSERT_NO_FATAL_FAILURE(CalibrateAsCase(h, board, GetParam()));
    }
    PipelineHarness h;
    TestBoard board;
};

TEST_P(MappingSweep, EveryPointMapsAsBefore)
{
    const SweepCase c = GetParam();
    const std::uint64_t got = SweepHash(board.comNo);
    EXPECT_EQ(got, c.hash) << c.name << ": 0x" << std::hex << got;
    // A fresh thread (its own reference lines) maps the same.
    std::uint64_t other = 0;
    std::thread([&] { other = SweepHash(board.comNo); }).join();
    EXPECT_EQ(other, got) << c.name;
}

// The mapping's shortcut must give Heron's results to the unit. Random points
// over and beyond the area, and points along every line between two
// reference points at small distances from it (needle-like triangles, where
// Heron's formula loses the most), mapped with the shortcut and without.
TEST_P(MappingSweep, ShortcutGivesHeronsResults)
{
    const SweepCase c = GetParam();
    const CALIBRATEINFO &cal = g_cPool.CalInfo[g_cPool.GetSeq(board.comNo)];
    std::vector<CALPOINT> points;
    unsigned seed = 99;
    const auto next = [&seed](int span) {
        seed = seed * 1103515245u + 12345u;
        const unsigned hi = seed >> 16;
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>(((hi << 15) ^ (seed >> 16)) % static_cast<unsigned>(span));
    };
    // Well inside the calibrated area first, then over and beyond it (points
    // beyond it are clamped onto its edge, a line: mostly Heron's way).
    const int inside = 20000;
    for (int i = 0; i < inside; ++i)
        points.push_back({10000 + next(110000), 10000 + next(110000)});
    for (int i = 0; i < 150000; ++i)
        points.push_back({next(150000) - 9000, next(150000) - 9000});
    const int nearStart = static_cast<int>(points.size());
    for (int a = 0; a < 13; ++a)
        for (int b = a + 1; b < 13; ++b) {
            const CALPOINT A = cal.StandardPoints[a], B = cal.StandardPoints[b];
            const double len = std::hypot(double(B.x) - A.x, double(B.y) - A.y);
            if (len < 1)
                continue;
            const double nx = -(double(B.y) - A.y) / len, ny = (double(B.x) - A.x) / len;
            for (int t = -20; t <= 120; ++t)
                for (int off : {0, 1, -1, 2, -3, 5, 20, -60, 250, -1000}) {
                    const double along = t / 100.0 + next(1000) / 1e5;
                    points.push_back({static_cast<int>(A.x + along * (B.x - A.x) + off * nx),
                                      static_cast<int>(A.y + along * (B.y - A.y) + off * ny)});
                }
        }

    std::vector<CALPOINT> shortWay(points.size()), heronsWay(points.size());
    MappingShortcutCounts insideCounts, nearCounts;
    const MappingShortcutCounts start = MappingShortcutCountsOfThisThread();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (int(i) == inside)
            insideCounts = MappingShortcutCountsOfThisThread();
        if (int(i) == nearStart)
            nearCounts = MappingShortcutCountsOfThisThread();
        shortWay[i] = PipelineHarness::Map(board.comNo, points[i].x, points[i].y);
    }
    const MappingShortcutCounts end = MappingShortcutCountsOfThisThread();
    SetMappingShortcut(false);
    for (std::size_t i = 0; i < points.size(); ++i)
        heronsWay[i] = PipelineHarness::Map(board.comNo, points[i].x, points[i].y);
    SetMappingShortcut(true);
    int differ = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (shortWay[i].x != heronsWay[i].x || shortWay[i].y != heronsWay[i].y) {
            if (++differ <= 5)
                ADD_FAILURE() << c.name << ": (" << points[i].x << ", " << points[i].y << ") short way ("
                              << shortWay[i].x << ", " << shortWay[i].y << "), Heron's way (" << heronsWay[i].x << ", "
                              << heronsWay[i].y << ")" << (int(i) >= nearStart ? " near a line" : "");
        }
    EXPECT_EQ(differ, 0) << c.name;
    if (!c.collapse && c.slope == 0) {
        // A sound calibration: the shortcut decides nearly every point and
        // leaves the ones too close to a line to Heron's way.
        EXPECT_GT(insideCounts.taken - start.taken, inside * 99 / 100) << c.name;
        EXPECT_GT(end.declined - nearCounts.declined, 0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calibrations, MappingSweep,
    ::testing::Values(SweepCase{"ideal", 0, false, false, 0, false, false, 0x7a8bf2c574059147ull},
                      SweepCase{"warped", 0, false, false, 1800, false, false, 0x9512ca7c848fd732ull},
                      SweepCase{"mirroredX", 0, true, false, 900, false, false, 0xd886bdfd82382937ull},
                      SweepCase{"mirroredY", 0, false, true, 900, false, false, 0x54ddbf85638c75cdull},
                      SweepCase{"mirroredBoth", 0, true, true, 1200, false, false, 0x757eb9f8c9143c3bull},
                      SweepCase{"camera", 3, false, false, 0, true, false, 0x10773d78d1602cceull},
                      SweepCase{"cameraWarped", 3, false, false, 1500, true, false, 0x3895e8c1f5c43327ull},
                      SweepCase{"cameraMirrored", 3, true, false, 700, true, false, 0x6be907fa484b9122ull},
                      SweepCase{"collapsed", 0, false, false, 600, false, true, 0xf1630879e48aa492ull},
                      SweepCase{"cameraCollapsed", 3, false, false, 0, true, true, 0x81af6ac2aa4c8ea7ull},
                      SweepCase{"steepBounds", 0, false, false, 300, false, false, 0xa69d0bac821f1234ull, 3.0e5},
                      SweepCase{"cameraSteepBounds", 3, true, false, 300, true, false, 0x43e41548c91f8604ull, 3.0e5},
                      SweepCase{"noBounds", 0, false, false, 0, false, false, 0xc7162e56c60c66aaull, std::nan("")}),
    [](const ::testing::TestParamInfo<SweepCase> &info) { return std::string(info.param.name); });

} // namespace
