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

TEST_F(EmSerial, HeartbeatsAreAnsweredAndKeepTheBoardUntilSilence)
{
    EmSerialBoard board;
    ASSERT_EQ(scan(board), 0);
    for (int i = 0; i < 7; ++i) { // 10.5 s, beyond the 8 s silence limit
        board.send(EmSerialBoard::Heartbeat(0x30 + i));
        ASSERT_TRUE(stepUntil([&] { return board.count(0x52) == i + 1; })) << "heartbeat " << i;
        step(1500);
        ASSERT_TRUE(readerRunning(kComNo)) << "after heartbeat " << i;
    }
    const auto cmds = board.commands();
    EXPECT_EQ(cmds.back(), (Bytes{0x7E, 0x04, 0x36, 0x7A, 0x52, 0xCE}));
    step(7999);
    EXPECT_TRUE(readerRunning(kComNo));
    step(2);
    h.clock.setMode(FakeClock::Mode::Auto);
    EXPECT_TRUE(WaitFor([] { return g_cPool.GetSeq(kComNo) < 0; }, 30000)) << "silence ends the reader";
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

TEST_F(EmSerial, SilentPortIsNoBoard)
{
    EmSerialBoard::Config c;
    c.answer = false;
    EmSerialBoard board(c);
    EXPECT_EQ(scan(board), 1);
    EXPECT_EQ(board.count(0xFF), 2) << "two tries of the type query";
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
