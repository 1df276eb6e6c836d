// Pen-up and mouse emulation through the pipeline: clicks, double-click
// assistance, press-and-hold right click, the EM side button, the rover and
// the lock of the pen-up entry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/config_globals.h"
#include "support/pipeline_harness.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_state.h"
#include "touch/pub_board.h"

using tavimo::test::InjectedEvent;
using tavimo::test::PipelineHarness;
using tavimo::test::TestBoard;

namespace {

// Report codes passed as the third argument of feed.
constexpr int CONTACT = 1, LIFT = 3, SIDE = 4, ROVER = 8;
// One pixel of the 1920 x 1080 screen in absolute units (65535 / size).
constexpr int PIX_X = 34, PIX_Y = 60;

// The harness board maps raw 2a + 1001 to absolute a, give or take a unit;
// this is the raw point that maps to a exactly.
int Raw(int abs)
{
    // Searches raw values within 4 of 2a + 1001 for the first one that maps exactly to abs,
    // falling back to 2a + 1001. The x mapping is used for both axes.
    for (int r = 2 * abs + 1001 - 4; r <= 2 * abs + 1001 + 4; ++r)
        if (PipelineHarness::Map(601, r, 66535).x == abs)
            return r;
    return 2 * abs + 1001;
}
int PixelX(int absX)
{
    // Truncates: absX 30000 gives 1920 * 0.45777 = 878.9, so 878; PixelY gives 494 for the same
    // value.
    return static_cast<int>(1920 * (absX / 65535.0));
}
int PixelY(int absY)
{
    return static_cast<int>(1080 * (absY / 65535.0));
}
std::string Move(int absX, int absY)
{
    return "move(" + std::to_string(PixelX(absX)) + "," + std::to_string(PixelY(absY)) + ")";
}

int Count(const std::vector<InjectedEvent> &events, InjectedEvent::Kind kind, int a = -1)
{
    int n = 0;
    // a is the button number in these tests (0 for clicks, 1 for the right click, 2 for the middle
    // drag). A negative a counts every event of the kind.
    for (const InjectedEvent &e : events)
        n += e.kind == kind && (a < 0 || e.a == a);
    return n;
}

TestBoard Board(int boardType)
{
    // Only boardType is set; the other fields keep the harness defaults.
    TestBoard b;
    b.boardType = boardType;
    return b;
}

void Contact(PipelineHarness &h, int absX, int absY, int pen = 1)
{
    h.feed(601, pen, CONTACT, Raw(absX), Raw(absY));
}
void Lift(PipelineHarness &h, int absX, int absY, int pen = 1)
{
    h.feed(601, pen, LIFT, Raw(absX), Raw(absY));
}

struct TapCase {
    const char *name;
    // Sideways movement between the two contacts of the tap.
    int movedX; // absolute units
    int ms;
    int click;
};

void PrintTo(const TapCase &c, std::ostream *os)
{
    *os << c.name;
}

class TapTest : public ::testing::TestWithParam<TapCase> {};

TEST_P(TapTest, ShortTapsThatStayPutAreClicks)
{
    const TapCase &c = GetParam();
    PipelineHarness h;
    // Cleared here, unlike in the press-and-hold tests, so a still contact of 1999 ms is judged as
    // a tap.
    g_nRightClick = 0;
    ASSERT_EQ(h.connect(Board(2)), 0);
    Contact(h, 30000, 30000);
    h.advance(c.ms);
    Contact(h, 30000 + c.movedX, 30000);
    Lift(h, 30000 + c.movedX, 30000);
    EXPECT_EQ(g_nIsClick1, c.click);
    EXPECT_EQ(g_nLeftDown, 0);
}

// The cases bracket both limits: 9 pixels still clicks while 10 does not, and 1999 ms clicks while
// 2000 does not.
INSTANTIATE_TEST_SUITE_P(Taps, TapTest,
                         ::testing::Values(TapCase{"moved_9px_200ms", 9 * PIX_X, 200, 1},
                                           TapCase{"moved_10px_200ms", 10 * PIX_X, 200, 0},
                                           TapCase{"still_1999ms", 0, 1999, 1}, TapCase{"still_2000ms", 0, 2000, 0}));

struct DClickCase {
    int boardType;
    int apartMs;
    bool doubleClick;
};

class DoubleClickTest : public ::testing::TestWithParam<DClickCase> {};

TEST_P(DoubleClickTest, TwoTapsWithinTheBoardsWindowBecomeADoubleClick)
{
    const DClickCase &c = GetParam();
    PipelineHarness h;
    g_nRightClick = 0;
    ASSERT_EQ(h.connect(Board(c.boardType)), 0);
    // The window runs from the last contact of the first tap to the lift of
    // the second.
    Contact(h, 30000, 30000);
    Lift(h, 30000, 30000);
    // Contact and lift of the first tap are instant, so 1999 gives 1989 ms before the second
    // contact plus 10 ms held: 1999 in all.
    h.advance(c.apartMs - 10);
    Contact(h, 30000 + 6 * PIX_X, 30000 + 6 * PIX_Y);
    h.advance(10);
    Lift(h, 30000 + 6 * PIX_X, 30000 + 6 * PIX_Y);
    // A tap clicks once; the double click of a non-portable set-up twice, each
    // press released before the next.
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown, 0), c.doubleClick ? 4 : 2)
        << c.boardType << " " << c.apartMs;
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonUp, 0), c.doubleClick ? 4 : 2);
    EXPECT_EQ(g_nLeftDown, 0);
}

