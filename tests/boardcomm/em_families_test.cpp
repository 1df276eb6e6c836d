// The QX and the early EM board families on pseudo-terminals: their
// handshakes through the real scan of one port, the reader threads on a fake
// clock the test moves, their report decoders, a stroke on each serial EM
// family (one typed test), and the whole road from the serial scan pass to
// the injector for every serial EM family at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "boardcomm/com_device.h"
#include "boardcomm/em_board.h"
#include "boardcomm/emir_hid_threads.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/qxem_board.h"
#include "boardcomm/serial_scan.h"
#include "boardcomm/uvra_board.h"
#include "em_serial_fixture.h"
#include "foundation/ms_clock.h"
#include "reader_times.h"
#include "support/em_family_boards.h"
#include "support/em_serial_board.h"
#include "support/held_request.h"

using namespace tavimo::test;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kComNo = 1; // port 0, base 0

std::vector<CURSORDATA> g_cursors;
void RecordCursor(CURSORDATA d)
{
    g_cursors.push_back(d);
}
void IgnoreTray(int, int, int) {}
const HidReportSink kRecorder = {&RecordCursor, &IgnoreTray};

// Decoders hand their points to a recorder instead of the pipeline.
class RecordedDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_cursors.clear();
        HID_SetReportSink(&kRecorder);
    }
    void TearDown() override { HID_SetReportSink(nullptr); }
};

