#include "support/fake_clock.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <thread>

#include "platform/hid_double.h"
#include "support/fake_dongle.h"
#include "support/pty_board.h"

namespace tavimo::test {
namespace {

// Waits up to this long move the auto clock in steps of a millisecond.
constexpr int64_t kSteppedWaitMs = 800;

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

// The clock never moves while a board's report is still on its way to the
// program (queued in the in-process HID service, or in a reader thread's
// hands): on a busy machine a starved reader thread would otherwise see its
// report outrun by a time-out it was never late for. Bounded, so a reader
// that is stuck cannot hang a test.
void LetReportsArrive()
{
    if (platform::InProcessHid::ReportsInFlight() == 0)
        return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::InProcessHid::ReportsInFlight() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
}

} // namespace

int FakeClock::pollMs(pollfd &p, int64_t ms)
{
    const auto inHand = [] { return PtyBoard::RequestInHand() || FakeDongle::RequestInHand(); };
    int r = Clock::pollMs(p, ms);
    if (r != 0)
        return r;
    // A board that answered just as the time-out ran out has its answer on
    // its way through the kernel to this end: a look that waits no longer
    // lets the kernel pass it on, as a real line's time-out would have.
    if (!inHand())
        return Clock::pollMs(p, 0);
    m_heldReads.fetch_add(1);
    // Bounded, so a board that is stuck cannot hang a test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (inHand() && std::chrono::steady_clock::now() < end) {
        if ((r = Clock::pollMs(p, 1)) != 0)
            return r;
    }
    // The board has answered or dropped the request: its answer still
    // passes the kernel's side of the line, which gets the read's time-out
    // once more.
    return Clock::pollMs(p, ms);
}

FakeClock::FakeClock(Mode mode) : m_mode(mode)
{
    m_wallAtBase.year = 2015;
    m_wallAtBase.month = 7;
    m_wallAtBase.day = 2;
    m_wallAtBase.hour = 9;
    m_previous = platform::installService<platform::Clock>(this);
}

FakeClock::~FakeClock()
{
    setMode(Mode::Auto);
    platform::installService<platform::Clock>(m_previous);
}

