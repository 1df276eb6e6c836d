// Hotkey strips, keys, board buttons and pen trays: the hit test on plain,
// mirrored and bent strips, the press and its action at the lift by the
// board's solution, and the guards around them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "foundation/config_globals.h"
#include "foundation/device_solutions.h"
#include "support/pipeline_harness.h"
#include "support/recording_launcher.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"
#include "touch/hotkeys.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_state.h"

using tavimo::test::CalPoints;
using tavimo::test::PipelineHarness;
using tavimo::test::RecordingLauncher;
using tavimo::test::TestBoard;

namespace {

// State codes passed to feed: 1 while the pen touches the board, 3 when it lifts.
constexpr int CONTACT = 1, LIFT = 3;
// The injector's record of one press and release of virtual key 34, Page Down in the key-ID table
// tested at the end.
const char *kPageDown = "keydown(34) keyup(34)";

// Five keys on the left strip: with the harness calibration key i spans
// x 1500..2500 and y 19500 + 1200 i .. 20500 + 1200 i (raw units).
HOTKEYINFO LeftStrip(int keys = 5, int expressKey = 5)
{
    HOTKEYINFO hk{};
    // expressKey selects the solution by id. The default 5 matches the solution SetUp installs at
    // index 0.
    hk.expressKey = expressKey;
    hk.CheckKey = 1;
    hk.nHasLeftKey = keys;
    hk.nHeight = 100;
    hk.nWidth = 100;
    hk.nInterval = 20;
    return hk;
}

CalPoints StripPoints(int keys = 5, bool mirrored = false)
{
    CalPoints p = PipelineHarness::GridPoints();
    // p[9] and p[10] are the centres of the first and last keys, 1200 apart per key.
    p[9] = {2000, 20000};
    p[10] = {2000, 20000 + 1200 * (keys - 1)};
    if (mirrored)
        for (CALPOINT &q : p)
            if (q.x != 0)
                q.x = 133070 - q.x;
    return p;
}

// Saves the solution table and the hotkey settings; installs one solution:
// button 0 the driver's Page Down, 1 compound (Undo), 2 the application's.
class Hotkeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sized from both table dimensions, so the copy of sizeof g_stSolutionInfo fits exactly.
        m_solutions.reset(new SOLUTIONINFO[MAX_SOLUTION_NUM * MAX_SOLUTION_BUTTON_NUM]);
        std::memcpy(m_solutions.get(), g_stSolutionInfo, sizeof g_stSolutionInfo);
        std::memset(g_stSolutionInfo, 0, sizeof g_stSolutionInfo);
        // Solution id 5, three buttons: 0 the driver's Page Down, 1 compound (Undo), 2 the
        // application's.
        AddSolution(0, 5, {{BUTTON_SERVERONLY, 1}, {BUTTON_COMPOUND, 0}, {BUTTON_APPONLY, 0}});
        // Solution id 6 is the one board buttons use. Its button 1 is the driver's Page Down.
        AddSolution(1, 6, {{BUTTON_SERVERONLY, 2}, {BUTTON_SERVERONLY, 1}});
        h = std::make_unique<PipelineHarness>();
        g_strForceKey.hotkeyFlag = 1;
        g_nRightClick = 0;
    }
    void TearDown() override
    {
        // The harness is destroyed before the saved solution table is copied back.
        h.reset();
        std::memcpy(g_stSolutionInfo, m_solutions.get(), sizeof g_stSolutionInfo);
    }

    // Fills row index of the solution table. Each button entry stores the solution id, the button
    // count, the button kind and its value.
    static void AddSolution(int index, int id, std::initializer_list<std::pair<int, int>> buttons)
    {
        int b = 0;
        for (const auto &button : buttons) {
            g_stSolutionInfo[index][b] = {id, static_cast<int>(buttons.size()), button.first, button.second};
            ++b;
        }
    }

    // Connects a board with the given type and hotkeys, then calibrates COM 601 with the given
    // points.
    void connect(int boardType = 0, HOTKEYINFO hk = LeftStrip(), const CalPoints &points = StripPoints())
    {
        TestBoard b;
        b.boardType = boardType;
        b.hotkeys = hk;
        ASSERT_EQ(h->connect(b, false), 0);
        ASSERT_EQ(h->calibrate(601, points), 0);
    }

    // Wraps HotkeyHitTest for COM 601 and returns the side it reports. The key and the offsets
    // inside the key are copied out only when asked for.
    int hit(int x, int y, int *key = nullptr, int *offX = nullptr, int *offY = nullptr)
    {
        int k = -1, side = -1, ox = 0, oy = 0, kx = 0, ky = 0;
        const int r = HotkeyHitTest(601, x, y, &k, &side, &ox, &oy, &kx, &ky);
        if (key)
            *key = k;
        if (offX)
            *offX = ox;
        if (offY)
            *offY = oy;
        return r;
    }

    std::unique_ptr<PipelineHarness> h;

