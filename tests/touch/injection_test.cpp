// Injection: multi-touch ids, the library binding, the three injection modes
// and the key strokes, recorded against golden sequences.
#include <gtest/gtest.h>
#include <set>

#include <string>
#include <vector>

#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/platform_services.h"
#include "platform/uinput_touch.h"
#include "support/fake_desktop_windows.h"
#include "support/pipeline_harness.h"
#include "support/recording_launcher.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"
#include "touch/cursor_data.h"
#include "touch/gui_state.h"
#include "touch/input_injection.h"
#include "touch/pipeline_state.h"
#include "touch/screen_geometry.h"

#include <algorithm>
#include <memory>

using tavimo::test::FakeDesktopWindows;
using tavimo::test::PipelineHarness;
using tavimo::test::RecordingLauncher;
using tavimo::test::TestBoard;

namespace {

// Slot of board 601 in the connection pool; the tests call it only after h.connect has registered
// that board, and index per-board arrays such as g_nPenReleased with it.
int Seq()
{
    return g_cPool.GetSeq(601);
}

// The board's pen 1 as the main pen.
void MakeMainPen(int pen = 1)
{
    // Allocates the contact id of the pen on board 601 and makes it the work pen; a zero released
    // flag is how the tests put a pen down on the board.
    g_nWorkPenID = MT_AllocPenID(Seq(), pen);
    g_nPenReleased[Seq()][pen] = 0;
}

// Ids 1 to 29 are shared by all slots together: slot 0's 29 pens use them all, so slot 1 is
// refused. Freeing 12 and then 5 shows that reuse takes the lowest free id, not the most recently
// freed one. A negative slot or a pen number of 30 is refused outright.
TEST(MultiTouchIds, TwentyNineIdsThenRefusalAndTheLowestFreeIdIsReused)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    for (int p = 1; p <= 29; ++p)
        ASSERT_EQ(MT_AllocPenID(0, p), p);
    EXPECT_EQ(MT_AllocPenID(1, 1), -1); // the 30th pen
    EXPECT_EQ(MT_AllocPenID(0, 7), 7);  // a pen keeps its id
    MT_FreePenID(0, 12);
    MT_FreePenID(0, 5);
    EXPECT_EQ(MT_AllocPenID(1, 1), 5);
    EXPECT_EQ(MT_AllocPenID(1, 2), 12);
    EXPECT_EQ(MT_FindPenByContact(12), 2); // slot 1's column
    EXPECT_EQ(MT_AllocPenID(-1, 1), -1);
    EXPECT_EQ(MT_AllocPenID(0, 30), -1);
}

// With no work pen (g_nWorkPenID 0) a press injects nothing and leaves g_nLeftDown at 0.
TEST(MultiTouchIds, NoMainPenMeansNoPress)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    g_nWorkPenID = 0;
    EXPECT_EQ(MT_FindPenByContact(0), 0); // column 0 always holds 0
    // An id held by no pen yields 30 here.
    EXPECT_EQ(MT_FindPenByContact(17), 30);
    SimulateMouseDown(1, 601, 100, 100);
    EXPECT_EQ(h.injector.golden(), "");
    EXPECT_EQ(g_nLeftDown, 0);
}

// One InitMT outcome: whether the library is found, which export it lacks, what its init and
// device count report, and the g_nIsMTOK and unload count expected from that.
struct BindCase {
    const char *name;
    bool present;
    const char *missing; // export the stub lacks, or ""
    int initResult;
    int deviceCount;
    int isMTOK;
    int unloads;
};

void PrintTo(const BindCase &c, std::ostream *os)
{
    *os << c.name;
}

class BindTest : public ::testing::TestWithParam<BindCase> {};

// Every case counts exactly one load attempt, even no_library. A failed binding leaves g_nIsMTOK
// at 2 and a good one at 1. With g_nMTSupport 0 a bound library is then used only as a virtual
// mouse (the v-prefixed events), and every failure falls back to the plain injector.
TEST_P(BindTest, EveryFailureEndsInPlainMode)
{
    const BindCase &c = GetParam();
    PipelineHarness h;
    h.useLibrary(c.present);
    // An empty string removes no export; only a non-empty name goes into the stub's missing set.
    if (*c.missing)
        h.injector.missingExports.insert(c.missing);
    h.injector.initResult = c.initResult;
    h.injector.deviceCount = c.deviceCount;
    InitMT();
    EXPECT_EQ(g_nIsMTOK, c.isMTOK);
    EXPECT_EQ(h.injector.loads, 1);
    EXPECT_EQ(h.injector.unloads, c.unloads);
    InitMT(); // tried once until a board disconnects
    EXPECT_EQ(h.injector.loads, 1);

    // Turns native touch off, so even a bound library serves only as a virtual mouse in the click
    // below.
    g_nMTSupport = 0;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    MakeMainPen();
    h.injector.clear();
    SimulateMouseDown(1, 601, 0, 0);
    SimulateMouseUp(1, 601, 0, 0);
    EXPECT_EQ(h.injector.golden(),
              c.isMTOK == 1 ? "vmove(0,0) vdown(0) vmove(0,0) vup(0)" : "move(0,0) down(0) move(0,0) up(0)");
}

