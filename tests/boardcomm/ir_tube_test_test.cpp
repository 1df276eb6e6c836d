// The light-tube fixture driver against a simulated fixture on the
// in-process HID service, on a test clock that moves only while the fixture
// has nothing left to send.
#include "boardcomm/ir_tube_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "boardcomm/hid_enum.h"
#include "hid_test_fixture.h"
#include "support/clock_pusher.h"
#include "support/fake_clock.h"
#include "support/fake_light_fixture.h"

namespace {

using namespace tavimo;
using test::FakeLightFixture;
using Report = FakeLightFixture::Report;

class IRTube : public ::testing::Test {
protected:
    void SetUp() override
    {
        HID_ResetDevList();
        g_com_szIRTubeDevName[0] = 0;
        g_com_nIRTubeStop = 0;
    }
    void TearDown() override
    {
        g_com_nIRTubeStop = 1;
        EXPECT_TRUE(test::WaitFor([] { return !IRTube_ThreadRunning(); }));
        g_com_szIRTubeDevName[0] = 0;
    }

    // The 06 commands after the report id, as bytes 1..n.
    static Report Cmd(const Report &r, size_t n) { return Report(r.begin() + 1, r.begin() + 1 + n); }

    int start(int steps, float gains[4] = nullptr)
    {
        float g[4] = {0, 0, 0, 0};
        const int r = IRTubeDevTest_Start(1, steps, 16, 0, &g[0], &g[1], &g[2], &g[3]);
        if (gains)
            std::copy(g, g + 4, gains);
        return r;
    }

    // In lock-step the clock moves only once every thread of the driver
    // sleeps on it (the caller of a command, counted in `callers`, and the
    // fixture thread), so each of them acts at exact times of the program's
    // clock however busy the machine. It also stands from the moment the
    // fixture thread has the fixture open until that thread has taken the
    // report the test watches for (`heard`), so the time of that report is
    // known: heardAt. endedAt is the time the fixture thread ended after it.
    bool mayMove()
    {
        looks.fetch_add(1);
        if (!fixture.mayClockMove())
            return false;
        if (!lockstep.load())
            return true;
        const bool running = IRTube_ThreadRunning();
        if (running && heardAt.load() < 0 && fixture.board().device().openConnections() > 0) {
            if (!heard.load()())
                return false;
            heardAt.store(clock.monotonicMs());
        }
        if (!running && heardAt.load() >= 0 && endedAt.load() < 0)
            endedAt.store(clock.monotonicMs());
        return clock.waitingSleepers() >= callers.load() + (running ? 1 : 0);
    }
    // The clock a command of the driver takes, called in lock-step.
    int64_t timed(const std::function<int()> &command, int *result)
    {
        callers.fetch_add(1);
        // A step the pusher decided on before it saw the caller is taken
        // before its next look.
        const int seen = looks.load();
        while (looks.load() < seen + 2)
            std::this_thread::yield();
        const int64_t from = clock.monotonicMs();
        *result = command();
        const int64_t took = clock.monotonicMs() - from;
        callers.fetch_sub(1);
        return took;
    }

