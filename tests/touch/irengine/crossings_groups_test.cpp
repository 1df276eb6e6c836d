// Crossings of lines of the two halves of a color, the crossing cap, groups
// joining crossings within 200, their rating, and touches at the border.
#include <gtest/gtest.h>

#include <cmath>

#include "ir_stage_fixture.h"

using namespace irtest;

namespace {

class Crossings : public IrStageTest {};

TEST_F(Crossings, OnlyKindGAndKindGPlus4Cross)
{
    AddLineReceiver(1, {10000, 0}, {10000, 32767}); // x = 10000
    AddLineReceiver(5, {0, 20000}, {32767, 20000}); // y = 20000
    AddLineReceiver(6, {0, 5000}, {32767, 6000});
    ASSERT_EQ(crosses().RefreshAll(), 1);
    ASSERT_EQ(crosses().nCrossNum, 1);
    const CROSSPOINT &c = crosses().cross[0];
    EXPECT_EQ(c.nColor, 1);
    EXPECT_EQ(c.nLineA, 0);
    EXPECT_EQ(c.nLineB, 1);
    EXPECT_EQ(c.x, 10000);
    EXPECT_EQ(c.y, 20000);
    EXPECT_EQ(c.nUsed, 0);
    EXPECT_EQ(crosses().nColorNum[1], 1);
    EXPECT_EQ(crosses().nMaxColor, 1);
}

TEST_F(Crossings, ParallelAndFarOutsideLinesGiveNoCrossing)
{
    AddLineReceiver(0, {10000, 0}, {10000, 32767});
    AddLineReceiver(4, {12000, 0}, {12000, 32767}); // parallel: would divide by zero
    AddLineReceiver(4, {0, 1000}, {32767, 1200});   // meets x = 10000 inside the frame
    AddLineReceiver(4, {20000, 0}, {20010, 32767}); // meets it far below the frame
    crosses().RefreshAll();
    ASSERT_EQ(crosses().nCrossNum, 1);
    EXPECT_EQ(crosses().cross[0].nLineB, 2);

    // The intersection itself, exactly.
    int x = 0, y = 0;
    LINEINFO a{0, 0, 1, 0, 0, 100, 100};
    LINEINFO b{0, 4, 1, 0, 100, 100, 0};
    ASSERT_TRUE(IR_CrossPoint(a, b, &x, &y));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 50);
    LINEINFO point{0, 4, 1, 7, 7, 7, 7}; // a line of no length
    EXPECT_FALSE(IR_CrossPoint(a, point, &x, &y));
}

TEST_F(Crossings, At240NoFurtherPairIsCrossed)
{
    for (int i = 0; i < 16; ++i)
        AddLineReceiver(0, {1000 + 1900 * i, 0}, {1000 + 1900 * i, 32767});
    for (int j = 0; j < 16; ++j)
        AddLineReceiver(4, {0, 1000 + 1900 * j}, {32767, 1000 + 1900 * j});
    crosses().RefreshAll();
    EXPECT_EQ(crosses().nCrossNum, 240);
    EXPECT_EQ(crosses().nColorNum[0], 240);
    // The last crossing built is line 14 with the 16th right/left line.
    EXPECT_EQ(crosses().cross[239].nLineA, 14);
    EXPECT_EQ(crosses().cross[239].nLineB, 31);
}

TEST_F(Crossings, WorkModes1And3BuildLinesOnly)
{
    AddLineReceiver(1, {10000, 0}, {10000, 32767});
    AddLineReceiver(5, {0, 20000}, {32767, 20000});
    SetWorkMode(3);
    EXPECT_EQ(crosses().RefreshAll(), 1);
    EXPECT_EQ(lines().nLineNum, 2);
    EXPECT_EQ(crosses().nCrossNum, 0);
}

// Groups are tested on crossings written by hand.
class Groups : public IrStageTest {
protected:
    // One line per kind; every kind count 1, so one touch and color 0.
    void SetUp() override
    {
        IrStageTest::SetUp();
        CLinesInfo &L = lines();
        L.nLineNum = 8;
        for (int k = 0; k < 8; ++k) {
            L.lines[k] = LINEINFO{0, k, LINE_INSIDE, 0, 0, 1, 1};
            L.nKindNum[k] = 1;
        }
        L.UpdateNeed();
    }
    int AddCross(int color, int x, int y)
    {
        CCrossInfo &C = crosses();
        C.cross[C.nCrossNum] = CROSSPOINT{color, color + 4, color, x, y, 0, 0};
        return C.nCrossNum++;
    }
};

TEST_F(Groups, NearestCrossingWithin200JoinsAndMovesTheMean)
{
    AddCross(0, 10000, 10000); // the seed
    const int at180 = AddCross(1, 10000, 10180);
    const int at150 = AddCross(1, 10150, 10000);
    (void)at180;
    // After the 150 joined, the group stands at (10075, 10000).
    AddCross(2, 10075, 10201);                  // 201 away: stays out
    const int at200 = AddCross(3, 10075, 9800); // exactly 200: joins
    ASSERT_EQ(pre().GetOneMostCloseGrp2(1), 1);
    const POINTGRP &g = pre().grp[0];
    EXPECT_EQ(g.nMember[0], 0);
    EXPECT_EQ(g.nMember[1], at150);
    EXPECT_EQ(g.nMember[2], -1);
    EXPECT_EQ(g.nMember[3], at200);
    EXPECT_EQ(g.nCount, 3);
    EXPECT_EQ(g.x, (2 * 10075 + 10075) / 3);
    EXPECT_EQ(g.y, (2 * 10000 + 9800) / 3);
}