// no_library and both missing-export cases fail before init and expect no unload; init_fails,
// init_negative and no_device fail after loading and expect one unload.
INSTANTIATE_TEST_SUITE_P(InitMT, BindTest,
                         ::testing::Values(BindCase{"no_library", false, "", 1, 1, 2, 0},
                                           BindCase{"lacks_Mt_Liftoff", true, "Mt_Liftoff", 1, 1, 2, 0},
                                           BindCase{"lacks_MiddleClick", true, "MiddleClick", 1, 1, 2, 0},
                                           BindCase{"init_fails", true, "", 0, 1, 2, 1},
                                           BindCase{"init_negative", true, "", -3, 1, 2, 1},
                                           BindCase{"no_device", true, "", 1, 0, 2, 1},
                                           BindCase{"bound", true, "", 1, 1, 1, 0}));

// The library's presence, g_nMTSupport, g_nEnableMT, whether board 601 is mapped to the second
// screen, and the sequence the recorder must hold.
struct ModeCase {
    const char *name;
    bool library;
    int mtSupport;
    int enableMT;
    bool secondScreen;
    const char *golden; // click at absolute (32767, 16383)
};

void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTest, EachCallPicksItsMode)
{
    const ModeCase &c = GetParam();
    PipelineHarness h({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    h.useLibrary(c.library);
    g_nMTSupport = c.mtSupport;
    g_nEnableMT = c.enableMT;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    // Maps board 601 to the 1280x1024 screen at x 1920, so x becomes 1920 + 639 = 2559 and y
    // becomes 16383*1024/65535 = 255.
    if (c.secondScreen)
        Pub_SetScreenParm(601, 1280, 1024, 1920, 0);
    MakeMainPen();
    h.injector.clear();
    SimulateMouseDown(1, 601, 32767, 16383);
    SimulateMouseMove(601, 32767, 32767);
    SimulateMouseUp(1, 601, 32767, 32767);
    EXPECT_EQ(h.injector.golden(), c.golden);
    EXPECT_EQ(g_nLeftDown, 0);
}

// Without the library, injection is plain whatever the flags. With it, native touch needs both
// flags and the first screen; otherwise the virtual mouse is used. Native touch sends one contact
// per press or move and a liftoff, with no separate button events.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTest,
    ::testing::Values(
        ModeCase{"plain", false, 1, 1, false, "move(959,269) down(0) move(959,539) move(959,539) up(0)"},
        ModeCase{"virtual_mouse", true, 0, 1, false, "vmove(959,269) vdown(0) vmove(959,539) vmove(959,539) vup(0)"},
        ModeCase{"touch_disabled", true, 1, 0, false, "vmove(959,269) vdown(0) vmove(959,539) vmove(959,539) vup(0)"},
        ModeCase{"native_touch", true, 1, 1, false, "contact(1,959,269) contact(1,959,539) liftoff(1)"},
        ModeCase{"second_screen", true, 1, 1, true,
                 "vmove(2559,255) vdown(0) vmove(2559,511) vmove(2559,511) vup(0)"}));

// Right-click at (0, 65535) lands at (0, 1080), since full scale maps to the screen height itself.
// The right button and the wheel follow the mode, while the middle button goes through the plain
// injector in both cases.
TEST(Injection, RightClickWheelAndMiddleButtonByMode)
{
    for (bool library : {false, true}) {
        PipelineHarness h;
        h.useLibrary(library);
        g_nMTSupport = 0;
        ASSERT_EQ(h.connect(TestBoard{}), 0);
        MakeMainPen();
        h.injector.clear();
        SimulateMouseRight(1, 601, 0, 65535);
        SimulateMouseWheel(-1);
        SimulateMiddleClick(0);
        SimulateMiddleUp(0);
        EXPECT_EQ(h.injector.golden(), library ? "vmove(0,1080) vdown(1) vup(1) vwheel(-1) down(2) up(2)"
                                               : "move(0,1080) down(1) up(1) wheel(-1) down(2) up(2)");
    }
}

// The X server ignores a press of a button already down: each press is
// released before the next, or the client sees a single click.
TEST(Injection, DoubleClickIsTwoClicksUnlessPortable)
{
    struct Row {
        bool library;
        int portable;
        int boardType;
        int enableMT;
        const char *golden;
    } rows[] = {
        {false, 0, 2, 0, "move(0,0) down(0) move(0,0) up(0) move(0,0) down(0) move(0,0) up(0)"},
        {false, 1, 2, 0, "move(0,0) down(0) move(0,0) up(0)"},
        // The system's own touch input double-clicks for these boards.
        {false, 0, 0, 1, ""},
        {false, 0, 2, 1, "move(0,0) down(0) move(0,0) up(0) move(0,0) down(0) move(0,0) up(0)"},
        // The library takes its presses as they always were.
        {true, 0, 2, 0, "vmove(0,0) vdown(0) vmove(0,0) vmove(0,0) vmove(0,0) vup(0)"},
        {true, 1, 2, 0, "vmove(0,0) vdown(0) vmove(0,0) vup(0)"},
    };
    // Each row gets a fresh harness and its own flags; a failing row is reported with its library,
    // portable and board-type values.
    for (const Row &r : rows) {
        PipelineHarness h;
        h.useLibrary(r.library);
        g_nMTSupport = 1;
        g_nEnableMT = r.enableMT;
        g_nPortable = r.portable;
        TestBoard b;
        b.boardType = r.boardType;
        ASSERT_EQ(h.connect(b), 0);
        MakeMainPen();
        h.injector.clear();
        SimulateMouseDClick(1, 601, 0, 0);
        EXPECT_EQ(h.injector.golden(), r.golden) << r.library << " " << r.portable << " " << r.boardType;
    }
}

// Nothing with code 0x593 is sent until g_nSendMainPenToApp is set. After that, each press, move
// and release sends one message. The test expects wParam = m*0x30000 + phase*0x10000 + x, with
// phase 1 for press, 2 for move and 0 for release, and lParam holding y; 65535 maps to x 1920 and
// y 1080.
TEST(Injection, MainPenIsReportedToTheApplicationWhenAsked)
{
    PipelineHarness h;
    h.attachApp();
    g_nMTSupport = 0;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    MakeMainPen();
    const int m = g_nWorkPenID;
    SimulateMouseDown(1, 601, 0, 0); // not asked for yet
    SimulateMouseUp(1, 601, 0, 0);
    EXPECT_TRUE(h.app.messages(0x593).empty());
    g_nSendMainPenToApp = 1;
    SimulateMouseDown(1, 601, 65535, 0);
    SimulateMouseMove(601, 65535, 65535);
    SimulateMouseUp(1, 601, 65535, 65535);
    const auto msgs = h.app.messages(0x593);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].wParam, m * 0x30000 + 1 * 0x10000 + 1920);
    EXPECT_EQ(msgs[0].lParam, 0);
    EXPECT_EQ(msgs[1].wParam, m * 0x30000 + 2 * 0x10000 + 1920);
    EXPECT_EQ(msgs[1].lParam, 1080);
    EXPECT_EQ(msgs[2].wParam, m * 0x30000 + 0 * 0x10000 + 1920);
}

