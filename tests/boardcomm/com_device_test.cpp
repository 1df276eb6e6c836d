// The serial transport against a real pseudo-terminal: framed packets cut
// from a noisy byte stream, replies split across reads, the receive buffer
// in both modes.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "boardcomm/com_device.h"
#include "hid_test_fixture.h"
#include "support/fake_clock.h"
#include "support/ir_serial_board.h"
#include "support/pty_board.h"

using namespace tavimo::test;
using Bytes = std::vector<uint8_t>;

namespace {

// Each test gets a fresh pseudo-terminal peer and a closed COMDevice. If the peer fails in SetUp,
// the test stops before its body runs. Members are destroyed in reverse order, so dev goes before
// peer and clock.
class ComDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IrSerialBoard::Config quiet;
        quiet.answer = false; // a plain peer: it only reads what the port writes
        peer = std::make_unique<IrSerialBoard>(quiet);
        ASSERT_TRUE(peer->ok());
    }
    // Opens at 57600 baud with 8 data bits, stop '1' and no parity. The tests expect 1 on success
    // and -1 on failure.
    int open() { return dev.OpenCom(peer->slavePath().c_str(), 57600, 8, '1', 'N'); }
    // The line delivers asynchronously: the bytes are sent once the port
    // can read every one of them.
    void sendSettled(const Bytes &bytes)
    {
        // The target counts from the bytes already unread, so leftovers from an earlier send
        // cannot satisfy the wait. A failed ASSERT here returns only from this helper, not from
        // the test.
        const int before = peer->unread();
        peer->send(bytes);
        ASSERT_TRUE(WaitFor([&] { return peer->unread() >= before + static_cast<int>(bytes.size()); }));
    }

    FakeClock clock;
    std::unique_ptr<IrSerialBoard> peer;
    COMDevice dev;
};

// Bytes run through 0..250 and wrap, starting at from modulo 251. For example, Pattern(2500, 800)
// starts at 800 - 3*251 = 47, so it equals the tail of Pattern(3300).
Bytes Pattern(int n, int from = 0)
{
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>((from + i) % 251);
    return b;
}

// A null path, a missing device (ENOENT) and an unsupported speed all give -1 and leave the port
// closed. After a good open and close, BaudRate reads 57600 again, whatever speed was used.
TEST_F(ComDeviceTest, OpenSetsTheLineAndCloseRestoresIt)
{
    EXPECT_EQ(dev.OpenCom(nullptr, 57600, 8, '1', 'N'), -1);
    EXPECT_EQ(dev.OpenCom("/nonexistent/ttyUSB9", 57600, 8, '1', 'N'), -1);
    EXPECT_EQ(dev.LastOpenError(), ENOENT);
    EXPECT_EQ(dev.OpenCom(peer->slavePath().c_str(), 12345, 8, '1', 'N'), -1) << "no such speed";
    EXPECT_FALSE(dev.IsOpen());
    ASSERT_EQ(dev.OpenCom(peer->slavePath().c_str(), 115200, 8, '1', 'N'), 1);
    EXPECT_EQ(dev.BaudRate(), 115200);
    EXPECT_FALSE(dev.ParityCheck());
    EXPECT_EQ(dev.CloseCom(), 1);
    EXPECT_EQ(dev.BaudRate(), 57600);
    EXPECT_FALSE(dev.IsOpen());

    // In QX mode ParityCheck follows the parity letter: 'E' turns it on and 'N' leaves it off.
    ASSERT_EQ(dev.OpenQXCom(peer->slavePath().c_str(), 19200, 8, '1', 'E'), 1);
    EXPECT_TRUE(dev.ParityCheck()) << "QX mode checks parity when a parity is asked for";
    dev.CloseCom();
    ASSERT_EQ(dev.OpenQXCom(peer->slavePath().c_str(), 19200, 8, '1', 'N'), 1);
    EXPECT_FALSE(dev.ParityCheck());
}

