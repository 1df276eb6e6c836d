// Test clock. Installed for the lifetime of the object.
//
// Auto mode (default): sleepMs advances the clock at once, so code that
// sleeps through a 10 s time-out returns immediately.
// Manual mode: sleepMs blocks until the test advances the clock past the
// sleeper's wake-up time; threads then move in lock-step with the test.
// waitMs is a sleep that a raised event ends at once, in either mode. It
// first gives a producer on another thread half a millisecond of real time to
// raise it, as a real wait would, and only then sleeps on the test clock; in
// auto mode a short wait (up to 800 ms: a read's time-out, an idle reader's
// pause) does so once for every millisecond.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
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
    bool waitMs(platform::WakeEvent &event, int64_t ms) override;
    // A serial read: its time-out runs in real time, as on a real line, and
    // then waits on while a simulated board has the program's request in
    // hand, so a board thread the machine starved is not taken for a silent
    // board.
    int pollMs(pollfd &p, int64_t ms) override;
    // Serial reads whose interval ran out while a board had the request in
    // hand, so that they waited on.
    int heldReads() const { return m_heldReads.load(); }

    void setLocalTime(const platform::LocalTime &t); // wall time at the current tick
    void advance(int64_t ms);                        // moves both clocks
    void setMode(Mode mode);
    int sleepers() const; // threads blocked in manual mode
    // Sleepers whose wake-up time the clock has not reached and whose event
    // (if they wait on one) is not raised: a thread that an advance or a
    // raise has woken is no longer counted, even before it runs again.
    int waitingSleepers() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    // Read without the lock by waiters on an event (which hold the event's
    // lock instead); changed only under m_lock.
    std::atomic<Mode> m_mode;
    std::atomic<int64_t> m_now{1000000}; // monotonic ms
    std::atomic<int> m_heldReads{0};
    int64_t m_wallBase = 0; // wall ms since local midnight of day 1 at m_tickBase
    int64_t m_tickBase = 1000000;
    platform::LocalTime m_wallAtBase;
    int m_sleepers = 0;
    // Each sleeper's wake-up time and the event it waits on (none for a
    // plain sleep).
    std::multimap<int64_t, platform::WakeEvent *> m_wakes;
    // Events waited on now; poked when the time or the mode changes. Lock
    // order: m_lock, then an event's own.
    std::multiset<platform::WakeEvent *> m_events;
    platform::Clock *m_previous;
};

} // namespace tavimo::test
