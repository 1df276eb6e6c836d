// The device side of the frame test: the test reports into the worker's
// maps, starting on a fake frame (identity, work modes, refusals), the
// test thread fed by the frame, and a stop that asks without waiting and
// tells when the frame is free.
#include "boardcomm/irmult_frame_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "boardcomm/device_requests.h"
#include "boardcomm/flash_records.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/irmult_bulk.h"
#include "hid_test_fixture.h"
#include "support/board_catalogue.h"
#include "support/clock_pusher.h"
#include "support/fake_hid_board.h"

using namespace tavimo::test;

namespace {

using Report = std::vector<uint8_t>;

Report DataReport(int receiver, int first, int last, const std::vector<int> &values)
{
    Report r(64, 0);
    r[0] = 0x05;
    r[1] = 0x01;
    r[2] = 0x01;
    r[3] = 0x01;
    r[4] = static_cast<uint8_t>(receiver);
    r[5] = static_cast<uint8_t>(first & 0xFF);
    r[6] = static_cast<uint8_t>(first >> 8);
    r[7] = static_cast<uint8_t>(last & 0xFF);
    r[8] = static_cast<uint8_t>(last >> 8);
    for (size_t k = 0; k < values.size() && 10 + 2 * k < r.size(); ++k) {
        r[9 + 2 * k] = static_cast<uint8_t>(values[k] & 0xFF);
        r[10 + 2 * k] = static_cast<uint8_t>(values[k] >> 8);
    }
    return r;
}

void ClearMaps()
{
    std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
    for (int r = 0; r < IRMULT_MAP_NUM; ++r) {
        g_com_mapIRMultValue[r].clear();
        g_com_mapIRMultAvg[r].clear();
    }
}

std::map<int, int> Values(int r)
{
    std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
    return g_com_mapIRMultValue[r];
}

std::map<int, int> Averages(int r)
{
    std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
    return g_com_mapIRMultAvg[r];
}

class FrameTestReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearMaps();
        g_com_nIRMultTestResetAvg.store(0);
    }
    void TearDown() override { ClearMaps(); }
    bool take(const Report &r, bool *end = nullptr)
    {
        bool e = false;
        const bool ok = IRMULT_TakeTestReport(r.data(), static_cast<int>(r.size()), &lastRecv, &changes, &e);
        if (end)
            *end = e;
        return ok;
    }
    int lastRecv = 0;
    int changes = 0;
};

TEST_F(FrameTestReports, ADataReportStoresOneValuePerSender)
{
    ASSERT_TRUE(take(DataReport(3, 10, 12, {0x0102, 700, 65535})));
    EXPECT_EQ(Values(3), (std::map<int, int>{{10, 0x0102}, {11, 700}, {12, 65535}}));
    // The first value of each path is its average.
    EXPECT_EQ(Averages(3), Values(3));
}

TEST_F(FrameTestReports, ReportsOutsideTheTableOrTheMapsStoreNothing)
{
    Report shortOne = DataReport(1, 0, 40, std::vector<int>(40, 9));
    shortOne.resize(20); // holds five values
    const struct {
        const char *name;
        Report report;
        bool valid;
        int stored; // values stored at receiver 1 (or 60)
    } cases[] = {
        {"not 05",
         [] {
             Report r = DataReport(1, 0, 2, {1, 2, 3});
             r[0] = 0x02;
             return r;
         }(),
         true, 0},
        {"byte 2 not 1",
         [] {
             Report r = DataReport(1, 0, 2, {1, 2, 3});
             r[2] = 0;
             return r;
         }(),
         false, 0},
        {"byte 3 not 1",
         [] {
             Report r = DataReport(1, 0, 2, {1, 2, 3});
             r[3] = 3;
             return r;
         }(),
         false, 0},
        {"last before first", DataReport(1, 5, 2, {1, 2, 3}), true, 0},
        {"receiver 60", DataReport(60, 0, 2, {1, 2, 3}), true, 0},
        {"more senders than fit", DataReport(1, 0, 99, std::vector<int>(27, 5)), true, IRMULT_TEST_VALUES_MAX},
        {"a short report", shortOne, true, 5},
        {"control, byte 2 not 1", Report{0x05, 0x04, 0x00, 0x03, 0x00}, false, 0},
    };
    for (const auto &c : cases) {
        ClearMaps();
        EXPECT_EQ(take(c.report), c.valid) << c.name;
        EXPECT_EQ(static_cast<int>(Values(1).size() + Values(59).size()), c.stored) << c.name;
    }
}