// In native touch mode a hover with only the main pen down becomes a plain cursor move. Once a
// second pen is marked down, the next hover is dropped, so only move(0,0) is recorded.
TEST(Injection, NativeTouchHoverOnlyWithOneFinger)
{
    PipelineHarness h;
    h.useLibrary(true);
    g_nMTSupport = 1;
    g_nEnableMT = 1;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    MakeMainPen();
    h.injector.clear();
    SimulateMouseMove(601, 0, 0);
    g_nPenReleased[Seq()][2] = 0; // a second finger
    SimulateMouseMove(601, 65535, 0);
    EXPECT_EQ(h.injector.golden(), "move(0,0)");
}

// The work pen m1 is allocated but not down, so a contact from pen 2 makes m2 both the work pen
// and the multi-touch work pen, and the application gets four messages with code 0x591. Lifting
// clears g_nMTWorkPenID, and a lift of an id already up injects nothing.
TEST(Injection, ContactOfAnotherIdTakesOverAsMainPen)
{
    PipelineHarness h;
    h.attachApp();
    h.useLibrary(true);
    g_nMTSupport = 1;
    g_nEnableMT = 1;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    h.app.clear(); // the application's notice of the new board
    const int seq = Seq();
    const int m1 = MT_AllocPenID(seq, 1);
    const int m2 = MT_AllocPenID(seq, 2);
    g_nWorkPenID = m1; // its pen is not down
    MT_MouseDown(seq, 2, 10, 20);
    EXPECT_EQ(g_nWorkPenID, m2);
    EXPECT_EQ(g_nMTWorkPenID, m2);
    EXPECT_EQ(h.app.messages(0x591).size(), 4u);
    MT_MouseUp(seq, 2);
    EXPECT_EQ(g_nMTWorkPenID, 0);
    MT_MouseUp(seq, 2); // a second lift sends nothing
    EXPECT_EQ(h.injector.golden(), "contact(2,10,20) liftoff(2)");
}