private:
    std::unique_ptr<SOLUTIONINFO[]> m_solutions;
};

// Both edges of a key belong to it. Offsets are measured from the key's top-left corner, so key 4
// spans y 24300 to 25300, and 25301 falls outside the strip.
TEST_F(Hotkeys, EdgesOfAKeyBelongToIt)
{
    connect();
    struct Row {
        int x, y;
        int side, key, offX, offY;
    } rows[] = {
        {1500, 19500, KEY_SIDE_LEFT, 0, 0, 0}, // top-left corner
        {2500, 20500, KEY_SIDE_LEFT, 0, 1000, 1000}, {2501, 20000, KEY_SIDE_NONE, 0, 0, 0},
        {2000, 20600, KEY_SIDE_NONE, 0, 0, 0}, // the gap between keys 0 and 1
        {2000, 20700, KEY_SIDE_LEFT, 1, 500, 0},     {2000, 25300, KEY_SIDE_LEFT, 4, 500, 1000},
        {2000, 25301, KEY_SIDE_NONE, 0, 0, 0},       {66535, 66535, KEY_SIDE_NONE, 0, 0, 0}, // the writing area
    };
    for (const Row &r : rows) {
        int key = -1, ox = -1, oy = -1;
        EXPECT_EQ(hit(r.x, r.y, &key, &ox, &oy), r.side) << r.x << "," << r.y;
        if (r.side != KEY_SIDE_NONE) {
            EXPECT_EQ(key, r.key) << r.x << "," << r.y;
            EXPECT_EQ(ox, r.offX);
            EXPECT_EQ(oy, r.offY);
        }
    }
}

TEST_F(Hotkeys, MirroredBoardFindsItsKeysFromTheOtherEdge)
{
    connect(0, LeftStrip(), StripPoints(5, true));
    int key = -1, ox = -1, oy = -1;
    // Mirrored key 0 spans x 130570 to 131570 (133070 - 2500 to 133070 - 1500).
    EXPECT_EQ(hit(131570, 19500, &key, &ox, &oy), KEY_SIDE_LEFT);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(ox, 0); // measured from the right edge on a mirrored board
    EXPECT_EQ(hit(131070, 24800, &key), KEY_SIDE_LEFT);
    EXPECT_EQ(key, 4);
    // The unmirrored position of key 0 is now writing area.
    EXPECT_EQ(hit(1500, 19500), KEY_SIDE_NONE);
}

TEST_F(Hotkeys, BentStripsOfPressureBoards)
{
    // 25 keys; the middle key lies 600 units below the straight line.
    CalPoints p = StripPoints(25);
    // With 25 keys, p[15] marks the middle of the strip.
    p[15] = {2000, (p[9].y + p[10].y) / 2 + 600};
    for (int type : {2, 0}) {
        // A fresh harness for each board type, so the earlier board and its settings are gone.
        h.reset();
        h = std::make_unique<PipelineHarness>();
        g_strForceKey.hotkeyFlag = 1;
        connect(type, LeftStrip(25, 3), p);
        int key = -1;
        // Key 6 moves down by 300: 27950 is inside it when bent, in key 7 when straight.
        EXPECT_EQ(hit(2000, 27950, &key), KEY_SIDE_LEFT) << type;
        EXPECT_EQ(key, type == 2 ? 6 : 7);
        // 26900 is key 6 on the straight strip, the gap before the bent key 6.
        EXPECT_EQ(hit(2000, 26900, &key), type == 2 ? KEY_SIDE_NONE : KEY_SIDE_LEFT) << type;
    }
}