TEST_F(FrameTestReports, AveragesSettleOverReceiverChangesAndRestartOnRequest)
{
    take(DataReport(0, 4, 4, {1000})); // first pass: the average is the value
    take(DataReport(1, 4, 4, {500}));  // receiver changed: counter 1
    take(DataReport(0, 4, 4, {2000}));
    EXPECT_EQ(Averages(0)[4], (1000 + 2000) / 2);
    EXPECT_EQ(Values(0)[4], 2000);
    // A restart: the next value is the average again.
    g_com_nIRMultTestResetAvg.store(1);
    take(DataReport(0, 4, 4, {300}));
    EXPECT_EQ(Averages(0)[4], 300);
    EXPECT_EQ(g_com_nIRMultTestResetAvg.load(), 0);
    // After 100 receiver changes the averages stay.
    for (int i = 0; i < 120; ++i)
        take(DataReport(i % 2, 4, 4, {300}));
    take(DataReport(0, 4, 4, {5000}));
    EXPECT_EQ(Averages(0)[4], 300);
    EXPECT_EQ(Values(0)[4], 5000);
}

TEST_F(FrameTestReports, TheEndOfACycleIsAControlReport)
{
    bool end = false;
    EXPECT_TRUE(take(Report{0x05, 0x04, 0x01, 0x00, 0x04}, &end));
    EXPECT_TRUE(end);
    EXPECT_TRUE(take(Report{0x05, 0x04, 0x01, 0x03, 0x00}, &end));
    EXPECT_FALSE(end);
}

// A frame of the flash protocol (class 8) as the test meets it.
class FrameTestStart : public HidBoardTest {
protected:
    void SetUp() override
    {
        HidBoardTest::SetUp();
        ClearMaps();
        g_com_nIRMultStop.store(-1);
        g_com_nIRMultConnStatus.store(0);
    }
    void TearDown() override
    {
        EXPECT_TRUE(stopTest());
        g_com_nIRMultStop.store(-1);
        g_com_nIRMultConnStatus.store(0);
        ClearMaps();
        HidBoardTest::TearDown();
    }
    FakeHidBoard &plug(const char *sn, const char *subType, int node = 0)
    {
        boards.push_back(std::make_unique<FakeHidBoard>(hid, boards::kMultiIrFrame, node));
        FakeHidBoard &b = *boards.back();
        b.setFlashBlock(0x20, {'P', 'Z', 'N', 'H', 'I', 'D'});
        std::vector<uint8_t> snBlock(60, 0xFF);
        std::memcpy(snBlock.data(), sn, std::strlen(sn));
        b.setFlashBlock(0x22, snBlock);
        std::vector<uint8_t> st(60, 0);
        std::memcpy(st.data(), subType, std::strlen(subType));
        b.setFlashBlock(0x21, st);
        return b;
    }
    // Stops the test and waits (real time) until the frame is free.
    static bool stopTest()
    {
        IRMULTDeviceTest_Stop();
        return WaitFor([] { return IRMULTDeviceTest_StopStatus() == 0; });
    }
    std::vector<std::unique_ptr<FakeHidBoard>> boards;
};

