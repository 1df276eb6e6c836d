// Clock service: local calendar time for stamps, a monotonic millisecond count
// for intervals, and sleeping. Every wait of the program goes through it, so
// tests run on a fake clock instead of waiting for real time-outs.
#pragma once

#include <cstdint>

#include "platform/service_registry.h"

namespace tavimo::platform {

struct LocalTime {
    int year = 1970; // the year itself, e.g. 2015
    int month = 1;   // 1..12
    int day = 1;     // day of month 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime localNow() = 0;
    // Milliseconds on a clock that never steps back (unrelated to wall time).
    virtual int64_t monotonicMs() = 0;
    virtual void sleepMs(int64_t ms) = 0;
};

template <>
Clock *linuxService<Clock>();

inline Clock &clock()
{
    return service<Clock>();
}

} // namespace tavimo::platform
