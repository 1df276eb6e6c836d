/*
 * Exercises the connect and disconnect paths of the board pool through a fresh PipelineHarness per
 * test, checking the globals and pool slots those paths leave behind. Calibration cases seed the
 * group table g_pCalibratePoints and the per-serial table g_stAutoCalInfo with points whose first
 * x marks their source. They then read the chosen slot's Points[0].x to tell which source was
 * taken. Other tests cover hotkey overrides from g_strForceKey, the pool limit and delivery of
 * BoardConnected to the UI thread. The rest check per-pen state, PubInit, and how
 * Pub_FreshScreenInfo gives each board a screen area as monitors come and go.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "foundation/config_globals.h"
#include "foundation/ms_clock.h"
#include "foundation/vos_thread.h"
#include "support/pipeline_harness.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"
#include "touch/cursor_data.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_state.h"
#include "touch/pub_board.h"
#include "touch/screen_geometry.h"

using tavimo::test::CalPoints;
using tavimo::test::PipelineHarness;
using tavimo::test::TestBoard;

namespace {

// A set of calibration points recognisable by its centre.
CalPoints Marked(int centre)
{
    // Copies the harness grid and shifts points 0 to 8 by one offset in both x and y, so point 0's
    // x becomes the centre. With centre 50000 and a grid whose first x is c, each of those points
    // moves by 50000 - c, and later points keep their grid values.
    CalPoints p = PipelineHarness::GridPoints();
    const int d = centre - p[0].x;
    for (int i = 0; i <= 8; ++i) {
        p[i].x += d;
        p[i].y += d;
    }
    return p;
}

// The memset clears every field of entry i, so seqNo and hasCalInfo start at zero. strncpy copies
// at most one byte less than SN, so the last byte stays the zero the memset wrote and longer
// serials are cut short.
void SetAutoEntry(int i, const char *sn, const CalPoints &p)
{
    std::memset(&g_stAutoCalInfo[i], 0, sizeof(CLASSCALINFO));
    std::strncpy(g_stAutoCalInfo[i].SN, sn, sizeof(g_stAutoCalInfo[i].SN) - 1);
    // Copies exactly the size of the entry's points array out of p, so p must hold at least that
    // many points.
    std::memcpy(g_stAutoCalInfo[i].points, p.data(), sizeof(g_stAutoCalInfo[i].points));
}

// One row of the calibration-source table: the board's port, flash use, type and serial, the value
// put into g_nTotalConnectNum, and the expected needSaveAndSet and calibration.
struct SourceCase {
    const char *what;
    int comNo;
    // The rows use -1 for a board without flash calibration and 0 or 3 for one with it, as their
    // descriptions say.
    int flashUsedTimes;
    int boardType;
    const char *sn;
    int totalConnect;
    int needSaveAndSet;
    int centre; // 0 uncalibrated, else the centre of the points taken
};

// Distinct centres, so Points[0].x alone tells group 0, group 2 and a per-serial entry apart.
const int kGroupCentre = 50000;  // group 0
const int kGroup2Centre = 52000; // group 2
const int kAutoCentre = 60000;

// Lets gtest print a case by its description instead of its raw bytes.
void PrintTo(const SourceCase &c, std::ostream *os)
{
    *os << c.what;
}

class CalibrationSourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(CalibrationSourceTest, PointsComeFromTheRightPlace)
{
    const SourceCase &c = GetParam();
    PipelineHarness h;
    // Groups 0 and 2 get different marked points, so a slot that took group points shows which
    // group by its first x.
    const CalPoints g0 = Marked(kGroupCentre), g2 = Marked(kGroup2Centre);
    std::memcpy(g_pCalibratePoints[0], g0.data(), sizeof(g_pCalibratePoints[0]));
    std::memcpy(g_pCalibratePoints[2], g2.data(), sizeof(g_pCalibratePoints[2]));
    // Two per-serial entries with the same points: entry 3 for the 20-character serial, entry 4
    // for the 14-character one.
    SetAutoEntry(3, "SERIAL-NUMBER-0020CH", Marked(kAutoCentre)); // 20 characters
    SetAutoEntry(4, "12345678901234", Marked(kAutoCentre));
    g_nTotalConnectNum = c.totalConnect;

    TestBoard b;
    b.comNo = c.comNo;
    b.flashUsedTimes = c.flashUsedTimes;
    b.boardType = c.boardType;
    // Ports from 600 up get connect type 2 and the rows call them HID boards; lower ports get type
    // 0, the serial boards.
    b.connectType = c.comNo >= 600 ? 2 : 0;
    b.sn = c.sn;
    ASSERT_EQ(h.connect(b, false), 0) << c.what;
    const int seq = g_cPool.GetSeq(c.comNo);
    // needSaveAndSet is expected to be 1 in every row that took group points and in the type-5
    // row, and 0 in the others.
    EXPECT_EQ(g_cPool.ConInfo[seq].needSaveAndSet, c.needSaveAndSet) << c.what;
    if (c.centre == 0) {
        EXPECT_EQ(g_cPool.CalInfo[seq].IsCalibrateOK, 0) << c.what;
    } else {
        EXPECT_EQ(g_cPool.CalInfo[seq].IsCalibrateOK, 1) << c.what;
        EXPECT_EQ(g_cPool.CalInfo[seq].Points[0].x, c.centre) << c.what;
    }
    // For per-serial matches, the entry's seqNo holds the slot while the board is connected and
    // returns to -1 once it leaves.
    if (c.centre == kAutoCentre) {
        // Entry 4 is checked for a 14-character serial and entry 3 for any other length.
        const int entry = std::strlen(c.sn) == 14 ? 4 : 3;
        EXPECT_EQ(g_stAutoCalInfo[entry].seqNo, seq) << c.what;
        h.disconnect(c.comNo);
        EXPECT_EQ(g_stAutoCalInfo[entry].seqNo, -1) << c.what;
    }
}

// Row fields in order: description, port, flash use, board type, serial, g_nTotalConnectNum,
// expected needSaveAndSet, expected centre. A 14-character serial takes its per-serial entry only
// in the row allowing two boards, and an all-zero serial falls back to the group.
INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationSourceTest,
    ::testing::Values(
        SourceCase{"HID with flash calibration waits for the board", 601, 3, 0, "SERIAL-NUMBER-0020CH", 1, 0, 0},
        SourceCase{"HID without flash takes the per-serial entry", 601, -1, 0, "SERIAL-NUMBER-0020CH", 1, 0,
                   kAutoCentre},
        SourceCase{"HID type 12 with flash takes the group", 601, 0, 12, "SERIAL-NUMBER-0020CH", 1, 1, kGroupCentre},
        SourceCase{"serial board, long serial without entry", 2, -1, 0, "SERIAL-NUMBER-WITHOUT", 1, 0, 0},
        SourceCase{"serial board, short serial takes the group", 2, -1, 2, "SHORT", 1, 1, kGroup2Centre},
        SourceCase{"14 characters with two boards allowed", 2, -1, 0, "12345678901234", 2, 0, kAutoCentre},
        SourceCase{"14 characters with one board allowed", 2, -1, 0, "12345678901234", 1, 1, kGroupCentre},
        SourceCase{"all-zero serial uses the group", 2, -1, 0, "00000000000000", 2, 1, kGroupCentre},
        SourceCase{"serial trimmed before the match", 2, -1, 0, "  12345678901234 ", 2, 0, kAutoCentre},
        SourceCase{"type without a group stays uncalibrated", 2, -1, 5, "SHORT", 1, 1, 0}));

TEST(GetCalibrateSeq, GroupsByBoardTypeAndDualMode)
{
    PipelineHarness h;
    struct Row {
        // Each row is board type, g_nDualMode, map type and the expected group, with -1 meaning
        // none. Types 0, 7, 8, 11, 12 and 15 give 0, type 2 gives 2, and types 3, 9 and 14 give 3.
        // Type 1 gives 4 or 5 only with dual mode 1 or 2 and a nonzero map type, else 1.
        int boardType, dual, mapType, group;
    } rows[] = {{0, 0, 0, 0}, {7, 0, 0, 0},  {8, 0, 0, 0},  {11, 0, 0, 0},  {12, 0, 0, 0},  {15, 0, 0, 0}, {1, 0, 2, 1},
                {1, 1, 1, 4}, {1, 1, 2, 5},  {1, 2, 2, 5},  {1, 3, 2, 1},   {1, 1, 0, 1},   {2, 0, 0, 2},  {3, 0, 0, 3},
                {9, 0, 0, 3}, {14, 0, 0, 3}, {4, 0, 0, -1}, {13, 0, 0, -1}, {16, 0, 0, -1}, {-1, 0, 0, -1}};
    for (const Row &r : rows) {
        g_nDualMode = r.dual;
        // Zero-initialised, so only the board type and map type vary between rows.
        CONNECTINFO ci{};
        ci.boardType = r.boardType;
        ci.mapType = r.mapType;
        EXPECT_EQ(GetCalibrateSeq(ci), r.group) << r.boardType << "/" << r.dual << "/" << r.mapType;
    }
}

TEST(BoardConnected, HotkeyLayoutOverrides)
{
    PipelineHarness h;
    // Connects port 601 with the given force flag and the board's own layout. The slot's hotkey
    // info is copied before disconnecting, so the next call starts with the port free.
    auto connectWith = [&](int flag, int expressKey) {
        // Element 0 is the mode flag. The forced case shows elements 1 to 4 landing in expressKey
        // and the left, right and level keys, and element 7 in nInterval.
        g_strForceKey = {flag, 7, 2, 3, 4, 11, 12, 13};
        CONNECTINFO ci{};
        ci.comNo = 601;
        ci.FlashUsedTimes = 0;
        HOTKEYINFO hk{};
        hk.expressKey = expressKey;
        hk.CheckKey = 1;
        hk.nHasLeftKey = 5;
        hk.nHeight = 30;
        EXPECT_EQ(Pub_BoardConnected(ci, hk, FREQINFO{}), 0);
        const HOTKEYINFO out = g_cPool.HotInfo[g_cPool.GetSeq(601)];
        Pub_BoardDisconnected(601);
        return out;
    };
    // With flag 0 the layout is cleared whatever the board sent.
    HOTKEYINFO none = connectWith(0, 5);
    EXPECT_EQ(none.expressKey, 0);
    EXPECT_EQ(none.nHasLeftKey, 0);
    EXPECT_EQ(none.nHeight, 0);

    // Flag 3 replaces the board's layout with the forced values but keeps the board's CheckKey.
    HOTKEYINFO forced = connectWith(3, 5);
    EXPECT_EQ(forced.expressKey, 7);
    EXPECT_EQ(forced.nHasLeftKey, 2);
    EXPECT_EQ(forced.nHasRightKey, 3);
    EXPECT_EQ(forced.nHasLevelKey, 4);
    EXPECT_EQ(forced.nInterval, 13);
    EXPECT_EQ(forced.CheckKey, 1);

    HOTKEYINFO own = connectWith(1, 5);
    EXPECT_EQ(own.expressKey, 5);
    EXPECT_EQ(own.nHasLeftKey, 5);

    // With flag 1 and express key 16, the slot gets key type 1 and loses CheckKey.
    HOTKEYINFO numbered = connectWith(1, 16);
    EXPECT_EQ(numbered.nKeyType, 1);
    EXPECT_EQ(numbered.CheckKey, 0);
}

TEST(BoardConnected, PoolFullReturnsMinusOne)
{
    PipelineHarness h;
    // Eight boards fill the pool.
    for (int i = 0; i < 8; ++i) {
        TestBoard b;
        b.comNo = 601 + i;
        ASSERT_EQ(h.connect(b), 0);
    }
    TestBoard ninth;
    ninth.comNo = 700;
    // The ninth connect is refused and emits no BoardConnected, so the count stays at eight.
    EXPECT_EQ(h.connect(ninth), -1);
    EXPECT_EQ(h.hub.count("BoardConnected"), 8);
}

// The user interface receives BoardConnected on its own thread, and by then
// the slot is complete: calibration and screen area are set.
TEST(BoardConnected, ArrivesOnTheUiThreadWithTheSlotComplete)
{
    PipelineHarness h;
    QObject receiver;
    struct Seen {
        int comNo = 0;
        QThread *thread = nullptr;
        int calibrated = -1;
        int screenX = -1;
        int screenY = -1;
        // One byte longer than the serial and zero-filled, so copying CONNECT_SN_LEN bytes leaves
        // it terminated for EXPECT_STREQ.
        char sn[CONNECT_SN_LEN + 1] = {};
    } seen;
    // With receiver as the context object, Qt queues the lambda onto the receiver's thread when
    // the signal comes from another thread. It therefore runs on the test thread and reads the
    // slot at delivery.
    QObject::connect(&g_cPubComClass, &PUBComClass::BoardConnected, &receiver, [&](int comNo) {
        seen.comNo = comNo;
        seen.thread = QThread::currentThread();
        const int seq = g_cPool.GetSeq(comNo);
        seen.calibrated = g_cPool.CalInfo[seq].IsCalibrateOK;
        seen.screenX = g_cPool.ConInfo[seq].ActScreenX;
        seen.screenY = g_cPool.ConInfo[seq].ActScreenY;
        std::memcpy(seen.sn, g_cPool.ConInfo[seq].SN, CONNECT_SN_LEN);
    });
    const CalPoints g0 = Marked(kGroupCentre);
    std::memcpy(g_pCalibratePoints[0], g0.data(), sizeof(g_pCalibratePoints[0]));

    // Pub_BoardConnected runs on a thread of its own, not the one that owns receiver.
    std::thread reader([] {
        CONNECTINFO ci{};
        ci.comNo = 2; // serial: calibration from the group table
        ci.FlashUsedTimes = -1;
        // Nine bytes with no terminator and a space on each side; the stored serial is expected
        // trimmed to SHORTSN.
        std::memcpy(ci.SN, " SHORTSN ", 9);
        Pub_BoardConnected(ci, HOTKEYINFO{}, FREQINFO{});
    });
    reader.join();
    // The lambda runs only once the test thread handles the queued call, so the checks wait for
    // one BoardConnected first.
    ASSERT_TRUE(h.hub.waitFor("BoardConnected", 1));
    EXPECT_EQ(seen.comNo, 2);
    EXPECT_EQ(seen.thread, QThread::currentThread());
    EXPECT_EQ(seen.calibrated, 1);
    // The harness's default single monitor is 1920 by 1080, and the slot's area is already set
    // when the signal arrives.
    EXPECT_EQ(seen.screenX, 1920);
    EXPECT_EQ(seen.screenY, 1080);
    EXPECT_STREQ(seen.sn, "SHORTSN");
}

TEST(BoardConnected, PerPenStateOfTheSlotStartsClean)
{
    PipelineHarness h;
    TestBoard b;
    ASSERT_EQ(h.connect(b), 0);
    h.feed(601, 1, 1, 30000, 30000);
    // seq is read once, so the checks after reconnecting expect the same slot to be reused.
    const int seq = g_cPool.GetSeq(601);
    ASSERT_EQ(g_nPenReleased[seq][1], 0);
    h.disconnect(601);
    // Reconnecting must reset the slot's pen 1 to released with no multi-touch id, and clear the
    // working pen.
    ASSERT_EQ(h.connect(b), 0);
    EXPECT_EQ(g_nPenReleased[seq][1], 1);
    EXPECT_EQ(g_nMTPenID[seq][1], 0);
    EXPECT_EQ(g_nWorkPenID, 0);
}

TEST(PubInit, KeepsTheThreadRegistryAndMarksStoredCalibrations)
{
    PipelineHarness h;
    // The thread spins until stop is set, so it is still registered and running when PubInit is
    // called.
    std::atomic<unsigned> id{0};
    std::atomic<bool> stop{false};
    ASSERT_EQ(VOS_CreateThread(
                  &id,
                  [](void *arg) -> unsigned {
                      auto *s = static_cast<std::atomic<bool> *>(arg);
                      while (!s->load())
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      return 0;
                  },
                  &stop),
              0);
    const unsigned mine = id.load();
    const int before = VOS_RegisteredThreadCount();

    // Entry 0 has points and a stale slot number; entry 1 has all-zero points.
    SetAutoEntry(0, "ABC", Marked(kAutoCentre));
    g_stAutoCalInfo[0].seqNo = 5;
    SetAutoEntry(1, "EMPTY", CalPoints{});
    g_stAutoCalInfo[1].points[3].y = 7; // only x counts
    g_nWriteFlash = 1;
    g_nLightTest = 1;
    PubInit();

    // PubInit leaves the registered thread alone and resets entry 0's seqNo to -1. It sets
    // hasCalInfo from the stored x values and clears g_nWriteFlash and g_nLightTest.
    EXPECT_EQ(VOS_RegisteredThreadCount(), before);
    EXPECT_EQ(VOS_IsThreadExit(mine), 0);
    EXPECT_EQ(g_stAutoCalInfo[0].seqNo, -1);
    EXPECT_EQ(g_stAutoCalInfo[0].hasCalInfo, 1);
    EXPECT_EQ(g_stAutoCalInfo[1].hasCalInfo, 0);
    EXPECT_EQ(g_nWriteFlash, 0);
    EXPECT_EQ(g_nLightTest, 0);
    // Releases the spinning thread and waits for it, so it does not outlive the test.
    stop = true;
    VOS_StopAndWait(&id, 2000);
}

TEST(BoardDisconnected, UnknownBoardAndInjectionModeOfTheOthers)
{
    PipelineHarness h;
    // A port that was never connected returns -1.
    EXPECT_EQ(Pub_BoardDisconnected(999), -1);
    TestBoard a, b;
    b.comNo = 602;
    ASSERT_EQ(h.connect(a), 0);
    ASSERT_EQ(h.connect(b), 0);
    // The multi-touch injection flag is kept while another board is connected and cleared when the
    // last one leaves.
    g_nIsMTOK = 1;
    h.disconnect(601);
    EXPECT_EQ(g_nIsMTOK, 1); // board 602 keeps its mode mid-stroke
    EXPECT_EQ(h.hub.count("BoardDisconnectd"), 1);
    h.disconnect(602);
    EXPECT_EQ(g_nIsMTOK, 0);
}

// ---- screens -------------------------------------------------------------------

TEST(Screens, SecondScreenFoundByProbing)
{
    // The second monitor lies right of, left of, below and above a 1920 by 1080 primary at the
    // origin; each time its size and origin must be found.
    struct Row {
        tavimo::platform::ScreenRect second;
    } rows[] = {{{1920, 0, 1280, 1024}}, {{-1280, 0, 1280, 1024}}, {{0, 1080, 1920, 1080}}, {{0, -900, 1600, 900}}};
    for (const Row &r : rows) {
        PipelineHarness h({{0, 0, 1920, 1080}, r.second});
        Pub_FreshScreenInfo();
        EXPECT_EQ(g_nMainScreenX, 1920);
        EXPECT_EQ(g_nSubScreenX, r.second.width);
        EXPECT_EQ(g_nSubScreenY, r.second.height);
        EXPECT_EQ(g_nSubStartX, r.second.x);
        EXPECT_EQ(g_nSubStartY, r.second.y);
    }
    // With one monitor, the second-screen size and origin read zero.
    PipelineHarness single;
    Pub_FreshScreenInfo();
    EXPECT_EQ(g_nSubScreenX, 0);
    EXPECT_EQ(g_nSubStartX, 0);
}

TEST(Screens, BoardFollowsItsScreenAndFallsBackWhenItGoes)
{
    PipelineHarness h({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    Pub_FreshScreenInfo();
    // The board below, serial BOARD2-SERIAL, matches this entry and is placed at position 2, the
    // second monitor.
    std::strcpy(g_stBoardScr[0].SN, "BOARD2");
    g_stBoardScr[0].position = 2;
    TestBoard b;
    b.sn = "BOARD2-SERIAL";
    ASSERT_EQ(h.connect(b), 0);
    const int seq = g_cPool.GetSeq(601);
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenStartX, 1920);
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenX, 1280);
    // The slot placed on the second monitor also has g_nNeedCheckRightKey set.
    EXPECT_EQ(g_nNeedCheckRightKey[seq], 1);

    // The second monitor is unplugged.
    h.display.setScreens({{0, 0, 1920, 1080}});
    // After the refresh, the board falls back to the whole primary.
    Pub_FreshScreenInfo();
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenStartX, 0);
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenX, 1920);
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenY, 1080);

    // An area of no size is never stored.
    Pub_SetScreenParm(601, 0, 0, 100, 100);
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenX, 1920);
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenStartX, 0);
}

// On X11 the primary monitor starts at (0, 0) only while no monitor lies left
// of or above it: the second screen is probed around the primary's real
// rectangle, and a board on the primary injects onto the primary.
TEST(Screens, PrimaryMonitorAtAnyOrigin)
{
    using tavimo::platform::ScreenRect;
    using tavimo::test::InjectedEvent;
    struct Row {
        const char *name;
        ScreenRect primary;
        ScreenRect second;
    } rows[] = {
        {"second left", {1280, 0, 1920, 1080}, {0, 0, 1280, 1024}},
        {"second above", {0, 900, 1920, 1080}, {0, 0, 1600, 900}},
        {"second right", {0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
    };
    for (const Row &r : rows) {
        // The screen checks come straight after building the harness, with no call to
        // Pub_FreshScreenInfo.
        PipelineHarness h({r.primary, r.second});
        EXPECT_EQ(g_nMainScreenX, 1920) << r.name;
        EXPECT_EQ(g_nMainScreenY, 1080) << r.name;
        EXPECT_EQ(MainScreenStartX(), r.primary.x) << r.name;
        EXPECT_EQ(MainScreenStartY(), r.primary.y) << r.name;
        EXPECT_EQ(g_nSubScreenX, r.second.width) << r.name;
        EXPECT_EQ(g_nSubScreenY, r.second.height) << r.name;
        EXPECT_EQ(g_nSubStartX, r.second.x) << r.name;
        EXPECT_EQ(g_nSubStartY, r.second.y) << r.name;

        TestBoard b;
        b.boardType = BOARD_TYPE_EM; // its first contact moves the pointer at once
        ASSERT_EQ(h.connect(b), 0) << r.name;
        const CONNECTINFO &ci = g_cPool.ConInfo[g_cPool.GetSeq(601)];
        EXPECT_EQ(ci.ActScreenStartX, r.primary.x) << r.name;
        EXPECT_EQ(ci.ActScreenStartY, r.primary.y) << r.name;
        EXPECT_EQ(ci.ActScreenX, 1920) << r.name;

        // A touch in the middle of the board moves the pointer to the middle
        // of the primary monitor.
        h.feed(601, 1, PEN_TYPE_CONTACT, 66535, 66535);
        bool moved = false;
        for (const InjectedEvent &e : h.injector.events()) {
            if (e.kind != InjectedEvent::Move)
                continue;
            moved = true;
            EXPECT_NEAR(e.a, r.primary.x + 960, 2) << r.name;
            EXPECT_NEAR(e.b, r.primary.y + 540, 2) << r.name;
        }
        EXPECT_TRUE(moved) << r.name;
    }
}

// A monitor plugged in left of the primary moves the primary: its board
// follows it instead of being taken for the new monitor's.
TEST(Screens, BoardOnThePrimaryFollowsItWhenItMoves)
{
    PipelineHarness h({{0, 0, 1920, 1080}});
    TestBoard b;
    ASSERT_EQ(h.connect(b), 0);
    const int seq = g_cPool.GetSeq(601);
    // The primary moves to x 1280 when a new monitor appears on its left.
    h.display.setScreens({{1280, 0, 1920, 1080}, {0, 0, 1280, 1024}});
    Pub_FreshScreenInfo();
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenStartX, 1280);
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenStartY, 0);
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenX, 1920);
    // Unplugged again: back at the origin.
    h.display.setScreens({{0, 0, 1920, 1080}});
    Pub_FreshScreenInfo();
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenStartX, 0);
    EXPECT_EQ(g_cPool.ConInfo[seq].ActScreenX, 1920);
}

TEST(Screens, DualModeThreeTakesThePositionAsMapType)
{
    PipelineHarness h;
    // In dual mode 3 the position stored in g_stBoardPos becomes the board's map type.
    g_nDualMode = 3;
    std::strcpy(g_stBoardPos[1].SN, "RIGHTB");
    g_stBoardPos[1].position = 2;
    std::strcpy(g_stBoardPos[0].SN, "LEFT"); // too short to match anything
    g_stBoardPos[0].position = 1;
    TestBoard b;
    b.sn = "RIGHTBOARD";
    ASSERT_EQ(h.connect(b), 0);
    EXPECT_EQ(g_cPool.ConInfo[g_cPool.GetSeq(601)].mapType, 2);
    TestBoard c;
    c.comNo = 602;
    c.sn = "LEFTBOARD";
    ASSERT_EQ(h.connect(c), 0);
    // LEFTBOARD matches no entry, so its map type stays 0.
    EXPECT_EQ(g_cPool.ConInfo[g_cPool.GetSeq(602)].mapType, 0);
}

} // namespace
