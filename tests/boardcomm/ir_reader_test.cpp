// The reader threads of IR boards on a serial port and on the USB interrupt
// library, from connection to disconnection, seen on the test page.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "boardcomm/com_device.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/ir_board.h"
#include "ir_board_fixture.h"
#include "support/irusb_stub.h"
#include "touch/pub_com_class.h"

using namespace tavimo::test;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kComNo = 1; // port 0, base 0

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Repeat(const Bytes &b, int n)
{
    Bytes out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

const Bytes kKeepAlive = IrSerialBoard::Record16Kind(0x80);
const Bytes kBad = IrSerialBoard::Record16(0x7F, 1000, 2000, 1);

class IrSerialReader : public IrBoardTest {
protected:
    void SetUp() override
    {
        IrBoardTest::SetUp();
        ASSERT_TRUE(board.ok());
        // The board answers from its own thread in real time and the port's
        // read waits only a moment: on a busy machine an answer may miss it
        // (the handshake then tries a step again, or a later pass finds the
        // board, as the scan thread would).
        int scanned = 1;
        for (int pass = 0; pass < 3 && scanned != 0; ++pass)
            scanned = IRCOM_Scan(0, board.slavePath().c_str(), 0, 0, -1);
        ASSERT_EQ(scanned, 0);
        scanStops = board.count(0x15);
        ASSERT_TRUE(WaitFor([&] { return readerRunning(kComNo); }));
        h.calibrate(kComNo);
        h.setStatus(kComNo, COM_STATUS_TEST_PAGE);
    }
    bool noSignal(const char *signal) { return !h.hub.waitFor(signal, h.hub.count(signal) + 1, 20); }
    IrSerialBoard board; // 16-byte records (firmware 4567), 4000 x 3000
    int scanStops = 0;   // stop commands of the scan, before the reader ran
};

TEST_F(IrSerialReader, RecordsReachThePipeline)
{
    int w = 0, hgt = 0;
    ASSERT_EQ(COM_IRGetRealScreenXY(kComNo, &w, &hgt), 0);
    {
        // Another board of another size is detected meanwhile: this board
        // keeps scaling by its own size.
        IrSerialBoard::Config small;
        small.width = 1000;
        small.height = 500;
        IrSerialBoard other(small);
        COMDevice dev;
        ASSERT_EQ(dev.OpenCom(other.slavePath().c_str(), 57600, 8, '1', 'N'), 1);
        CONNECTINFO conn{};
        g_nTotalConnectNum = 2;
        ASSERT_EQ(IRCOM_HandShake(&dev, &conn, 8, 0, -1), 0);
        g_nTotalConnectNum = 1;
        ASSERT_EQ(g_com_nIRBoardWidth, 1000);
    }
    // The parser remembers the last slot byte: an empty slot byte first (no event).
    board.send(Join({kKeepAlive, IrSerialBoard::Record16Kind(0x9F, 0, 0), IrSerialBoard::Record16(0x7F, 1000, 2000),
                     IrSerialBoard::Record16(0x7A, 300, 400), IrSerialBoard::Record16Kind(0x9F, 0, 0x04),
                     IrSerialBoard::Record16Kind(0x9F, 0x01, 0x04)}));
    ASSERT_TRUE(h.hub.waitFor("GetTestPoint", 4));
    const auto points = h.hub.events("GetTestPoint");
    auto info = [&](size_t i) { return points[i].args.at(2).value<TESTPOINTINFO>(); };
    EXPECT_EQ(info(0).penType, 1);
    EXPECT_EQ(info(0).OrgX, 100000);
    EXPECT_EQ(info(0).OrgY, 200000);
    // Scaled: the calibrated extent times the position over the board's own size.
    EXPECT_EQ(info(1).penType, 8);
    EXPECT_EQ(info(1).OrgX, static_cast<int>(static_cast<double>(w) * 300 / 4000));
    EXPECT_EQ(info(1).OrgY, static_cast<int>(static_cast<double>(hgt) * 400 / 3000));
    // A pen taken from slot byte bit 2 (code 11, slot 2), then tray key 1 of that pen.
    EXPECT_EQ(info(2).penType, 10);
    EXPECT_EQ(info(2).parm1, 2);
    EXPECT_EQ(info(2).parm2, 11);
    EXPECT_EQ(info(3).parm1, 2);
    EXPECT_EQ(info(3).parm2, 1);
}

TEST_F(IrSerialReader, SixteenBadRecordsEndTheReaderFifteenDoNot)
{
    board.send(Join({kKeepAlive, Repeat(kBad, 15), IrSerialBoard::Record16(0x7F, 10, 20)}));
    ASSERT_TRUE(h.hub.waitFor("GetTestPoint", 1));
    EXPECT_TRUE(readerRunning(kComNo));
    board.send(Join({kKeepAlive, Repeat(kBad, 16)}));
    ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(kComNo) < 0; }, 30000)) << "the reader gave up";
    EXPECT_TRUE(WaitFor([] { return readersEnded(); }, 30000));
    EXPECT_EQ(board.count(0x15), scanStops) << "a reader that gives up sends no stop";
}