TEST_F(ComDeviceTest, WritesReachTheLineByteByByte)
{
    ASSERT_EQ(open(), 1);
    const unsigned char cmd[] = {0xFF, 0x17, 0x00, 0x00};
    EXPECT_EQ(dev.WriteCom(cmd, 4), 1);
    // The write is checked at the peer: exactly one 0x17 byte must arrive within the wait.
    EXPECT_TRUE(WaitFor([&] { return peer->count(0x17) == 1; }, 30000));
    // A null buffer and a zero length are both refused with 0.
    EXPECT_EQ(dev.WriteCom(nullptr, 4), 0);
    EXPECT_EQ(dev.WriteCom(cmd, 0), 0);
    dev.CloseCom();
    EXPECT_EQ(dev.WriteCom(cmd, 4), 0) << "a closed port writes nothing";
}

// Holds one line sent to the port, the GetOnePack1 result it should give (frame length, or -1 for
// none) and the frame expected in out.
struct PackCase {
    const char *name;
    Bytes line;
    int result;
    Bytes frame;
};

// A frame is 0x7E, a length byte, the payload and 0xCE, and its total size is the length byte plus
// 2: 0x03 gives 5 bytes and 0x11 gives the 19-byte maximum. With 0x12 (20 bytes) the frame is
// refused and the scan moves on to the next 0x7E. A candidate whose end byte is not 0xCE is
// skipped in the same way.
TEST_F(ComDeviceTest, GetOnePack1FindsTheNextWholeFrame)
{
    const PackCase cases[] = {
        {"plain", {0x7E, 0x03, 0x10, 0x20, 0xCE}, 5, {0x7E, 0x03, 0x10, 0x20, 0xCE}},
        {"noise first", {0x55, 0x7E, 0x03, 0x10, 0x20, 0xCE}, 5, {0x7E, 0x03, 0x10, 0x20, 0xCE}},
        {"bad end, then a frame",
         {0x7E, 0x03, 0x10, 0x20, 0x00, 0x7E, 0x03, 0x11, 0x21, 0xCE},
         5,
         {0x7E, 0x03, 0x11, 0x21, 0xCE}},
        {"length 18 is no frame", {0x7E, 0x12, 0x7E, 0x02, 0x33, 0xCE}, 4, {0x7E, 0x02, 0x33, 0xCE}},
        {"longest frame (19 bytes)",
         {0x7E, 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xCE},
         19,
         {0x7E, 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xCE}},
        {"noise only", {0x01, 0x02, 0xCE, 0x03}, -1, {}},
        {"a frame start alone", {0x7E}, -1, {}},
    };
    for (const PackCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(open(), 1);
        sendSettled(c.line);
        unsigned char out[32] = {};
        // Preset to -1 so that a 0 afterwards shows the call set it, meaning nothing was left
        // after the frame.
        int remaining = -1;
        ASSERT_EQ(dev.GetOnePack1(out, &remaining), c.result);
        if (c.result > 0) {
            EXPECT_EQ(Bytes(out, out + c.result), c.frame);
            EXPECT_EQ(remaining, 0);
        }
        dev.CloseCom();
    }
}

// The noise byte 0x44 is dropped, but the started frame 7E 05 01 is kept. The second call joins it
// to 02 03 04 CE into a 7-byte frame (5 + 2) and reports the trailing 0x7E as the one byte
// remaining.
TEST_F(ComDeviceTest, AFrameSplitAcrossReadsStaysForTheNextCall)
{
    ASSERT_EQ(open(), 1);
    unsigned char out[32];
    int remaining = 0;
    sendSettled({0x44, 0x7E, 0x05, 0x01});
    EXPECT_EQ(dev.GetOnePack1(out, &remaining), -1);
    sendSettled({0x02, 0x03, 0x04, 0xCE, 0x7E});
    ASSERT_EQ(dev.GetOnePack1(out, &remaining), 7);
    EXPECT_EQ(Bytes(out, out + 7), (Bytes{0x7E, 0x05, 0x01, 0x02, 0x03, 0x04, 0xCE}));
    EXPECT_EQ(remaining, 1);
}

