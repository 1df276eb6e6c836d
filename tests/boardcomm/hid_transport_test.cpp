/*
 * Tests HIDDevice on the in-process HID service with fake boards: the report length a path gives,
 * opening and closing with the device-list slot flag, the receive ring (order, wrap, drops when
 * full and slots held back for must-keep reports), padding, argument checks, read time-outs on the
 * test clock and thread shutdown. HidBoardTest resets the device list and burn mode around each
 * test, and openInSlot writes the path into a slot so OpenHID can find and mark it. Reports go
 * from board.send through the device's read thread into the ring, so tests wait on Pending()
 * before reading.
 */
#include <atomic>
#include <thread>

#include "boardcomm/comm_helpers.h"
#include "foundation/ms_clock.h"
#include "hid_test_fixture.h"

using namespace tavimo::test;

// Only the exact lowercase vid/pid/mi_01 combinations give 64, and for pid_0101 only collection
// col01; mi_00, another vendor, uppercase, empty and null all give 32.
TEST(HidReportLen, FollowsThePath)
{
    const struct {
        const char *path;
        int len;
    } cases[] = {
        {"/dev/hidraw0#vid_4623&pid_0117&mi_01", 64},
        {"/dev/hidraw0#vid_4623&pid_011a&mi_01", 64},
        {"/dev/hidraw0#vid_2757&pid_0100&mi_01", 64},
        {"/dev/hidraw0#vid_2757&pid_0101&mi_01&col01", 64},
        {"/dev/hidraw0#vid_2757&pid_0101&mi_01&col02", 32}, // the same device's second collection
        {"/dev/hidraw0#vid_4623&pid_011a&mi_00", 32},
        {"/dev/hidraw0#vid_1cbe&pid_0114&mi_01", 32},
        {"/dev/hidraw0#VID_4623&PID_011A&MI_01", 32}, // the test is case-sensitive
        {"", 32},
        {nullptr, 32},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HID_ReportLenOfPath(c.path), c.len) << (c.path ? c.path : "(null)");
}

using HidTransport = HidBoardTest;

// Opening sets the slot's nFlag to 1 and closing sets it to 0; a device opened with no slot entry
// still returns its length, 32 for the second board.
TEST_F(HidTransport, OpenGivesTheReportLengthAndMarksItsSlot)
{
    FakeHidBoard b64(hid, boards::kIrFlash);
    FakeHidBoard b32(hid, boards::kTmccd32, 1);
    EXPECT_EQ(openInSlot(b64.path(), 3), 64);
    EXPECT_EQ(dev.DevIndex(), 3);
    EXPECT_EQ(g_com_astHidDevList[3].nFlag.load(), 1);
    EXPECT_EQ(dev.IsOpenHID(), 1);
    EXPECT_EQ(dev.CloseHID(), 1);
    EXPECT_EQ(g_com_astHidDevList[3].nFlag.load(), 0);
    EXPECT_EQ(dev.IsOpenHID(), 0);

    HIDDevice other;
    EXPECT_EQ(other.OpenHID(b32.path().c_str()), 32);
    other.CloseHID();
}

// Reopening drops the pending report and leaves two handles rather than four.
TEST_F(HidTransport, OpeningAnOpenDeviceAgainClosesItFirst)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(board.path()), 64);
    board.send({0x02, 0x03, 0x00});
    ASSERT_TRUE(WaitFor([&] { return dev.Pending() == 1; }));
    EXPECT_EQ(dev.OpenHID(board.path().c_str()), 64);
    EXPECT_EQ(dev.Pending(), 0);
    EXPECT_EQ(board.device().openConnections(), 2); // one read, one write handle
    EXPECT_EQ(g_com_astHidDevList[0].nFlag.load(), 1);
}

// When slot 0 holds another open path, the open still succeeds with DevIndex -1 and reads work,
// and closing leaves that slot's flag and name alone.
TEST_F(HidTransport, APathNoSlotHoldsLeavesTheListAlone)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    std::strcpy(g_com_astHidDevList[0].szDevName, "/dev/hidraw7#vid_4623&pid_011a&mi_01");
    g_com_astHidDevList[0].nFlag = 1; // another board is open in slot 0
    EXPECT_EQ(dev.OpenHID(board.path().c_str()), 64);
    EXPECT_EQ(dev.DevIndex(), -1);
    board.send({0x02, 0x03, 0x00});
    unsigned char buf[64];
    EXPECT_EQ(dev.ReadHID(buf, 64), 64);
    dev.CloseHID();
    EXPECT_EQ(g_com_astHidDevList[0].nFlag.load(), 1);
    EXPECT_STREQ(g_com_astHidDevList[0].szDevName, "/dev/hidraw7#vid_4623&pid_011a&mi_01");
}

