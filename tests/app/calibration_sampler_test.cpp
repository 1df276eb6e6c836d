// The calibration page's decisions without a screen: the samples of one
// contact, the target sequences of the four kinds and their back step, the
// target geometry, the hotkey pictures and when a finished page closes.
#include "app/calibration_sampler.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "app/calibrate_page.h"

namespace {

// With five points a target needs six samples of one contact: the first five return Counted and
// the sixth returns Accepted, as the first test shows.
const CalLimits kLimits{5, 100, 400}; // 6 samples, window 100, jump 400

// Feeds n samples at (x, y); the outcome of the last.
CalibrationSampler::Outcome Feed(CalibrationSampler &s, int n, int x, int y, CALPOINT *out = nullptr)
{
    // Starting at Counted makes Feed with n == 0 return Counted without calling sample.
    CalibrationSampler::Outcome o = CalibrationSampler::Counted;
    for (int i = 0; i < n; ++i)
        o = s.sample(x + i % 3, y - i % 2, kLimits, out);
    return o;
}

TEST(CalibrationSampler, ATargetIsTheMeanOfPointsPlusOneSamplesOfOneContact)
{
    CalibrationSampler s;
    CALPOINT p{};
    EXPECT_EQ(Feed(s, 5, 1000, 2000), CalibrationSampler::Counted);
    EXPECT_EQ(s.effectivePoints(), 5);
    // The sixth sample completes points + 1 = 6 samples, so the mean is written to p and Accepted
    // is returned.
    EXPECT_EQ(s.sample(1006, 2000, kLimits, &p), CalibrationSampler::Accepted);
    // (1000 + 1001 + 1002 + 1000 + 1001 + 1006) / 6, (2000 + 1999 + 2000 + 1999 + 2000 + 2000) / 6
    EXPECT_EQ(p.x, 1001);
    // The sums 6010 and 11998 divided by 6 give 1001.67 and 1999.67, and the expected 1001 and
    // 1999 show that the mean is truncated, not rounded.
    EXPECT_EQ(p.y, 1999);
    // Acceptance empties the run, so the next target starts counting from zero.
    EXPECT_EQ(s.effectivePoints(), 0);
}

TEST(CalibrationSampler, PenUpAndAnOutlierStartTheRunAgain)
{
    CalibrationSampler s;
    Feed(s, 5, 1000, 2000);
    // penUp drops the five counted samples.
    s.penUp();
    EXPECT_EQ(Feed(s, 5, 3000, 3000), CalibrationSampler::Counted) << "the 5 samples before the pen-up are gone";
    // 3200 lies 200 from the run's y of about 3000, beyond the window of 100, so the sample is
    // refused and the run is cleared, as effectivePoints shows.
    EXPECT_EQ(s.sample(3000, 3200, kLimits, nullptr), CalibrationSampler::OutsideWindow);
    EXPECT_EQ(s.effectivePoints(), 0);
    // The next sample starts a run of its own.
    EXPECT_EQ(Feed(s, 5, 5000, 5000), CalibrationSampler::Counted);
    CALPOINT p{};
    // The mean x is (5000 + 5001 + 5002 + 5000 + 5001 + 5000) / 6 = 5000.67, truncated to 5000.
    EXPECT_EQ(s.sample(5000, 5000, kLimits, &p), CalibrationSampler::Accepted);
    EXPECT_EQ(p.x, 5000);
}

TEST(CalibrationSampler, ASampleNearThePreviousTargetIsIgnoredEvenInsideTheWindow)
{
    CalibrationSampler s;
    // The first target is tested against (0xFFFF, 0xFFFF).
    EXPECT_EQ(s.sample(0xFFFF - 100, 0xFFFF - 299, kLimits, nullptr), CalibrationSampler::StillOnLastTarget);
    s.penUp();
    s.setReference({1000, 1000});
    // The distances on the two axes are added: 200 + 199 = 399, below 400, so the sample is
    // ignored even though it lies far outside the window.
    EXPECT_EQ(s.sample(1200, 1199, kLimits, nullptr), CalibrationSampler::StillOnLastTarget); // 399 away
    EXPECT_EQ(s.effectivePoints(), 0);
    // 200 + 200 reaches the jump exactly, and a distance equal to the jump already counts.
    EXPECT_EQ(s.sample(1200, 1200, kLimits, nullptr), CalibrationSampler::Counted); // 400 away
}

TEST(CalibrationSampler, ABoardAskingForNoSamplesTakesEachTargetAtOnce)
{
    CalibrationSampler s;
    CALPOINT p{};
    // Zero points means one sample completes a target, and a jump of zero lets any sample pass the
    // distance test, so the first contact is taken at once as its own mean.
    EXPECT_EQ(s.sample(700, 800, CalLimits{0, 100, 0}, &p), CalibrationSampler::Accepted);
    EXPECT_EQ(p.x, 700);
    // A board needing no samples fills the whole bar at its first sample, and no samples at all
    // always give an empty bar.
    EXPECT_EQ(CalProgressWidth(1, 0), CAL_PROGRESS_W);
    EXPECT_EQ(CalProgressWidth(0, 0), 0);
    EXPECT_EQ(CalProgressWidth(5, 10), 30);
    EXPECT_EQ(CalProgressWidth(3, 7), 25);
}

using Seq = std::vector<std::pair<int, int>>; // (drawing index, slot)

// Each target is reduced to its (paint, slot) pair so a whole sequence compares as one vector.
Seq PaintsAndSlots(CalKind kind, const CalBoard &b)
{
    Seq s;
    for (const CalTarget &t : CalTargets(kind, b))
        s.push_back({t.paint, t.slot});
    return s;
}

// checkKey is always 1 here. The remaining arguments choose the board type, the express-key layout
// and which of the left, right and level strips exist, and hotkeyFlag defaults to on.
CalBoard Strips(int type, int expressKey, int left, int right, int level, int flag = 1)
{
    CalBoard b;
    b.boardType = type;
    b.expressKey = expressKey;
    b.checkKey = 1;
    b.hasLeft = left;
    b.hasRight = right;
    b.hasLevel = level;
    b.hotkeyFlag = flag;
    return b;
}

TEST(CalibrationSequence, TargetsOfEveryKind)
{
    // The plain nine grid targets are drawn with index n and stored in slot n.
    const Seq nine = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}};
    auto plus = [](Seq a, const Seq &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char *name;
        CalKind kind;
        CalBoard board;
        Seq want;
    };
    // The strips have fixed pairs: left is paints 11, 12 into slots 9, 10, right is 13, 14 into
    // 11, 12, and level is 15, 16 into 13, 14. Type 3 and the middle keys put paints 9, 10 and 17,
    // 18 into slots 15, 16. Brand visits the grid in the order 1, 8, 7, 2, 0, 6, 3, 4, 5, and four
    // corners visits only 1, 3, 5, 7.
    const Case cases[] = {
        {"standard", CalKind::Standard, CalBoard{}, nine},
        {"type 3 extras", CalKind::Standard, Strips(3, 0, 0, 0, 0), plus(nine, {{9, 15}, {10, 16}})},
        {"all strips", CalKind::Standard, Strips(0, 4, 6, 6, 8),
         plus(nine, {{11, 9}, {12, 10}, {13, 11}, {14, 12}, {15, 13}, {16, 14}})},
        {"right strip only", CalKind::Standard, Strips(0, 4, 0, 6, 0), plus(nine, {{13, 11}, {14, 12}})},
        {"numbered keys: no strips", CalKind::Standard, Strips(0, 16, 6, 6, 0), nine},
        {"hotkey flag 0: no strips", CalKind::Standard, Strips(0, 4, 6, 6, 0, 0), nine},
        {"middle keys", CalKind::Standard, Strips(2, 3, 6, 6, 0),
         plus(nine, {{11, 9}, {12, 10}, {13, 11}, {14, 12}, {17, 15}, {18, 16}})},
        {"brand",
         CalKind::Brand,
         Strips(0, 4, 6, 0, 0),
         {{1, 1}, {8, 8}, {7, 7}, {2, 2}, {0, 0}, {6, 6}, {3, 3}, {4, 4}, {5, 5}, {11, 9}, {12, 10}}},
        {"four corners",
         CalKind::FourCorner,
         Strips(0, 4, 0, 0, 5),
         {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {15, 13}, {16, 14}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PaintsAndSlots(c.kind, c.board), c.want) << c.name;

    // The 21-target map: grid n is drawn as n - 1; nine of them fill slots.
    const std::vector<CalTarget> grid = CalTargets(CalKind::Grid21, Strips(0, 4, 6, 0, 0));
    // The 21 grid targets are followed by two more for the left strip this board has. The last of
    // these fills slot 10, the left strip's second slot in the Standard cases.
    ASSERT_EQ(grid.size(), 23u);
    // The array is indexed by grid number, and entry 0 is unused. -1 marks grid targets that fill
    // no slot. The nine that do are 1, 3, 5, 10, 11, 12, 17, 19 and 21, with grid 11, the centre,
    // going to slot 0.
    const int slotOf[22] = {0, 1, -1, 2, -1, 3, -1, -1, -1, -1, 8, 0, 4, -1, -1, -1, -1, 7, -1, 6, -1, 5};
    for (int n = 1; n <= 21; ++n) {
        EXPECT_EQ(grid[n - 1].grid, n);
        EXPECT_EQ(grid[n - 1].paint, n - 1);
        EXPECT_EQ(grid[n - 1].slot, slotOf[n]) << n;
    }
    EXPECT_EQ(grid[21].paint, 21);
    EXPECT_EQ(grid[22].paint, 22);
    EXPECT_EQ(grid[22].slot, 10);
}

// Accepts one point per target, each 1000 units right of the last.
void RunThrough(CalibrationSequence &seq, CalibrationSampler &s, int upTo = 100)
{
    // The i-th target gets (1000(i+1), 500(i+1)). No x is ever 0, so a zero x in a slot means the
    // slot was never filled. The default of 100 steps is more than any sequence here needs.
    for (int i = 0; i < upTo && !seq.finished(); ++i)
        seq.advance({1000 * (i + 1), 500 * (i + 1)}, s);
}

TEST(CalibrationSequence, EndStateAndTheSlotsOfAbsentStrips)
{
    struct Case {
        CalKind kind;
        CalBoard board;
        int endPaint;
    };
    for (const Case &c :
         {Case{CalKind::Standard, Strips(0, 4, 6, 0, 0), 18}, Case{CalKind::Standard, Strips(2, 3, 6, 6, 0), 20},
          Case{CalKind::Brand, CalBoard{}, 18}, Case{CalKind::Grid21, Strips(0, 4, 0, 0, 8), 28}}) {
        CalibrationSequence seq;
        CalibrationSampler s;
        seq.start(c.kind, c.board);
        RunThrough(seq, s);
        EXPECT_TRUE(seq.finished());
        EXPECT_EQ(seq.paintCount(), c.endPaint);
        const int present[3] = {c.board.hasLeft, c.board.hasRight, c.board.hasLevel};
        for (int strip = 0; strip < 3; ++strip)
            for (int k = 0; k < 2; ++k) {
                // Slots 9 and 10 belong to the left strip, 11 and 12 to the right, and 13 and 14
                // to the level strip. Only the strips the board has may hold a point.
                const CALPOINT p = seq.points()[9 + 2 * strip + k];
                EXPECT_EQ(p.x != 0, present[strip] != 0) << "slot " << 9 + 2 * strip + k;
            }
    }
}

TEST(CalibrationSequence, FourCornersDeriveTheOtherGridPoints)
{
    CalibrationSequence seq;
    CalibrationSampler s;
    seq.start(CalKind::FourCorner, CalBoard{});
    // The corners go to slots 1, 3, 5 and 7 in the order top-left, top-right, bottom-right,
    // bottom-left.
    for (CALPOINT p : {CALPOINT{100, 100}, CALPOINT{900, 100}, CALPOINT{900, 700}, CALPOINT{100, 700}})
        seq.advance(p, s);
    ASSERT_TRUE(seq.finished());
    const auto &p = seq.points();
    // Each derived point is the midpoint of the corners it lies between. The centre is ((100 +
    // 900) / 2, (100 + 700) / 2) = (500, 400), and the right middle takes x 900 with the mean y of
    // 400.
    EXPECT_EQ(p[0].x, 500);
    EXPECT_EQ(p[0].y, 400);
    EXPECT_EQ(p[2].x, 500); // top centre
    EXPECT_EQ(p[2].y, 100);
    EXPECT_EQ(p[4].x, 900); // right middle
    EXPECT_EQ(p[4].y, 400);
    EXPECT_EQ(p[6].y, 700);
    EXPECT_EQ(p[8].x, 100);
}

TEST(CalibrationSequence, BackspaceReturnsToThePreviousTarget)
{
    CalibrationSequence seq;
    CalibrationSampler s;
    seq.start(CalKind::Standard, Strips(0, 4, 6, 0, 0));
    EXPECT_FALSE(seq.back(s)) << "nothing before the first target";
    EXPECT_EQ(seq.paintCount(), 0);
    // With nothing to return to, the sampler's reference stays at its starting value.
    EXPECT_EQ(s.reference().x, CAL_JUMP_START);

    RunThrough(seq, s, 9); // the grid done, the first strip target shown
    // After the nine grid targets the next paint is 11, the left strip's first target.
    EXPECT_EQ(seq.paintCount(), 11);
    ASSERT_TRUE(seq.back(s));
    EXPECT_EQ(seq.paintCount(), 8) << "from the first strip target to the last grid target";
    // The pen must now leave target 7's point, not the one taken again.
    EXPECT_EQ(s.reference().x, 8000);
    // Retaking target 8 jumps straight on to paint 11 again, because paints 9 and 10 are absent on
    // this board.
    seq.advance({4242, 4343}, s);
    EXPECT_EQ(seq.points()[8].x, 4242);
    EXPECT_EQ(seq.paintCount(), 11);

    CalibrationSequence brand;
    brand.start(CalKind::Brand, CalBoard{});
    RunThrough(brand, s, 3);
    // This Brand sequence refuses the back step after three targets, yet counts all three as
    // adjusted.
    EXPECT_FALSE(brand.back(s));
    EXPECT_EQ(brand.adjustCount(), 3);

    CalibrationSequence grid;
    grid.start(CalKind::Grid21, CalBoard{});
    RunThrough(grid, s, 4);
    // rawPoints is indexed by grid number. Grid 4 is the fourth accepted point, 4000, even though
    // it fills no slot.
    EXPECT_EQ(grid.rawPoints()[4].x, 4000);
    ASSERT_TRUE(grid.back(s));
    EXPECT_EQ(grid.rawPoints()[4].x, 0) << "the entry of the target returned to is cleared";
    // Grid 4 is painted as 3, so paint count 3 means target 4 is shown again.
    EXPECT_EQ(grid.paintCount(), 3);
}

TEST(CalibrationGeometry, TargetsAndLabels)
{
    const auto r = CalStandardRects(1280, 1024);
    // The centre target sits at (640, 512) - 10 and is 20 by 20.
    EXPECT_EQ(r[0], QRect(630, 502, 20, 20));
    EXPECT_EQ(r[1], QRect(30, 22, 20, 20));    // (1280/32, 1024/32) - 10
    EXPECT_EQ(r[5], QRect(1230, 982, 20, 20)); // (1280*31/32, 1024*31/32) - 10
    // 310 + 10 = 320, a quarter of 1280, on the top row.
    EXPECT_EQ(r[9], QRect(310, 22, 20, 20));
    // QRect::right() is left + width - 1, so 630 + 20 - 1 = 649.
    EXPECT_EQ(r[0].right(), 649);
    const auto g = CalGridRects(1280, 1024);
    EXPECT_EQ(g[0], r[1]);
    EXPECT_EQ(g[10], r[0]);                      // grid 11, the centre
    EXPECT_EQ(g[6].topLeft(), QPoint(330, 262)); // (1280 * 17 / 64, 1024 * 17 / 64) - 10
    EXPECT_EQ(g[20], r[5]);
    // Label positions: below the target, left and above where the page ends.
    EXPECT_EQ(CalLabelPos(CalKind::Standard, 0, 1280, 1024), QPoint(630 - 30, 521 + 32));
    EXPECT_EQ(CalLabelPos(CalKind::Standard, 1, 1280, 1024), QPoint(30 - 10, 41 + 32));
    // 982 is the top of the bottom-left target. Near the page's lower edge the label goes 32 above
    // it.
    EXPECT_EQ(CalLabelPos(CalKind::Standard, 7, 1280, 1024), QPoint(30 - 10, 982 - 32));
    EXPECT_EQ(CalLabelPos(CalKind::Standard, 13, 1280, 1024), QPoint(1190, 231));
    EXPECT_EQ(CalLabelPos(CalKind::Grid21, 23, 1280, 1024), QPoint(1190, 231));
    EXPECT_EQ(CalLabelPos(CalKind::Grid21, 16, 1280, 1024), QPoint(30 - 15, 982 - 37));
    // Both cases fit x * k + 1 and y * k + 7 for the second argument k: 2 * 1000 + 1 = 2001 and 2
    // * 2000 + 7 = 4007.
    EXPECT_EQ(CalLabelText({1000, 2000}, 2), "[2001,4007]");
    EXPECT_EQ(CalLabelText({1000, 2000}, 1), "[1001,2007]");
}

TEST(HotkeyPictures, NamesByLayout)
{
    struct Case {
        int layout, manufacture, left, right, level;
        const char *basic, *lUp, *rDown, *bLeft;
    };
    const Case cases[] = {
        {4, 1, 6, 0, 0, "sel23Left.png", "sel23LeftLUp.png", "", ""},
        {4, 1, 0, 6, 0, "sel23Right.png", "", "sel23RightRDown.png", ""},
        {2, 1, 6, 6, 0, "ZUVA12All.png", "ZUVA12AllLUp.png", "ZUVA12AllRDown.png", ""},
        {2, 14, 6, 6, 0, "BrevhallAll.png", "BrevhallAllLUp.png", "BrevhallAllRDown.png", ""},
        {6, 12, 6, 6, 6, "TIRK15All.png", "TIRK15AllLUp.png", "TIRK15AllRDown.png", ""},
        {13, 1, 6, 0, 0, "Varka15All.png", "Varka15AllLUp.png", "Varka15AllRDown.png", ""},
        {9, 1, 0, 0, 13, "KM13.png", "", "", "KM13BLeft.png"},
        {104, 1, 4, 4, 4, "child.png", "childLUp.png", "childRDown.png", "childBLeft.png"},
        {5, 1, 6, 6, 0, "", "", "", ""}, // no set of its own: the defaults are drawn
    };
    // An empty expected name compares against the folder path alone, which is what a layout
    // without that picture returns.
    const QString folder = ":/images/hotkey/";
    for (const Case &c : cases) {
        const HotkeyPictureSet s = CalHotkeyPictures(c.layout, c.manufacture, c.left, c.right, c.level);
        EXPECT_EQ(s.basic, folder + c.basic) << c.layout;
        EXPECT_EQ(s.lUp, folder + c.lUp) << c.layout;
        EXPECT_EQ(s.rDown, folder + c.rDown) << c.layout;
        EXPECT_EQ(s.bLeft, folder + c.bLeft) << c.layout;
    }
    const HotkeyPictureSet left = CalHotkeyPictures(4, 1, 6, 0, 0);
    // onlyLeft is set only when the left strip is the single strip present; with both left and
    // right it is 0.
    EXPECT_EQ(left.onlyLeft, 1);
    EXPECT_EQ(left.onlyRight + left.onlyLevel, 0);
    EXPECT_EQ(CalHotkeyPictures(4, 1, 6, 6, 0).onlyLeft, 0);
}

TEST(CalibratePageEnd, WhenAFinishedPageCloses)
{
    struct Case {
        const char *name;
        int frames;
        bool hid, noDriver;
        int request, status;
        bool done, close;
    };
    // Serial boards close after more than 10 frames. HID boards need done, a request and status of
    // 0, and more than 20 frames. Boards without a driver need done and more than 200 frames. A
    // failed or skipped write keeps the page open however long it runs.
    const Case cases[] = {
        {"serial board after 10 repaints", 11, false, false, 0, 0, false, true},
        {"serial board before", 10, false, false, 0, 0, false, false},
        {"HID: write-back pending", 21, true, false, 1, 1, false, false},
        {"HID: written", 21, true, false, 0, 0, true, true},
        {"HID: too early", 20, true, false, 0, 0, true, false},
        {"HID: failed stays", 500, true, false, -1, CAL_FLASH_FAILED, false, false},
        {"HID: writes used up stays", 500, true, false, 0, CAL_FLASH_SKIPPED, false, false},
        {"no driver: request not done", 500, true, true, 0, 1, false, false},
        {"no driver: done", 201, true, true, 0, 0, true, true},
        {"no driver: done early", 200, true, true, 0, 0, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CalFinishedMayClose(c.frames, c.hid, c.noDriver, c.request, c.status, c.done), c.close) << c.name;
}

} // namespace