platform::LocalTime FakeClock::localNow()
{
    std::lock_guard<std::mutex> g(m_lock);
    platform::LocalTime t = m_wallAtBase;
    int64_t ms = (t.hour * 3600LL + t.minute * 60 + t.second) * 1000 + t.millisecond + (m_now - m_tickBase);
    while (ms >= 86400000LL) {
        ms -= 86400000LL;
        if (++t.day > DaysInMonth(t.year, t.month)) {
            t.day = 1;
            if (++t.month > 12) {
                t.month = 1;
                ++t.year;
            }
        }
    }
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

int64_t FakeClock::monotonicMs()
{
    return m_now.load();
}

void FakeClock::sleepMs(int64_t ms)
{
    if (m_mode == Mode::Auto)
        LetReportsArrive();
    std::unique_lock<std::mutex> g(m_lock);
    if (m_mode == Mode::Auto) {
        const int64_t target = m_now + (ms > 0 ? ms : 0);
        const int64_t reach = autoReachLocked(target);
        if (reach > m_now)
            m_now = reach;
        m_cv.notify_all();
        g.unlock();
        // Let other threads run, as a real sleep would.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return;
    }
    const int64_t wake = m_now + (ms > 0 ? ms : 0);
    ++m_sleepers;
    const auto at = m_wakes.emplace(wake, Sleeper{nullptr, ThisThread(), ++m_lastWait});
    m_cv.notify_all();
    m_cv.wait(g, [&] { return m_now >= wake || m_mode == Mode::Auto; });
    m_wakes.erase(at);
    --m_sleepers;
}

bool FakeClock::waitMs(platform::WakeEvent &event, int64_t ms)
{
    // Half a millisecond of real time first, in either mode: a producer on
    // another thread gets its chance as in a real wait, and a test stepping
    // the manual clock sees the waiter leave its wait before it comes back.
    if (event.waitReal(std::chrono::microseconds(500), [] { return false; }))
        return true;
    if (m_mode == Mode::Auto) {
        // A short wait (a read's time-out, an idle reader's pause) moves the
        // clock a millisecond at a time, each step after half a millisecond
        // of real time for a producer: a board thread or a test sending a
        // report gets the same chance within the time-out as it would over a
        // real one. It ends when the clock reaches its end, whoever moved it.
        LetReportsArrive();
        if (event.consume())
            return true;
        const int64_t until = m_now + ms;
        if (ms > kSteppedWaitMs) {
            sleepMs(ms); // as a sleep: the clock moves on, other threads get a moment
            if (event.consume())
                return true;
            if (m_now >= until)
                return false;
            // Held at the bound: the rest is waited as a short wait.
        }
        for (;;) {
            if (m_mode != Mode::Auto) // a test took the clock over: wait as a manual wait
                return m_now >= until ? event.consume() : waitMs(event, until - m_now);
            sleepMs(1);
            if (event.consume())
                return true;
            if (m_now >= until)
                return false;
            if (event.waitReal(std::chrono::microseconds(500), [] { return false; }))
                return true;
            LetReportsArrive();
            if (event.consume())
                return true;
        }
    }
    std::multimap<int64_t, Sleeper>::iterator at;
    std::multiset<platform::WakeEvent *>::iterator registered;
    int64_t wake;
    {
        std::lock_guard<std::mutex> g(m_lock);
        wake = m_now + (ms > 0 ? ms : 0);
        ++m_sleepers;
        at = m_wakes.emplace(wake, Sleeper{&event, ThisThread(), ++m_lastWait});
        registered = m_events.insert(&event);
        m_cv.notify_all();
    }
    // The event stays raised until the waiter has left the clock's books, so
    // a test stepping the clock never counts a waiter that a report has woken
    // as still waiting (and moves the time past the report's arrival).
    event.waitRaised(std::chrono::hours(24), [&] { return m_now >= wake || m_mode == Mode::Auto; });
    std::lock_guard<std::mutex> g(m_lock);
    m_events.erase(registered);
    m_wakes.erase(at);
    --m_sleepers;
    return event.consume();
}

int64_t FakeClock::autoReachLocked(int64_t target)
{
    if (m_boundRoom < 0)
        return target;
    if (m_boundAt < 0) {
        if (m_boundFrom && !m_boundFrom())
            return target;
        m_boundAt = m_now + m_boundRoom;
    }
    return target < m_boundAt ? target : m_boundAt;
}

void FakeClock::boundAuto(int64_t roomMs, std::function<bool()> from)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_boundRoom = roomMs > 0 ? roomMs : 0;
    m_boundAt = -1;
    m_boundFrom = std::move(from);
    if (!m_boundFrom)
        m_boundAt = m_now + m_boundRoom;
}

void FakeClock::unboundAuto()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_boundRoom = -1;
    m_boundAt = -1;
    m_boundFrom = nullptr;
}

void FakeClock::setLocalTime(const platform::LocalTime &t)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_wallAtBase = t;
    m_tickBase = m_now;
}

void FakeClock::advance(int64_t ms)
{
    LetReportsArrive();
    std::lock_guard<std::mutex> g(m_lock);
    m_now += ms;
    m_cv.notify_all();
    for (platform::WakeEvent *e : m_events)
        e->poke();
}

void FakeClock::setMode(Mode mode)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_mode = mode;
    m_cv.notify_all();
    for (platform::WakeEvent *e : m_events)
        e->poke();
}

int FakeClock::sleepers() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_sleepers;
}

int FakeClock::waitingSleepers() const
{
    std::lock_guard<std::mutex> g(m_lock);
    int n = 0;
    for (auto it = m_wakes.upper_bound(m_now); it != m_wakes.end(); ++it)
        n += !it->second.event || !it->second.event->raised();
    return n;
}

int64_t FakeClock::nextWakeMs() const
{
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = m_wakes.upper_bound(m_now); it != m_wakes.end(); ++it)
        if (!it->second.event || !it->second.event->raised())
            return it->first;
    return -1;
}

uint64_t FakeClock::waitOf(long thread) const
{
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = m_wakes.upper_bound(m_now); it != m_wakes.end(); ++it)
        if (it->second.thread == thread && (!it->second.event || !it->second.event->raised()))
            return it->second.wait;
    return 0;
}

long FakeClock::ThisThread()
{
    return static_cast<long>(syscall(SYS_gettid));
}

} // namespace tavimo::test