// If the read handle fails to open the whole open fails with -1; if only the write handle fails,
// the open returns 0 and IsOpenHID 0, yet Close still returns 1 and leaves no connection.
TEST_F(HidTransport, OpenFailures)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    EXPECT_EQ(dev.OpenHID(nullptr), -1);
    EXPECT_EQ(dev.OpenHID("/dev/hidraw5#vid_2757&pid_0100&mi_01"), -1); // not present

    board.device().failOpen(tavimo::platform::HidService::ForReading, true);
    EXPECT_EQ(openInSlot(board.path()), -1);
    board.device().failOpen(tavimo::platform::HidService::ForReading, false);

    board.device().failOpen(tavimo::platform::HidService::ForWriting, true);
    EXPECT_EQ(openInSlot(board.path()), 0);
    EXPECT_EQ(dev.IsOpenHID(), 0);
    EXPECT_EQ(dev.CloseHID(), 1);
    EXPECT_EQ(board.device().openConnections(), 0);
}

// Each report carries a sequence number in bytes 3 and 4, so reading 0..899 in order across two
// batches proves nothing is lost or reordered.
TEST_F(HidTransport, NineHundredReportsComeOutInOrderAcrossTheWrap)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(board.path()), 64);
    int next = 0;
    auto sendBatch = [&](int count) {
        for (int i = 0; i < count; ++i, ++next)
            board.send({0x01, 0x07, 0x00, uint8_t(next), uint8_t(next >> 8)});
    };
    int expected = 0;
    auto readBatch = [&](int count) {
        for (int i = 0; i < count; ++i, ++expected) {
            unsigned char buf[64] = {};
            ASSERT_EQ(dev.ReadHID(buf, 64), 64);
            ASSERT_EQ(buf[3] | buf[4] << 8, expected);
        }
    };
    sendBatch(600);
    ASSERT_TRUE(WaitFor([&] { return dev.Pending() == 600; }));
    readBatch(600);
    sendBatch(300); // slots 600..799, then 0..99
    ASSERT_TRUE(WaitFor([&] { return dev.Pending() == 300; }));
    readBatch(300);
    EXPECT_EQ(dev.DroppedReports(), 0u);
    unsigned char buf[64];
    // With everything read, the ring is empty and a read returns -1.
    EXPECT_EQ(dev.ReadHID(buf, 64), -1); // nothing old comes back
}

// Of HID_RING_SLOTS + 5 reports the first HID_RING_SLOTS are kept in order and the last 5 dropped
// and counted; once drained, the ring accepts reports again.
TEST_F(HidTransport, AFullRingDropsNewReportsAndCountsThem)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(board.path()), 64);
    for (int i = 0; i < HID_RING_SLOTS + 5; ++i)
        board.send({0x01, 0x07, 0x00, uint8_t(i), uint8_t(i >> 8)});
    ASSERT_TRUE(WaitFor([&] { return dev.DroppedReports() == 5; }));
    EXPECT_EQ(dev.Pending(), HID_RING_SLOTS);
    for (int i = 0; i < HID_RING_SLOTS; ++i) {
        unsigned char buf[64];
        ASSERT_EQ(dev.ReadHID(buf, 64), 64);
        ASSERT_EQ(buf[3] | buf[4] << 8, i);
    }
    board.send({0x02, 0x03, 0x00});
    unsigned char buf[64];
    ASSERT_EQ(dev.ReadHID(buf, 64), 64);
    EXPECT_EQ(buf[0], 0x02);
}

// A stand-in report format: byte 1 == 0x04 is a lift.
bool LiftOfTestFormat(const unsigned char *report, int len)
{
    return len > 1 && report[1] == 0x04;
}