// Board 2 accepts two taps up to 1999 ms apart and board 14 up to 799 ms.
INSTANTIATE_TEST_SUITE_P(Windows, DoubleClickTest,
                         ::testing::Values(DClickCase{2, 1999, true}, DClickCase{2, 2000, false},
                                           DClickCase{14, 799, true}, DClickCase{14, 800, false}));

TEST(DoubleClick, FarApartOrLeftToTheSystem)
{
    struct Row {
        int dx;
        int dclickTime;
        int dclickOffset;
        bool doubleClick;
    } rows[] = {{7 * PIX_X, 0, 0, false}, {0, 500, 4, false}, {0, 0, 0, true}};
    for (const Row &r : rows) {
        PipelineHarness h;
        g_nRightClick = 0;
        g_DclickTime = r.dclickTime;
        g_DclickOffset = r.dclickOffset;
        ASSERT_EQ(h.connect(Board(2)), 0);
        Contact(h, 30000, 30000);
        Lift(h, 30000, 30000);
        h.advance(300);
        Contact(h, 30000 + r.dx, 30000);
        Lift(h, 30000 + r.dx, 30000);
        EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown, 0), r.doubleClick ? 4 : 2) << r.dx;
        EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonUp, 0), r.doubleClick ? 4 : 2) << r.dx;
    }
}

TEST(PressAndHold, StillForMoreThan600msIsARightClick)
{
    // 600 ms is the last value that stays a tap and 601 the first right click.
    for (int ms : {600, 601}) {
        PipelineHarness h;
        ASSERT_EQ(h.connect(Board(2)), 0);
        Contact(h, 30000, 30000);
        h.advance(ms);
        Contact(h, 30000, 30000);
        Lift(h, 30000, 30000);
        const std::string p = Move(30000, 30000);
        if (ms == 601) // the held point moves the cursor; the right click follows; the lift adds nothing
            EXPECT_EQ(h.injector.golden(), p + " " + p + " down(1) up(1)");
        else // still held: the tap becomes a click at the cursor at the lift
            EXPECT_EQ(h.injector.golden(), p + " " + p + " down(0) down(0) down(0) move(" +
                                               std::to_string(PixelX(30000)) + "," + std::to_string(PixelY(30000)) +
                                               ") up(0)");
    }
}

TEST(PressAndHold, MovingThreePixelsReplaysTheHeldPointsAsADrag)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(2)), 0);
    Contact(h, 30000, 30000);
    h.advance(100);
    Contact(h, 30000, 30000 + 2 * PIX_Y); // still inside: held too
    h.advance(100);
    Contact(h, 30000 + 3 * PIX_X, 30000); // 3 pixels: out of the hold
    h.advance(700);
    Contact(h, 30000 + 3 * PIX_X, 30000);
    const std::string a = Move(30000, 30000), b = Move(30000, 30000 + 2 * PIX_Y), c = Move(30000 + 3 * PIX_X, 30000);
    // Once the contact leaves the hold by 3 pixels, the held points a and b are replayed with the
    // left button pressed from a, followed by the new point.
    EXPECT_EQ(h.injector.golden(), a + " " + b + " " + a + " down(0) " + b + " " + c + " " + c);
}

TEST(PressAndHold, ASecondFingerCancelsTheRightClick)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(2)), 0);
    Contact(h, 30000, 30000);
    // Pen 2 touches before the hold time runs out.
    Contact(h, 50000, 30000, 2);
    h.advance(100);
    Contact(h, 30000, 30000);
    h.advance(601);
    Contact(h, 30000, 30000);
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown, 1), 0);
    EXPECT_EQ(g_nLeftDown, 1); // the main pen writes instead
}

TEST(EmPen, SideButtonThenLiftIsARightClick)
{
    // 5 and 6 side-button reports bracket the count needed with g_nEMLMD 1.
    for (int reports : {5, 6}) {
        PipelineHarness h;
        g_nEMLMD = 1;
        ASSERT_EQ(h.connect(Board(1)), 0);
        for (int i = 0; i < reports; ++i)
            h.feed(601, 1, SIDE, Raw(20000), Raw(20000));
        h.feed(601, 1, LIFT, Raw(20000), Raw(20000));
        const std::string p = Move(20000, 20000);
        // Five reports are not enough with LMD 1: the lift only hovers.
        EXPECT_EQ(h.injector.golden(), reports == 6 ? p + " down(1) up(1)" : p) << reports;
    }
}

