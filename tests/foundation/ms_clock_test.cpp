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

} // namespace