// Ordinary reports may fill only HID_RING_SLOTS - HID_RING_KEEP_SLOTS slots, the rest being held
// for reports the must-keep test accepts.
TEST_F(HidTransport, AFullRingStillKeepsTheReportsTheReaderMustNotLose)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(board.path()), 64);
    dev.SetMustKeep(&LiftOfTestFormat);
    const int ordinaryRoom = HID_RING_SLOTS - HID_RING_KEEP_SLOTS;
    // Moves beyond the ordinary room are dropped; lifts among them are not.
    int sent = 0;
    for (int i = 0; i < ordinaryRoom + 50; ++i, ++sent)
        board.send({0x01, 0x07, 0x00, uint8_t(sent), uint8_t(sent >> 8)});
    const int firstLift = sent;
    for (int i = 0; i < 3; ++i, ++sent) {
        board.send({0x01, 0x04, 0x00, uint8_t(sent), uint8_t(sent >> 8)});
        board.send({0x01, 0x07, 0x00, uint8_t(0xFF), uint8_t(0xFF)}); // dropped
    }
    // Dropped are the 50 moves past the ordinary room plus the 3 moves sent between lifts, 53 in
    // all, while the 3 lifts take held-back slots.
    ASSERT_TRUE(WaitFor([&] { return dev.Pending() == ordinaryRoom + 3 && dev.DroppedReports() == 53u; }));
    EXPECT_EQ(dev.DroppedKeptReports(), 0u);
    for (int i = 0; i < ordinaryRoom + 3; ++i) {
        unsigned char buf[64];
        ASSERT_EQ(dev.ReadHID(buf, 64), 64);
        const int seq = buf[3] | buf[4] << 8;
        if (i < ordinaryRoom) {
            ASSERT_EQ(seq, i);
            ASSERT_EQ(buf[1], 0x07);
        } else {
            EXPECT_EQ(seq, firstLift + (i - ordinaryRoom)) << "lifts keep their order";
            EXPECT_EQ(buf[1], 0x04);
        }
    }

    // Only a ring full to the last slot loses a lift, and counts it apart.
    for (int i = 0; i < HID_RING_SLOTS + 2; ++i)
        board.send({0x01, 0x04, 0x00});
    // The drained ring takes HID_RING_SLOTS lifts and drops the last 2.
    ASSERT_TRUE(WaitFor([&] { return dev.DroppedKeptReports() == 2u; }));
    EXPECT_EQ(dev.Pending(), HID_RING_SLOTS);
    // 53 + 2: dropped lifts count in DroppedReports as well as in DroppedKeptReports.
    EXPECT_EQ(dev.DroppedReports(), 55u);
}

TEST_F(HidTransport, ShortReportsArePaddedWithZeros)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(board.path()), 64);
    // A full report of 0xEE bytes first, so stale bytes would show if the short one were not
    // padded.
    board.send(std::vector<uint8_t>(64, 0xEE));
    board.sendRaw({0x03, 0x09});
    unsigned char buf[64];
    ASSERT_EQ(dev.ReadHID(buf, 64), 64);
    ASSERT_EQ(dev.ReadHID(buf, 64), 64);
    EXPECT_EQ(buf[1], 0x09);
    EXPECT_EQ(buf[2], 0x00); // not what the slot held before
    EXPECT_EQ(buf[63], 0x00);
}

// Lengths of 0 or 65 and a null buffer are refused; a length of 3 takes the report and returns 3.
TEST_F(HidTransport, LengthsOutsideOneToSixtyFourAreRefused)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(board.path()), 64);
    board.send({0x02, 0x03, 0x01});
    ASSERT_TRUE(WaitFor([&] { return dev.Pending() == 1; }));
    unsigned char buf[80];
    EXPECT_EQ(dev.ReadHID(buf, 0), -1);
    EXPECT_EQ(dev.ReadHID(buf, 65), -1);
    EXPECT_EQ(dev.ReadHID(nullptr, 64), -1);
    EXPECT_EQ(dev.Pending(), 1); // the ring was not touched
    EXPECT_EQ(dev.ReadHID(buf, 3), 3);
    EXPECT_EQ(dev.WriteHID(buf, 0), -1);
    EXPECT_EQ(dev.WriteHID(nullptr, 8), -1);
}

// Closing a device that was never opened still returns 1.
TEST_F(HidTransport, ReadAndWriteOnAClosedDeviceFail)
{
    unsigned char buf[64] = {};
    EXPECT_EQ(dev.ReadHID(buf, 64), -1);
    EXPECT_EQ(dev.WriteHID(buf, 64), -1);
    EXPECT_EQ(dev.CloseHID(), 1);
}

