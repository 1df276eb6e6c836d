/*
 * Routes the program's stamp clock, tick, sleep and wait calls to the platform clock service.
 */
#include "foundation/ms_clock.h"

#include "platform/clock.h"

int GetCurrentTimeMs()
{
    return CurrentTimeMsOf(tavimo::platform::clock().localNow());
}

int CurrentTimeMsOf(const tavimo::platform::LocalTime &t)
{
    // Day 17 at 10:30:05.250 gives 37,805,250 + 7 × 86,400,000 = 642,605,250. The value stays
    // below about 864 million, well within int.
    return (t.hour * 3600 + t.minute * 60 + t.second) * 1000 + t.millisecond + (t.day % 10) * 86400000;
}

int64_t GetTickMs()
{
    return tavimo::platform::clock().monotonicMs();
}

void SleepMs(int64_t ms)
{
    tavimo::platform::clock().sleepMs(ms);
}

bool WaitMs(tavimo::platform::WakeEvent &event, int64_t ms)
{
    return tavimo::platform::clock().waitMs(event, ms);
}
