// Serial EM boards on a pseudo-terminal, through the real scan of one port,
// the pool and the pointer pipeline, on a fake clock the test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "boardcomm/ap_link.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/em_board.h"
#include "boardcomm/nfc_channel.h"
#include "boardcomm/serial_scan.h"
#include "em_serial_fixture.h"
#include "foundation/ms_clock.h"
#include "support/em_serial_board.h"
#include "touch/pub_com_class.h"

using namespace tavimo::test;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kComNo = 1;           // port 0, base 0
constexpr int kPenDownFreq = 22000; // inside 20749..23407 of the 35..41 families

class EmSerial : public EmSerialTest {
protected:
    int scan(const EmSerialBoard &board)
    {
        return scanWith([&] { return EMCOM_Scan(0, board.slavePath().c_str(), CONNECT_TYPE_SERIAL, 0); });
    }
};

TEST_F(EmSerial, HandshakesOfBothGenerationsFillTheConnection)
{
    struct Case {
        const char *name;
        EmSerialBoard::Config config;
        int subType, boardType, clock;
        const char *sn;
    } cases[] = {
        {"new", {37, 1, 3, "R6440", 0, true}, 786, 1, 3600000, "MVE-5937X-V312"},
        {"old", {17, 1, 0, "R6460", 0, true}, 278, 1, 1890000, "MVE-5937L-V116"},
        {"pressure", {39, 2, 1, "", 0, true}, 533, 2, 3600000, "MVP-5937R-V215"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmSerialBoard board(c.config);
        ASSERT_TRUE(board.ok());
        g_com_nPSThreshold = 900;
        ASSERT_EQ(scan(board), 0);
        const CONNECTINFO conn = slot();
        EXPECT_EQ(conn.comNo, kComNo);
        EXPECT_EQ(conn.baudrate, 115200);
        EXPECT_EQ(conn.subType, c.subType);
        EXPECT_EQ(conn.boardType, c.boardType);
        EXPECT_EQ(conn.nFreqClock, c.clock);
        EXPECT_STREQ(conn.SN, c.sn);
        EXPECT_EQ(conn.CalibratePoints, c.boardType == 2 ? 60 : 50);
        EXPECT_EQ(board.count(0x51), c.config.firmwareType < 33 ? 1 : 0);
        EXPECT_EQ(board.count(0x10), c.config.firmwareType < 33 ? 0 : 1);
        // Board type 2 gets the threshold right after its handshake.
        const int thresholds = c.boardType == 2 ? 1 : 0;
        EXPECT_TRUE(WaitFor([&] { return board.count(0x53) == thresholds; }, 30000));
        stopReaders();
        h.clock.setMode(FakeClock::Mode::Manual);
    }
}

// The reader's times run from the packet it took last, on the program's
// clock: a pen left down is lifted 75 ms after it (100 ms behind a wireless
// link); 8000 ms of silence end the reader, which closes its port and frees
// the slot after its 250 ms closing pause.
TEST_F(EmSerial, PenUpAndSilenceTimesRunFromTheLastPacket)
{
    enum Then { Lift, Gone };
    struct Case {
        const char *name;
        int connectType;
        Then then;
        // The clock up to a millisecond before the reader acts. The reader
        // gives the board up at its first look past the silence limit, so
        // the clock stops at the limit before the pause is walked.
        std::vector<Leg> legs;
    } cases[] = {
        {"pen-up", CONNECT_TYPE_SERIAL, Lift, {{74, false}}},
        {"pen-up behind a wireless link", CONNECT_TYPE_DONGLE, Lift, {{99, false}}},
        {"silence, then the closing pause", CONNECT_TYPE_SERIAL, Gone, {{7999, false}, {1, false}, {249, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmSerialBoard board;
        ASSERT_EQ(scanWith([&] { return EMCOM_Scan(0, board.slavePath().c_str(), c.connectType, 0); }), 0);
        ASSERT_EQ(slot().connectType, c.connectType);
        h.calibrate(kComNo);
        h.setStatus(kComNo, COM_STATUS_TEST_PAGE);
        if (c.then == Gone) {
            // Heartbeats are data: each is answered with its id, and they
            // keep the board for 10.5 s, beyond the silence limit.
            for (int i = 0; i < 7; ++i) {
                if (i > 0)
                    exactStep(1500);
                takeExactly(board, EmSerialBoard::Heartbeat(0x30 + i));
                ASSERT_TRUE(readerRunning(kComNo)) << "after heartbeat " << i;
            }
        }
        const int points = h.hub.count("GetTestPoint");
        if (c.then == Lift)
            takeExactly(board, EmSerialBoard::Pen(1500, 2500, kPenDownFreq));
        const int64_t taken = h.clock.monotonicMs();
        if (c.then == Gone) { // the answer leaves a byte a millisecond
            ASSERT_TRUE(exactStepUntil([&] { return board.count(0x52) == 7; }, 100));
        } else {
            EXPECT_TRUE(h.hub.waitFor("GetTestPoint", points + 1));
        }
        const int lifts = h.hub.count("PenLeftBoard");
        expectAtEndOf(taken, c.legs, [&] {
            return c.then == Lift ? h.hub.waitFor("PenLeftBoard", lifts + 1, 1) : g_cPool.GetSeq(kComNo) < 0;
        });
        if (c.then == Gone) {
            EXPECT_EQ(board.commands().back(), (Bytes{0x7E, 0x04, 0x36, 0x7A, 0x52, 0xCE}));
        } else {
            exactStep(300);
            exactStep(300);
            EXPECT_FALSE(h.hub.waitFor("PenLeftBoard", lifts + 2, 20)) << "exactly one pen-up";
        }
        stopReaders();
        h.clock.setMode(FakeClock::Mode::Manual);
    }
}

TEST_F(EmSerial, PressureThresholdIsSentOnRequest)
{
    EmSerialBoard::Config c;
    c.firmwareType = 39;
    c.boardType = 2;
    c.subtypeCode = 1;
    EmSerialBoard board(c);
    g_com_nPSThreshold = 1200;
    ASSERT_EQ(scan(board), 0);
    g_com_nPSThresholdRequest = 1;
    ASSERT_TRUE(stepUntil([&] { return board.count(0x53) == 2; }));
    EXPECT_EQ(g_com_nPSThresholdRequest.load(), 0);
    const auto cmds = board.commands();
    EXPECT_EQ(cmds.back(), (Bytes{0x7E, 0x0C, 0x00, 0x7A, 0x53, 0xB0, 0x04, 0, 0, 0, 0, 0, 0, 0xCE}));
}

TEST_F(EmSerial, NfcModuleIsRegisteredOnceAndNotTakenForABoard)
{
    EmSerialBoard::Config c;
    c.firmwareType = 37;
    c.nfcKind = '1';
    EmSerialBoard nfc(c);
    // The module's thread serves it while the pool holds a board; it finds
    // no access point (an empty routing table), so nothing leaves the host.
    const APSYSTEM savedAP = AP_GetSystem();
    APSYSTEM noAP = savedAP;
    noAP.routeFile = "/nonexistent/route";
    AP_SetSystem(noAP);
    g_nTotalConnectNum = 2;
    TestBoard other;
    ASSERT_EQ(h.connect(other, false), 0);
    const int menus = h.hub.count("RefreshMenu");
    EXPECT_EQ(scan(nfc), 1);
    // The scan leaves the port to the module's thread for 20 ms after the
    // module's answer; the answer crosses the line in real time, which may
    // cost a read interval or two of the program's clock.
    const std::vector<int64_t> asked = nfc.ticks(0x10);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_GE(GetTickMs() - asked[0], 20);
    EXPECT_LT(GetTickMs() - asked[0], 40);
    EXPECT_EQ(g_cPool.GetSeq(kComNo), -1);
    EXPECT_EQ(g_com_nNFCDevType, 2);
    EXPECT_STREQ(g_com_szNFCComName, nfc.slavePath().c_str());
    EXPECT_TRUE(h.hub.waitFor("RefreshMenu", menus + 1));

    c.nfcKind = '0';
    EmSerialBoard second(c);
    EXPECT_EQ(scan(second), 1);
    EXPECT_EQ(g_com_nNFCDevType, 2) << "a second module is refused";
    EXPECT_STREQ(g_com_szNFCComName, nfc.slavePath().c_str());

    // The thread ends with the last board and forgets the module; its
    // request flags fall back to idle last.
    g_com_nSavePjtInfoStatus = 0;
    h.clock.setMode(FakeClock::Mode::Auto);
    h.disconnect(other.comNo);
    EXPECT_TRUE(WaitFor([] { return SetProjectorParamToNFC_Status() == -1; }, 30000));
    EXPECT_EQ(g_com_nNFCDevType, 0);
    AP_SetSystem(savedAP);
}

// A board has 1 s to answer each hardware query, with 250 ms between the two
// tries, and 3 s to answer its subtype handshake; then the port is no board.
// Times are on the program's clock, from the board's receipt of the request
// (the request's last byte leaves a millisecond before the write returns).
TEST_F(EmSerial, SilentPortIsNoBoard)
{
    struct Case {
        const char *name;
        EmSerialBoard::Config config;
        int command; // the request the board leaves unanswered
        int tries;
    } cases[] = {
        {"silent", {37, 1, 3, "R6440", 0, false, true}, 0xFF, 2},
        {"no old handshake", {17, 1, 0, "R6460", 0, true, false}, 0x51, 1},
        {"no new handshake", {37, 1, 3, "R6440", 0, true, false}, 0x10, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmSerialBoard board(c.config);
        EXPECT_EQ(scan(board), 1);
        const int64_t end = GetTickMs();
        EXPECT_EQ(g_cPool.GetSeq(kComNo), -1);
        const std::vector<int64_t> ticks = board.ticks(c.command);
        ASSERT_EQ(static_cast<int>(ticks.size()), c.tries);
        const int64_t waitMs = c.command == 0xFF ? 1000 : 3000;
        EXPECT_GE(end - ticks.back(), waitMs);
        EXPECT_LE(end - ticks.back(), waitMs + 1);
        if (c.tries == 2) {
            // The wait, the pause and the second query's nine bytes, sent a
            // millisecond apart.
            EXPECT_GE(ticks[1] - ticks[0], 1000 + 250 + 8);
            EXPECT_LE(ticks[1] - ticks[0], 1000 + 250 + 8 + 2);
        }
    }
}

TEST_F(EmSerial, TheSerialScanPassFindsTheBoardAndItsStrokeArrives)
{
    EmSerialBoard board;
    sys.addTty("ttyUSB0", "cp210x", 0x10c4, 0xea60, "bridge", 1); // COM 33
    sys.linkDevice("ttyUSB0", board.slavePath());
    ASSERT_EQ(scanWith([] { return COMDEV_Scan(); }, 34), 0);
    ASSERT_GE(g_cPool.GetSeq(34), 0);
    EXPECT_EQ(g_stLastConnInfo.port, 33);
    EXPECT_EQ(g_stLastConnInfo.baud, 115200);
    EXPECT_EQ(g_stLastConnInfo.boardType, 1);
    h.calibrate(34);
    h.setStatus(34, COM_STATUS_TEST_PAGE);
    const int before = h.hub.count("GetTestPoint");
    board.send(EmSerialBoard::Pen(1500, 2500, kPenDownFreq));
    ASSERT_TRUE(stepUntil([&] { return h.hub.waitFor("GetTestPoint", before + 1, 1); }));
    const TESTPOINTINFO p = h.hub.events("GetTestPoint").back().args.at(2).value<TESTPOINTINFO>();
    EXPECT_EQ(p.OrgX, 1500);
    EXPECT_EQ(p.OrgY, 2500);
    EXPECT_EQ(p.penType, 1);
}

} // namespace