bool SameCursor(const CURSORDATA &a, const CURSORDATA &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- decoders -------------------------------------------------------------------

using QxDecode = RecordedDecoder;

TEST_F(QxDecode, PacketsGiveTheirPenTypeAndOneRecord)
{
    struct Case {
        const char *name;
        Bytes packet;
        int result;
        bool record;
        CURSORDATA cursor;
    } cases[] = {
        {"heartbeat", QxEmBoard::Heartbeat(), 10, false, {}},
        {"pen 1 down", QxEmBoard::Position(1, 0x83, 1000, 2000), 1, true, {7, 1, 1, 1000, 2000, 0, 0, 0, 0}},
        {"pen 1 hover", QxEmBoard::Position(1, 0x81, 16383, 0), 3, true, {7, 1, 3, 16383, 0, 0, 0, 0, 0}},
        {"pen 2 right button", QxEmBoard::Position(2, 0x85, 5, 129), 4, true, {7, 2, 4, 5, 129, 0, 0, 0, 0}},
        {"status 87", QxEmBoard::Position(1, 0x87, 1000, 2000), 0, false, {}},
        {"pen F3", {0xF3, 0x83, 1, 1, 1, 1}, 0, false, {}},
        {"five bytes that are no heartbeat", {0xF1, 0x83, 1, 1, 1}, 0, false, {}},
        {"four heartbeat bytes", {0x57, 0x61, 0x26, 0x6C}, 0, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_cursors.clear();
        EXPECT_EQ(QXEMCOM_PressXYPos(7, c.packet.data(), static_cast<int>(c.packet.size()), nullptr), c.result);
        ASSERT_EQ(g_cursors.size(), c.record ? 1u : 0u);
        if (c.record) {
            EXPECT_TRUE(SameCursor(g_cursors[0], c.cursor));
        }
    }
    EXPECT_EQ(QXEMCOM_PressXYPos(7, nullptr, 6, nullptr), 0);
}

TEST(QxTables, TheFamilysHotkeyLayout)
{
    CONNECTINFO conn{};
    HOTKEYINFO h;
    std::memset(&h, 0x5A, sizeof h);
    ASSERT_EQ(QXEMCOM_GetDefaultHotkeyInfo(&conn, &h), 0);
    const int lead[10] = {9, 1, 0, 13, 0, 0, 13, 250, 400, 100};
    int fields[34];
    static_assert(sizeof fields == sizeof h, "HOTKEYINFO is 34 ints");
    std::memcpy(fields, &h, sizeof h);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(fields[i], lead[i]) << "field " << i;
    for (int i = 10; i < 25; ++i)
        EXPECT_EQ(fields[i], 0) << "the strips, computed later, are cleared: field " << i;
    for (int i = 25; i < 34; ++i)
        EXPECT_EQ(fields[i], 0x5A5A5A5A) << "the key sizes are left: field " << i;
    EXPECT_EQ(QXEMCOM_GetDefaultHotkeyInfo(nullptr, &h), 1);
    EXPECT_EQ(QXEMCOM_GetDefaultHotkeyInfo(&conn, nullptr), 1);
}

using UvraDecode = RecordedDecoder;

TEST_F(UvraDecode, StatusesAndSevenBitCoordinates)
{
    struct Case {
        int status;
        Bytes coords; // R1..R4
        int result;
    } cases[] = {
        {0x81, {1, 2, 3, 4}, 3},
        {0x83, {1, 2, 3, 4}, 1},
        {0x85, {1, 2, 3, 4}, 4},
        {0x87, {1, 2, 3, 4}, 5},
        {0x80, {1, 2, 3, 4}, 0},
        {0x90, {1, 2, 3, 4}, 0},
        {0x83, {0x7F, 0x7F, 0x7F, 0x7F}, 1},
        {0x83, {0x80, 0, 0, 0}, -1},
        {0x83, {0, 0, 0, 0xFF}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " " << int(c.coords[0]) << " " << int(c.coords[3]));
        g_cursors.clear();
        Bytes r = {static_cast<uint8_t>(c.status)};
        r.insert(r.end(), c.coords.begin(), c.coords.end());
        EXPECT_EQ(EMCOM_UvraPressXYPos(9, r.data()), c.result);
        if (c.result < 0) {
            EXPECT_TRUE(g_cursors.empty());
            continue;
        }
        ASSERT_EQ(g_cursors.size(), 1u) << "type 0 reaches the pipeline too";
        const CURSORDATA want = {9, 1, c.result, c.coords[0] + 128 * c.coords[1], c.coords[2] + 128 * c.coords[3], 0,
                                 0, 0, 0};
        EXPECT_TRUE(SameCursor(g_cursors[0], want));
    }
    EXPECT_EQ(EMCOM_UvraPressXYPos(9, nullptr), -1);
}

TEST(UvraTables, ModelsAndKeys)
{
    struct Case {
        const char *model;
        int subType;
    } cases[] = {{"KP310", 786}, {"KP320", 0},  {"KP330", 274}, {"KP340", 0}, {"KP350", 786},
                 {"KP360", 0},   {"KP370", -1}, {"kp310", -1},  {"R6440", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(EMCOM_UvraSubTypeFromModel(c.model), c.subType) << c.model;

    // Eight keys are never used, and no usable key puts 0x7E into a request.
    int refused = 0;
    for (int k = 0; k < 256; ++k) {
        const auto key = static_cast<unsigned char>(k);
        if (!UVRA_KeyAllowed(key)) {
            ++refused;
            continue;
        }
        EXPECT_NE(key, 0x7E);
        for (int i = 0; i < 4; ++i)
            EXPECT_NE(UVRA_HANDSHAKE_LETTERS[i] ^ key, 0x7E) << k;
    }
    EXPECT_EQ(refused, 8);
    for (unsigned char key : {0x00, 0x7E, 0xCE, 0xFF})
        EXPECT_FALSE(UVRA_KeyAllowed(key)) << int(key);
    FakeClock clock;
    for (int s = 0; s < 300; ++s, clock.advance(1000))
        EXPECT_TRUE(UVRA_KeyAllowed(UVRA_DrawKey()));
}

// ---- QX boards on a line ----------------------------------------------------------

class QxEm : public EmSerialTest {
protected:
    // The scan pass's two tries: 57600, then 19200. A board waits a moment
    // of real time for each answer: on a busy machine a board may miss a
    // pass and be found by a later one, as the scan thread would.
    int scan(const QxEmBoard &board, int passes = 3)
    {
        const std::string path = board.slavePath();
        int result = 1;
        for (int i = 0; i < passes && result != 0; ++i)
            result = scanWith([path] {
                return QXEMCOM_Scan(0, path.c_str(), 0, 57600) == 0 || QXEMCOM_Scan(0, path.c_str(), 0, 19200) == 0 ? 0
                                                                                                                    : 1;
            });
        return result;
    }
    // Moves the clock in one step, then waits (real time, the clock standing
    // still) until the board has seen n requests of that kind: whatever the
    // reader sent, it sent at the time the clock shows.
    bool stepAndExpect(const QxEmBoard &board, int ms, char kind, int n)
    {
        step(ms);
        return WaitFor([&] { return board.count(kind) >= n; }, 30000);
    }
};

TEST_F(QxEm, BoardsAtEitherRateConnectAndAreReadAtThatRate)
{
    for (int baud : {57600, 19200}) {
        SCOPED_TRACE(baud);
        QxEmBoard::Config c;
        c.baud = baud;
        QxEmBoard board(c);
        ASSERT_TRUE(board.ok());
        ASSERT_EQ(scan(board), 0);
        const CONNECTINFO conn = slot();
        EXPECT_EQ(conn.comNo, kComNo);
        EXPECT_EQ(conn.baudrate, baud);
        EXPECT_EQ(conn.boardType, 1);
        EXPECT_EQ(conn.subType, 230);
        EXPECT_EQ(conn.connectType, 0);
        EXPECT_EQ(conn.calibrateFlag, 0);
        EXPECT_EQ(conn.FlashUsedTimes, 0);
        EXPECT_EQ(conn.CalibratePoints, 50);
        EXPECT_EQ(conn.CalibrateOffset, 500);
        EXPECT_EQ(conn.CalibrateJump, 1200);
        EXPECT_STREQ(conn.sDeviceName, board.slavePath().c_str());
        EXPECT_EQ(hotkeys().expressKey, 9);
        EXPECT_EQ(hotkeys().nHasLevelKey, 13);
        const auto shakes = board.requests();
        ASSERT_FALSE(shakes.empty());
        EXPECT_EQ(shakes.back().kind, 'M') << "handshake, version, pen type";
        EXPECT_EQ(shakes.front().baud, 57600) << "57600 is tried first";
        ASSERT_GE(shakes.size(), 3u);
        EXPECT_EQ(shakes[shakes.size() - 3].kind, 'H');
        EXPECT_EQ(shakes[shakes.size() - 3].baud, baud);
        // The reader's first heartbeat leaves at the rate the board answered.
        ASSERT_TRUE(stepAndExpect(board, 1530, 'C', 1));
        EXPECT_EQ(board.requests().back().baud, baud);
        stopReaders();
        h.clock.setMode(FakeClock::Mode::Manual);
    }
}

TEST_F(QxEm, AnswersThatAreNotTheFamilysAreRefused)
{
    struct Case {
        const char *name;
        QxEmBoard::Config config;
        int result;
    } cases[] = {
        {"silent", {57600, "", {0x30, 0x01}, {0x44, 0x55}, false}, 1},
        {"another word", {57600, "TVQXB", {0x30, 0x01}, {0x44, 0x55}, true}, 1},
        {"version 30 02", {57600, "", {0x30, 0x02}, {0x44, 0x55}, true}, 1},
        {"old version", {57600, "", {0x59, 0x02}, {0x44, 0x55}, true}, 0},
        {"pen type 00", {57600, "", {0x30, 0x01}, {0x00, 0x55}, true}, 1},
        {"unknown pen 44 00 still connects", {57600, "", {0x30, 0x01}, {0x44, 0x00}, true}, 0},
        {"single pen", {19200, "", {0x30, 0x01}, {0x42, 0x62}, true}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QxEmBoard board(c.config);
        EXPECT_EQ(scan(board, c.result == 0 ? 3 : 1), c.result);
        EXPECT_EQ(g_cPool.GetSeq(kComNo) >= 0, c.result == 0);
        stopReaders();
        h.clock.setMode(FakeClock::Mode::Manual);
    }
    QxEmBoard board;
    EXPECT_EQ(QXEMCOM_Scan(0, board.slavePath().c_str(), 0, 38400), 1) << "only the family's two rates";
    EXPECT_EQ(QXEMCOM_Scan(0, nullptr, 0, 57600), 1);
    EXPECT_TRUE(board.requests().empty());
}

// The reader's times on the program's clock. It looks at its heartbeat, the
// pen and the silence between packet waits of 20 ms, so each time comes at
// the end of the first wait that reaches it: a heartbeat of its own more
// than 1500 ms after the last one, a pen-up 80 ms after a button (or hover)
// report, the end 8000 ms after the last packet, and the port closed and the
// slot freed after a closing pause of 200 ms.
TEST_F(QxEm, HeartbeatPenUpAndSilenceTimes)
{
    enum Start { OwnHeartbeat, Button, PenDown };
    enum Then { Heartbeat, Lift, Gone };
    struct Case {
        const char *name;
        Start start; // the clock counts from the reader's heartbeat or its take of a packet
        Then then;
        std::vector<Leg> legs; // up to a millisecond before the reader acts
    } cases[] = {
        {"active heartbeat", OwnHeartbeat, Heartbeat, {{1519, true}}},
        {"pen-up", Button, Lift, {{79, true}}},
        {"pen-up after a look at 79 ms: one packet wait later", Button, Lift, {{79, false}, {19, true}}},
        // The jump ends on a packet wait's end: the silence limit is met at
        // the end of the next.
        {"silence, then the closing pause", PenDown, Gone, {{7980, false}, {219, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QxEmBoard board;
        ASSERT_EQ(scan(board), 0);
        h.calibrate(kComNo);
        h.setStatus(kComNo, COM_STATUS_TEST_PAGE);
        if (c.start == PenDown) {
            // The board's own heartbeats are data: the reader stays while
            // they come, 10 s beyond the silence limit, and keeps sending its
            // own. The port's read thread takes them off the line in real time.
            for (int i = 0; i < 10; ++i) {
                board.send(QxEmBoard::Heartbeat());
                WaitFor([&] { return board.unread() > 0; }, 200);
                ASSERT_TRUE(WaitFor([&] { return board.unread() == 0; }));
                exactStep(1000);
            }
            EXPECT_TRUE(readerRunning(kComNo));
            EXPECT_GE(board.count('C'), 5) << "one at every other step";
        }
        // A packet is taken when its point reaches the test page.
        const auto take = [&](const Bytes &packet) {
            const int points = h.hub.count("GetTestPoint");
            board.send(packet);
            return exactStepUntil([&] { return h.hub.waitFor("GetTestPoint", points + 1, 1); }, 500);
        };
        if (c.start == OwnHeartbeat) {
            ASSERT_TRUE(exactStepUntil([&] { return board.count('C') >= 1; }));
        } else {
            ASSERT_TRUE(take(QxEmBoard::Position(1, 0x83, 3000, 4000)));
            if (c.start == Button) {
                ASSERT_TRUE(take(QxEmBoard::Position(1, 0x85, 3010, 4000)));
            }
        }
        const int64_t from = h.clock.monotonicMs();
        if (c.start == OwnHeartbeat) {
            EXPECT_EQ(board.requests().back().tick, from);
        }
        const int beats = board.count('C');
        const int lifts = h.hub.count("PenLeftBoard");
        expectAtEndOf(from, c.legs, [&] {
            switch (c.then) {
            case Heartbeat: return board.count('C') > beats;
            case Lift: return h.hub.waitFor("PenLeftBoard", lifts + 1, 1);
            default: return g_cPool.GetSeq(kComNo) < 0;
            }
        });
        if (c.then == Heartbeat) {
            EXPECT_EQ(board.requests().back().tick, from + 1520);
        }
        stopReaders();
        h.clock.setMode(FakeClock::Mode::Manual);
    }
}

// ---- early EM boards on a line -------------------------------------------------------

class Uvra : public EmSerialTest {
protected:
    // As for the QX boards, a board that misses a pass is found by a later one.
    int scan(const UvraBoard &board, int port = 0, int passes = 3)
    {
        const std::string path = board.slavePath();
        int result = 1;
        for (int i = 0; i < passes && result != 0; ++i)
            result = scanWith([path, port] { return EMCOM_UvraScan(port, path.c_str(), 0); }, port + 1);
        return result;
    }
    // Sends, moving the clock while the reader waits on it, until the reader
    // has taken every byte; then waits until it sleeps on the clock again.
    // The line hands the bytes over a little later: they are first awaited
    // (unless the reader, waiting on the line, takes them at once).
    void deliver(UvraBoard &board, const Bytes &plain)
    {
        board.sendPlain(plain);
        WaitFor([&] { return board.unread() > 0; }, 200);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (board.unread() > 0 && std::chrono::steady_clock::now() < until) {
            if (h.clock.waitingSleepers() > 0)
                h.clock.advance(1);
            else
                std::this_thread::yield();
        }
        ASSERT_EQ(board.unread(), 0);
        awaitSleeper();
    }
};

TEST_F(Uvra, ModelNamesGiveTheConnection)
{
    struct Case {
        const char *model;
        int subType, expressKey;
        const char *sn;
    } cases[] = {
        {"KP310", 786, 2, "MVE-5937X-V312"},
        {"KP330", 274, 1, "MVE-5937L-V112"},
        {"KP320", 0, 0, "MVE-5937B-V0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        UvraBoard::Config config;
        config.model = c.model;
        UvraBoard board(config);
        ASSERT_EQ(scan(board), 0);
        const CONNECTINFO conn = slot();
        EXPECT_EQ(conn.baudrate, 19200);
        EXPECT_EQ(conn.boardType, 1);
        EXPECT_EQ(conn.connectType, 0);
        EXPECT_EQ(conn.subType, c.subType);
        EXPECT_EQ(conn.calibrateFlag, 1);
        EXPECT_EQ(conn.nFamilyParam, 1024);
        EXPECT_EQ(conn.CalibrateJump, 500);
        EXPECT_EQ(conn.nStatus, 1);
        EXPECT_STREQ(conn.SN, c.sn);
        EXPECT_EQ(hotkeys().expressKey, c.expressKey);
        ASSERT_GE(board.count('H'), 1);
        EXPECT_EQ(board.requests().back().baud, 19200);
        EXPECT_EQ(UVRA_KeyOf(conn), board.key()) << "the connection keeps its handshake's key";
        stopReaders();
        h.clock.setMode(FakeClock::Mode::Manual);
    }
}

TEST_F(Uvra, OtherAnswersAreNoBoard)
{
    struct Case {
        const char *name;
        UvraBoard::Config config;
    } cases[] = {
        {"unknown model", {"KP370", 19200, true}},
        {"another rate", {"KP310", 115200, true}},
        {"silent", {"KP310", 19200, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UvraBoard board(c.config);
        EXPECT_EQ(scan(board, 0, 1), 1);
        EXPECT_LT(g_cPool.GetSeq(kComNo), 0);
        EXPECT_EQ(board.count('H'), 1);
    }
    EXPECT_EQ(EMCOM_UvraScan(-1, "/dev/null", 0), -1);
    EXPECT_EQ(EMCOM_UvraScan(0, nullptr, 0), -1);
}

TEST_F(Uvra, EachBoardIsReadWithItsOwnKey)
{
    g_nTotalConnectNum = 2;
    UvraBoard first;
    ASSERT_EQ(scan(first, 0), 0);
    // A later handshake draws another key; one that fails must not touch
    // the connected board's, nor may one that succeeds.
    const unsigned char firstKey = first.key();
    while (UVRA_DrawKey() == firstKey)
        h.clock.advance(1000);
    UvraBoard::Config stranger;
    stranger.model = "XX000";
    UvraBoard failing(stranger);
    EXPECT_EQ(scan(failing, 2, 1), 1);
    UvraBoard second;
    ASSERT_EQ(scan(second, 1), 0);
    ASSERT_NE(first.key(), second.key());
    EXPECT_EQ(UVRA_KeyOf(slot(1)), first.key());
    EXPECT_EQ(UVRA_KeyOf(slot(2)), second.key());

    h.calibrate(1);
    h.calibrate(2);
    h.setStatus(1, COM_STATUS_TEST_PAGE);
    h.setStatus(2, COM_STATUS_TEST_PAGE);
    const int before = h.hub.count("GetTestPoint");
    deliver(first, UvraBoard::Report(0x83, 2000, 3000));
    ASSERT_TRUE(stepUntil([&] { return h.hub.waitFor("GetTestPoint", before + 1, 1); }));
    deliver(second, UvraBoard::Report(0x83, 5000, 6000));
    ASSERT_TRUE(stepUntil([&] { return h.hub.waitFor("GetTestPoint", before + 2, 1); }));
    const auto points = h.hub.events("GetTestPoint");
    const TESTPOINTINFO a = points[static_cast<size_t>(before)].args.at(2).value<TESTPOINTINFO>();
    const TESTPOINTINFO b = points[static_cast<size_t>(before + 1)].args.at(2).value<TESTPOINTINFO>();
    EXPECT_EQ(a.OrgX, 2000);
    EXPECT_EQ(a.OrgY, 3000);
    EXPECT_EQ(b.OrgX, 5000);
    EXPECT_EQ(b.OrgY, 6000);
}

TEST_F(Uvra, HeartbeatsKeepTheBoardUntilSilence)
{
    UvraBoard board;
    ASSERT_EQ(scan(board), 0);
    const int64_t start = GetTickMs();
    for (int i = 0; i < 7; ++i) { // 10.5 s, beyond the 8 s silence limit
        deliver(board, {'I', 'D', 'L', 'E', ' '});
        h.clock.advance(1500);
    }
    deliver(board, {'I', 'D', 'L', 'E', ' '});
    EXPECT_GE(GetTickMs() - start, 10500);
    EXPECT_TRUE(readerRunning(kComNo));
    // A reader that waits for its line sees the whole silence at once.
    h.clock.advance(8100);
    h.clock.setMode(FakeClock::Mode::Auto);
    EXPECT_TRUE(WaitFor([] { return g_cPool.GetSeq(kComNo) < 0; }, 30000)) << "silence ends the reader";
}

// The early board's times on the program's clock, each on both sides.
TEST_F(Uvra, TimesOnTheProgramsClock)
{
    UvraBoard board;
    ASSERT_EQ(scan(board), 0);
    h.calibrate(kComNo);
    h.setStatus(kComNo, COM_STATUS_TEST_PAGE);
    const auto waiting = [&] { return board.unread() > 0; };
    int lifts = SignalsSoFar(h.hub, "PenLeftBoard");
    const auto lifted = [&] { return h.hub.waitFor("PenLeftBoard", lifts + 1, 1); };
    const auto penThenNone = [] {
        Bytes b = UvraBoard::Report(0x83, 3000, 4000);
        const Bytes none = UvraBoard::Report(0x80, 3000, 4000); // type 0: a pen-up is pending
        b.insert(b.end(), none.begin(), none.end());
        return b;
    }();
    const Bytes heartbeat = {'I', 'D', 'L', 'E', ' '};
    {
        // While it holds, the reader waits on its line for each report: it
        // looks at the pen at the time the clock shows when a report arrives.
        const HeldRequest held;
        ASSERT_TRUE(held.holding());
        board.sendPlain(penThenNone);
        ASSERT_TRUE(TakenAsItWakes(h.clock, waiting));
        // 39 ms on, a report that is none and a heartbeat: the reader looks
        // at the pen after the first and pauses 1 ms after the second.
        h.clock.advance(39);
        Bytes later = {0x91, 1, 1, 1, 1};
        later.insert(later.end(), heartbeat.begin(), heartbeat.end());
        board.sendPlain(later);
        ASSERT_TRUE(WaitFor([&] { return !waiting() && h.clock.waitingSleepers() > 0; }));
        EXPECT_FALSE(h.hub.waitFor("PenLeftBoard", lifts + 1, 20)) << "lifted 39 ms after the last pen report";
        h.clock.advance(1);
        EXPECT_TRUE(WaitFor(lifted)) << "still down 40 ms after the last pen report";
    }
    // The line falls silent with a pen-up pending: a read gives up after
    // 100 ms, more than the 80 ms without data that lift the pen.
    ASSERT_TRUE(WaitFor(lifted));
    lifts = SignalsSoFar(h.hub, "PenLeftBoard");
    board.sendPlain(penThenNone);
    ASSERT_TRUE(TakenAsItWakes(h.clock, waiting));
    ExpectAtItsTime(h.clock, GetTickMs(), {"the pending pen-up is sent when a silent read gives up", 100, lifted});
    // After a heartbeat the reader pauses 1 ms and reads again. The clock
    // then jumps so that this read gives up 7899 ms after the heartbeat: not
    // yet silent for 8000 ms, the reader pauses 1 ms and reads again; that
    // read gives up at 8000 ms, and the port is closed after 250 ms more.
    board.sendPlain(heartbeat);
    ASSERT_TRUE(TakenAsItWakes(h.clock, waiting));
    const int64_t beat = GetTickMs();
    const auto gone = [] { return g_cPool.GetSeq(kComNo) < 0; };
    StepReaderTo(h.clock, beat + 1, gone);
    StepReaderTo(h.clock, beat + 7899, gone, 7898);
    ExpectAtItsTime(h.clock, beat, {"the reader of a board silent for 8000 ms ends", 8000 + 250, gone});
}

// ---- the whole road ---------------------------------------------------------------

int Px(int abs)
{
    return static_cast<int>(1920 * (abs / 65535.0));
}

// The events from `from` on hold a press, a move near the mapped point and a release.
void ExpectStrokeAt(const std::vector<InjectedEvent> &events, size_t from, int comNo, int rawX, int rawY)
{
    const CALPOINT abs = PipelineHarness::Map(comNo, rawX, rawY);
    bool down = false, near = false, up = false;
    for (size_t i = from; i < events.size(); ++i) {
        const InjectedEvent &e = events[i];
        down = down || e.kind == InjectedEvent::ButtonDown;
        up = up || (down && e.kind == InjectedEvent::ButtonUp);
        near = near || (e.kind == InjectedEvent::Move && std::abs(e.a - Px(abs.x)) <= 2);
    }
    EXPECT_TRUE(down && up) << ToString(events);
    EXPECT_TRUE(near) << "expected x near " << Px(abs.x) << ": " << ToString(events);
}

bool UpSince(const RecordingInjector &injector, size_t from)
{
    const auto events = injector.events();
    for (size_t i = from; i < events.size(); ++i)
        if (events[i].kind == InjectedEvent::ButtonUp)
            return true;
    return false;
}

using SerialEmFamilies = EmSerialTest;

TEST_F(SerialEmFamilies, EveryFamilyIsFoundByTheSerialScanAndItsStrokeReachesTheInjector)
{
    EmSerialBoard framed;
    QxEmBoard::Config qxConfig;
    qxConfig.baud = 19200;
    QxEmBoard qx(qxConfig);
    UvraBoard early;
    sys.addTty("ttyUSB0", "cp210x", 0x10c4, 0xea60, "bridge", 1); // COM 33
    sys.linkDevice("ttyUSB0", framed.slavePath());
    sys.addTty("ttyUSB1", "pl2303", 0x10c4, 0xea60, "bridge", 2); // COM 34
    sys.linkDevice("ttyUSB1", qx.slavePath());
    sys.addTty("ttyUSB2", "ch341", 0x10c4, 0xea60, "bridge", 3); // COM 35
    sys.linkDevice("ttyUSB2", early.slavePath());
    g_nSupportOEMBoard = 1;
    g_nSupportUvra = 1;
    g_nTotalConnectNum = 3;
    // Each pass waits a moment of real time for each answer: on a busy
    // machine a board may miss one pass and be found by the next, as the
    // scan thread would. Meanwhile the boards already connected send their
    // heartbeats, as they do when idle.
    std::atomic<bool> scanning{true};
    std::thread idle([&] {
        while (scanning.load()) {
            if (readerRunning(34))
                framed.send(EmSerialBoard::Heartbeat(1));
            if (readerRunning(35))
                qx.send(QxEmBoard::Heartbeat());
            if (readerRunning(36))
                early.sendPlain({'I', 'D', 'L', 'E', ' '});
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    int passes = 0;
    while (passes < 3 && !(readerRunning(34) && readerRunning(35) && readerRunning(36))) {
        ++passes;
        EXPECT_EQ(scanWith([] { return COMDEV_Scan(); }, {34, 35, 36}), 0);
    }
    scanning.store(false);
    idle.join();
    // Heartbeats still under way are answered before the strokes.
    step(50);
    ASSERT_TRUE(readerRunning(34));
    ASSERT_TRUE(readerRunning(35));
    ASSERT_TRUE(readerRunning(36));
    EXPECT_EQ(slot(34).baudrate, 115200);
    EXPECT_EQ(slot(35).baudrate, 19200);
    EXPECT_EQ(slot(36).baudrate, 19200);
    EXPECT_EQ(slot(36).subType, 786);
    if (passes == 1) {
        EXPECT_EQ(g_stLastConnInfo.port, 35) << "the early board came last";
    }
    for (int comNo : {34, 35, 36})
        h.calibrate(comNo);

    // The framed board's pen is lifted by time; the QX and early boards end
    // a stroke with a hover or an out-of-range report.
    struct Stroke {
        int comNo;
        std::function<void(int x, int y, bool down)> send;
    } strokes[] = {
        {34,
         [&](int x, int y, bool down) {
             if (down)
                 framed.send(EmSerialBoard::Pen(x, y, 22000));
         }},
        {35, [&](int x, int y, bool down) { qx.send(QxEmBoard::Position(1, down ? 0x83 : 0x81, x, y)); }},
        {36, [&](int x, int y, bool down) { early.sendPlain(UvraBoard::Report(down ? 0x83 : 0x80, x, y)); }},
    };
    for (const Stroke &s : strokes) {
        SCOPED_TRACE(s.comNo);
        const size_t from = h.injector.events().size();
        s.send(6000, 5000, true);
        ASSERT_TRUE(stepUntil([&] { return h.injector.events().size() > from; }, 200));
        s.send(6100, 5000, true);
        step(5);
        s.send(6100, 5000, false);
        ASSERT_TRUE(stepUntil([&] { return UpSince(h.injector, from); }, 400)) << "the pen was not lifted";
        ExpectStrokeAt(h.injector.events(), from, s.comNo, 6000, 5000);
        step(50);
    }
}

// ---- a stroke on every serial EM family ---------------------------------------------

constexpr int kPenDownFreq = 22000; // inside 20749..23407 of the 35..41 families

class EmcomLine : public EmSerialTest {
protected:
    int scan(const EmSerialBoard &board)
    {
        return scanWith([&] { return EMCOM_Scan(0, board.slavePath().c_str(), CONNECT_TYPE_SERIAL, 0); });
    }
};

// A family: its board, the fixture that finds and feeds it, and where its
// stroke lies.
template <class B, class Fx, int X, int Y>
struct Family {
    using Board = B;
    using Fixture = Fx;
    static constexpr int kX = X;
    static constexpr int kY = Y;
};
using EmcomFamily = Family<EmSerialBoard, EmcomLine, 1000, 2000>;
using QxFamily = Family<QxEmBoard, QxEm, 3000, 4000>;
using UvraFamily = Family<UvraBoard, Uvra, 3000, 4000>;

template <class F>
class EmFamilyStroke : public F::Fixture {
protected:
    using Board = typename F::Board;
    // The board reports the pen down at (x, y).
    void sendPenDown(Board &board, int x, int y);
    // What lifts this family's pen, and that it is lifted exactly once
    // (lifts pen-ups and before test points were counted before the stroke).
    void expectOneLift(Board &board, int lifts, int before);
};

template <>
void EmFamilyStroke<EmcomFamily>::sendPenDown(EmSerialBoard &board, int x, int y)
{
    board.send(EmSerialBoard::Pen(x, y, kPenDownFreq));
}

template <>
void EmFamilyStroke<EmcomFamily>::expectOneLift(EmSerialBoard &, int lifts, int)
{
    step(74); // 74 ms after the last report: still down
    EXPECT_FALSE(h.hub.waitFor("PenLeftBoard", lifts + 1, 20));
    step(1);
    EXPECT_TRUE(h.hub.waitFor("PenLeftBoard", lifts + 1));
    step(300);
    step(300);
    EXPECT_FALSE(h.hub.waitFor("PenLeftBoard", lifts + 2, 20)) << "exactly one pen-up";
}

template <>
void EmFamilyStroke<QxFamily>::sendPenDown(QxEmBoard &board, int x, int y)
{
    board.send(QxEmBoard::Position(1, 0x83, x, y));
}

template <>
void EmFamilyStroke<QxFamily>::expectOneLift(QxEmBoard &board, int lifts, int before)
{
    step(300);
    EXPECT_FALSE(h.hub.waitFor("PenLeftBoard", lifts + 1, 20)) << "a pen reported down is not lifted by the reader";
    // Status 87 reports nothing, but the pen is lifted 80 ms after it.
    // The line may hand the packet over late, never early: the lift comes at
    // least 80 ms after it was sent.
    const int64_t sent = GetTickMs();
    board.send(QxEmBoard::Position(1, 0x87, 3030, 4000));
    ASSERT_TRUE(stepUntil([&] { return h.hub.waitFor("PenLeftBoard", lifts + 1, 1); }, 400));
    EXPECT_GE(GetTickMs() - sent, 80);
    step(300);
    step(300);
    EXPECT_FALSE(h.hub.waitFor("PenLeftBoard", lifts + 2, 20)) << "exactly one pen-up";
    EXPECT_EQ(h.hub.count("GetTestPoint"), before + 3) << "status 87 reports nothing";
}

template <>
void EmFamilyStroke<UvraFamily>::sendPenDown(UvraBoard &board, int x, int y)
{
    deliver(board, UvraBoard::Report(0x83, x, y));
}

template <>
void EmFamilyStroke<UvraFamily>::expectOneLift(UvraBoard &board, int lifts, int)
{
    // A status that is no report is only logged; heartbeats keep the pen as it is.
    deliver(board, {0x91, 1, 1, 1, 1});
    deliver(board, {'I', 'D', 'L', 'E', ' '});
    step(300);
    EXPECT_FALSE(h.hub.waitFor("PenLeftBoard", lifts + 1, 20));
    // Out of range: the pen is lifted once.
    deliver(board, UvraBoard::Report(0x80, 3030, 4000));
    ASSERT_TRUE(stepUntil([&] { return h.hub.waitFor("PenLeftBoard", lifts + 1, 1); }, 200));
    step(300);
    step(300);
    EXPECT_FALSE(h.hub.waitFor("PenLeftBoard", lifts + 2, 20)) << "exactly one pen-up";
    // A coordinate byte with its high bit set is rejected and lifts the pen too.
    deliver(board, UvraBoard::Report(0x83, 3000, 4000));
    deliver(board, {0x83, 0x80, 0, 0, 0});
    ASSERT_TRUE(stepUntil([&] { return h.hub.waitFor("PenLeftBoard", lifts + 2, 1); }, 200));
}

struct FamilyNames {
    template <class F>
    static std::string GetName(int)
    {
        if (std::is_same<F, EmcomFamily>::value)
            return "Emcom";
        return std::is_same<F, QxFamily>::value ? "Qx" : "Uvra";
    }
};

using StrokeFamilies = ::testing::Types<EmcomFamily, QxFamily, UvraFamily>;
TYPED_TEST_SUITE(EmFamilyStroke, StrokeFamilies, FamilyNames);

TYPED_TEST(EmFamilyStroke, StrokeGivesCursorRecordsAndOnePenUp)
{
    typename TypeParam::Board board;
    ASSERT_EQ(this->scan(board), 0);
    this->h.calibrate(kComNo);
    this->h.setStatus(kComNo, COM_STATUS_TEST_PAGE);
    const int lifts = this->h.hub.count("PenLeftBoard");
    const int before = this->h.hub.count("GetTestPoint");
    for (int i = 0; i < 3; ++i) {
        this->sendPenDown(board, TypeParam::kX + 10 * i, TypeParam::kY);
        ASSERT_TRUE(this->stepUntil([&] { return this->h.hub.waitFor("GetTestPoint", before + i + 1, 1); }));
    }
    const auto points = this->h.hub.events("GetTestPoint");
    for (int i = 0; i < 3; ++i) {
        const TESTPOINTINFO p = points[static_cast<size_t>(before + i)].args.at(2).template value<TESTPOINTINFO>();
        EXPECT_EQ(p.penType, 1);
        EXPECT_EQ(p.OrgX, TypeParam::kX + 10 * i);
        EXPECT_EQ(p.OrgY, TypeParam::kY);
    }
    this->expectOneLift(board, lifts, before);
}

} // namespace

namespace {

// The composite board's variant is the half its readers still have; the
// pool's board description names it.
TEST(CompositeVariant, TheWorkingHalfNamesTheBoard)
{
    PipelineHarness h;
    TestBoard board;
    board.boardType = BOARD_TYPE_EMIR_IR;
    ASSERT_EQ(h.connect(board), 0);
    const int seq = g_cPool.GetSeq(board.comNo);
    ASSERT_GE(seq, 0);
    const int saved = g_com_nNewEMIRHalf.load();
    struct Case {
        int half;
        const char *name;
    } cases[] = {{0, "(EM)IR-"}, {1, "EM(IR)-"}, {-1, "EMIR-"}};
    for (const Case &c : cases) {
        g_com_nNewEMIRHalf = c.half;
        EXPECT_EQ(COM_GetEMIRBoardVariant(), c.half);
        char code[BOARD_DESC_CODE_LEN] = {};
        g_cPool.GetBoardDesc(seq, nullptr, nullptr, code, nullptr);
        EXPECT_EQ(std::string(code).rfind(c.name, 0), 0u) << code;
    }
    g_com_nNewEMIRHalf = saved;
    h.disconnect(board.comNo);
}

} // namespace
