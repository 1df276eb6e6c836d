// Test clock. Installed for the lifetime of the object.
//
// Auto mode (default): sleepMs advances the clock at once, so code that
// sleeps through a 10 s time-out returns immediately.
// Manual mode: sleepMs blocks until the test advances the clock past the
// sleeper's wake-up time; threads then move in lock-step with the test.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "platform/clock.h"

namespace tavimo::test {

class FakeClock : public platform::Clock {
public:
    enum class Mode { Auto, Manual };

    explicit FakeClock(Mode mode = Mode::Auto);
    ~FakeClock() override;

    platform::LocalTime localNow() override;
    int64_t monotonicMs() override;
    void sleepMs(int64_t ms) override;

    void setLocalTime(const platform::LocalTime &t); // wall time at the current tick
    void advance(int64_t ms);                        // moves both clocks
    void setMode(Mode mode);
    int sleepers() const; // threads blocked in manual mode
    // Sleepers whose wake-up time the clock has not reached: a thread that an
    // advance has woken is no longer counted, even before it runs again.
    int waitingSleepers() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    Mode m_mode;
    int64_t m_now = 1000000; // monotonic ms
    int64_t m_wallBase = 0;  // wall ms since local midnight of day 1 at m_tickBase
    int64_t m_tickBase = 1000000;
    platform::LocalTime m_wallAtBase;
    int m_sleepers = 0;
    std::multiset<int64_t> m_wakes;
    platform::Clock *m_previous;
};

} // namespace tavimo::test
