// Where the frame test draws the tubes: both grids for every side and
// mirroring, hit testing, and the width of the signal image.
#include "tools/frame_layout.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include "frame_fixture.h"
#include "tools/label_place.h"

using namespace tavimo::test;

namespace {

// Numbers 10 pixels a digit wide and 20 high at 15 points (a space 5), in
// proportion below.
QSize FakeNumber(const QString &number, int pt)
{
    int w = 0;
    for (const QChar c : number)
        w += c == QLatin1Char(' ') ? 5 : 10;
    return QSize(w * pt / 15, pt * 4 / 3);
}

// Two fake numbers stand a space apart: 2 pixels and 3 more.
constexpr int kNumberSpacing = 5;

MULTIIRINFO FrameOfSides(int bottom, int right, int top, int left)
{
    MULTIIRINFO m{};
    const int counts[4] = {bottom, right, top, left};
    for (int s = 0; s < 4; ++s)
        m.sideRecvNum[s] = counts[s];
    m.nTotalRecvNum = bottom + right + top + left;
    return m;
}

// Whether two boxes stand at least `gap` pixels apart.
bool Apart(const QRect &a, const QRect &b, int gap)
{
    return !a.adjusted(-gap, -gap, gap, gap).intersects(b);
}

TEST(FrameLayout, ReceiverCellsFollowSideAndMirroring)
{
    const MULTIIRINFO m = FrameOfSides(4, 10, 4, 10);
    // First receiver of each side: bottom 0, right 4, top 14, left 18.
    const struct {
        int index, mirroring;
        QRect cell;
    } cases[] = {
        {0, 0, {38, 252, 38, 38}},
        {0, 1, {314, 252, 38, 38}},
        {0, 2, {38, 10, 38, 38}},
        {0, 3, {324, 10, 38, 38}},
        {4, 0, {378, 276, 12, 12}},
        {4, 1, {10, 276, 12, 12}},
        {4, 2, {378, 12, 12, 12}},
        {4, 3, {10, 12, 12, 12}},
        {14, 0, {324, 10, 38, 38}},
        {14, 1, {38, 10, 38, 38}},
        {14, 2, {324, 252, 38, 38}},
        {14, 3, {76, 252, 38, 38}},
        {18, 0, {10, 12, 12, 12}},
        {18, 1, {378, 12, 12, 12}},
        {18, 2, {10, 276, 12, 12}},
        {18, 3, {378, 276, 12, 12}},
        // further along a side: bottom moves right, right moves up
        {1, 0, {114, 252, 38, 38}},
        {5, 0, {378, 252, 12, 12}},
    };
    for (const auto &c : cases) {
        const RecvGridLayout l = LayOutReceivers(m, c.mirroring, FakeNumber);
        EXPECT_EQ(l.xUnit, 38);
        EXPECT_EQ(l.yUnit, 12);
        EXPECT_EQ(l.cell[c.index], c.cell) << c.index << " mirroring " << c.mirroring;
    }
}

// With room to spare, a number is centred on its circle, two pixels clear of
// it, on the side facing the middle (the outline covers the cell's right and
// bottom edges).
TEST(FrameLayout, AReceiversNumberStandsBesideItsCircleTowardsTheMiddle)
{
    // Cells of 38 at the bottom and top, 20 on the right and left.
    const MULTIIRINFO m = FrameOfSides(4, 6, 4, 6);
    const struct {
        int index, mirroring;
        QRect label;
    } cases[] = {
        {0, 0, {53, 230, 10, 20}},  // above the bottom circle 38..76 x 252..290
        {0, 2, {53, 51, 10, 20}},   // below it, at the top, when upside down
        {4, 0, {358, 261, 10, 20}}, // left of the right circle 370..390 x 260..280
        {4, 1, {33, 261, 10, 20}},  // right of it, on the left, when mirrored
        {10, 0, {333, 51, 20, 20}}, // below the top circle 324..362 x 10..48
        {14, 0, {33, 21, 20, 20}},  // right of the left circle 10..30 x 20..40
    };
    for (const auto &c : cases) {
        const RecvGridLayout l = LayOutReceivers(m, c.mirroring, FakeNumber);
        EXPECT_EQ(l.numberPt, TUBE_NUMBER_PT);
        EXPECT_EQ(l.label[c.index], c.label) << c.index << " mirroring " << c.mirroring;
    }
    EXPECT_TRUE(LayOutReceivers(m, 0, NumberSize()).label[0].isEmpty()) << "nothing to measure with";
}

// The first frame model: "20", first of the left side, would stand on the
// circle of "19", last of the top side, and "19" where "20" is; they move
// apart, each still nearer its own circle than any other. "10" and "11"
// stand beside their circles on the right.
TEST(FrameLayout, CrowdedNumbersMoveToTheNearestFreePlace)
{
    const MULTIIRINFO m = FrameOfSides(8, 4, 8, 4);
    const RecvGridLayout l = LayOutReceivers(m, 0, FakeNumber);
    ASSERT_EQ(l.cells, 24);
    EXPECT_EQ(l.numberPt, TUBE_NUMBER_PT);
    EXPECT_TRUE(Apart(l.label[20], l.label[19], kNumberSpacing));
    for (int r : {19, 20}) {
        const QRect own = l.cell[r];
        for (int j = 0; j < l.cells; ++j) {
            if (j == r)
                continue;
            EXPECT_TRUE(Apart(l.label[r], QRect(l.cell[j].topLeft(), l.cell[j].size() + QSize(1, 1)), TUBE_NUMBER_GAP));
            const QPoint toOwn = l.label[r].center() - own.center(), toOther = l.label[r].center() - l.cell[j].center();
            EXPECT_LT(toOwn.manhattanLength(), toOther.manhattanLength()) << r << " nearer " << j;
        }
    }
    for (int r : {10, 11}) {
        EXPECT_EQ(l.label[r].right(), l.cell[r].left() - TUBE_NUMBER_GAP - 1) << r;
        EXPECT_LE(std::abs(l.label[r].center().y() - l.cell[r].center().y()), 1) << r;
    }
}

// Neighbours too close for their numbers side by side take turns nearer and
// one number further in; only where that is not enough do the numbers
// shrink, and then as far as the least size.
TEST(FrameLayout, NumbersShrinkOnlyWhereTakingTurnsIsNotEnough)
{
    const struct {
        int bottom, right, top, left;
        bool turns, shrinks;
    } cases[] = {
        {8, 4, 8, 4, false, false},
        {0, 14, 0, 14, true, false}, // 18 pixels apart on the right and the left
        {50, 0, 0, 0, true, true},   // 6 pixels apart
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bottom << "/" << c.right << "/" << c.top << "/" << c.left);
        const RecvGridLayout l = LayOutReceivers(FrameOfSides(c.bottom, c.right, c.top, c.left), 0, FakeNumber);
        if (c.shrinks) {
            EXPECT_LT(l.numberPt, TUBE_NUMBER_PT);
            EXPECT_GE(l.numberPt, TUBE_NUMBER_MIN_PT);
        } else {
            EXPECT_EQ(l.numberPt, TUBE_NUMBER_PT);
        }
        const QRect inside(QPoint(6, 6), QPoint(RECV_GRID_W - 6, RECV_GRID_H - 6));
        const int spacing = FakeNumber(QStringLiteral(" "), l.numberPt).width();
        bool inAndOut = false;
        for (int i = 0; i < l.cells; ++i) {
            ASSERT_FALSE(l.label[i].isEmpty()) << i;
            EXPECT_EQ(l.label[i].size(), FakeNumber(QString::number(i), l.numberPt)) << i;
            EXPECT_TRUE(inside.contains(l.label[i])) << i;
            for (int j = 0; j < l.cells; ++j) {
                const QRect circle(l.cell[j].topLeft(), l.cell[j].size() + QSize(1, 1));
                EXPECT_TRUE(Apart(l.label[i], circle, TUBE_NUMBER_GAP)) << i << " on circle " << j;
                if (j != i) {
                    EXPECT_TRUE(Apart(l.label[i], l.label[j], spacing)) << i << " on " << j;
                }
            }
            // Numbers all stand next to their circles unless they take turns.
            const QRect own(l.cell[i].topLeft(), l.cell[i].size() + QSize(1, 1));
            const QRect &n = l.label[i];
            if (std::max(
                    {n.left() - own.right(), own.left() - n.right(), n.top() - own.bottom(), own.top() - n.bottom()}) -
                    1 >
                TUBE_NUMBER_GAP)
                inAndOut = true;
        }
        EXPECT_EQ(inAndOut, c.turns);
    }
}