TEST_F(FrameTestStart, AStartReadsTheIdentityAndTheThreadFillsTheMapsUntilStopped)
{
    FakeHidBoard &b = plug("SN12345\x01", "MIR42B");
    // The frame answers the interval command with one measuring cycle.
    b.on(0x05, 0x04, [](FakeHidBoard &board, const Report &) {
        board.send({0x05, 0x04, 0x01, 0x03, 0x00});
        board.send(DataReport(2, 10, 12, {800, 810, 820}));
        board.send({0x05, 0x04, 0x01, 0x00, 0x04});
    });
    IRMULTDEVINFO info{};
    ASSERT_EQ(IRMULTDeviceTest_Start(50, &info), 0);
    EXPECT_EQ(info.nBoardType, BOARD_TYPE_MULTI_IR);
    EXPECT_STREQ(info.szSN, "SN12345"); // the last byte before the erased rest gives way to the end
    EXPECT_STREQ(info.szSubType, "MIR42B");
    EXPECT_EQ(g_com_nIRMultConnStatus.load(), 1);
    ASSERT_TRUE(WaitFor([] { return Values(2).size() == 3; }));
    EXPECT_EQ(Values(2).at(11), 810);
    // Driver mode for the identity, no-driver, then the test mode.
    ASSERT_TRUE(WaitFor([&] { return b.workModes().size() >= 3; }));
    const std::vector<int> modes = b.workModes();
    EXPECT_EQ(std::vector<int>(modes.begin(), modes.begin() + 3), (std::vector<int>{3, 2, 0xAA}));
    EXPECT_EQ(b.writtenCount(0x05, 0x04), 1);

    // Stop only asks; the frame is free once the thread has put it back
    // and closed it, and a new start is refused until then.
    EXPECT_EQ(IRMULTDeviceTest_Stop(), 0);
    ASSERT_TRUE(WaitFor([] { return IRMULTDeviceTest_StopStatus() == 0; }));
    EXPECT_EQ(b.workMode(), 2);
    EXPECT_EQ(g_com_szIRMultDevName[0], '\0');
    EXPECT_EQ(g_com_nIRMultConnStatus.load(), 0);
}

TEST_F(FrameTestStart, RefusalsBeforeTheThread)
{
    enum Board { kNone, kFrame, kNotAFrame };
    const struct {
        const char *name;
        Board board;
        const char *sn;
        const char *subType; // on the frame
        const char *preset;  // in the record handed in
        std::function<void(FakeHidBoard &)> prepare;
        int interval;
        bool record;
        int result;
        bool modesSent; // the frame was opened and switched before the refusal
        int boardType;  // in the record: known once the handshake passed
    } cases[] = {
        {"interval 0", kFrame, "SN1", "MIR65", "", nullptr, 0, true, 1, false, 0},
        {"no record", kFrame, "SN1", "MIR65", "", nullptr, 50, false, 1, false, 0},
        {"no HID device", kNone, "", "", "", nullptr, 50, true, 1, false, 0},
        {"not a frame's path", kNotAFrame, "SN1", "MIR65", "", nullptr, 50, true, 1, false, 0},
        {"handshake refused", kFrame, "SN1", "MIR65", "",
         [](FakeHidBoard &b) {
             b.silence(0x04, 0x01);
             b.silence(0x02, 0x01);
         },
         50, true, 1, false, 0},
        // An erased serial number gives an empty text; a sub-type block of
        // FF FF is unreadable.
        {"sub-type unreadable", kFrame, "", "\xFF\xFF", "", nullptr, 50, true, -1, true, BOARD_TYPE_MULTI_IR},
        {"work mode refused", kFrame, "SN1", "MIR65", "MIR65", [](FakeHidBoard &b) { b.silence(0x02, 0x04); }, 50, true,
         1, false, BOARD_TYPE_MULTI_IR},
    };
    for (const auto &c : cases) {
        boards.clear();
        HID_ResetDevList();
        if (c.board == kFrame)
            plug(c.sn, c.subType);
        else if (c.board == kNotAFrame)
            boards.push_back(std::make_unique<FakeHidBoard>(hid, boards::kSecondVendorOther, 0));
        if (c.prepare)
            c.prepare(*boards.back());
        IRMULTDEVINFO info{};
        std::strcpy(info.szSubType, c.preset);
        EXPECT_EQ(IRMULTDeviceTest_Start(c.interval, c.record ? &info : nullptr), c.result) << c.name;
        EXPECT_EQ(g_com_nIRMultConnStatus.load(), 0) << c.name;
        EXPECT_EQ(info.nBoardType, c.boardType) << c.name;
        EXPECT_EQ(IRMULTDeviceTest_StopStatus(), 0) << c.name;
        if (!boards.empty()) {
            EXPECT_EQ(!boards.back()->workModes().empty(), c.modesSent) << c.name;
        }
        if (c.result == -1) {
            EXPECT_STREQ(info.szSN, "") << c.name;
        }
    }
    // A preset sub-type is not read from the board.
    boards.clear();
    HID_ResetDevList();
    plug("", "\xFF\xFF");
    IRMULTDEVINFO preset{};
    std::strcpy(preset.szSubType, "MIR65");
    EXPECT_EQ(IRMULTDeviceTest_Start(50, &preset), 0);
    EXPECT_STREQ(preset.szSubType, "MIR65");
    // A second start while the first test holds the frame is refused.
    IRMULTDEVINFO second{};
    std::strcpy(second.szSubType, "MIR65");
    EXPECT_EQ(IRMULTDeviceTest_Start(50, &second), 1);
    EXPECT_TRUE(stopTest());
}