// With g_nIsWin8 set, contacts of one id that arrive within 80 ms of a lift of another id are
// queued. Trace: id 1 lifts at 500 ms; id 2's contacts at 550 and 570 ms (50 and 70 ms after) are
// held, and the one at 580 ms reaches 80 ms and releases all four.
TEST(Injection, OldSystemHoldsBackAContactRightAfterAnotherLift)
{
    PipelineHarness h;
    h.useLibrary(true);
    g_nMTSupport = 1;
    g_nEnableMT = 1;
    g_nIsWin8 = 1;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    const int seq = Seq();
    MT_AllocPenID(seq, 1);
    MT_AllocPenID(seq, 2);
    MT_MouseDown(seq, 2, 1, 1);
    MT_MouseUp(seq, 2); // id 2 lifted before
    h.advance(500);
    MT_MouseDown(seq, 1, 5, 5);
    MT_MouseUp(seq, 1);
    h.injector.clear();
    h.advance(50);
    MT_MouseDown(seq, 2, 10, 10);
    MT_MouseDown(seq, 2, 11, 11);
    h.advance(20);
    MT_MouseDown(seq, 2, 12, 12);
    EXPECT_EQ(h.injector.golden(), ""); // still inside 80 ms of id 1's lift
    h.advance(10);
    MT_MouseDown(seq, 2, 13, 13); // 80 ms: replayed in order after a pause
    EXPECT_EQ(h.injector.golden(), "contact(2,10,10) contact(2,11,11) contact(2,12,12) contact(2,13,13)");
    // Id 1 landing right after its own lift is not held back.
    h.injector.clear();
    MT_MouseUp(seq, 1);
    MT_MouseDown(seq, 1, 7, 7);
    EXPECT_EQ(h.injector.golden(), "contact(1,7,7)");
}

// A function id and the keys it must produce; an empty golden means the id maps to no stroke.
struct KeyCase {
    int functionID;
    const char *golden;
};

class FunctionKeyTest : public ::testing::TestWithParam<KeyCase> {};

// All keys of a combination go down in table order and come up in that same order, not reversed.
// No board is connected for these strokes.
TEST_P(FunctionKeyTest, KeysPressInOrderAndReleaseInTheSameOrder)
{
    PipelineHarness h;
    SimulateFunctionKey(601, GetParam().functionID);
    EXPECT_EQ(h.injector.golden(), GetParam().golden) << GetParam().functionID;
}

// Ids 14, 17 and 30 and the out-of-range -1 and 1000 inject nothing.
INSTANTIATE_TEST_SUITE_P(Functions, FunctionKeyTest,
                         ::testing::Values(KeyCase{0, "keydown(17) keydown(90) keyup(17) keyup(90)"},
                                           KeyCase{1, "keydown(34) keyup(34)"}, KeyCase{2, "keydown(33) keyup(33)"},
                                           KeyCase{9, "keydown(8) keyup(8)"},
                                           KeyCase{12, "keydown(17) keydown(89) keyup(17) keyup(89)"},
                                           KeyCase{18, "keydown(91) keydown(68) keyup(91) keyup(68)"},
                                           KeyCase{31, "keydown(175) keyup(175)"},
                                           KeyCase{32, "keydown(174) keyup(174)"},
                                           KeyCase{41, "keydown(17) keydown(65) keyup(17) keyup(65)"}, KeyCase{14, ""},
                                           KeyCase{17, ""}, KeyCase{30, ""}, KeyCase{-1, ""}, KeyCase{1000, ""}));

