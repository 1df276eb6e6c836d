/*
 * Tests the new-touch HID board path at three levels. The lift check IRStdModuleHID_IsLift is
 * tested on raw reports, and the parser IRStdModuleHID_PressXYPos is called directly on the test
 * thread, with the reader stopped and its records caught by a HidReportSink. The reader thread is
 * driven by a fake board and the harness clock. Reader tests plug a board, connect it as com 601,
 * usually switch to the manual clock and step time, then check the injector's events, the board's
 * work modes, its written reports and whether the pool still holds 601.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "boardcomm/hid_report_parse.h"
#include "boardcomm/newtouch_hid_thread.h"
#include "foundation/debug_log.h"
#include "hid_reader_fixture.h"
#include "support/fake_bootloader.h"
#include "touch/connect_pool.h"
#include "touch/cursor_data.h"

using namespace tavimo::test;

namespace {

// Counts injected events of one kind, so a test can check "one press, one release" without
// comparing whole event lists.
int Count(const std::vector<InjectedEvent> &events, InjectedEvent::Kind kind)
{
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [&](const InjectedEvent &e) { return e.kind == kind; }));
}

// ---- parser ---------------------------------------------------------------

struct ParseCase {
    const char *name;
    FakeHidBoard::Report report;
    // The IRSTD_* code the parser must return for this report.
    int result;
    int contacts; // pointer events delivered
};

// Besides a record in state 4, the outcome depends on the length passed. The same six-record
// report lifts at 64 bytes but not at 51, where its sixth record lies past the length. Lengths of
// 1 and 0 never lift, and neither does a 4 byte in the heartbeat or in a report led by 0x03.
TEST(NewTouchLift, ReportsThatLiftAContactAreTheOnesToKeep)
{
    // resize zero-fills the rest, so the report has the full 64 bytes the check reads.
    FakeHidBoard::Report heartbeat = {0x02, 0x03};
    heartbeat.resize(64);
    FakeHidBoard::Report releaseLikeByte = {0x03, 0x04, 0x04};
    releaseLikeByte.resize(64);
    // Five contacts and then a release in the sixth and last record, so a lift is found only if
    // the last record is examined.
    const FakeHidBoard::Report lastRecordLifts =
        NewTouchReport({{7, 0, 1, 1}, {7, 1, 1, 1}, {7, 2, 1, 1}, {7, 3, 1, 1}, {7, 4, 1, 1}, {4, 5, 1, 1}});
    const struct {
        const char *name;
        FakeHidBoard::Report report;
        int len;
        bool lift;
    } cases[] = {
        {"contact", NewTouchReport({{7, 0, 100, 100}}), 64, false},
        {"release", NewTouchReport({{4, 0, 100, 100}}), 64, true},
        {"contact and release", NewTouchReport({{7, 1, 9, 9}, {4, 0, 9, 9}}), 64, true},
        {"release in the sixth record", lastRecordLifts, 64, true},
        {"sixth record cut off", lastRecordLifts, 51, false},
        {"heartbeat", heartbeat, 64, false},
        {"04 in another report", releaseLikeByte, 64, false},
        {"report id only", NewTouchReport({{4, 0, 1, 1}}), 1, false},
        {"empty", NewTouchReport({{4, 0, 1, 1}}), 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IRStdModuleHID_IsLift(c.report.data(), c.len), c.lift) << c.name;
    // A null report is not a lift, even with a full length.
    EXPECT_FALSE(IRStdModuleHID_IsLift(nullptr, 64));
}

class NewTouchParse : public HidReaderTest {};

TEST_F(NewTouchParse, ResultsAndDeliveredRecords)
{
    // Plugging and connecting puts com 601 in the pool, so seq() gives a valid sequence for the
    // parser calls.
    plug();
    ASSERT_EQ(connect(), 0);
    // With the reader stopped, only these direct calls feed the sink, and no thread races the test
    // over the fake board's reports.
    stopReaders(); // the parser alone, on the test thread
    FakeHidBoard::Report heartbeat = {0x02, 0x03};
    heartbeat.resize(64);
    FakeHidBoard::Report other02 = {0x02, 0x05};
    other02.resize(64);
    FakeHidBoard::Report unknown = {0x09};
    unknown.resize(64);
    // The table pins down result codes that differ from the delivered records. An all-empty report
    // still returns IRSTD_CONTACT with nothing delivered. Record id 64 and the states 1 and 5 are
    // dropped, while their neighbours still count.
    const ParseCase cases[] = {
        {"heartbeat", heartbeat, IRSTD_HEARTBEAT, 0},
        {"02 other", other02, IRSTD_NOTHING, 0},
        {"unknown id", unknown, IRSTD_BAD, 0},
        {"all records empty", NewTouchReport({}), IRSTD_CONTACT, 0},
        {"one contact", NewTouchReport({{7, 0, 17384, 17384}}), IRSTD_CONTACT, 1},
        {"release only", NewTouchReport({{4, 0, 17384, 17384}}), IRSTD_RELEASE, 1},
        {"contact and release", NewTouchReport({{7, 1, 9000, 9000}, {4, 0, 17384, 17384}}), IRSTD_CONTACT, 2},
        {"id 64 skipped", NewTouchReport({{7, 64, 17384, 17384}, {7, 12, 9000, 9000}}), IRSTD_CONTACT, 1},
        {"six records",
         NewTouchReport({{7, 0, 3000, 3000},
                         {7, 1, 4000, 4000},
                         {7, 2, 5000, 5000},
                         {7, 3, 6000, 6000},
                         {7, 4, 7000, 7000},
                         {7, 5, 8000, 8000}}),
         IRSTD_CONTACT, 6},
        {"other states skipped", NewTouchReport({{1, 0, 3000, 3000}, {5, 1, 4000, 4000}}), IRSTD_CONTACT, 0},
    };
    // The sink's callbacks capture nothing, so the records they collect go to a static vector that
    // the lambda can reach without a capture.
    static std::vector<CURSORDATA> seen;
    static const HidReportSink sink = {[](CURSORDATA d) { seen.push_back(d); }, [](int, int, int) {}};
    // The sink stays set for every case below and is removed at the end, so later tests do not
    // write into this vector.
    HID_SetReportSink(&sink);
    for (const ParseCase &c : cases) {
        seen.clear();
        EXPECT_EQ(IRStdModuleHID_PressXYPos(601, seq(), c.report.data()), c.result) << c.name;
        EXPECT_EQ(static_cast<int>(seen.size()), c.contacts) << c.name;
    }
    // Ids and pen types of what reached the pipeline.
    seen.clear();
    // Records arrive in report order. penID is the record id plus one (id 1 gives 2, id 0 gives
    // 1). penType is 1 for a contact (state 7) and 3 for a release (state 4).
    IRStdModuleHID_PressXYPos(601, seq(), NewTouchReport({{7, 1, 9000, 9001}, {4, 0, 17384, 300}}).data());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].comNo, 601);
    EXPECT_EQ(seen[0].penID, 2);
    EXPECT_EQ(seen[0].penType, 1);
    EXPECT_EQ(seen[0].Xpos, 9000);
    EXPECT_EQ(seen[0].Ypos, 9001);
    EXPECT_EQ(seen[1].penID, 1);
    EXPECT_EQ(seen[1].penType, 3);
    EXPECT_EQ(seen[1].Ypos, 300);
    HID_SetReportSink(nullptr);
    // A null report or a com number of -1 is rejected as IRSTD_BAD, with or without a sink.
    EXPECT_EQ(IRStdModuleHID_PressXYPos(601, seq(), nullptr), IRSTD_BAD);
    EXPECT_EQ(IRStdModuleHID_PressXYPos(-1, seq(), heartbeat.data()), IRSTD_BAD);
}

// ---- reader thread --------------------------------------------------------

class NewTouchReader : public HidReaderTest {};

TEST_F(NewTouchReader, PenUpFollows80msAfterTheLastContactExactlyOnce)
{
    plug();
    ASSERT_EQ(connect(), 0);
    manualClock();
    h.injector.clear();
    // A finger held for 200 ms (a report every 10 ms) keeps the pen down.
    for (int i = 0; i < 20; ++i) {
        // Each report shifts x by 10 units, so the pen moves while it stays down.
        board->send(NewTouchReport({{7, 0, 17384 + 10 * i, 17384}}));
        ASSERT_TRUE(tick(10));
    }
    // Twenty contact reports for the same id give one press; the rest are moves.
    ASSERT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown), 1);
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonUp), 0);
    // The loop ticked 10 ms after its last report, so the last contact was 10 ms before now.
    const int64_t last = now() - 10;
    int64_t upAt = -1;
    // Steps 1 ms at a time for up to 300 ms, so upAt records the first millisecond at which the
    // release shows.
    for (int t = 0; t < 300 && upAt < 0; ++t) {
        ASSERT_TRUE(tick(1));
        if (Count(h.injector.events(), InjectedEvent::ButtonUp) > 0)
            upAt = now();
    }
    ASSERT_GE(upAt, 0) << "no pen-up";
    // The release may come no sooner than 80 ms after the last contact, and no later than 132 ms.
    EXPECT_GE(upAt - last, 80);
    EXPECT_LE(upAt - last, 132);
    // A further second of time must not bring a second release.
    ASSERT_TRUE(tick(1000, 10));
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonUp), 1);
}

// Twenty heartbeats one second apart span 20 s, more than the 6 s silence limit. The reader must
// stay running, answer each heartbeat with one 0x02 0x03 report (20 in all), and inject nothing.
TEST_F(NewTouchReader, HeartbeatsOnlyKeepTheBoardWithoutAPenUpAndAreAnswered)
{
    plug();
    ASSERT_EQ(connect(), 0);
    manualClock();
    h.injector.clear();
    board->clearWritten();
    // Twenty heartbeats, one per second: longer than the silence limit in all.
    for (int i = 0; i < 20; ++i) {
        board->send({0x02, 0x03});
        ASSERT_TRUE(tick(1000, 20));
    }
    EXPECT_TRUE(readerRunning());
    EXPECT_EQ(board->writtenCount(0x02, 0x03), 20);
    EXPECT_TRUE(h.injector.events().empty());
}

// Both cases count from alive, the time the board last sent a report. Worked for silence: the
// board is still there at 5999 ms, has decided to end by 6000 + kReadWaitMs, and has its mode-2
// write by 6000 + kReadWaitMs + 60 + 250.
TEST_F(NewTouchReader, SixSecondsOfSilenceOrAStopWhileIdleEndTheBoardInNoDriverModeAtTheirTimes)
{
    // Measured from the board's last sign of life. Six seconds of silence
    // end the board once the read after them comes back empty. A stop raised
    // while the board idles with the pen up is seen when the reader's pause
    // ends: its read waits out, then it pauses 800 ms. Either way the reader
    // then pauses 60 ms, and the no-driver command 250 ms before it writes.
    const struct {
        const char *name;
        bool stop;
        int64_t keptUntilMs; // the board is still there at this time
        int64_t decidedByMs; // and the reader has decided to end by this one
    } cases[] = {
        {"silence", false, 5999, 6000 + kReadWaitMs},
        {"stop while idle", true, kReadWaitMs + 799, kReadWaitMs + 800},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        plug();
        ASSERT_EQ(connect(), 0);
        manualClock();
        board->send({0x02, 0x03});
        ASSERT_TRUE(settle());
        const int64_t alive = now();
        if (c.stop) {
            // The stop flag is raised just after the first read wait has run out, so it is seen
            // only when the reader's 800 ms pause ends.
            ASSERT_TRUE(stepTo(alive + kReadWaitMs + 1, 1));
            ConnFlagStore(g_cPool.ConInfo[seq()].nStopFlag, 1);
        }
        ASSERT_TRUE(stepTo(alive + c.keptUntilMs));
        // Until the end is decided, the only work mode the board has received is 3.
        EXPECT_EQ(board->workModes(), (std::vector<int>{3}));
        EXPECT_GE(g_cPool.GetSeq(601), 0);
        ASSERT_TRUE(stepTo(alive + c.decidedByMs + 60 + 250, 1));
        EXPECT_EQ(board->workModes(), (std::vector<int>{3, 2}));
        // The auto clock lets the ending reader's remaining waits pass on their own, without
        // stepping.
        h.clock.setMode(FakeClock::Mode::Auto);
        ASSERT_TRUE(WaitFor([&] { return readerEnded() && g_cPool.GetSeq(601) < 0; }));
        // Drops the board and the device list before the next case plugs a fresh one.
        board.reset();
        HID_ResetDevList();
    }
}

// nFlashSaveRequest reads 1 while a write-back is pending, -1 when it failed and 0 when it was
// cleared (see the next test).
TEST_F(NewTouchReader, APendingWriteBackKeepsASilentBoardAndAFailedOneShowsFailed)
{
    plug();
    ASSERT_EQ(connect(), 0);
    manualClock();
    const int s = seq();
    // The request is raised at once, so the silent board is kept until the request is served.
    ConnFlagStore(g_cPool.ConInfo[s].nFlashSaveRequest, 1);
    // Until the write is served the thread stays. The board does not
    // acknowledge the announcement of the write, so the request is shown as
    // failed (-1), and the silent board then ends.
    board->fwBootloader()->refuse(0xE2);
    // On the manual clock the reader only moves on when time is advanced. Each pass advances 10 ms
    // when a sleeper is waiting, and the loop ends once the board leaves the pool or the flag
    // changes.
    ASSERT_TRUE(WaitFor([&] {
        if (h.clock.waitingSleepers() >= 1)
            h.clock.advance(10);
        return g_cPool.GetSeq(601) < 0 || ConnFlagLoad(g_cPool.ConInfo[s].nFlashSaveRequest) != 1;
    }));
    EXPECT_EQ(ConnFlagLoad(g_cPool.ConInfo[s].nFlashSaveRequest), -1);
    // The flag changed first: the board is still in the pool under the same sequence when the
    // failure shows.
    EXPECT_EQ(g_cPool.GetSeq(601), s);
}

TEST_F(NewTouchReader, AWriteBackOfABoardWithoutBootloaderProtocolIsClearedUnwritten)
{
    plug();
    ASSERT_EQ(connect(), 0);
    const int s = seq();
    {
        // touchprotocol is changed under the pool lock because the running reader reads it.
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        g_cPool.ConInfo[s].touchprotocol = TOUCH_PROTOCOL_FLASH;
    }
    board->clearWritten();
    ConnFlagStore(g_cPool.ConInfo[s].nFlashSaveRequest, 1);
    // For a board without the bootloader protocol, the request goes back to 0 and nothing at all
    // is written to the board.
    ASSERT_TRUE(WaitFor([&] { return ConnFlagLoad(g_cPool.ConInfo[s].nFlashSaveRequest) == 0; }));
    EXPECT_TRUE(board->written().empty());
}

// A stop raised while a finger is down ends the reader. The board gets work mode 2 and leaves the
// pool, and the held pen is released once.
TEST_F(NewTouchReader, StopFlagEndsTheThreadWithNoDriverMode)
{
    plug();
    ASSERT_EQ(connect(), 0);
    h.injector.clear();
    board->send(NewTouchReport({{7, 0, 17384, 17384}}));
    ASSERT_TRUE(WaitFor([&] { return Count(h.injector.events(), InjectedEvent::ButtonDown) == 1; }));
    ConnFlagStore(g_cPool.ConInfo[seq()].nStopFlag, 1);
    ASSERT_TRUE(WaitFor([&] { return readerEnded(); }));
    EXPECT_EQ(board->workMode(), 2);
    EXPECT_LT(g_cPool.GetSeq(601), 0);
    // The board's pens were lifted when it left.
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonUp), 1);
}

TEST_F(NewTouchReader, ABoardThatRefusesDriverModeIsDisconnectedAtOnce)
{
    plug();
    // With no answer to 0x02 0x04, the reader's start command for the board goes unanswered.
    board->silence(0x02, 0x04);
    listDevices();
    // HID_Scan still reports the board as connected; the failure comes later, from its reader.
    ASSERT_EQ(HID_Scan(0), 0); // connected; its reader then fails to start it
    ASSERT_TRUE(WaitFor([&] { return readerEnded() && g_cPool.GetSeq(601) < 0; }, 30000));
    EXPECT_EQ(g_cPool.m_nTotalNum, 0);
}

// While com 601 is calibrating, a touch goes to the hub as a calibration point, even with TUIO
// enabled.
TEST_F(NewTouchReader, TouchesOfABoardBeingCalibratedStayOffTuio)
{
    plug();
    ASSERT_EQ(connect(), 0);
    g_nEnableTUIO = 1;
    h.setStatus(601, COM_STATUS_CALIBRATING);
    h.hub.clear();
    board->send(NewTouchReport({{7, 0, 17384, 17384}}));
    EXPECT_TRUE(h.hub.waitFor("GetCalibratePoint", 1));
}

} // namespace