TEST(EmPen, StrokeEndsAtTheSecondLiftReport)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(1)), 0);
    h.feed(601, 1, CONTACT, Raw(20000), Raw(20000));
    h.feed(601, 1, LIFT, Raw(20000), Raw(20000));
    // The first lift report leaves the button pressed; only the second releases it.
    EXPECT_EQ(g_nLeftDown, 1);
    h.feed(601, 1, LIFT, Raw(20000), Raw(20000));
    EXPECT_EQ(g_nLeftDown, 0);
    const std::string p = Move(20000, 20000);
    EXPECT_EQ(h.injector.golden(), p + " down(0) " + p + " up(0)");
}

struct SwipeCase {
    const char *name;
    int dx; // signed: negative is right to left
    int dy;
    const char *endKeys;
};

void PrintTo(const SwipeCase &c, std::ostream *os)
{
    *os << c.name;
}

class RoverTest : public ::testing::TestWithParam<SwipeCase> {};

TEST_P(RoverTest, HorizontalSwipeTurnsThePage)
{
    const SwipeCase &c = GetParam();
    PipelineHarness h;
    ASSERT_EQ(h.connect(Board(2)), 0);
    const int x0 = 40000, y0 = 30000;
    for (int i = 0; i <= 3; ++i)
        h.feed(601, 1, ROVER, Raw(x0 + c.dx * i / 3), Raw(y0 + c.dy * i / 3));
    EXPECT_EQ(g_nAppState, 8);
    const int wheels = Count(h.injector.events(), InjectedEvent::Wheel);
    h.injector.clear();
    // Leaving the board ends the rover; the keys it sends are compared against endKeys.
    Pub_PenLeftBoard(601, 0, 0, 0);
    EXPECT_EQ(h.injector.golden(), c.endKeys);
    EXPECT_EQ(g_nAppState, 3);
    // A wheel event is expected only when vertical travel exceeds 2500 units.
    EXPECT_EQ(wheels, c.dy > 2500 ? 1 : 0);
}

// Horizontal travel must exceed 1000 units; exactly 1000 sends no keys.
INSTANTIATE_TEST_SUITE_P(Swipes, RoverTest,
                         ::testing::Values(SwipeCase{"right_to_left_1001", -1001, 0, "keydown(34) keyup(34)"},
                                           SwipeCase{"left_to_right_1001", 1001, 0, "keydown(33) keyup(33)"},
                                           SwipeCase{"right_to_left_1000", -1000, 0, ""},
                                           SwipeCase{"vertical_scrolls_while_moving", 300, 3000, ""}));

TEST(Rover, MiddleButtonDragWithRover2)
{
    PipelineHarness h;
    g_nRover = 2;
    ASSERT_EQ(h.connect(Board(2)), 0);
    for (int i = 0; i < 4; ++i)
        h.feed(601, 1, ROVER, Raw(40000 + 500 * i), Raw(30000));
    Pub_PenLeftBoard(601, 0, 0, 0);
    const auto ev = h.injector.events();
    EXPECT_EQ(Count(ev, InjectedEvent::ButtonDown, 2), 1);
    EXPECT_EQ(Count(ev, InjectedEvent::ButtonUp, 2), 1);
    // The middle button is released only at the leave, so the button-up is the last event.
    EXPECT_EQ(ev.back().kind, InjectedEvent::ButtonUp);
}

// The pen-up entry takes the pipeline lock whatever the reason code: a user
// interface thread ending a calibration must not change pen state while a
// reader thread is inside the pipeline.
TEST(PenLeftBoard, OutsideEntryWaitsForThePipelineWhateverTheReason)
{
    PipelineHarness h;
    g_nRightClick = 0;
    ASSERT_EQ(h.connect(Board(2)), 0);
    Contact(h, 30000, 30000);
    // Each reason code is tried while this thread holds g_mutexCursorData. The UI thread must
    // still be blocked after 30 ms and finish once the lock is released.
    for (int position : {0, 2, 3, 4}) {
        std::unique_lock<PipelineMutex> held(g_mutexCursorData);
        std::atomic<bool> done{false};
        std::thread ui([&] {
            Pub_PenLeftBoard(601, 0, 0, position);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(done.load()) << position;
        held.unlock();
        ui.join();
        EXPECT_TRUE(done.load());
    }
    EXPECT_EQ(g_nLeftDown, 0);
    // The lift is recorded for pen 1 of this connection's slot.
    EXPECT_EQ(g_nPenReleased[g_cPool.GetSeq(601)][1], 1);
}

TEST(PenLeftBoard, ZeroScreenSizeDividesNothing)
{
    PipelineHarness h;
    g_nRightClick = 0;
    ASSERT_EQ(h.connect(Board(2)), 0);
    Contact(h, 30000, 30000);
    const int seq = g_cPool.GetSeq(601);
    // The screen size is zeroed mid-stroke; the following contact and lift must end with the
    // button released.
    g_cPool.ConInfo[seq].ActScreenX = 0;
    g_cPool.ConInfo[seq].ActScreenY = 0;
    Contact(h, 30010, 30000);
    Lift(h, 30010, 30000);
    EXPECT_EQ(g_nLeftDown, 0);
}

} // namespace
