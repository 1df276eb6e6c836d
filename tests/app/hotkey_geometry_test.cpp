// The hotkey strips measured from their first and last key: strip scale, the
// first key's corners and every key's rectangle.
#include "app/hotkey_geometry.h"

#include <gtest/gtest.h>

namespace {

BOARDINFO Board(int left, int right, int bottom, int w = 60, int h = 60, int g = 10)
{
    BOARDINFO b{};
    b.nLeftHotkeyNum = left;
    b.nRightHotkeyNum = right;
    b.nBottomHotkeyNum = bottom;
    b.nHotkeyWidth = w;
    b.nHotkeyHeight = h;
    b.nHotkeyInterval = g;
    return b;
}

KEYINFO AllKeys(int layout = 4)
{
    KEYINFO t{};
    t.nLayout = layout;
    for (int j = 0; j < HOTKEY_KEY_NUM; ++j)
        t.nSeqNo[j] = j + 1;
    return t;
}

TEST(HotkeyGeometry, LeftStripOfSixKeysTopFirst)
{
    const BOARDINFO b = Board(6, 0, 0);
    const CALPOINT P[6] = {{100, 1000}, {100, 11000}};
    REALHOTKEYINFO g{};
    // Only the strip's first and last key points are filled in. Their centres lie 10000 apart over
    // 5 steps of the nominal 70 (width 60 plus gap 10), so the scale is about 28.57: height 60
    // becomes 1714 and gap 10 becomes 285.
    SaveHotkeyCalibrateParm(b, 6, P, g);
    // d = 10000 / 5 / 70
    EXPECT_EQ(g.nHeight, 1714);
    EXPECT_EQ(g.nWidth, 1714);
    EXPECT_EQ(g.nInterval, 285);
    EXPECT_EQ(g.nX0L, 757);
    // The first key's top and bottom lie half the scaled height, 857, above and below the first
    // point's y of 1000.
    EXPECT_EQ(g.nY0L, 143);
    EXPECT_EQ(g.nX1L, 957);
    EXPECT_EQ(g.nY1L, 1857);
    // The calibration points are also kept in a global that SetHotkeyBoundInfo reads.
    EXPECT_EQ(g_pHotkeyCalibratePoints[1].y, 11000);

    KEYINFO t = AllKeys();
    EXPECT_EQ(SetHotkeyBoundInfo(t, g, P), 0);
    EXPECT_EQ(t.X0[0], 757);
    EXPECT_EQ(t.Y0[0], 143);
    // Each following key steps down by scaled height plus gap: 1714 + 285 = 1999.
    EXPECT_EQ(t.Y0[1], 143 + 1999);
    EXPECT_EQ(t.Y1[5], 1857 + 5 * 1999);
    EXPECT_EQ(t.X1[5], 957);
}

TEST(HotkeyGeometry, StripTouchedBottomFirstStepsUpwards)
{
    // With the points reversed, the corners mirror and the keys step upwards by the same 1999.
    const CALPOINT P[6] = {{100, 11000}, {100, 1000}};
    REALHOTKEYINFO g{};
    SaveHotkeyCalibrateParm(Board(6, 0, 0), 6, P, g);
    EXPECT_EQ(g.nHeight, 1714);
    EXPECT_EQ(g.nX0L, 957);
    EXPECT_EQ(g.nX1L, 757);
    EXPECT_EQ(g.nY0L, 11857);
    EXPECT_EQ(g.nY1L, 10143);
    KEYINFO t = AllKeys();
    SetHotkeyBoundInfo(t, g, P);
    EXPECT_EQ(t.Y0[1], 11857 - 1999);
    EXPECT_EQ(t.Y1[1], 10143 - 1999);
}

TEST(HotkeyGeometry, LevelStripKeepsTheNominalSizeAndRightStripScales)
{
    // The right strip spans 10000 over 2 steps. The bottom points share one y, so that strip keeps
    // the nominal 60 and 10.
    const CALPOINT P[6] = {{0, 0}, {0, 0}, {30000, 2000}, {30000, 12000}, {5000, 31000}, {25000, 31000}};
    REALHOTKEYINFO g{};
    g.nHeight = 77; // an absent strip keeps what it had
    SaveHotkeyCalibrateParm(Board(0, 3, 10), 6, P, g);
    EXPECT_EQ(g.nHeight, 77);
    EXPECT_EQ(g.nHeightR, static_cast<int>(60 * (10000.0 / 2 / 70)));
    EXPECT_EQ(g.nWidthB, 60);
    EXPECT_EQ(g.nIntervalB, 10);
    // The bottom strip's first key sits half the nominal width, 30, on each side of its point:
    // 5000 - 30 and 31000 + 30.
    EXPECT_EQ(g.nX0B, 4970);
    EXPECT_EQ(g.nY1B, 31030);
    KEYINFO t = AllKeys();
    SetHotkeyBoundInfo(t, g, P);
    // Bottom-strip keys start at index 100 and right-strip keys at index 50, each step being
    // nominal width plus gap, 70.
    EXPECT_EQ(t.X0[101], 4970 + 70);
    EXPECT_EQ(t.Y0[101], 30970);
    EXPECT_EQ(t.Y0[51], g.nY0R + g.nHeightR + g.nIntervalR);
}

TEST(HotkeyGeometry, AStripOfOneKeyOrWithoutSizeDividesByNothing)
{
    // A one-key strip and a strip with zero height and gap would divide by zero, so both fall back
    // to the nominal width.
    const CALPOINT P[6] = {{100, 1000}, {100, 1000}, {500, 1000}, {500, 9000}};
    REALHOTKEYINFO g{};
    SaveHotkeyCalibrateParm(Board(1, 4, 0, 60, 0, 0), 6, P, g);
    EXPECT_EQ(g.nWidth, 60) << "one key: the nominal size";
    EXPECT_EQ(g.nHeight, 0);
    EXPECT_EQ(g.nWidthR, 60) << "no height and no gap: the nominal size";
    EXPECT_EQ(g.nX1L, 70); // both points at one height: the strip counts as touched upwards
}

TEST(HotkeyGeometry, FixedLevelKeysAbsentKeysAndTheKeyCount)
{
    const CALPOINT P[6] = {{100, 1000}, {100, 11000}};
    REALHOTKEYINFO g{};
    SaveHotkeyCalibrateParm(Board(6, 0, 0), 6, P, g);
    KEYINFO t = AllKeys(16);
    // A sequence number of 0 marks a key as absent.
    t.nSeqNo[3] = 0;
    t.X0[3] = -5;
    SetHotkeyBoundInfo(t, g, P);
    EXPECT_EQ(t.X0[3], -5) << "a key that is not there keeps its rectangle";
    EXPECT_EQ(t.X0[100], 588);
    EXPECT_EQ(t.Y1[101], 32474);
    EXPECT_EQ(t.X1[102], 17426);

    t.nLeftNum = 6;
    t.nRightNum = 6;
    t.nLevelNum = 3;
    // The board's counts decide, not the table's own: 6 left plus 3 level is 9, and the right
    // entries 50 to 99 are cleared.
    EXPECT_EQ(SumHotkeyNum(t, Board(6, 0, 3)), 9);
    EXPECT_EQ(t.nTotalNum, 9);
    EXPECT_EQ(t.nSeqNo[50], 0);
    EXPECT_EQ(t.nSeqNo[99], 0);
    EXPECT_NE(t.nSeqNo[100], 0);
}

TEST(HotkeyGeometry, PageVisitsTheStripsTheBoardHas)
{
    struct Case {
        int left, right, level;
        std::vector<int> entries;
    };
    // Entries 0 and 1 belong to the left strip, 2 and 3 to the right, and 4 and 5 to the bottom.
    // Iteration stops on a negative entry.
    for (const Case &c : {Case{6, 6, 6, {0, 1, 2, 3, 4, 5}}, Case{0, 0, 8, {4, 5}}, Case{6, 0, 8, {0, 1, 4, 5}},
                          Case{0, 6, 0, {2, 3}}, Case{0, 0, 0, {}}}) {
        const BOARDINFO b = Board(c.left, c.right, c.level);
        std::vector<int> seen;
        for (int e = HotkeyFirstEntry(b); e >= 0; e = HotkeyNextEntry(b, e))
            seen.push_back(e);
        EXPECT_EQ(seen, c.entries) << c.left << c.right << c.level;
    }
}

} // namespace
