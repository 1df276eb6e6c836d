#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/ms_clock.h"
#include "platform/clock.h"
#include "support/fake_clock.h"

using tavimo::platform::LocalTime;
using tavimo::platform::WakeEvent;
using tavimo::test::FakeClock;

namespace {

LocalTime At(int day, int h, int m, int s, int ms)
{
    LocalTime t;
    t.year = 2015;
    t.month = 7;
    t.day = day;
    t.hour = h;
    t.minute = m;
    t.second = s;
    t.millisecond = ms;
    return t;
}

struct ClockCase {
    LocalTime when;
    int expected;
};

TEST(StampClock, FollowsTheDayOfMonthFormula)
{
    const ClockCase cases[] = {
        {At(9, 23, 59, 59, 999), 863999999}, // the largest value
        {At(10, 0, 0, 0, 0), 0},             // drops back into the 10th
        {At(15, 12, 0, 0, 0), 475200000},    // 5 days + noon
        {At(2, 9, 15, 4, 522), 206104522},   // the log example
        {At(31, 0, 0, 0, 1), 86400001},      // day 31 counts as 1
    };
    FakeClock clock;
    for (const ClockCase &c : cases) {
        clock.setLocalTime(c.when);
        EXPECT_EQ(GetCurrentTimeMs(), c.expected) << "day " << c.when.day << " " << c.when.hour;
    }
}

TEST(StampClock, DropsAtMidnightWhileTheTickClockRunsOn)
{
    FakeClock clock;
    clock.setLocalTime(At(9, 23, 59, 59, 990));
    const int stampBefore = GetCurrentTimeMs();
    const int64_t tickBefore = GetTickMs();
    clock.advance(20);
    EXPECT_LT(GetCurrentTimeMs(), stampBefore); // the stamp clock went back to ~10
    EXPECT_EQ(GetCurrentTimeMs(), 10);
    EXPECT_EQ(GetTickMs() - tickBefore, 20); // intervals stay right
}

TEST(TickClock, SleepOnTheFakeClockAdvancesWithoutWaiting)
{
    FakeClock clock;
    const int64_t start = GetTickMs();
    SleepMs(8000);
    EXPECT_EQ(GetTickMs() - start, 8000);
}

TEST(TickClock, RealClockIsMonotonic)
{
    int64_t last = GetTickMs();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = GetTickMs();
        ASSERT_GE(now, last);
        last = now;
    }
}

// Polls in real time (bounded) for what another thread does.
template <class Cond>
bool Eventually(Cond cond)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

using RealMs = std::chrono::duration<double, std::milli>;

TEST(WakeableWait, OnTheRealClockARaiseEndsAWaitAtOnceAndTimeEndsItOtherwise)
{
    WakeEvent event;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitMs(event, 3));
    EXPECT_GE(RealMs(std::chrono::steady_clock::now() - t0).count(), 3.0);

    event.raise(); // before the wait: not lost
    t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitMs(event, 10000));
    EXPECT_FALSE(event.consume()) << "the wait consumes the event";

    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        event.raise();
    });
    t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitMs(event, 10000));
    EXPECT_LT(RealMs(std::chrono::steady_clock::now() - t0).count(), 5000.0);
    producer.join();
}

TEST(WakeableWait, OnTheAutoTestClockTimeMovesOnlyWhenNothingWasRaised)
{
    FakeClock clock;
    WakeEvent event;
    int64_t t0 = GetTickMs();
    EXPECT_FALSE(WaitMs(event, 40));
    EXPECT_EQ(GetTickMs() - t0, 40);

    event.raise();
    t0 = GetTickMs();
    EXPECT_TRUE(WaitMs(event, 40));
    EXPECT_EQ(GetTickMs() - t0, 0);
}