    test::FakeClock clock{test::FakeClock::Mode::Manual};
    platform::InProcessHid hid;
    FakeLightFixture fixture{hid};
    std::atomic<bool> lockstep{false};
    std::atomic<int> callers{0};
    std::atomic<int> looks{0}; // the pusher's looks at whether it may step
    std::atomic<bool (*)()> heard{[] { return true; }};
    std::atomic<int64_t> heardAt{-1};
    std::atomic<int64_t> endedAt{-1};
    test::ClockPusher pusher{clock, [this] { return mayMove(); }};
};

TEST_F(IRTube, MotorResetSendsMagnitudeAndDirectionAndFollowsTheMotor)
{
    struct Case {
        int steps;
        Report command;
    };
    for (const Case &c : {Case{-30, {0x03, 0x1E, 0x00, 0x00}}, Case{300, {0x03, 0x2C, 0x01, 0x01}},
                          Case{1320, {0x03, 0x28, 0x05, 0x01}}}) {
        SCOPED_TRACE(c.steps);
        fixture.board().clearWritten();
        const int target = std::abs(c.steps);
        fixture.streamAfter(0x03, FakeLightFixture::ResetReports(target));
        ASSERT_EQ(IRTubeTestMotor_Reset(c.steps), 0);
        ASSERT_TRUE(test::WaitFor([] { return !IRTube_ThreadRunning(); }));
        const auto cmds = fixture.commands();
        ASSERT_FALSE(cmds.empty());
        EXPECT_EQ(Cmd(cmds.back(), 4), c.command);
        EXPECT_EQ(g_ulIrTubeResetCurRotateNum.load(), target);
    }
    // A count the 16-bit command cannot carry is refused before anything is sent.
    const size_t sent = fixture.commands().size();
    for (int bad : {65536, -65536, INT_MIN})
        EXPECT_EQ(IRTubeTestMotor_Reset(bad), 1) << bad;
    EXPECT_EQ(fixture.commands().size(), sent);
}

TEST_F(IRTube, ModeSwitchRecordsTheModeAndNeedsTheEcho)
{
    EXPECT_EQ(IRTubeDevTestSwitchMode_Start(-1), 1);
    ASSERT_EQ(IRTubeDevTestSwitchMode_Start(1), 0);
    EXPECT_EQ(Cmd(fixture.commands().back(), 2), (Report{0x06, 0x01}));
    EXPECT_EQ(g_com_nIRTubeTestMode.load(), 1);
    fixture.board().silence(0x06, 0x06);
    EXPECT_EQ(IRTubeDevTestSwitchMode_Start(0), 1);
}

TEST_F(IRTube, AFrameThatIsNoFixtureIsNotUsed)
{
    // Only a touch frame is present: the fixture's commands must not reach it.
    hid.removeDevice(fixture.board().path());
    test::FakeHidBoard frame(hid, test::FakeHidBoard::PathOf(1, 0x4623, 0x0117));
    EXPECT_EQ(IRTubeSearchDev(), 1);
    EXPECT_STREQ(g_com_szIRTubeDevName, "");
    EXPECT_EQ(IRTubeDevTestSwitchMode_Start(0), 1);
    EXPECT_EQ(frame.writtenCount(0x06, 0x06), 0);
}

TEST_F(IRTube, MeasurementScalesStoresAndEndsWithTheCentreStep)
{
    fixture.setGains(0.5f, 2.0f, 1.25f, 0.75f);
    ASSERT_EQ(IRTubeDevTestSwitchMode_Start(1), 0); // sender: values times the sender gain
    std::vector<int> values(60);
    for (int i = 0; i < 60; ++i)
        values[static_cast<size_t>(i)] = 100 + i;
    values[0] = 101;
    std::vector<Report> run = FakeLightFixture::RunReports(values, 33, 0x1234, 0x0456);
    // A packet whose index is not below the count is ignored.
    run.insert(run.end() - 1, Report{0x06, 0x04, 3, 3, 2, 0xFF, 0x0F, 0xFF, 0x0F});
    // Reports outside the table are skipped.
    run.insert(run.begin(), Report{0x05, 0x04, 1, 0, 1, 0x10, 0x00});
    run.insert(run.begin(), Report{0x06, 0x09});
    fixture.streamAfter(0x01, run);
    float gains[4];
    ASSERT_EQ(start(-60, gains), 0);
    EXPECT_EQ(Cmd(fixture.commands().back(), 8), (Report{0x01, 60, 0, 1, 0, 0, 16, 0}));
    EXPECT_FLOAT_EQ(gains[0], 0.5f);
    EXPECT_FLOAT_EQ(gains[1], 2.0f);
    EXPECT_FLOAT_EQ(gains[2], 1.25f);
    EXPECT_FLOAT_EQ(gains[3], 0.75f);
    ASSERT_TRUE(test::WaitFor([] { return !IRTube_ThreadRunning(); }));

    EXPECT_EQ(g_com_nIRTubeRunEnded.load(), 1);
    EXPECT_EQ(g_com_nTubeCenterStep.load(), 33);
    EXPECT_EQ(g_com_nTubeTestSnd.load(), 0x1234);
    EXPECT_EQ(g_com_nTubeStdSnd.load(), 0x0456);
    const auto map = IRTube_Values();
    ASSERT_EQ(map.size(), 60u);
    EXPECT_EQ(map.at(0), 50); // 101 x 0.5, truncated
    EXPECT_EQ(map.at(59), 79);
}

TEST_F(IRTube, AValuePacketGivesNoMoreValuesThanTheReportHolds)
{
    ASSERT_EQ(IRTubeDevTestSwitchMode_Start(2), 0); // raw values
    // The count byte claims 40 values; a 64-byte report holds 29.
    Report big = {0x06, 0x04, 2, 0, 40};
    for (int i = 0; i < 29; ++i) {
        big.push_back(static_cast<uint8_t>(i + 1));
        big.push_back(0);
    }
    Report second = {0x06, 0x04, 2, 1, 1, 0x2A, 0x00};
    fixture.streamAfter(0x01, {big, second, Report{0x06, 0x02, 0, 0, 5, 0}});
    ASSERT_EQ(start(30), 0);
    ASSERT_TRUE(test::WaitFor([] { return !IRTube_ThreadRunning(); }));
    const auto map = IRTube_Values();
    ASSERT_EQ(map.size(), 30u);
    EXPECT_EQ(map.at(28), 29);
    EXPECT_EQ(map.at(29), 42); // the next packet continues right after the 29
}

TEST_F(IRTube, UnusableGainsAreReplacedByOne)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e9f, -2e6f}) {
        SCOPED_TRACE(bad);
        fixture.setGains(0.5f, bad, 1.0f, 1.0f);
        ASSERT_EQ(IRTubeDevTestSwitchMode_Start(0), 0); // receiver: values times the receiver gain
        fixture.streamAfter(0x01, FakeLightFixture::RunReports(std::vector<int>(30, 1000), 15));
        float gains[4];
        ASSERT_EQ(start(30, gains), 0);
        for (float g : gains)
            EXPECT_EQ(g, 1.0f);
        ASSERT_TRUE(test::WaitFor([] { return !IRTube_ThreadRunning(); }));
        const auto map = IRTube_Values();
        ASSERT_EQ(map.size(), 30u);
        EXPECT_EQ(map.at(7), 1000);
    }
    EXPECT_TRUE(IRTube_GainUsable(IRTUBE_MAX_GAIN));
    EXPECT_TRUE(IRTube_GainUsable(-0.5f));
}