// Each frame is 19 bytes with its tag as payload, so out[2] names the frame returned. With four
// frames waiting, GetOnePack returns the third and sets flag 3; with three, it returns the first
// and sets flag 0.
TEST_F(ComDeviceTest, GetOnePackCatchesUpOnABacklog)
{
    auto frame = [](uint8_t tag) {
        Bytes f = {0x7E, 0x11};
        for (int i = 0; i < 16; ++i)
            f.push_back(tag);
        f.push_back(0xCE);
        return f; // 19 bytes
    };
    struct Case {
        int frames;
        uint8_t expectedTag;
        int expectedFlag;
    } cases[] = {{4, 3, 3}, {3, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frames);
        ASSERT_EQ(open(), 1);
        Bytes line;
        for (int i = 1; i <= c.frames; ++i) {
            const Bytes f = frame(static_cast<uint8_t>(i));
            line.insert(line.end(), f.begin(), f.end());
        }
        sendSettled(line);
        unsigned char out[32] = {};
        int flag = -1;
        ASSERT_EQ(dev.GetOnePack(out, &flag), 19);
        EXPECT_EQ(out[2], c.expectedTag);
        EXPECT_EQ(flag, c.expectedFlag);
        dev.CloseCom();
    }
}

TEST_F(ComDeviceTest, ReadComSkipsAnAcknowledgementAheadOfA15ByteReply)
{
    ASSERT_EQ(open(), 1);
    // A 6-byte acknowledgement frame (length 4, payload 01 02 52) comes first, and ReadCom returns
    // only the 15 bytes after it.
    Bytes line = {0x7E, 0x04, 0x01, 0x02, 0x52, 0xCE};
    const Bytes reply = Pattern(15, 100);
    line.insert(line.end(), reply.begin(), reply.end());
    sendSettled(line);
    unsigned char out[15];
    ASSERT_EQ(dev.ReadCom(out, 15), 15);
    EXPECT_EQ(Bytes(out, out + 15), reply);
}

TEST_F(ComDeviceTest, ReadComWaitsBrieflyForAReplyStillOnItsWay)
{
    ASSERT_EQ(open(), 1);
    unsigned char out[8];
    EXPECT_EQ(dev.ReadCom(out, 8), -1) << "nothing on the line";
    // The reply comes while the read waits out its interval: on the test
    // clock the interval lasts until the reply is on the line.
    clock.setMode(FakeClock::Mode::Manual);
    // -2 marks a result not yet written, distinct from ReadCom's -1.
    std::atomic<int> got{-2};
    std::thread reader([&] { got = dev.ReadCom(out, 8); });
    // The reader must already be in its timed wait before the reply goes out, so the reply lands
    // mid-interval. Advancing by one interval then ends that wait.
    ASSERT_TRUE(WaitFor([&] { return clock.waitingSleepers() > 0; }));
    sendSettled(Pattern(8));
    clock.advance(COM_READ_INTERVAL_MS);
    reader.join();
    EXPECT_EQ(got.load(), 8);
    EXPECT_EQ(Bytes(out, out + 8), Pattern(8));
}

// A board thread that the machine starves: it has taken the request off the
// line and answers only once the read's interval has run out.
class StarvedBoard : public PtyBoard {
public:
    explicit StarvedBoard(const FakeClock &clock) : m_clock(clock) { start(); }
    ~StarvedBoard() override { stop(); }

protected:
    // Takes the whole request off the line, then answers only once the clock reports a held read,
    // so the 8-byte reply lands after the read has begun waiting. The WaitFor result is not
    // checked, and the reply goes out either way.
    void parse(std::vector<uint8_t> &pending) override
    {
        pending.clear();
        WaitFor([&] { return m_clock.heldReads() > 0; });
        send(Pattern(8));
    }

private:
    const FakeClock &m_clock;
};

// On the test clock a reply is not lost to a busy machine: the read waits on
// while a simulated board has its request in hand.
TEST(ComDeviceOnTheTestClock, ReadComWaitsForABoardThatHasTheRequestInHand)
{
    // Declared first so it is destroyed last, after the board thread that reads it.
    FakeClock clock;
    StarvedBoard board(clock);
    ASSERT_TRUE(board.ok());
    COMDevice dev;
    ASSERT_EQ(dev.OpenCom(board.slavePath().c_str(), 57600, 8, '1', 'N'), 1);
    const unsigned char request[] = {0xFF, 0x17, 0x00, 0x00};
    ASSERT_EQ(dev.WriteCom(request, 4), 1);
    unsigned char out[8];
    ASSERT_EQ(dev.ReadCom(out, 8), 8);
    EXPECT_EQ(Bytes(out, out + 8), Pattern(8));
}