TEST(WakeableWait, OnTheManualTestClockARaiseWakesTheWaiterWithoutTheClockMoving)
{
    FakeClock clock(FakeClock::Mode::Manual);
    WakeEvent event;
    const int64_t t0 = GetTickMs();

    std::atomic<int> outcome{-1};
    std::thread waiter([&] { outcome = WaitMs(event, 50) ? 1 : 0; });
    ASSERT_TRUE(Eventually([&] { return clock.sleepers() == 1; }));
    clock.advance(49); // not yet due
    ASSERT_TRUE(Eventually([&] { return clock.waitingSleepers() == 1; }));
    EXPECT_EQ(outcome, -1);
    event.raise();
    waiter.join();
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(GetTickMs() - t0, 49);

    std::thread timedOut([&] { outcome = WaitMs(event, 5) ? 1 : 0; });
    ASSERT_TRUE(Eventually([&] { return clock.sleepers() == 1; }));
    clock.advance(5);
    timedOut.join();
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(clock.sleepers(), 0);
}

// A bound on auto mode: sleeps stop at it, the test's own advance does not,
// and it is counted from where the clock stood when its condition first held.
TEST(BoundAutoClock, SleepsStopAtTheBoundThatIsPlacedWhenItsConditionFirstHolds)
{
    FakeClock clock;
    const int64_t t0 = GetTickMs();
    std::atomic<bool> started{false};
    clock.boundAuto(2500, [&] { return started.load(); });
    SleepMs(8000);
    EXPECT_EQ(GetTickMs() - t0, 8000) << "not placed before its condition holds";
    started = true;
    SleepMs(1000);
    EXPECT_EQ(GetTickMs() - t0, 9000);
    SleepMs(8000);
    EXPECT_EQ(GetTickMs() - t0, 10500) << "a long sleep ends at the bound";
    started = false;
    SleepMs(50);
    EXPECT_EQ(GetTickMs() - t0, 10500) << "once placed, the bound stays";
    clock.advance(100);
    EXPECT_EQ(GetTickMs() - t0, 10600) << "the test's own move is not bound";
    SleepMs(50);
    EXPECT_EQ(GetTickMs() - t0, 10600);

    {
        FakeClock::AutoBound scoped(clock, 300); // no condition: from now on
        SleepMs(1000);
        EXPECT_EQ(GetTickMs() - t0, 10900);
    }
    SleepMs(1000);
    EXPECT_EQ(GetTickMs() - t0, 11900) << "the bound ends with its scope";
}

// The fault the bound is for, in small: a reader gives its board up after
// 6000 ms of silence, measured in pauses of up to 800 ms, while another thread
// sleeps 1000 ms at a time (as a stop polls for the scan thread's end).
// Unbound, those sleeps run the silence out whether or not the reader gets to
// run; bound, they stand at the bound, the reader goes on, and a report still
// ends its wait at once.
TEST(BoundAutoClock, AnotherThreadsSleepsDoNotRunOutAReadersSilenceLimit)
{
    for (const bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "bound" : "unbound");
        FakeClock clock;
        if (bound)
            clock.boundAuto(3000);
        const int64_t t0 = GetTickMs();
        WakeEvent report;
        std::atomic<bool> stop{false}, gaveUp{false};
        std::atomic<int> reports{0}, polls{0};
        std::thread reader([&] {
            int64_t last = GetTickMs();
            while (!stop) {
                if (GetTickMs() - last >= 6000) {
                    gaveUp = true;
                    return;
                }
                if (WaitMs(report, 800)) {
                    last = GetTickMs();
                    ++reports;
                }
            }
        });
        std::thread poller([&] {
            while (!stop) {
                SleepMs(1000);
                ++polls;
            }
        });
        if (!bound) {
            EXPECT_TRUE(Eventually([&] { return gaveUp.load(); }));
        } else {
            EXPECT_TRUE(Eventually([&] { return polls.load() >= 10; }));
            EXPECT_FALSE(gaveUp.load());
            EXPECT_EQ(GetTickMs() - t0, 3000);
            report.raise();
            EXPECT_TRUE(Eventually([&] { return reports.load() == 1; }));
            EXPECT_EQ(GetTickMs() - t0, 3000);
        }
        stop = true;
        report.raise();
        reader.join();
        poller.join();
    }
}

} // namespace
