// Clock service: local calendar time for stamps, a monotonic millisecond count
// for intervals, and sleeping. Every wait of the program goes through it, so
// tests run on a fake clock instead of waiting for real time-outs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/service_registry.h"

struct pollfd;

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

// Ends a wait on the clock early: a producer raises it when it has something
// for the waiter (a report arrived). A raised event stays raised until a wait
// consumes it, so a raise between the waiter's last look and its wait is not
// lost.
class WakeEvent {
public:
    void raise()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_raised = true;
        }
        m_cv.notify_all();
    }
    // Lowers the event; true when it was raised.
    bool consume()
    {
        std::lock_guard<std::mutex> g(m_lock);
        const bool was = m_raised;
        m_raised = false;
        return was;
    }

    // For clocks: waits in real time until the event is raised (then consumes
    // it and returns true) or `over` holds or the limit passes (false).
    template <class Over>
    bool waitReal(std::chrono::nanoseconds limit, Over over)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, limit, [&] { return m_raised || over(); });
        const bool was = m_raised;
        m_raised = false;
        return was;
    }
    // For clocks: as waitReal, but leaves the event raised for a later
    // consume(); true when it is raised.
    template <class Over>
    bool waitRaised(std::chrono::nanoseconds limit, Over over)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, limit, [&] { return m_raised || over(); });
        return m_raised;
    }
    // Whether the event is raised, leaving it as it is.
    bool raised()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_raised;
    }
    // For clocks whose time moves by other means: makes waiters look at
    // `over` again.
    void poke()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_raised = false;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime localNow() = 0;
    // Milliseconds on a clock that never steps back (unrelated to wall time).
    virtual int64_t monotonicMs() = 0;
    virtual void sleepMs(int64_t ms) = 0;
    // Like sleepMs, but returns as soon as the event is raised: true when it
    // was (the event is consumed), false when the time ran out.
    virtual bool waitMs(WakeEvent &event, int64_t ms)
    {
        if (event.consume())
            return true;
        sleepMs(ms);
        return event.consume();
    }
    // Waits until the descriptor is ready as poll(2) asks, for at most ms:
    // poll's result (above 0 ready, 0 time out, below 0 error).
    virtual int pollMs(pollfd &p, int64_t ms);
};

template <>
Clock *linuxService<Clock>();

inline Clock &clock()
{
    return service<Clock>();
}

} // namespace tavimo::platform
