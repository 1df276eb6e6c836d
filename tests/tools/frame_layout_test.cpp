// Where the frame test draws the tubes: both grids for every side and
// mirroring, hit testing, and the width of the signal image.
#include "tools/frame_layout.h"

#include <gtest/gtest.h>

#include "frame_fixture.h"

using namespace tavimo::test;

namespace {

TEST(FrameLayout, ReceiverCellsFollowSideAndMirroring)
{
    MULTIIRINFO m{};
    m.nTotalRecvNum = 28;
    const int counts[4] = {4, 10, 4, 10};
    for (int s = 0; s < 4; ++s)
        m.sideRecvNum[s] = counts[s];
    // First receiver of each side: bottom 0, right 4, top 14, left 18.
    const struct {
        int index, mirroring;
        QRect cell;
        QPoint label;
    } cases[] = {
        {0, 0, {38, 252, 38, 38}, {38, 232}},
        {0, 1, {314, 252, 38, 38}, {314, 232}},
        {0, 2, {38, 10, 38, 38}, {38, 48}},
        {0, 3, {324, 10, 38, 38}, {324, 48}},
        {4, 0, {378, 276, 12, 12}, {358, 276}},
        {4, 1, {10, 276, 12, 12}, {22, 276}},
        {4, 2, {378, 12, 12, 12}, {358, 12}},
        {4, 3, {10, 12, 12, 12}, {22, 12}},
        {14, 0, {324, 10, 38, 38}, {324, 48}},
        {14, 1, {38, 10, 38, 38}, {38, 48}},
        {14, 2, {324, 252, 38, 38}, {324, 232}},
        {14, 3, {76, 252, 38, 38}, {76, 232}},
        {18, 0, {10, 12, 12, 12}, {22, 12}},
        {18, 1, {378, 12, 12, 12}, {358, 12}},
        {18, 2, {10, 276, 12, 12}, {22, 276}},
        {18, 3, {378, 276, 12, 12}, {358, 276}},
        // further along a side: bottom moves right, right moves up
        {1, 0, {114, 252, 38, 38}, {114, 232}},
        {5, 0, {378, 252, 12, 12}, {358, 252}},
    };
    for (const auto &c : cases) {
        const RecvGridLayout l = LayOutReceivers(m, c.mirroring);
        EXPECT_EQ(l.xUnit, 38);
        EXPECT_EQ(l.yUnit, 12);
        EXPECT_EQ(l.cell[c.index], c.cell) << c.index << " mirroring " << c.mirroring;
        EXPECT_EQ(l.label[c.index], QRect(c.label, QSize(400, 200))) << c.index << " mirroring " << c.mirroring;
    }
}

TEST(FrameLayout, TheReceiverGridHoldsFiftyCells)
{
    MULTIIRINFO m = SyntheticFrame(15, 40, 20); // 60 receivers
    const RecvGridLayout l = LayOutReceivers(m, 0);
    EXPECT_EQ(l.cells, RECV_GRID_CELLS);
    m.nTotalRecvNum = -4;
    EXPECT_EQ(LayOutReceivers(m, 7).cells, 0);
}

TEST(FrameLayout, SenderCellsFollowSideAndMirroring)
{
    const MULTIIRINFO m = SyntheticFrame(1, 10, 10);
    const struct {
        int index, mirroring;
        QPoint corner;
        QPoint hover;
    } cases[] = {
        {0, 0, {145, 965}, {145, 945}},    {0, 1, {1775, 965}, {1775, 945}},  {0, 2, {145, 20}, {145, 40}},
        {0, 3, {1775, 115}, {1775, 135}},  {10, 0, {1847, 977}, {1807, 977}}, {10, 1, {20, 977}, {40, 977}},
        {10, 2, {1847, 103}, {1807, 103}}, {10, 3, {73, 103}, {93, 103}},     {20, 0, {1775, 20}, {1775, 40}},
        {20, 1, {145, 20}, {145, 40}},     {20, 2, {1775, 965}, {1775, 945}}, {20, 3, {145, 965}, {145, 945}},
        {30, 0, {20, 103}, {40, 103}},     {30, 1, {1847, 103}, {1807, 103}}, {30, 2, {20, 977}, {40, 977}},
        {30, 3, {1847, 977}, {1807, 977}},
    };
    for (const auto &c : cases) {
        const SendGridLayout l = LayOutSenders(m, c.mirroring, 1920, 1080);
        ASSERT_EQ(l.xUnit, 95);
        ASSERT_EQ(l.yUnit, 53);
        const bool across = c.index < 10 || (c.index >= 20 && c.index < 30);
        const QSize size = across ? QSize(95, 190) : QSize(106, 53);
        EXPECT_EQ(l.cell[c.index], QRect(c.corner, size)) << c.index << " mirroring " << c.mirroring;
        EXPECT_EQ(SenderHoverLabel(l, c.index, c.mirroring), QRect(c.hover, QSize(40, 20)))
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
