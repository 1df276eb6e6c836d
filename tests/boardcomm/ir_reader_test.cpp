// The reader threads of IR boards on a serial port and on the USB interrupt
// library, from connection to disconnection, seen on the test page.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "boardcomm/com_device.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/ir_board.h"
#include "foundation/ms_clock.h"
#include "ir_board_fixture.h"
#include "reader_clock_bound.h"
#include "reader_times.h"
#include "support/held_request.h"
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
    bool noSignal(const char *signal, int seen) { return !h.hub.waitFor(signal, seen + 1, 20); }
    bool takenAsItWakes()
    {
        return TakenAsItWakes(h.clock, [&] { return board.unread() > 0; });
    }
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
    // While it holds, the reader waits on its line for each record instead of
    // sleeping out a silent read on the clock: it looks at the pen at the
    // time the clock shows when a record arrives.
    const HeldRequest held;
    ASSERT_TRUE(held.holding());
    const int lifts = SignalsSoFar(h.hub, "PenLeftBoard");
    board.send(IrSerialBoard::Record16(0x7F, 10, 20));
    // A reader that found its line silent before the hold sleeps out the
    // rest of its read: the clock moves until it wakes and takes the record.
    ASSERT_TRUE(takenAsItWakes());
    ASSERT_TRUE(h.hub.waitFor("GetTestPoint", 1));
    // Two records 39 ms on: the reader has looked at the pen between them
    // once the second has left the line.
    h.clock.advance(39);
    board.send(Repeat(kKeepAlive, 2));
    ASSERT_TRUE(WaitFor([&] { return board.unread() == 0; }));
    EXPECT_TRUE(noSignal("PenLeftBoard", lifts)) << "lifted 39 ms after the pen went down";
    h.clock.advance(1);
    board.send(kKeepAlive);
    EXPECT_TRUE(h.hub.waitFor("PenLeftBoard", lifts + 1)) << "still down 40 ms after the pen went down";
}

