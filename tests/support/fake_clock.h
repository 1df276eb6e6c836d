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
//
// A test that waits in real time while a reader measures a board's silence on
// this clock bounds auto mode (boundAuto): any thread's sleep (a scan's pause,
// a stop's polls) would otherwise run the clock past the silence limit while a
// busy machine keeps the reader from running, and the reader would rightly
// give the board up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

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
    // then waits on while a simulated board or dongle has the program's
    // request in hand, so a thread the machine starved is not taken for a
    // silent board.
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
    // The earliest wake-up time of the sleepers waitingSleepers() counts, or
    // -1 when there are none. A test that never steps the clock beyond it
    // carries no thread past a time at which it would have woken and looked
    // (at a report that came while it slept, say).
    int64_t nextWakeMs() const;
    // The wait in which the thread of this id (ThisThread() on it) is among
    // the sleepers waitingSleepers() counts, or 0 when it is not. A test that
    // times one thread steps the clock only while that thread sleeps,
    // whatever other threads sleep on the clock meanwhile. Each sleep or wait
    // has an id of its own: the same id at two looks means the thread slept
    // on between them, and was not woken and put to sleep again.
    uint64_t waitOf(long thread) const;
    static long ThisThread();

    // Auto mode moves the clock at most roomMs past where it stood when
    // `from` first held (at once when there is no `from`). `from` is asked
    // under the clock's lock before each move in auto mode, so it may only
    // read (atomics), never take a lock or use the clock. At the bound the
    // clock stands: a sleep there returns as any sleep in auto mode does, and
    // a wait ends only when its event is raised, so threads that wait for each
    // other still go on, in real time, and no time-out runs out. advance() and
    // manual mode are not bound. Set again, it replaces the bound. Lift it
    // before the test needs time to pass: a pen lifted by silence, or a stop
    // that a thread only sees between its time-outs.
    void boundAuto(int64_t roomMs, std::function<bool()> from = {});
    void unboundAuto();
    // Lifts the bound when it leaves scope, a failed assertion too.
    class AutoBound {
    public:
        AutoBound(FakeClock &clock, int64_t roomMs, std::function<bool()> from = {}) : m_clock(clock)
        {
            m_clock.boundAuto(roomMs, std::move(from));
        }
        ~AutoBound() { m_clock.unboundAuto(); }
        AutoBound(const AutoBound &) = delete;
        AutoBound &operator=(const AutoBound &) = delete;

    private:
        FakeClock &m_clock;
    };

private:
    // How far auto mode may take the clock on its way to `target` (caller
    // holds m_lock).
    int64_t autoReachLocked(int64_t target);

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
    uint64_t m_lastWait = 0; // the id of the latest sleep or wait
    // Each sleeper's wake-up time, the event it waits on (none for a plain
    // sleep), its thread and the id of its sleep.
    struct Sleeper {
        platform::WakeEvent *event;
        long thread;
        uint64_t wait;
    };
    std::multimap<int64_t, Sleeper> m_wakes;
    // Events waited on now; poked when the time or the mode changes. Lock
    // order: m_lock, then an event's own.
    std::multiset<platform::WakeEvent *> m_events;
    platform::Clock *m_previous;
    // The bound on auto mode: none while m_boundRoom < 0; not yet placed
    // while m_boundAt < 0.
    int64_t m_boundRoom = -1;
    int64_t m_boundAt = -1;
    std::function<bool()> m_boundFrom;
};

} // namespace tavimo::test