namespace {

// Runs a read on its own thread and steps the manual clock by `step` each
// time the reader waits for a time the clock has not reached; returns the
// test-clock time the read took.
int64_t TimedRead(FakeClock &clock, HIDDevice &dev, int step, int *result)
{
    // Manual mode makes the reader's time-out wait for advance; elapsed time is read with
    // GetTickMs, so the result counts only steps taken.
    clock.setMode(FakeClock::Mode::Manual);
    std::atomic<bool> done{false};
    const int64_t t0 = GetTickMs();
    std::thread reader([&] {
        unsigned char buf[64];
        *result = dev.ReadHID(buf, 64);
        done = true;
    });
    while (!done) {
        // Steps only while exactly one sleeper waits; if none appears within the real-time bound,
        // stepping stops and join waits for the reader.
        if (!WaitFor([&] { return done || clock.waitingSleepers() == 1; }))
            break;
        if (done)
            break;
        clock.advance(step);
    }
    reader.join();
    const int64_t took = GetTickMs() - t0;
    clock.setMode(FakeClock::Mode::Auto);
    return took;
}

} // namespace

TEST_F(HidTransport, ReadTimesOutAfter50MsOr2000MsInBurnMode)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(board.path()), 64);
    int result = 0;
    // Steps of 5 reach the 50 ms time-out after ten steps.
    EXPECT_EQ(TimedRead(clock, dev, 5, &result), 50);
    EXPECT_EQ(result, -1);

    g_nWriteFlashMode = 1;
    // In burn mode steps of 50 reach 2000 ms after forty steps.
    EXPECT_EQ(TimedRead(clock, dev, 50, &result), 2000);
    EXPECT_EQ(result, -1);
}

// The wait ends when the report arrives, not at the next step of the clock.
TEST_F(HidTransport, AReportArrivingDuringTheWaitIsHandedOut)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(board.path()), 64);
    clock.setMode(FakeClock::Mode::Manual);
    const int64_t t0 = GetTickMs();
    std::atomic<int> result{0};
    std::thread reader([&] {
        unsigned char buf[64];
        result = dev.ReadHID(buf, 64);
    });
    ASSERT_TRUE(WaitFor([&] { return clock.sleepers() == 1; })); // the reader waits
    board.send({0x02, 0x03, 0x01});
    reader.join(); // nobody moves the clock
    clock.setMode(FakeClock::Mode::Auto);
    EXPECT_EQ(result, 64);
    // The clock never moved, so the handed-out report took 0 ms.
    EXPECT_EQ(GetTickMs() - t0, 0);
}

TEST_F(HidTransport, CloseEndsTheReadThreadAndResetsTheRing)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(board.path()), 64);
    board.send({0x02, 0x03, 0x00});
    ASSERT_TRUE(WaitFor([&] { return dev.Pending() == 1; }));
    EXPECT_EQ(dev.CloseHID(), 1);
    // Close empties the ring and releases both handles.
    EXPECT_EQ(dev.Pending(), 0);
    EXPECT_EQ(board.device().openConnections(), 0);
    EXPECT_EQ(dev.DevIndex(), 0); // kept for the log, as the path and length
    EXPECT_EQ(dev.ReportLen(), 64);

    // A slot flag cleared by someone else ends the thread; Close still works.
    ASSERT_EQ(openInSlot(board.path()), 64);
    // The flag is cleared from outside while the device is open.
    g_com_astHidDevList[0].nFlag = 0;
    board.send({0x02, 0x03, 0x00});
    // Gives the read thread real time to take the report under the cleared flag before Close.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(dev.CloseHID(), 1);
    EXPECT_EQ(board.device().openConnections(), 0);
}

// Slot 2 gets only the name, not the -2 flag openInSlot sets, and the device is still found there;
// its destructor releases the handles and clears the slot flag.
TEST_F(HidTransport, DestroyingAnOpenDeviceStopsItsThread)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    {
        HIDDevice local;
        std::strcpy(g_com_astHidDevList[2].szDevName, board.path().c_str());
        ASSERT_EQ(local.OpenHID(board.path().c_str()), 64);
        board.send({0x01, 0x07, 0x00});
    }
    EXPECT_EQ(board.device().openConnections(), 0);
    EXPECT_EQ(g_com_astHidDevList[2].nFlag.load(), 0);
}

TEST_F(HidTransport, AnUnpluggedBoardTimesOutReadsAndFailsWrites)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(board.path()), 64);
    // After unplugging, a read runs to its time-out with -1 and a write returns 0 or less, while
    // Close still returns 1.
    board.device().unplug();
    unsigned char buf[64] = {0x02, 0x03};
    EXPECT_EQ(dev.ReadHID(buf, 64), -1);
    EXPECT_LE(dev.WriteHID(buf, 64), 0);
    EXPECT_EQ(dev.CloseHID(), 1);
}
