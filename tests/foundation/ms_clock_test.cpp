#include <gtest/gtest.h>

#include "foundation/ms_clock.h"
#include "support/fake_clock.h"

using tavimo::platform::LocalTime;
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

} // namespace