TEST_F(Groups, MeanMemberDistanceRatesTheGroups)
{
    // Group of two members at 0 and 100 from its position: 50.
    AddCross(0, 10000, 10000);
    AddCross(1, 10200, 10000);
    ASSERT_EQ(pre().GetOneMostCloseGrp2(1), 1);
    EXPECT_EQ(pre().grp[0].x, 10100);
    EXPECT_EQ(pre().grp[0].nAvgDist, 100);

    crosses().nCrossNum = 0;
    AddCross(0, 20000, 20000);
    AddCross(1, 20000, 20200); // position (20000, 20100)
    ASSERT_EQ(pre().GetOneMostCloseGrp2(1), 1);
    EXPECT_EQ(pre().grp[0].nAvgDist, 100);

    // The tighter of two groups wins.
    crosses().nCrossNum = 0;
    AddCross(0, 1000, 1000);
    AddCross(0, 9000, 9000);
    AddCross(1, 1000, 1150);
    AddCross(1, 9000, 9020);
    ASSERT_EQ(pre().GetOneMostCloseGrp2(1), 2);
    EXPECT_EQ(pre().grp[0].x, 9000);
    EXPECT_EQ(pre().grp[0].nAvgDist, 10);
}

TEST_F(Groups, WithFourMembersSomewhereGroupsOfTwoAreNotRated)
{
    AddCross(0, 1000, 1000);
    AddCross(1, 1000, 1002); // a very tight pair
    AddCross(0, 9000, 9000);
    AddCross(1, 9000, 9100);
    AddCross(2, 9000, 9100);
    AddCross(3, 9100, 9000);
    ASSERT_EQ(pre().GetOneMostCloseGrp2(1), 2);
    EXPECT_EQ(pre().grp[0].nCount, 4);
}

TEST_F(Groups, WithoutAUsableSeedThereIsNoFurtherTouch)
{
    AddCross(0, 10000, 10000);
    ASSERT_EQ(pre().GetOneMostCloseGrp2(1), 1);
    // No usable seed: spent crossings and spent lines.
    crosses().cross[0].nUsed = 1;
    EXPECT_EQ(pre().GetOneMostCloseGrp2(1), 0);
    crosses().cross[0].nUsed = 0;
    lines().lines[0].nUseNum = 1;
    EXPECT_EQ(pre().GetOneMostCloseGrp2(1), 0);
}

class Border : public IrStageTest {};

struct BorderCase {
    int offset1; // position minus nBorderX1
    int offset2; // position minus nBorderX2
    bool found;
    int x; // 0: snapped to border 1, 1: to border 2
};

TEST_F(Border, RightLeftLinesAloneSnapToTheXBorderWithin1500)
{
    // Two right/left lines crossing at (16383, 10200).
    AddLineReceiver(4, {32767, 10000}, {0, 10400});
    AddLineReceiver(6, {0, 10000}, {32767, 10400});
    crosses().RefreshAll();
    ASSERT_EQ(lines().GetActPointNum(), 1);
    int X = 0, Y = 0;
    ASSERT_TRUE(IR_CrossPoint(lines().lines[0], lines().lines[1], &X, &Y));
    const BorderCase cases[] = {
        {1400, 9000, true, 0},
        {-1499, 9000, true, 0},
        {1500, -1500, false, 0},
        {9000, -1400, true, 1},
    };
    for (const BorderCase &c : cases) {
        IRCONFIG cfg = base().config;
        cfg.nBorderX1 = X - c.offset1;
        cfg.nBorderX2 = X - c.offset2;
        SetConfig(cfg);
        const int n = pre().GetOneMostCloseGrp2(1);
        EXPECT_EQ(n, c.found ? 1 : 0) << c.offset1;
        if (c.found) {
            EXPECT_EQ(pre().grp[0].x, c.x == 0 ? cfg.nBorderX1 : cfg.nBorderX2) << c.offset1;
            EXPECT_EQ(pre().grp[0].y, Y);
        }
    }
}

TEST_F(Border, TopBottomLinesAloneSnapToTheYBorder)
{
    AddLineReceiver(0, {10000, 32767}, {10400, 0});
    AddLineReceiver(2, {10000, 0}, {10400, 32767});
    crosses().RefreshAll();
    int X = 0, Y = 0;
    ASSERT_TRUE(IR_CrossPoint(lines().lines[0], lines().lines[1], &X, &Y));
    IRCONFIG cfg = base().config;
    cfg.nBorderY1 = Y + 20000;
    cfg.nBorderY2 = Y + 1400;
    SetConfig(cfg);
    ASSERT_EQ(pre().GetOneMostCloseGrp2(1), 1);
    EXPECT_EQ(pre().grp[0].x, X);
    EXPECT_EQ(pre().grp[0].y, Y + 1400);
    // Two facing lines that never meet give no border touch.
    base().nRcvTotal = 0;
    AddLineReceiver(0, {10000, 32767}, {10000, 0});
    AddLineReceiver(2, {12000, 0}, {12000, 32767});
    crosses().RefreshAll();
    EXPECT_EQ(pre().GetOneMostCloseGrp2(1), 0);
}

} // namespace