// Function 10 sends Alt+F4 unless the active window has this class and title and the tool dialog
// is closed. An open tool dialog, any other window, or no active window (id 0) gets the keys. All
// cases share one harness, so only the recorder is cleared between them.
TEST(FunctionKeys, AltF4SparesTheDriversOwnWindow)
{
    PipelineHarness h;
    FakeDesktopWindows windows;
    const auto own = windows.add("QuorvaneComm", "PZN-Framehost");
    const auto other = windows.add("Editor", "notes");
    const char *altF4 = "keydown(18) keydown(115) keyup(18) keyup(115)";
    struct Case {
        tavimo::platform::DesktopWindowId active;
        int toolOpen;
        const char *golden;
    } cases[] = {{own, 0, ""}, {own, 1, altF4}, {other, 0, altF4}, {0, 0, altF4}};
    for (const Case &c : cases) {
        windows.active = c.active;
        g_gui_bToolDlgOpen = c.toolOpen;
        h.injector.clear();
        SimulateFunctionKey(601, 10);
        EXPECT_EQ(h.injector.golden(), c.golden) << c.active << " " << c.toolOpen;
    }
}

// Function 11 posts a DoCalibrate event carrying the board id, which the test waits for rather
// than reading at once. Function 13, with g_nHowToStartApp 1 and not portable, starts g_szAppPath
// once with -maxwhitepage. Once the application is attached, a second press starts nothing, and
// none of the three presses injects a key.
TEST(FunctionKeys, CalibrationAndApplicationStart)
{
    PipelineHarness h;
    RecordingLauncher launcher;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    SimulateFunctionKey(601, 11);
    ASSERT_TRUE(h.hub.waitFor("DoCalibrate", 1));
    EXPECT_EQ(h.hub.events("DoCalibrate")[0].args[0].toInt(), 601);

    std::snprintf(g_szAppPath, sizeof g_szAppPath, "%s", "/opt/wb/whiteboard");
    g_nHowToStartApp = 1;
    g_nPortable = 0;
    SimulateFunctionKey(601, 13);
    ASSERT_EQ(launcher.starts().size(), 1u);
    EXPECT_EQ(launcher.starts()[0].program, "/opt/wb/whiteboard");
    EXPECT_EQ(launcher.starts()[0].arguments, QStringList{"-maxwhitepage"});
    h.attachApp();
    SimulateFunctionKey(601, 13); // its window exists
    EXPECT_EQ(launcher.starts().size(), 1u);
    EXPECT_EQ(h.injector.golden(), "");
}

// Modifiers go down first, then the key, and all of them come up in the same order; Vantrel id 10
// and Lumetra ids 11 and 15 inject nothing. The harness and launcher are shared by every row, so
// the launch count below totals all rows, and exactly one launch is expected.
TEST(OemKeyMaps, GenericModifiersThenTheKey)
{
    PipelineHarness h;
    RecordingLauncher launcher;
    struct Row {
        bool lumetra;
        unsigned id;
        const char *golden;
    } rows[] = {
        {false, 3, "keydown(17) keydown(18) keydown(16) keydown(51) keyup(17) keyup(18) keyup(16) keyup(51)"},
        {false, 10, ""},
        {true, 0, "keydown(27) keyup(27)"},
        {true, 1, "keydown(17) keydown(18) keydown(16) keydown(112) keyup(17) keyup(18) keyup(16) keyup(112)"},
        {true, 7, "keydown(91) keyup(91)"},
        {true, 12, "keydown(18) keydown(9) keyup(18) keyup(9)"},
        {true, 13, "keydown(17) keydown(18) keydown(16) keydown(121) keyup(17) keyup(18) keyup(16) keyup(121)"},
        {true, 11, ""},
        {true, 15, ""},
    };
    for (const Row &r : rows) {
        h.injector.clear();
        if (r.lumetra)
            LumetraSimulateKeyPress(r.id);
        else
            VantrelSimulateKeyPress(r.id);
        EXPECT_EQ(h.injector.golden(), r.golden) << r.lumetra << " " << r.id;
    }
    // The browser is opened through the desktop, with an argument list.
    ASSERT_EQ(launcher.starts().size(), 1u);
    EXPECT_EQ(launcher.starts()[0].program, "xdg-open");
}

} // namespace