TEST_F(Hotkeys, EndAreasOnlyWithFlag2AndNothingWithoutStripsOrCalibration)
{
    g_strForceKey.hotkeyFlag = 2;
    connect();
    int key = -1;
    // With flag 2, end areas lie one interval (20) beyond the strip: y 19480 above key 0 and 25320
    // below key 4. They report keys 48 and 49, and the interval itself belongs to neither.
    EXPECT_EQ(hit(2000, 19480, &key), KEY_SIDE_LEFT);
    EXPECT_EQ(key, 48);
    EXPECT_EQ(hit(2000, 19481), KEY_SIDE_NONE);
    EXPECT_EQ(hit(2481, 19000), KEY_SIDE_NONE); // not outward of the inner edge
    EXPECT_EQ(hit(2000, 25320, &key), KEY_SIDE_LEFT);
    EXPECT_EQ(key, 49);
    g_strForceKey.hotkeyFlag = 1;
    EXPECT_EQ(hit(2000, 19480), KEY_SIDE_NONE);

    h.reset();
    h = std::make_unique<PipelineHarness>();
    g_strForceKey.hotkeyFlag = 1;
    TestBoard b;
    b.hotkeys = LeftStrip();
    ASSERT_EQ(h->connect(b, false), 0); // not calibrated
    EXPECT_EQ(hit(2000, 20000), KEY_SIDE_NONE);
    // An unknown COM number gives no side, even with null outputs.
    EXPECT_EQ(HotkeyHitTest(999, 2000, 20000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), KEY_SIDE_NONE);
}

TEST_F(Hotkeys, ATapPerformsTheKeyOnceAtTheLift)
{
    connect();
    h->feed(601, 1, CONTACT, 2000, 20000);
    h->feed(601, 1, CONTACT, 2010, 20000);
    // During the press the key is only remembered in g_nPreButtonNo.
    EXPECT_EQ(g_nPreButtonNo, 0);
    EXPECT_EQ(h->injector.golden(), ""); // nothing while pressed
    h->feed(601, 1, LIFT, 2010, 20000);
    Pub_PenLeftBoard(601, 0, 0, 0);
    // The key is performed once the pen has left the board, and the remembered key is cleared to
    // -1.
    EXPECT_EQ(h->injector.golden(), kPageDown);
    EXPECT_EQ(g_nPreButtonNo, -1);
}

TEST_F(Hotkeys, TheSameKeyWithin200msIsIgnored)
{
    connect();
    // DoKeyPress reads the pressed side from hotkeyPress, so the test sets it by hand.
    hotkeyPress.side = KEY_SIDE_LEFT;
    for (int gap : {150, 250}) {
        h->injector.clear();
        DoKeyPress(601, 0);
        h->advance(gap);
        DoKeyPress(601, 0);
        EXPECT_EQ(h->injector.golden(), gap == 150 ? std::string(kPageDown) : std::string(kPageDown) + " " + kPageDown)
            << gap;
        // A long pause keeps the next round clear of the 200 ms repeat window.
        h->advance(1000);
    }
}

TEST_F(Hotkeys, HoldingAKeyOver3000msSwitchesTouchOffAndOn)
{
    // Long presses over 3000 ms toggle touch only in hotkey mode 1. The first round turns touch
    // off and the second turns it back on.
    g_nHotkeyMode = 1;
    connect();
    for (int expected : {0, 1}) {
        h->feed(601, 1, CONTACT, 2000, 20000);
        h->advance(3001);
        h->feed(601, 1, CONTACT, 2000, 20000);
        EXPECT_EQ(pipeline.longPressFlag, 1);
        Pub_PenLeftBoard(601, 0, 0, 0);
        EXPECT_EQ(g_nEnableTouch, expected);
        h->advance(500);
    }
    EXPECT_TRUE(h->hub.waitFor("RefreshMenu", 2));
}