// The line falls silent after a pen-down; each time the reader keeps is
// checked on the program's clock, from the pen-down on.
TEST_F(IrSerialReader, TimesOfASilentLine)
{
    h.clock.setMode(FakeClock::Mode::Manual);
    const int lifts = SignalsSoFar(h.hub, "PenLeftBoard");
    board.send(IrSerialBoard::Record16(0x7F, 10, 20));
    ASSERT_TRUE(takenAsItWakes());
    const int64_t down = GetTickMs();
    const int seq = g_cPool.GetSeq(kComNo);
    ASSERT_GE(seq, 0);
    const struct {
        std::function<void()> first;
        ReaderTime time;
    } times[] = {
        // A read gives up after 100 ms without a record and the reader pauses
        // 10 ms before it looks at the pen again.
        {nullptr,
         {"the pen is lifted after a silent read and the pause after it", 110,
          [&] { return h.hub.waitFor("PenLeftBoard", lifts + 1, 1); }}},
        // Asked to stop, it sees the request after its next silent read and
        // pause (at 220 ms), then sends the stop command twice: 76 ms of
        // sending (the port's own millisecond after the byte included) and
        // polling for each answer, and 200 ms after each.
        {[&] { ConnFlagStore(g_cPool.ConInfo[seq].nStopFlag, 1); },
         {"the reader ends after its two stop commands", 220 + 2 * (76 + 200),
          [] { return g_cPool.GetSeq(kComNo) < 0; }}},
    };
    for (const auto &t : times) {
        if (t.first)
            t.first();
        ExpectAtItsTime(h.clock, down, t.time);
    }
    EXPECT_EQ(board.count(0x15), scanStops + 2);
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

// The USB reader on a manual clock from its start: the scan runs on a thread
// of its own while the clock moves a millisecond whenever the scan sleeps on
// it, until the reader thread exists; from then on the clock moves only with
// the checks, and only while the reader sleeps on it.
class IrUsbReaderTimes : public IrBoardTest {
protected:
    void SetUp() override
    {
        IrBoardTest::SetUp();
        ASSERT_TRUE(stub.ok());
        stub.setReadWait(0);
        h.clock.setMode(FakeClock::Mode::Manual);
    }
    // The clock when the reader thread was started (it then waits before it
    // opens the device), or -1.
    int64_t connect()
    {
        std::atomic<int> result{-100};
        std::thread scan([&] { result = IRUSB_Scan(0); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (result.load() == -100 && std::chrono::steady_clock::now() < until) {
            // A thread asleep while no reader exists is the scan's, and the
            // scan cannot start the reader before the clock moves: in this
            // order, the two looks never move the clock under the reader.
            if (h.clock.waitingSleepers() > 0 && !AnyReaderThreadStarted())
                h.clock.advance(1);
            std::this_thread::yield();
        }
        if (result.load() == -100)
            h.clock.setMode(FakeClock::Mode::Auto);
        scan.join();
        return result.load() == 0 && AnyReaderThreadStarted() ? GetTickMs() : -1;
    }
    IrUsbStub stub{0x4567};
};

TEST_F(IrUsbReaderTimes, EachTimeOnTheProgramsClock)
{
    const auto running = [this] { return readerRunning(301); };
    // The device is closed (the transport then lets it settle before the
    // board is handed back).
    int closes = 0;
    const auto closed = [&] { return stub.closes() > closes; };
    const auto stopCommands = [this] {
        const std::vector<int> cmds = stub.commands();
        return std::count(cmds.begin(), cmds.end(), 0x15);
    };
    int lifts = 0;
    long stops = 0;
    const auto lifted = [&] { return h.hub.waitFor("PenLeftBoard", lifts + 1, 1); };
    const auto stopSent = [&] { return stopCommands() > stops; };
    // After a record with a position (scaled, so the pen is lifted by time),
    // the device stays silent.
    const struct {
        const char *name;
        int64_t stepMs; // how far the clock moves at once while the reader sleeps
        std::vector<ReaderTime> afterRecord;
    } runs[] = {
        {"empty reads a millisecond apart",
         1,
         {{"the pen is lifted", 40, lifted},
          // More than 500 empty reads in a row: 501 ms, then a moment before
          // the device is closed.
          {"the reader gives the board up after its 501st empty read", 502, closed}}},
        {"a long silence",
         1000,
         {{"the stop command goes out 25 ms after 6000 ms without data", 6025, stopSent},
          {"the device is closed a millisecond after the stop", 6026, closed}}},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        const int64_t start = connect();
        ASSERT_GE(start, 0);
        h.calibrate(301);
        h.setStatus(301, COM_STATUS_TEST_PAGE);
        ExpectAtItsTime(h.clock, start, {"the reader opens the device", 25, running});
        stops = stopCommands();
        closes = stub.closes();
        lifts = SignalsSoFar(h.hub, "PenLeftBoard");
        stub.feed(IrSerialBoard::Record8(0x36, 10, 0, 0, 20, 0, 0));
        ASSERT_TRUE(TakenAsItWakes(h.clock, [&] { return stub.pending() > 0; }));
        const int64_t record = GetTickMs();
        for (const ReaderTime &t : run.afterRecord)
            ExpectAtItsTime(h.clock, record, t, run.stepMs);
        h.clock.setMode(FakeClock::Mode::Auto); // the closed device settles
        ASSERT_TRUE(WaitFor([] { return readersEnded(); }));
        h.clock.setMode(FakeClock::Mode::Manual);
    }
    // The device is gone by the time the reader opens it.
    const int64_t start = connect();
    ASSERT_GE(start, 0);
    const IrUsbStub absent(0x4567, 40, 30, -1);
    closes = stub.closes();
    ExpectAtItsTime(h.clock, start, {"the reader tries to open the device", 25, [&] { return stub.opens() > 0; }});
    ExpectAtItsTime(h.clock, start, {"the reader closes the device 25 ms after the open failed", 50, closed});
}

} // namespace