namespace {

// The uinput stand-in bound by InitMT: native-touch contacts reach the
// touch-screen device; without /dev/uinput the injection stays plain.
struct SinkLog {
    // One entry per event written to a sink, as "device:type/code=value".
    std::vector<std::string> lines;
};

// Recording sink: the device is named "touch" when its setup has properties and "mouse" otherwise,
// so the log shows which device got each event. The log is not owned and must outlive the sink.
class LogSink : public tavimo::platform::UinputSink {
public:
    explicit LogSink(SinkLog *log) : m_log(log) {}
    bool create(const tavimo::platform::UinputSetup &s) override
    {
        m_name = s.props.empty() ? "mouse" : "touch";
        return true;
    }
    void write(std::uint16_t type, std::uint16_t code, std::int32_t value) override
    {
        m_log->lines.push_back(m_name + ":" + std::to_string(type) + "/" + std::to_string(code) + "=" +
                               std::to_string(value));
    }

private:
    SinkLog *m_log;
    // "?" marks a write that arrives before create.
    std::string m_name = "?";
};

// The library is built from a sink factory and a fixed 1920x1080 size callback, and the guard
// installs it as the touch library for one iteration. A null factory result makes the binding fail
// (g_nIsMTOK 2), and injection falls back to plain. UninitMT drops any earlier binding so the
// connect below binds afresh, and runs again at the end for the next iteration.
TEST(UinputBinding, InitMTBindsTheDevicesAndContactsReachThem)
{
    for (bool present : {true, false}) {
        PipelineHarness h;
        SinkLog log;
        tavimo::platform::UinputTouchLibrary lib(
            [&]() -> std::unique_ptr<tavimo::platform::UinputSink> {
                return present ? std::make_unique<LogSink>(&log) : nullptr;
            },
            [](int *w, int *hgt) {
                *w = 1920;
                *hgt = 1080;
            });
        tavimo::platform::ScopedService<tavimo::platform::TouchLibrary> guard(&lib);
        UninitMT();
        g_nMTSupport = 1;
        g_nEnableMT = 1;
        ASSERT_EQ(h.connect(TestBoard{}), 0);
        EXPECT_EQ(g_nIsMTOK, present ? 1 : 2);
        MakeMainPen();
        SimulateMouseDown(1, 601, 0, 0);
        SimulateMouseUp(1, 601, 0, 0);
        if (present) {
            // slot 1, tracking id, ... BTN_TOUCH (1/330) down then up.
            ASSERT_FALSE(log.lines.empty());
            // The touch device gets the whole stream, ending with type 0 code 0, while the
            // harness's recorder gets nothing.
            EXPECT_EQ(log.lines.front(), "touch:3/47=1");
            EXPECT_EQ(log.lines.back(), "touch:0/0=0");
            EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "touch:1/330=0"), log.lines.end());
            EXPECT_EQ(h.injector.golden(), "");
        } else {
            EXPECT_EQ(h.injector.golden(), "move(0,0) down(0) move(0,0) up(0)");
        }
        UninitMT();
    }
}

} // namespace

// With multi-touch on, each finger of a multi-point board reaches the
// multi-touch output, whether or not the whiteboard application runs.
TEST(Injection, EveryContactOfAMultiPointBoardIsAFinger)
{
    // Two contact ids on board 601 are each fed twice, 10 ms apart, with and without the
    // application. Counting distinct ids among TouchContact events must give two, one per finger;
    // the golden text is printed on failure.
    for (const bool app : {false, true}) {
        SCOPED_TRACE(app ? "application attached" : "no application");
        PipelineHarness h;
        if (app)
            h.attachApp();
        h.useLibrary(true);
        g_nMTSupport = 1;
        g_nEnableMT = 1;
        g_nRover = 0;
        ASSERT_EQ(h.connect(TestBoard{}), 0);
        h.injector.clear();
        h.feed(601, 1, PEN_TYPE_CONTACT, 20001, 66535);
        h.feed(601, 2, PEN_TYPE_CONTACT, 90001, 66535);
        h.advance(10);
        h.feed(601, 1, PEN_TYPE_CONTACT, 20101, 66535);
        h.feed(601, 2, PEN_TYPE_CONTACT, 90101, 66535);
        std::set<int> fingers;
        for (const tavimo::test::InjectedEvent &e : h.injector.events())
            if (e.kind == tavimo::test::InjectedEvent::TouchContact)
                fingers.insert(e.a);
        EXPECT_EQ(fingers.size(), 2u) << h.injector.golden();
    }
}