TEST_F(FrameTestStart, TheTestThreadSendsTheIncrementRecordWithByteGains)
{
    FakeHidBoard &b = plug("SN9", "MIR42");
    // Raised while the thread runs: as the frame takes the interval.
    b.on(0x05, 0x04, [](FakeHidBoard &, const Report &) {
        INCRINFO r{};
        r.nGain[0] = 300; // one byte on the wire
        r.nGain[1] = 1;
        r.nGain[2] = 2;
        r.nGain[3] = 255;
        r.nTime[0] = 15;
        r.nTime[1] = 1000;
        r.nTime[2] = 3;
        r.nTime[3] = 999;
        IRMULTDeviceTest_SetIncr(&r);
    });
    IRMULTDEVINFO info{};
    ASSERT_EQ(IRMULTDeviceTest_Start(50, &info), 0);
    ASSERT_TRUE(WaitFor([&] { return b.writtenCount(0x05, 0x07) == 1; }));
    ASSERT_TRUE(WaitFor([] { return IRMULTDeviceTest_IncrStatus() == 0; }));
    Report sent;
    for (const Report &r : b.written())
        if (r.size() >= 14 && r[0] == 0x05 && r[1] == 0x07)
            sent = r;
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Report(sent.begin() + 2, sent.begin() + 14),
              (Report{300 & 0xFF, 1, 2, 255, 15, 0, 1000 & 0xFF, 1000 >> 8, 3, 0, 999 & 0xFF, 999 >> 8}));
}

// The frame test on the program's clock in lock-step: the clock moves only
// once the caller of a command (counted in `callers`) and the test thread, if
// one runs, sleep on it, so each acts at exact times however busy the
// machine. sentAt is the time the frame got the interval command, from which
// the test thread measures its silence; modeAt[i] the time it got its i-th
// work mode.
class FrameTestTimes : public FrameTestStart {
protected:
    void SetUp() override
    {
        FrameTestStart::SetUp();
        clock.setMode(FakeClock::Mode::Manual);
        for (auto &t : modeAt)
            t = -1;
        moving = true;
    }
    void TearDown() override
    {
        FrameTestStart::TearDown();
        moving = false;
    }
    bool mayMove()
    {
        looks.fetch_add(1);
        if (!moving.load())
            return false;
        // Whether to step is decided first: a thread asleep then acts only
        // once the step wakes it, so what it did is all seen below at the
        // time it did it.
        const bool thread = IRMULTDeviceTest_StopStatus() != 0;
        // The line-test thread: from its start until it has let the frame go
        // after a stop (a caller's own connection is no thread's).
        FakeHidBoard *b = frame.load();
        const bool lineThread = g_com_nIRMultLineStop.load() == 0 ||
                                (callers.load() == 0 && !thread && b && b->device().openConnections() > 0);
        const bool asleep = clock.waitingSleepers() >= callers.load() + (thread ? 1 : 0) + (lineThread ? 1 : 0);
        if (b) {
            const size_t modes = std::min(b->workModes().size(), modeAt.size());
            for (size_t i = 0; i < modes; ++i)
                if (modeAt[i].load() < 0)
                    modeAt[i].store(clock.monotonicMs());
        }
        return asleep;
    }
    // Runs a command; the clock when it was called and when it returned.
    std::pair<int64_t, int64_t> timed(const std::function<int()> &command, int *result)
    {
        callers.fetch_add(1);
        // A step the pusher decided on before it saw the caller is taken
        // before its next look.
        const int seen = looks.load();
        while (looks.load() < seen + 2)
            std::this_thread::yield();
        const int64_t from = clock.monotonicMs();
        *result = command();
        const int64_t to = clock.monotonicMs();
        callers.fetch_sub(1);
        return {from, to};
    }
    FakeHidBoard &plugTimed()
    {
        FakeHidBoard &b = plug("SN1", "MIR42");
        b.on(0x05, 0x04, [this](FakeHidBoard &, const Report &) { sentAt.store(clock.monotonicMs()); });
        frame.store(&b);
        return b;
    }