TEST_F(IRTube, StartRefusesBadArgumentsAndAnUnexpectedDevice)
{
    struct Case {
        int scan, steps, sample, type;
    };
    for (const Case &c :
         {Case{0, 100, 16, 0}, Case{1, 100, 0, 0}, Case{1, 100, 16, -1}, Case{1, 29, 16, 0}, Case{1, -29, 16, 0},
          Case{1, 1321, 16, 0}, Case{1, 0, 16, 0}, Case{1, INT_MIN, 16, 0}, Case{70000, 100, 16, 0}}) {
        float g[4];
        EXPECT_EQ(IRTubeDevTest_Start(c.scan, c.steps, c.sample, c.type, &g[0], &g[1], &g[2], &g[3]), 1)
            << c.scan << " " << c.steps << " " << c.sample << " " << c.type;
    }
    EXPECT_TRUE(fixture.commands().empty());
    // A device answering the handshake with another work mode is refused.
    fixture.board().setWBReplyByte(2, 80);
    EXPECT_EQ(start(1320), 1);
    EXPECT_TRUE(fixture.commands().empty());
    fixture.board().setWBReplyByte(2, 90);
    fixture.streamAfter(0x01, FakeLightFixture::RunReports(std::vector<int>(1320, 7), 660));
    EXPECT_EQ(start(1320), 0);
    ASSERT_TRUE(test::WaitFor([] { return !IRTube_ThreadRunning(); }));
    EXPECT_EQ(IRTube_Values().size(), 1320u);
}

TEST_F(IRTube, StopEndsTheRunAndForgetsTheFixture)
{
    // A run the fixture never ends: only the stop ends its thread.
    fixture.streamAfter(0x01, {Report{0x06, 0x04, 1, 0, 1, 5, 0}});
    ASSERT_EQ(start(100), 0);
    ASSERT_TRUE(test::WaitFor([] { return !IRTube_Values().empty(); }));
    EXPECT_EQ(IRTubeDevTest_Stop(), 0);
    EXPECT_FALSE(IRTube_ThreadRunning());
    EXPECT_EQ(Cmd(fixture.commands().back(), 1), (Report{0x02}));
    EXPECT_TRUE(IRTube_Values().empty());
    EXPECT_EQ(g_com_nIRTubeRunEnded.load(), 0);
    EXPECT_STREQ(g_com_szIRTubeDevName, "");
    // The next stop searches again: without a fixture it fails.
    hid.removeDevice(fixture.board().path());
    EXPECT_EQ(IRTubeDevTest_Stop(), 1);
}

