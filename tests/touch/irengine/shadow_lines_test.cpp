// Shadow lines: peaks, runs, weighting ranges, line types, caps, the merge of
// lines seen from both ends, and the touch count the kind counts suggest.
#include <gtest/gtest.h>

#include "ir_stage_fixture.h"

using namespace irtest;

namespace {

class ShadowLines : public IrStageTest {};

struct PeakCase {
    std::vector<int> percent;
    std::vector<int> peaks;
};

TEST_F(ShadowLines, PeaksNeedTheThresholdAndAFallOrRiseOfMoreThan15)
{
    // Sixty-four values alternating 90 and 0. Each 90 at an even index falls by 90 to both sides,
    // so it is a peak of its own, and 32 peaks would be found without the cap.
    std::vector<int> many;
    for (int i = 0; i < 32; ++i) {
        many.push_back(90);
        many.push_back(0);
    }
    // The first 30 even indices, 0 to 58: the peaks the cap of 30 keeps, in index order.
    std::vector<int> thirty(30);
    for (int i = 0; i < 30; ++i)
        thirty[static_cast<size_t>(i)] = 2 * i;
    // In the second case 60 falls to 35, a fall of 25, so both 60 and 70 count as peaks. In the
    // third case 60 falls only to 46, so only the higher 70 at index 3 is left.
    const PeakCase cases[] = {
        {{0, 20, 45, 60, 50, 10}, {3}},
        {{40, 60, 35, 70, 40}, {1, 3}},
        {{40, 60, 46, 70, 40}, {3}}, // a dip of 14 is no valley
        {{30, 30, 30}, {}},          // the threshold itself is no shadow
        {{10, 31, 31, 10}, {2}},     // the last of equal values
        {{0, 0, 50, 55}, {3}},       // a run still rising at the end
        {many, thirty},              // at most 30 per receiver
    };
    for (const PeakCase &c : cases) {
        RCVINFO &r = AddReceiver(0, 0, 0, 0, c.percent);
        lines().FindPeaks(r);
        EXPECT_EQ(std::vector<int>(lines().nPeak, lines().nPeak + lines().nPeakNum), c.peaks)
            << ::testing::PrintToString(c.percent);
    }
}

struct RunCase {
    std::vector<int> percent;
    int type; // of the (first) line
    int a, b; // its weighting range
};

// Each case gives the first line's type and the inclusive range of senders whose percentages
// weight its sender-end x. The ranges 0..7 and 0..8 differ by one sender: 8 senders is still
// LINE_INSIDE, 9 make LINE_WIDE.
TEST_F(ShadowLines, RunsGiveWeightedLinesOfTheirType)
{
    const RunCase cases[] = {
        {{0, 20, 45, 60, 50, 10}, LINE_INSIDE, 1, 5},
        {{40, 60, 35, 70, 40}, LINE_AT_FIRST, 0, 2},
        {{40, 60, 0, 0, 0}, LINE_AT_FIRST, 0, 2}, // starts at index 0
        {{0, 0, 0, 60, 40}, LINE_AT_LAST, 2, 4},
        {{0, 40, 60, 80, 60, 40, 30, 0, 0, 0}, LINE_INSIDE, 0, 7},
        {{0, 40, 60, 80, 60, 40, 30, 30, 0, 0}, LINE_WIDE, 0, 8}, // 9 senders
        {{0, 80, 55, 0, 0}, LINE_INSIDE, 0, 3},                   // a fall of 25 ends the run
    };
    // Sender s stands at x = 1000*s, so nSndX is the weighted mean sender index times 1000. The y
    // values differ per sender but nothing here checks them.
    for (int s = 0; s < 20; ++s)
        base().sndPos[s] = {1000 * s, 30000 - 100 * s};
    for (const RunCase &c : cases) {
        // Setting nRcvTotal to 0 empties the receiver table, so each case's RefreshAll sees only
        // the one receiver added next.
        base().nRcvTotal = 0;
        // The checks below expect nRcvX 500 and nKind 2 from these arguments.
        AddReceiver(500, 0, 2, 0, c.percent);
        ASSERT_EQ(lines().RefreshAll(), 1);
        ASSERT_GE(lines().nLineNum, 1) << ::testing::PrintToString(c.percent);
        const LINEINFO &l = lines().lines[0];
        EXPECT_EQ(l.nType, c.type) << ::testing::PrintToString(c.percent);
        // Example for the first case: range 1..5 has percentages 20, 45, 60, 50 and 10, which
        // total 185. The weighted index is 540 / 185 = 2.918, so the expected nSndX is 2918 once
        // the sum is truncated to int.
        double total = 0, x = 0;
        for (int i = c.a; i <= c.b; ++i)
            total += c.percent[static_cast<size_t>(i)];
        for (int i = c.a; i <= c.b; ++i)
            x += c.percent[static_cast<size_t>(i)] / total * 1000 * i;
        EXPECT_EQ(l.nSndX, static_cast<int>(x)) << ::testing::PrintToString(c.percent);
        EXPECT_EQ(l.nKind, 2);
        EXPECT_EQ(l.nRcvX, 500);
        EXPECT_EQ(l.nUseNum, 0);
    }
    // The second run of the two-peak case: 3..4, weighted over 2..4.
    base().nRcvTotal = 0;
    AddReceiver(500, 0, 2, 0, {40, 60, 35, 70, 40});
    lines().RefreshAll();
    ASSERT_EQ(lines().nLineNum, 2);
    EXPECT_EQ(lines().lines[1].nType, LINE_AT_LAST);
    // (70000 + 210000 + 160000) / 145 = 3034.48, truncated to 3034. The weighting starts at 2, a
    // sender before the run, because 35 still lies beside the peak.
    EXPECT_EQ(lines().lines[1].nSndX, static_cast<int>((35 * 2000 + 70 * 3000 + 40 * 4000) / 145.0));
}

TEST_F(ShadowLines, UnchangedReceiversAndSendersOutsideTheTableAreHandled)
{
    // Its 90 percent would make a line. With nChanged 0 it gives none, so the single line below
    // comes from the second receiver.
    RCVINFO &quiet = AddReceiver(0, 0, 0, 0, {0, 90, 0});
    quiet.nChanged = 0; // the percentages are not looked at
    // The second receiver's four senders run from 10 to 13, past nSndTotal 12.
    base().nSndTotal = 12;
    base().sndPos[10] = {4000, 100};
    base().sndPos[11] = {5000, 100};
    // Senders 12 and 13 lie beyond the table: they stand where 11 stands.
    AddReceiver(0, 0, 0, 10, {50, 50, 50, 50});
    lines().RefreshAll();
    ASSERT_EQ(lines().nLineNum, 1);
    // All four percentages are equal, so the mean is plain: 4000 + 3 * 5000 over 4 is 4750.
    EXPECT_EQ(lines().lines[0].nSndX, (4000 + 3 * 5000) / 4);
}

TEST_F(ShadowLines, LinesAreCappedPerRound)
{
    // 70 receivers with one shadow each: 64 lines; work mode 1 keeps 45.
    for (int i = 0; i < 70; ++i)
        AddReceiver(100 * i, 0, i % 8, 4 * i, {0, 90, 0});
    lines().RefreshAll();
    EXPECT_EQ(lines().nLineNum, 64);
    SetWorkMode(1);
    lines().RefreshAll();
    EXPECT_EQ(lines().nLineNum, 45);
}

TEST_F(ShadowLines, WorkMode1KeepsOneOfIdenticalLines)
{
    SetWorkMode(1);
    // Sender 1 carries the peak of {0, 90, 0} with first sender 0, so both lines run from (100, 0)
    // to (700, 700).
    base().sndPos[1] = {700, 700};
    AddReceiver(100, 0, 5, 0, {0, 90, 0});
    AddReceiver(100, 0, 6, 0, {0, 90, 0}); // same place: kind 0 in work mode 1
    lines().RefreshAll();
    EXPECT_EQ(lines().nLineNum, 1);
    EXPECT_EQ(lines().lines[0].nKind, 0);
    SetWorkMode(2);
    lines().RefreshAll();
    EXPECT_EQ(lines().nLineNum, 2);
}

TEST_F(ShadowLines, WorkMode1AddsTheRunsASteepFallCutOff)
{
    SetWorkMode(1);
    // All senders lie on y = 0 at distinct x, so each run's weighted sender end differs.
    for (int s = 0; s < 20; ++s)
        base().sndPos[s] = {1000 * s, 0};
    // Peak at 7; the run 3..11 is wider than 5 and its ends still lie in
    // shadow beyond a fall of 20.
    AddReceiver(0, 0, 0, 0, {0, 40, 40, 40, 60, 70, 80, 90, 80, 70, 60, 40, 40, 40, 0});
    lines().RefreshAll();
    // The cut-off runs 0..3 and 11..14 first, then the main one.
    ASSERT_EQ(lines().nLineNum, 3);
    EXPECT_EQ(lines().lines[2].nType, LINE_WIDE);
}

// The parameter is the x offset d of the second line's receiver end, and whether the two lines are
// expected to merge.
class MergeTest : public IrStageTest, public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(MergeTest, LinesSeenFromBothEndsMergeBelow800)
{
    const int d = GetParam().first;
    // The second line runs the same way in reverse: it starts where the first ends, moved by d in
    // x, and ends where the first starts.
    AddLineReceiver(3, {1000, 0}, {5000, 30000});
    AddLineReceiver(3, {5000 + d, 30000}, {1000, 0});
    lines().RefreshAll();
    ASSERT_EQ(lines().nLineNum, 2);
    if (GetParam().second) {
        EXPECT_EQ(lines().lines[1].nType, LINE_MERGED);
        // Merging averages the first line's sender x, 5000, with the second's receiver x. For d =
        // 799 that is 10799 / 2 = 5399, and for d = -799 it is 9201 / 2 = 4600. The absorbed line
        // stays in the table marked LINE_MERGED and unusable, and its kind counts once.
        EXPECT_EQ(lines().lines[0].nSndX, (5000 + 5000 + d) / 2);
        EXPECT_EQ(lines().nKindNum[3], 1);
        EXPECT_EQ(lines().IsLineUsable(1), 0);
    } else {
        EXPECT_EQ(lines().lines[1].nType, LINE_AT_FIRST);
        EXPECT_EQ(lines().lines[0].nSndX, 5000);
        EXPECT_EQ(lines().nKindNum[3], 2);
    }
}

// Both 799 and -799 merge while 800 does not, so the offset is compared by size and must stay
// below 800.
INSTANTIATE_TEST_SUITE_P(Distances, MergeTest,
                         ::testing::Values(std::make_pair(799, true), std::make_pair(800, false),
                                           std::make_pair(-799, true)));

TEST_F(ShadowLines, OtherKindsOrTypesDoNotMerge)
{
    // Same geometry as the merging case except that the kinds differ, 3 and 2.
    AddLineReceiver(3, {1000, 0}, {5000, 30000});
    AddLineReceiver(2, {5000, 30000}, {1000, 0});
    lines().RefreshAll();
    EXPECT_NE(lines().lines[1].nType, LINE_MERGED);
}

// Counts of lines per kind 0..7, the touch count UpdateNeed should return, the need per kind and
// the color GetRightColor should give.
struct KindCase {
    std::vector<int> kinds;
    int act;
    std::vector<int> need;
    int color;
};

TEST_F(ShadowLines, KindCountsGiveTheTouchCountTheNeedsAndTheStartingColor)
{
    const KindCase cases[] = {
        {{3, 3, 2, 0, 3, 1, 0, 0}, 3, {1, 1, 2, 4, 1, 3, 4, 4}, 0},
        {{2, 1, 0, 0, 1, 0, 0, 0}, 1, {1, 1, 2, 2, 1, 2, 2, 2}, 1},
        {{1, 1, 2, 1, 1, 1, 2, 1}, 2, {2, 2, 1, 2, 2, 2, 1, 2}, 2},
        {{2, 1, 1, 1, 1, 1, 1, 2}, 2, {1, 2, 2, 2, 2, 2, 2, 1}, 0},
        {{0, 0, 0, 0, 0, 2, 0, 0}, 0, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {{0, 0, 0, 0, 12, 12, 0, 0}, 9, {10, 10, 10, 10, 1, 1, 10, 10}, 0},
        {{0, 0, 0, 0, 1, 0, 0, 1}, 1, {2, 2, 2, 2, 1, 2, 2, 1}, 0},
        {{0, 0, 0, 0, 0, 1, 1, 0}, 1, {2, 2, 2, 2, 2, 1, 1, 2}, 1},
    };
    for (const KindCase &c : cases) {
        // Each case writes all eight counts before UpdateNeed runs, so nothing is carried over
        // from the case before in nKindNum.
        std::copy(c.kinds.begin(), c.kinds.end(), lines().nKindNum);
        EXPECT_EQ(lines().UpdateNeed(), c.act) << ::testing::PrintToString(c.kinds);
        EXPECT_EQ(std::vector<int>(lines().nNeed, lines().nNeed + 8), c.need) << ::testing::PrintToString(c.kinds);
        EXPECT_EQ(lines().GetRightColor(), c.color) << ::testing::PrintToString(c.kinds);
    }
    // Work mode 3 gives no touches whatever kind counts the last case left behind.
    SetWorkMode(3);
    EXPECT_EQ(lines().GetActPointNum(), 0);
}

TEST_F(ShadowLines, UsableWhileUsedLessThanTheKindNeeds)
{
    AddLineReceiver(1, {1000, 0}, {1000, 30000});
    AddLineReceiver(5, {0, 1000}, {30000, 1000});
    AddLineReceiver(5, {0, 9000}, {30000, 9000});
    // Line indices 0..2 are valid. Usability compares a line's nUseNum with nNeed of its kind.
    lines().RefreshAll();
    ASSERT_EQ(lines().GetActPointNum(), 1);
    EXPECT_EQ(lines().nNeed[1], 1);
    EXPECT_EQ(lines().IsLineUsable(0), 1);
    lines().lines[0].nUseNum = 1;
    EXPECT_EQ(lines().IsLineUsable(0), 0);
    // Indices outside 0..nLineNum-1 are refused rather than read.
    EXPECT_EQ(lines().IsLineUsable(-1), 0);
    EXPECT_EQ(lines().IsLineUsable(3), 0);
    // nKind 8 lies past the eight kind slots 0..7, so the line is not usable.
    lines().lines[1].nKind = 8; // a group no set-up gives
    EXPECT_EQ(lines().IsLineUsable(1), 0);
}

TEST_F(ShadowLines, DisplayMode2KeepsTheLastRoundsLines)
{
    AddLineReceiver(1, {1000, 0}, {1000, 30000});
    lines().RefreshAll();
    ASSERT_EQ(lines().nLineNum, 1);
    // With no receivers left, a normal refresh must end with zero lines, which shows whether the
    // frozen mode kept the old ones.
    base().nRcvTotal = 0;
    g_nIRDisplayMode.store(IR_DISPLAY_FROZEN);
    // The frozen display returns 0 and leaves the previous round's line in place.
    EXPECT_EQ(lines().RefreshAll(), 0);
    EXPECT_EQ(lines().nLineNum, 1);
    g_nIRDisplayMode.store(IR_DISPLAY_NORMAL);
    EXPECT_EQ(lines().RefreshAll(), 1);
    EXPECT_EQ(lines().nLineNum, 0);
}

} // namespace