    std::atomic<bool> moving{false};
    std::atomic<int> callers{0};
    std::atomic<int> looks{0}; // the pusher's looks at whether it may step
    std::atomic<FakeHidBoard *> frame{nullptr};
    std::atomic<int64_t> sentAt{-1};
    std::atomic<int64_t> subTypeAskedAt{-1}; // when the frame was asked for its sub-type block
    std::array<std::atomic<int64_t>, 16> modeAt;
    ClockPusher pusher{clock, [this] { return mayMove(); }};
};

// The start pauses 250 ms once the frame is back in no-driver mode. A frame
// that sends nothing is given up 2 s after the interval command (the thread
// looks between reads that wait 50 ms and 10 ms pauses, so at most one such
// pass late) and put back into no-driver mode 125 ms later; a stop pauses
// 250 ms, and the thread sees it within one pass and pauses as before. A
// work mode is written 250 ms after it is asked for, and its answer read
// 60 ms after that.
TEST_F(FrameTestTimes, TheTestsTimesRunOnTheProgramsClock)
{
    constexpr int64_t kStartPauseMs = 250, kSilenceMs = 2000, kEndPauseMs = 125, kStopPauseMs = 250;
    constexpr int64_t kPassMs = 60, kModeWriteMs = 250, kModeAnswerMs = 60;
    // An answer still on its way may hold a read a few milliseconds.
    constexpr int64_t kAnswerMs = 15;
    FakeHidBoard &b = plugTimed();
    IRMULTDEVINFO info{};
    int result = -1;
    const int64_t started = timed([&] { return IRMULTDeviceTest_Start(50, &info); }, &result).second;
    ASSERT_EQ(result, 0);
    // Modes 3 and 2 for the identity, 0xAA for the test, 2 at its end.
    ASSERT_TRUE(WaitFor([&] { return modeAt[3].load() >= 0; }));
    EXPECT_EQ(b.workModes(), (std::vector<int>{3, 2, 0xAA, 2}));
    EXPECT_GE(started - modeAt[1], kModeAnswerMs + kStartPauseMs);
    EXPECT_LE(started - modeAt[1], kModeAnswerMs + kStartPauseMs + kAnswerMs);
    EXPECT_GE(modeAt[3] - sentAt, kSilenceMs + kEndPauseMs + kModeWriteMs);
    EXPECT_LE(modeAt[3] - sentAt, kSilenceMs + kPassMs + kEndPauseMs + kModeWriteMs);
    EXPECT_EQ(g_com_nIRMultConnStatus.load(), 0);
    ASSERT_TRUE(WaitFor([] { return IRMULTDeviceTest_StopStatus() == 0; }));

    // Stopped long before its silence.
    sentAt = -1;
    ASSERT_EQ(IRMULTDeviceTest_Start(50, &info), 0);
    ASSERT_TRUE(WaitFor([&] { return sentAt.load() >= 0; }));
    const auto stop = timed([] { return IRMULTDeviceTest_Stop(); }, &result);
    const int64_t stoppedAt = stop.first;
    EXPECT_LT(stoppedAt - sentAt, kSilenceMs);
    EXPECT_EQ(stop.second - stop.first, kStopPauseMs);
    ASSERT_TRUE(WaitFor([&] { return modeAt[7].load() >= 0; }));
    EXPECT_EQ(b.workModes().back(), 2);
    EXPECT_GE(modeAt[7] - stoppedAt, kEndPauseMs + kModeWriteMs);
    EXPECT_LE(modeAt[7] - stoppedAt, kPassMs + kEndPauseMs + kModeWriteMs);
    ASSERT_TRUE(WaitFor([] { return IRMULTDeviceTest_StopStatus() == 0; }));

    // The line test starts its thread 800 ms after the probe and returns
    // 250 ms later; the thread pauses 250 ms once it has the frame (and its
    // reports reach the hook once it has read the mode's answer), and again
    // once it has seen the stop (within one pass of a 50 ms read and a 1 ms
    // pause) before it puts the frame back.
    constexpr int64_t kLineProbeMs = 800, kLineStartPauseMs = 250, kLineOpenPauseMs = 250, kLineEndPauseMs = 250;
    constexpr int64_t kLinePassMs = 51;
    const auto lineStart = timed([] { return IRMULTDevLineTest_Start(); }, &result);
    const int64_t lineAskedAt = lineStart.first;
    EXPECT_EQ(lineStart.second - lineAskedAt, kLineProbeMs + kLineStartPauseMs);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(WaitFor([&] { return modeAt[8].load() >= 0; }));
    EXPECT_EQ(modeAt[8] - lineAskedAt, kLineProbeMs + kLineOpenPauseMs + kModeWriteMs);
    EXPECT_EQ(b.workModes().back(), 10);
    // Once the thread has read the mode's answer it hands on every report.
    static std::atomic<int> handed{0};
    handed = 0;
    IRMULT_SetLineReportHook([](const unsigned char *, int) { handed.fetch_add(1); });
    ASSERT_TRUE(WaitFor([&] { return clock.monotonicMs() > modeAt[8] + kModeAnswerMs; }));
    b.send({0x00, 0x00, 0x00, 0x01, 0x00});
    b.send({0x00, 0x00, 0x00, 0x01, 0x00});
    EXPECT_TRUE(WaitFor([] { return handed.load() == 2; }));
    IRMULT_SetLineReportHook(nullptr);
    const int64_t lineStoppedAt = timed([] { return IRMULTDevLineTest_Stop(); }, &result).first;
    ASSERT_TRUE(WaitFor([&] { return modeAt[9].load() >= 0; }));
    EXPECT_EQ(b.workModes().back(), 2);
    EXPECT_GE(modeAt[9] - lineStoppedAt, kLineEndPauseMs + kModeWriteMs);
    EXPECT_LE(modeAt[9] - lineStoppedAt, kLinePassMs + kLineEndPauseMs + kModeWriteMs);
    ASSERT_TRUE(WaitFor([] { return g_com_szIRMultLineName[0] == '\0'; }));

    // A sub-type block that gets no answer (asked for, its answer looked for
    // 60 ms later and given up after a 50 ms read) is looked for once more
    // 50 ms later, in one more such read; then the start gives up.
    constexpr int64_t kBlockAnswerMs = 60, kReadMs = 50, kSubTypeRetryMs = 50;
    b.on(0x02, 0xF2, [this](FakeHidBoard &board, const Report &q) {
        if (q.size() < 4)
            return;
        if (q[2] == 0x21) {
            subTypeAskedAt.store(clock.monotonicMs());
            return;
        }
        Report r = {0x02, 0xF3, q[2], 0x00, 0x00};
        const std::vector<uint8_t> block = board.flashBlock(q[2]);
        r.insert(r.end(), block.begin(), block.end());
        board.send(r);
    });
    IRMULTDEVINFO unread{};
    const int64_t gaveUp = timed([&] { return IRMULTDeviceTest_Start(50, &unread); }, &result).second;
    EXPECT_EQ(result, -1);
    ASSERT_GE(subTypeAskedAt.load(), 0);
    EXPECT_GE(gaveUp - subTypeAskedAt, kBlockAnswerMs + kReadMs + kSubTypeRetryMs + kReadMs);
    EXPECT_LE(gaveUp - subTypeAskedAt, kBlockAnswerMs + kReadMs + kSubTypeRetryMs + kReadMs + kAnswerMs);
}

TEST_F(FrameTestStart, TheLineTestHandsEveryReportToTheHook)
{
    static std::atomic<int> seen{0};
    seen.store(0);
    IRMULT_SetLineReportHook([](const unsigned char *report, int len) {
        if (len == 64 && report[3] == 1)
            seen.fetch_add(1);
    });
    FakeHidBoard &b = plug("SN1", "MIR42");
    ASSERT_EQ(IRMULTDevLineTest_Start(), 0);
    ASSERT_TRUE(WaitFor([&] { return b.workMode() == 10; }));
    b.send({0x00, 0x00, 0x00, 0x01, 0x00});
    b.send({0x00, 0x00, 0x00, 0x01, 0x00});
    EXPECT_TRUE(WaitFor([] { return seen.load() == 2; }));
    IRMULTDevLineTest_Stop();
    EXPECT_TRUE(WaitFor([] { return g_com_szIRMultLineName[0] == '\0'; }));
    EXPECT_EQ(b.workMode(), 2);
    IRMULT_SetLineReportHook(nullptr);
}

} // namespace