// Where a box goes when its place is taken: the nearest corner that keeps
// it inside and clear, found against the edges of what is in the way.
TEST(FrameLayout, TheNearestClearPlace)
{
    const QRect bounds(0, 0, 100, 100), anywhere(-1000, -1000, 3000, 3000);
    const std::vector<QRect> taken = {{40, 40, 20, 20}, {40, 62, 20, 20}};
    const struct {
        const char *what;
        QRect box, corners;
        int gap;
        QRect place;
    } cases[] = {
        {"free", {10, 10, 10, 10}, anywhere, 2, {10, 10, 10, 10}},
        {"pushed left, the nearest way out", {35, 45, 10, 10}, anywhere, 2, {28, 45, 10, 10}},
        {"pushed up past the upper box", {45, 45, 10, 5}, QRect(45, 0, 1, 100), 2, {45, 33, 10, 5}},
        {"the gap between the boxes is too narrow", {45, 58, 10, 3}, QRect(45, 0, 1, 100), 2, {45, 35, 10, 3}},
        {"without a gap it fits between them", {45, 60, 10, 2}, QRect(45, 0, 1, 100), 0, {45, 60, 10, 2}},
        {"kept inside the bounds", {95, -5, 10, 10}, anywhere, 2, {90, 0, 10, 10}},
        {"no clear corner in range", {45, 45, 10, 10}, QRect(40, 40, 10, 10), 2, QRect()},
        {"larger than the bounds", {0, 0, 101, 10}, anywhere, 0, QRect()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NearestClearPlace(c.box, c.corners, bounds, taken, c.gap), c.place) << c.what;
}

TEST(FrameLayout, TheReceiverGridHoldsFiftyCells)
{
    MULTIIRINFO m = SyntheticFrame(15, 40, 20); // 60 receivers
    const RecvGridLayout l = LayOutReceivers(m, 0, FakeNumber);
    EXPECT_EQ(l.cells, RECV_GRID_CELLS);
    m.nTotalRecvNum = -4;
    EXPECT_EQ(LayOutReceivers(m, 7, FakeNumber).cells, 0);
}

TEST(FrameLayout, SenderCellsFollowSideAndMirroring)
{
    const MULTIIRINFO m = SyntheticFrame(1, 10, 10);
    const struct {
        int index, mirroring;
        QPoint corner;
        QPoint hover;
    } cases[] = {
        {0, 0, {145, 965}, {145, 939}},    {0, 1, {1775, 965}, {1775, 939}},  {0, 2, {145, 20}, {145, 213}},
        {0, 3, {1775, 115}, {1775, 308}},  {10, 0, {1847, 977}, {1819, 977}}, {10, 1, {20, 977}, {129, 977}},
        {10, 2, {1847, 103}, {1819, 103}}, {10, 3, {73, 103}, {182, 103}},    {20, 0, {1775, 20}, {1775, 213}},
        {20, 1, {145, 20}, {145, 213}},    {20, 2, {1775, 965}, {1775, 939}}, {20, 3, {145, 965}, {145, 939}},
        {30, 0, {20, 103}, {129, 103}},    {30, 1, {1847, 103}, {1819, 103}}, {30, 2, {20, 977}, {129, 977}},
        {30, 3, {1847, 977}, {1819, 977}},
    };
    for (const auto &c : cases) {
        const SendGridLayout l = LayOutSenders(m, c.mirroring, 1920, 1080);
        ASSERT_EQ(l.xUnit, 95);
        ASSERT_EQ(l.yUnit, 53);
        const bool across = c.index < 10 || (c.index >= 20 && c.index < 30);
        const QSize size = across ? QSize(95, 190) : QSize(106, 53);
        EXPECT_EQ(l.cell[c.index], QRect(c.corner, size)) << c.index << " mirroring " << c.mirroring;
        // A number 26 x 24 two pixels clear of the cell's outline, on the side
        // facing the middle, from the cell's corner.
        EXPECT_EQ(SenderHoverLabel(l, c.index, c.mirroring, QSize(26, 24)), QRect(c.hover, QSize(26, 24)))
            << c.index << " mirroring " << c.mirroring;
    }
}

TEST(FrameLayout, PcbMarkersSitAtTheEdgeFacingTheNextSender)
{
    // The first PCB of each side ends at its fifth sender.
    const MULTIIRINFO m = SyntheticFrame(1, 10, 10);
    const struct {
        int side, mirroring;
        QLine line;
    } cases[] = {
        {MULTIIR_BOTTOM, 0, {620, 1075, 620, 1030}}, {MULTIIR_BOTTOM, 1, {1395, 1075, 1395, 1030}},
        {MULTIIR_BOTTOM, 2, {620, 5, 620, 50}},      {MULTIIR_RIGHT, 0, {1915, 765, 1870, 765}},
        {MULTIIR_RIGHT, 1, {5, 765, 50, 765}},       {MULTIIR_RIGHT, 2, {1915, 368, 1870, 368}},
        {MULTIIR_TOP, 0, {1395, 5, 1395, 50}},       {MULTIIR_TOP, 3, {620, 1075, 620, 1030}},
        {MULTIIR_LEFT, 0, {5, 368, 50, 368}},        {MULTIIR_LEFT, 3, {1915, 765, 1870, 765}},
    };
    for (const auto &c : cases) {
        const SendGridLayout l = LayOutSenders(m, c.mirroring, 1920, 1080);
        EXPECT_EQ(l.markers[c.side], 2);
        EXPECT_EQ(l.marker[c.side][0], c.line) << "side " << c.side << " mirroring " << c.mirroring;
    }
    // A PCB end outside its side's cells leaves its marker at zero; PCB
    // counts beyond ten are cut.
    MULTIIRINFO odd = m;
    odd.pcbEnd[MULTIIR_BOTTOM][0] = 25;
    odd.sidePcbNum[MULTIIR_RIGHT] = 40;
    const SendGridLayout l = LayOutSenders(odd, 0, 1920, 1080);
    EXPECT_TRUE(l.marker[MULTIIR_BOTTOM][0].isNull());
    EXPECT_EQ(l.markers[MULTIIR_RIGHT], MULTIIR_MAX_SIDE_PCB);
}

TEST(FrameLayout, TheSenderGridHoldsAThousandCells)
{
    MULTIIRINFO m = SyntheticFrame(1, 300, 10);
    EXPECT_EQ(LayOutSenders(m, 0, 1920, 1080).cells, SEND_GRID_CELLS);
}

TEST(FrameLayout, ACellHoldsPointsPastItsTopLeftEdgeAndTheHighestIndexWins)
{
    const QRect cells[] = {{10, 10, 20, 20}, {25, 10, 20, 20}};
    const struct {
        int x, y, hit;
    } cases[] = {{10, 15, -1}, {11, 15, 0}, {30, 30, 1}, {30, 31, -1}, {26, 15, 1}, {45, 15, 1}, {46, 15, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(CellAt(cells, 2, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(FrameLayout, TheNormalViewIsAsWideAsTheLongerHalfOfTheBeams)
{
    // 4 receivers of 10 beams: halves of 20, though the frame has 40 senders.
    const HalfBeams four = SplitHalves(SyntheticFrame(1, 10, 10));
    EXPECT_EQ(four.firstReceivers, 2);
    EXPECT_EQ(four.first, 20);
    EXPECT_EQ(four.width(), 20);
    // 16 receivers of 8 beams: 64 a half, more than the 40 senders.
    EXPECT_EQ(SplitHalves(SyntheticFrame(4, 10, 8)).width(), 64);
    // An odd count puts the extra receiver into the second half.
    MULTIIRINFO odd = SyntheticFrame(1, 10, 10);
    odd.nTotalRecvNum = 3;
    const HalfBeams h = SplitHalves(odd);
    EXPECT_EQ(h.first, 10);
    EXPECT_EQ(h.second, 20);
    EXPECT_EQ(h.width(), 20);
}

TEST(FrameLayout, ADoubleClickHitsTheReceiverUnderItsColumns)
{
    const MULTIIRINFO m = SyntheticFrame(1, 10, 10);
    const struct {
        int x, y, receiver;
    } cases[] = {
        {21, 100, 0}, {29, 100, 0},  {30, 100, -1}, {31, 1, 1},   {39, 199, 1}, {40, 100, -1},
        {25, 0, -1},  {25, 200, -1}, {25, 220, -1}, {25, 241, 2}, {35, 439, 3}, {35, 440, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReceiverAtNormalView(m, c.x, c.y), c.receiver) << c.x << "," << c.y;
}

} // namespace