TEST_F(ComDeviceTest, GetIRDataJoinsARecordSplitOnTheLine)
{
    ASSERT_EQ(open(), 1);
    const Bytes record = Pattern(8, 7);
    // Only the first 3 of the 8 bytes (7..14) are on the line when the read starts.
    sendSettled(Bytes(record.begin(), record.begin() + 3));
    // The rest comes while the read waits for it, before its limit.
    clock.setMode(FakeClock::Mode::Manual);
    unsigned char out[8];
    std::atomic<int> got{-2};
    std::thread reader([&] { got = dev.GetIRData(out, 8, 100); });
    ASSERT_TRUE(WaitFor([&] { return clock.waitingSleepers() > 0; }));
    sendSettled(Bytes(record.begin() + 3, record.end()));
    clock.advance(COM_READ_INTERVAL_MS);
    reader.join();
    EXPECT_EQ(got.load(), 8);
    EXPECT_EQ(Bytes(out, out + 8), record);
    // Back in Auto mode, the last read's 100 limit passes with no advance, and with nothing on the
    // line the read gives -1.
    clock.setMode(FakeClock::Mode::Auto);
    EXPECT_EQ(dev.GetIRData(out, 8, 100), -1) << "silence ends at the limit";
}

TEST_F(ComDeviceTest, TheLinearBufferNeverRunsOverUnreadBytes)
{
    ASSERT_EQ(open(), 1);
    sendSettled(Pattern(3300));
    std::vector<unsigned char> a(800);
    std::vector<unsigned char> b(2500);
    // 800 taken leaves the start at 800 (no compaction yet); the next 2500
    // would end past the buffer's 3000 bytes unless the rest moves first.
    ASSERT_EQ(dev.GetIRData(a.data(), 800, 1000), 800);
    // Together, 800 + 2500 take all 3300 bytes sent, in order.
    ASSERT_EQ(dev.GetIRData(b.data(), 2500, 1000), 2500);
    EXPECT_EQ(Bytes(a.begin(), a.end()), Pattern(800));
    EXPECT_EQ(Bytes(b.begin(), b.end()), Pattern(2500, 800));
    EXPECT_LE(dev.EndPos(), COM_BUF_LEN);
}

TEST_F(ComDeviceTest, GetDataDropsNoiseAndAcknowledgements)
{
    ASSERT_EQ(open(), 1);
    // GetData asks for an 11-byte packet starting with 0x7E. The 14 bytes ahead of it are dropped:
    // two noise bytes and two short 0x7E frames, one of them the 52 acknowledgement.
    Bytes line = {0x11, 0x22, 0x7E, 0x04, 0x01, 0x02, 0x52, 0xCE, 0x7E, 0x05, 0x00, 0x00, 0x00, 0xCE};
    const Bytes packet = {0x7E, 0x09, 0x01, 0xFA, 5, 6, 7, 8, 9, 10, 0xCE};
    line.insert(line.end(), packet.begin(), packet.end());
    sendSettled(line);
    unsigned char out[11];
    ASSERT_EQ(dev.GetData(out, 11, 0x7E, 1), 11);
    EXPECT_EQ(Bytes(out, out + 11), packet);
}

// QX mode: the read thread fills the ring; packets are cut out of it.
class QxTest : public ComDeviceTest {
protected:
    // Pending counts the bytes the read thread has put in the ring. pendingIs waits for an exact
    // count, so a test knows every sent byte is in before it reads.
    int openQx() { return dev.OpenQXCom(peer->slavePath().c_str(), 57600, 8, '1', 'N'); }
    bool pendingIs(int n)
    {
        return WaitFor([&] { return dev.Pending() == n; }, 30000);
    }
};