TEST_F(Hotkeys, HeldKeyGoesToTheRunningApplicationOnce)
{
    connect();
    h->attachApp();
    h->feed(601, 1, CONTACT, 2000, 20000);
    // Holding past 800 ms sends the key to the application. A further 100 ms of holding posts
    // nothing more.
    h->advance(801);
    h->feed(601, 1, CONTACT, 2000, 20000);
    h->advance(100);
    h->feed(601, 1, CONTACT, 2000, 20000);
    ASSERT_EQ(h->app.messages(0x592).size(), 1u);
    EXPECT_EQ(h->app.messages(0x592)[0].wParam, 5 * 2 + 1);
}

TEST_F(Hotkeys, KeyTypesDecideWhoPerformsTheKey)
{
    RecordingLauncher launcher;
    // With an application path and start mode 1, an application button pressed while the
    // application is absent starts it through the launcher.
    std::snprintf(g_szAppPath, sizeof g_szAppPath, "%s", "/opt/wb/whiteboard");
    g_nHowToStartApp = 1;
    connect();
    hotkeyPress.side = KEY_SIDE_LEFT;
    struct Row {
        int key;
        bool app;
        const char *keys;
        size_t posts;
        size_t starts;
    } rows[] = {
        {0, true, kPageDown, 0, 0},                                      // the driver's key
        {1, false, "keydown(17) keydown(90) keyup(17) keyup(90)", 0, 0}, // compound without the application
        {1, true, "", 1, 0},
        {2, true, "", 1, 0},  // the application's
        {2, false, "", 0, 1}, // ... which is started first
    };
    for (const Row &r : rows) {
        h->injector.clear();
        h->app.clear();
        if (r.app)
            h->attachApp();
        else
            g_nAppRunning = 0;
        const size_t before = launcher.starts().size();
        // Waiting 300 ms keeps each press outside the 200 ms guard against repeats.
        h->advance(300);
        DoKeyPress(601, r.key);
        EXPECT_EQ(h->injector.golden(), r.keys) << r.key << " " << r.app;
        EXPECT_EQ(h->app.messages(0x592).size(), r.posts) << r.key << " " << r.app;
        EXPECT_EQ(launcher.starts().size() - before, r.starts) << r.key << " " << r.app;
    }
}

TEST_F(Hotkeys, KeysOutsideTheSolutionAreIgnored)
{
    connect();
    hotkeyPress.side = KEY_SIDE_LEFT;
    // Key 3 lies beyond the solution's three buttons. 103, 150 and 153 are also outside it, as are
    // -1 and 100000. Each returns 0 and does nothing.
    for (int key : {-1, 3, 103, 150, 153, 100000}) {
        h->advance(300);
        EXPECT_EQ(DoKeyPress(601, key), 0);
    }
    EXPECT_EQ(h->injector.golden(), "");
    EXPECT_TRUE(h->app.messages().empty());
}

TEST_F(Hotkeys, BoardButtonsAreKeysOfSolution6)
{
    connect(1);
    // On board type 1, button data 2 selects key 1 and 0 selects key -1. Neither touches the strip
    // side.
    Pub_ProcessButtonData(601, 2);
    EXPECT_EQ(g_nPreButtonNo, 1);
    EXPECT_EQ(hotkeyPress.side, KEY_SIDE_NONE);
    h->advance(300);
    DoKeyPress(601, g_nPreButtonNo);
    EXPECT_EQ(h->injector.golden(), kPageDown); // solution 6, button 1
    h->injector.clear();
    Pub_ProcessButtonData(601, 0); // key -1
    h->advance(300);
    DoKeyPress(601, g_nPreButtonNo);
    EXPECT_EQ(h->injector.golden(), "");
    // An unknown COM number is only exercised. Nothing is checked.
    Pub_ProcessButtonData(999, 1); // unknown board
}

