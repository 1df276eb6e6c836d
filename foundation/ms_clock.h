// Millisecond clocks of the program.
#pragma once

#include <cstdint>

// Stamp clock of log lines and of what the user is shown:
// (h*3600 + m*60 + s)*1000 + ms + (day of month mod 10)*86,400,000.
// It drops back at some midnights, so it must never measure an interval.
int GetCurrentTimeMs();

namespace tavimo::platform {
struct LocalTime;
class WakeEvent;
} // namespace tavimo::platform
// The stamp clock's value for a given local time.
int CurrentTimeMsOf(const tavimo::platform::LocalTime &t);

// Monotonic milliseconds for every time-out, silence check and interval.
int64_t GetTickMs();

// Sleeps through the clock service (instant on the test clock).
void SleepMs(int64_t ms);

// Waits up to ms through the clock service, returning early when the event is
// raised: true then (the event is consumed), false when the time ran out.
bool WaitMs(tavimo::platform::WakeEvent &event, int64_t ms);