TEST_F(QxTest, CutsHeartbeatsAndPositionPacketsOutOfNoise)
{
    ASSERT_EQ(openQx(), 1);
    // Two noise bytes, a 5-byte heartbeat and a 6-byte position packet starting with 0xF1 make 13
    // bytes pending. Reads cut them into 5, then 6, then -1 once no packet is left.
    Bytes line = {0x00, 0x13};
    line.insert(line.end(), std::begin(QX_HEARTBEAT), std::end(QX_HEARTBEAT));
    const Bytes pos = {0xF1, 0x01, 0x10, 0x20, 0x30, 0x40};
    line.insert(line.end(), pos.begin(), pos.end());
    peer->send(line);
    ASSERT_TRUE(pendingIs(static_cast<int>(line.size())));
    unsigned char out[8];
    ASSERT_EQ(dev.ReadQXCom(out, 8), 5);
    EXPECT_EQ(Bytes(out, out + 5), Bytes(std::begin(QX_HEARTBEAT), std::end(QX_HEARTBEAT)));
    ASSERT_EQ(dev.ReadQXCom(out, 8), 6);
    EXPECT_EQ(Bytes(out, out + 6), pos);
    EXPECT_EQ(dev.ReadQXCom(out, 8), -1);
}

TEST_F(QxTest, AFalseStartBeforeAHeartbeatIsDropped)
{
    ASSERT_EQ(openQx(), 1);
    // F2 81 then a heartbeat starting at offset 2: the F2 was noise.
    Bytes line = {0xF2, 0x81};
    line.insert(line.end(), std::begin(QX_HEARTBEAT), std::end(QX_HEARTBEAT));
    peer->send(line);
    ASSERT_TRUE(pendingIs(7));
    unsigned char out[8];
    ASSERT_EQ(dev.ReadQXCom(out, 8), 5);
    EXPECT_EQ(out[0], QX_HEARTBEAT[0]);
}

TEST_F(QxTest, APacketAcrossTheRingEndComesWhole)
{
    ASSERT_EQ(openQx(), 1);
    // In the 3000-byte ring the zeros fill offsets 0..2995. The read drops all but the last four,
    // so StartPos is 2996 - 4 = 2992.
    peer->send(Bytes(2996, 0x00));
    ASSERT_TRUE(pendingIs(2996));
    unsigned char out[8];
    EXPECT_EQ(dev.ReadQXCom(out, 8), -1); // noise dropped down to the last 4 bytes
    ASSERT_EQ(dev.StartPos(), 2992);
    const Bytes pos = {0xF1, 0x05, 0x11, 0x22, 0x33, 0x44};
    // The packet goes into 2996..2999 and wraps to 0..1, so pending is 4 + 6 = 10. After the
    // 6-byte read, StartPos is 2.
    peer->send(pos);
    ASSERT_TRUE(pendingIs(10));
    ASSERT_EQ(dev.ReadQXCom(out, 8), 6);
    EXPECT_EQ(Bytes(out, out + 6), pos);
    EXPECT_EQ(dev.StartPos(), 2);
}

TEST_F(QxTest, AFullRingKeepsItsUnreadBytes)
{
    ASSERT_EQ(openQx(), 1);
    // The heartbeat heads COM_BUF_LEN + 100 bytes, so the last 100 cannot fit in the ring.
    Bytes line(std::begin(QX_HEARTBEAT), std::end(QX_HEARTBEAT));
    line.resize(COM_BUF_LEN + 100, 0x00);
    peer->send(line);
    ASSERT_TRUE(pendingIs(COM_BUF_LEN));
    // A real pause gives the read thread time to add more bytes, had it been going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(dev.Pending(), COM_BUF_LEN) << "the ring does not grow past its size";
    unsigned char out[8];
    ASSERT_EQ(dev.ReadQXCom(out, 8), 5) << "the oldest bytes were not written over";
    EXPECT_EQ(out[0], QX_HEARTBEAT[0]);
}

TEST_F(QxTest, EachPortStopsOnlyItsOwnReadThread)
{
    IrSerialBoard::Config quiet;
    quiet.answer = false;
    IrSerialBoard other(quiet);
    COMDevice second;
    ASSERT_EQ(openQx(), 1);
    // The second port, on its own peer, is opened and closed while the first stays open; a
    // heartbeat sent afterwards must still reach the first ring.
    ASSERT_EQ(second.OpenQXCom(other.slavePath().c_str(), 57600, 8, '1', 'N'), 1);
    second.CloseCom();
    peer->send(Bytes(std::begin(QX_HEARTBEAT), std::end(QX_HEARTBEAT)));
    EXPECT_TRUE(pendingIs(5)) << "closing another port stopped this one's reader";
}

} // namespace