// The driver's times on the program's clock. A fixture thread gives up half a
// second after the last report; it looks between reads that wait 50 ms and a
// 1 ms pause (the reset thread pauses after every read, the measurement
// thread only after one that found nothing), and at its first look past the
// limit it pauses 125 ms before it lets the fixture go. The fixture's end
// report is followed by that pause alone. Each command pauses before (and
// the motor reset and the measurement also after) its exchange with the
// fixture.
TEST_F(IRTube, EveryTimeOfTheDriverRunsOnTheProgramsClock)
{
    constexpr int64_t kSilenceMs = 500, kEndPauseMs = 125, kPassMs = 51;
    // The first look past the limit, after a report followed by `pause`.
    const auto firstLook = [](int64_t pause) { return pause + ((kSilenceMs - pause) / kPassMs + 1) * kPassMs; };
    const struct {
        const char *name;
        uint8_t command;
        Report last; // the one report the fixture sends
        bool (*taken)();
        std::function<int()> run;
        int64_t end; // clock from the report to the thread's end
        int runEnded;
    } threads[] = {
        {"measurement falls silent", 0x01, Report{0x06, 0x04, 1, 0, 1, 5, 0}, [] { return !IRTube_Values().empty(); },
         [this] { return start(100); }, firstLook(0) + kEndPauseMs, 0},
        {"motor reset falls silent", 0x03, Report{0x06, 0x05, 10, 0},
         [] { return g_ulIrTubeResetCurRotateNum.load() == 10; }, [] { return IRTubeTestMotor_Reset(100); },
         firstLook(1) + kEndPauseMs, 0},
        {"measurement ends", 0x01, Report{0x06, 0x02, 0, 0, 7, 0}, [] { return g_com_nIRTubeRunEnded.load() == 1; },
         [this] { return start(100); }, kEndPauseMs, 1},
    };
    for (const auto &c : threads) {
        SCOPED_TRACE(c.name);
        heard = c.taken;
        heardAt = -1;
        endedAt = -1;
        lockstep = true;
        fixture.streamAfter(c.command, {c.last});
        int result = -1;
        timed(c.run, &result);
        ASSERT_EQ(result, 0);
        ASSERT_TRUE(test::WaitFor([this] { return endedAt.load() >= 0; }));
        // A millisecond less when the report was taken as the clock stepped.
        EXPECT_GE(endedAt - heardAt, c.end - 1);
        EXPECT_LE(endedAt - heardAt, c.end);
        EXPECT_EQ(g_com_nIRTubeRunEnded.load(), c.runEnded);
        lockstep = false;
        fixture.streamAfter(c.command, {});
    }

    // The clock each command takes: its pauses, a 1 ms pause before each
    // answer is read, and the 60 ms before the gains' flash block is read.
    // An answer on its way may hold a read a few milliseconds more.
    constexpr int64_t kAnswerMs = 15;
    const struct {
        const char *name;
        std::function<int()> run;
        int64_t pauses;
    } commands[] = {
        {"mode switch", [] { return IRTubeDevTestSwitchMode_Start(1); }, 1 + 250},
        {"motor reset", [] { return IRTubeTestMotor_Reset(100); }, 250 + 1 + 200},
        {"measurement", [this] { return start(100); }, 250 + 1 + 60 + 1 + 250},
        {"stop", [] { return IRTubeDevTest_Stop(); }, 200 + 1},
    };
    heard = [] { return true; };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        // The thread of the command before ends on its own silence first.
        ASSERT_TRUE(test::WaitFor([] { return !IRTube_ThreadRunning(); }));
        lockstep = true;
        int result = -1;
        const int64_t took = timed(c.run, &result);
        lockstep = false;
        ASSERT_EQ(result, 0);
        EXPECT_GE(took, c.pauses);
        EXPECT_LE(took, c.pauses + kAnswerMs);
    }
}

} // namespace