TEST_F(IrSerialReader, PenLiftsFortyMillisecondsAfterTheLastPenDown)
{
    h.clock.setMode(FakeClock::Mode::Manual);
    board.send(IrSerialBoard::Record16(0x7F, 10, 20));
    // The pen goes down when the reader takes the record. A reader that found
    // the line silent for a read interval first sleeps out the rest on the
    // clock: the clock is moved on until it wakes and takes the record, and
    // from then on stands until the steps below.
    const auto taken = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (board.unread() > 0 && std::chrono::steady_clock::now() < taken) {
        // Asleep, the reader cannot take the record between these two looks.
        if (h.clock.waitingSleepers() > 0 && board.unread() > 0)
            h.clock.advance(1);
        std::this_thread::yield();
    }
    ASSERT_TRUE(h.hub.waitFor("GetTestPoint", 1));
    // The board keeps talking; the pen stays down for 39 ms.
    for (int t = 10; t < 40; t += 10) {
        h.clock.advance(10);
        board.send(kKeepAlive);
        EXPECT_TRUE(noSignal("PenLeftBoard")) << "lifted after " << t << " ms";
    }
    h.clock.advance(9);
    board.send(kKeepAlive);
    EXPECT_TRUE(noSignal("PenLeftBoard")) << "lifted after 39 ms";
    h.clock.advance(1);
    board.send(kKeepAlive);
    // The reader looks at the clock between records. A record later in real
    // time than the line's read interval leaves the reader sleeping out the
    // rest of that interval on the clock, so the clock is moved on for it as
    // far as one read (100 ms) and the pause after a failed one.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int moved = 0;
    while (!h.hub.waitFor("PenLeftBoard", 1, 5) && moved < 110 && std::chrono::steady_clock::now() < until) {
        if (h.clock.waitingSleepers() > 0) {
            h.clock.advance(1);
            ++moved;
        }
    }
    EXPECT_TRUE(h.hub.waitFor("PenLeftBoard", 1)) << "still down " << 40 + moved << " ms after the pen went down";
}

TEST_F(IrSerialReader, RateRequestsAreSentOnceAndTheStopEndsWithStopCommands)
{
    g_com_nIRResponseRate.store(50);
    g_com_nIREquableRate.store(20);
    board.send(kKeepAlive);
    ASSERT_TRUE(WaitFor([&] { return board.count(0x18) == 1 && board.count(0x19) == 1; }, 30000));
    EXPECT_EQ(g_com_nIRResponseRate.load(), -1);
    EXPECT_EQ(g_com_nIREquableRate.load(), -1);
    stopReaders();
    EXPECT_EQ(g_cPool.GetSeq(kComNo), -1);
    EXPECT_EQ(board.count(0x15), scanStops + 2) << "the scan's stop and the reader's two";
}

class IrUsbReader : public IrBoardTest {
protected:
    void SetUp() override
    {
        IrBoardTest::SetUp();
        ASSERT_TRUE(stub.ok());
        ASSERT_EQ(IRUSB_Scan(0), 0);
        ASSERT_TRUE(WaitFor([&] { return readerRunning(301); }));
        h.calibrate(301);
        h.setStatus(301, COM_STATUS_TEST_PAGE);
    }
    IrUsbStub stub{0x4567};
};

TEST_F(IrUsbReader, RecordsReachThePipelineAndStopSendsTheStopCommand)
{
    stub.feed(IrSerialBoard::Record8(0xF0, 1, 0, 0, 1, 0, 0));    // empty slot byte first: no event
    stub.feed(IrSerialBoard::Record8(0xF0, 1, 0, 0, 1, 0, 0x01)); // pen from slot byte bit 0
    stub.feed(IrSerialBoard::Record8(0x06, 10, 0, 0, 20, 0, 0));  // (138, 276)
    stub.feed(IrSerialBoard::Record8(0x36, 10, 0, 0, 20, 0, 0));  // scaled: type 8, never scaled here
    ASSERT_TRUE(h.hub.waitFor("GetTestPoint", 3));
    const auto points = h.hub.events("GetTestPoint");
    auto info = [&](size_t i) { return points[i].args.at(2).value<TESTPOINTINFO>(); };
    EXPECT_EQ(info(0).parm1, 4);
    EXPECT_EQ(info(0).parm2, 13);
    EXPECT_EQ(info(1).penType, 1);
    EXPECT_EQ(info(1).OrgX, 13800);
    EXPECT_EQ(info(1).OrgY, 27600);
    EXPECT_EQ(info(2).penType, 8);
    EXPECT_EQ(info(2).OrgX, 13800);
    const int lifts = h.hub.count("PenLeftBoard");
    stub.feed(IrSerialBoard::Record8(0x06, 0x80, 0, 0, 0x80, 0, 0)); // lift mark
    EXPECT_TRUE(h.hub.waitFor("PenLeftBoard", lifts + 1));
    stopReaders();
    EXPECT_EQ(g_cPool.GetSeq(301), -1);
    const std::vector<int> cmds = stub.commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back(), 0x15);
}

TEST_F(IrUsbReader, ALongSilenceEndsTheReader)
{
    ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(301) < 0; }, 30000));
    EXPECT_TRUE(WaitFor([] { return readersEnded(); }, 30000));
}

} // namespace
