/*
 * Linux clock: local calendar time from the realtime clock with a per-thread cache, monotonic
 * milliseconds from steady_clock, sleeping through std::this_thread, and event waits through
 * WakeEvent::waitReal. linuxService hands out one static instance.
 */
#include "platform/clock.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <thread>

namespace tavimo::platform {
namespace {

class LinuxClock final : public Clock {
public:
    LocalTime localNow() override
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        // Every log line asks; the calendar fields change once a second, and
        // the conversion costs more than the rest of the stamp.
        thread_local time_t cachedSecs = -1;
        thread_local tm t{};
        const time_t secs = ts.tv_sec;
        if (secs != cachedSecs) {
            localtime_r(&secs, &t);
            cachedSecs = secs;
        }
        LocalTime lt;
        lt.year = t.tm_year + 1900;
        lt.month = t.tm_mon + 1;
        lt.day = t.tm_mday;
        lt.hour = t.tm_hour;
        lt.minute = t.tm_min;
        lt.second = t.tm_sec;
        lt.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
        return lt;
    }

    int64_t monotonicMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    void sleepMs(int64_t ms) override
    {
        // Zero or negative ms yields the thread once instead of sleeping.
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        else
            std::this_thread::yield();
    }

    bool waitMs(WakeEvent &event, int64_t ms) override
    {
        // The predicate is always false, so the wait ends only on a raise or when the limit
        // passes; a negative ms becomes 0, which just takes a raised event.
        return event.waitReal(std::chrono::milliseconds(ms > 0 ? ms : 0), [] { return false; });
    }
};

} // namespace

int Clock::pollMs(pollfd &p, int64_t ms)
{
    // poll takes an int time-out where a negative one waits forever; clamping to 0..INT_MAX makes
    // a negative ms return at once.
    return poll(&p, 1, static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX)));
}

template <>
Clock *linuxService<Clock>()
{
    static LinuxClock instance;
    return &instance;
}

} // namespace tavimo::platform