TEST_F(Hotkeys, RightBoardOfTheDualSetupAdds150)
{
    g_nDualMode = 3;
    connect();
    g_cPool.ConInfo[g_cPool.GetSeq(601)].mapType = MAP_TYPE_RIGHT_HALF;
    // In dual mode 3, a board mapped to the right half adds 150 to its key, so key 3 becomes 153,
    // outside the solution.
    Pub_ProcessKeyPress(601, 1, CONTACT, 3, KEY_SIDE_LEFT, 0, 0, 0, 0);
    EXPECT_EQ(g_nPreButtonNo, 153);
    h->advance(300);
    DoKeyPress(601, g_nPreButtonNo);
    EXPECT_EQ(h->injector.golden(), "");
}

TEST_F(Hotkeys, TestPageShowsTheKeyAndPenTraysTheirPen)
{
    connect();
    h->setStatus(601, COM_STATUS_TEST_PAGE);
    // y 20700 is the top edge of key 1.
    h->feed(601, 1, CONTACT, 2000, 20700);
    ASSERT_TRUE(h->hub.waitFor("GetTestButton", 1));
    const auto info = h->hub.events("GetTestButton")[0].args[1].value<TESTBUTTONINFO>();
    EXPECT_EQ(info.buttonNo, 1);
    EXPECT_EQ(info.posFlag, KEY_SIDE_LEFT);
    Pub_ProcessPentrayData(601, 2, 7);
    ASSERT_TRUE(h->hub.waitFor("GetTestPoint", 1));
    const TESTPOINTINFO tp = h->hub.lastTestPoint();
    EXPECT_EQ(tp.penType, 10);
    h->setStatus(601, COM_STATUS_NORMAL);
    h->attachApp();
    // In normal status the tray posts message 0x591 to the application, and a repeat of the same
    // pen posts nothing.
    Pub_ProcessPentrayData(601, 2, 7);
    Pub_ProcessPentrayData(601, 2, 7); // the same pen again: nothing new
    ASSERT_EQ(h->app.messages(0x591).size(), 1u);
    EXPECT_EQ(h->app.messages(0x591)[0].wParam, 30);
    EXPECT_EQ(h->app.messages(0x591)[0].lParam, 2);
}

TEST_F(Hotkeys, SimulatedKeysReachTheApplicationOnly)
{
    // The arguments are the solution id and the key. Only an application button of a known
    // solution, while the application runs, posts message 0x592. The driver's key returns 0
    // without posting or injecting. A key or solution outside the table returns -1.
    EXPECT_EQ(Pub_SimulateKeyPress(5, 2), -1); // the application is not running
    h->attachApp();
    EXPECT_EQ(Pub_SimulateKeyPress(5, 2), 0);
    EXPECT_EQ(Pub_SimulateKeyPress(5, 0), 0); // the driver's own key: nothing here
    EXPECT_EQ(Pub_SimulateKeyPress(5, 3), -1);
    EXPECT_EQ(Pub_SimulateKeyPress(5, -1), -1);
    EXPECT_EQ(Pub_SimulateKeyPress(77, 0), -1);
    ASSERT_EQ(h->app.messages(0x592).size(), 1u);
    EXPECT_EQ(h->app.messages(0x592)[0].wParam, 5 * 2);
    EXPECT_EQ(h->injector.golden(), "");
}

// Key ids 0 to 20 map to Windows virtual-key codes, such as 17 for Control, 33 and 34 for Page Up
// and Page Down, and 112 for F1. Ids outside that range map to 0.
TEST(KeyIds, VirtualKeysOfTheOemMaps)
{
    const int expected[21] = {162, 163, 17, 160, 161, 16,  164, 165, 18,  91, 91,
                              92,  9,   27, 33,  34,  112, 113, 114, 115, 121};
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(KeyIdToVirtualKey(i), expected[i]) << i;
    EXPECT_EQ(KeyIdToVirtualKey(21), 0);
    EXPECT_EQ(KeyIdToVirtualKey(-1), 0);
}

} // namespace
