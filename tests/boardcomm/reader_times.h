// A time a reader thread keeps, checked on both sides on the program's clock:
// what the reader does at that time has not happened a millisecond before it,
// and happens at it. The reader polls its line on a manual test clock; the
// clock moves only while the reader sleeps on it, so the reader looks at its
// line at each time the clock passes, as on a real line, whatever the real
// time a busy machine takes between the steps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <QCoreApplication>

#include "hid_test_fixture.h"
#include "support/fake_clock.h"
#include "support/hub_spy.h"

namespace tavimo::test {

struct ReaderTime {
    const char *what;
    int64_t ms; // after the anchor the caller gives
    std::function<bool()> happened;
};

// Moves the clock to `at`, each step (at most stepMs) only once a thread
// sleeps on it, then waits until one sleeps again. Stops early once
// `happened` holds: a reader that acted early may not sleep again.
inline void StepReaderTo(FakeClock &clock, int64_t at, const std::function<bool()> &happened, int64_t stepMs = 1)
{
    const auto settled = [&] { return clock.waitingSleepers() > 0 || happened(); };
    while (clock.monotonicMs() < at) {
        if (!WaitFor(settled) || happened())
            return;
        clock.advance(std::min(stepMs, at - clock.monotonicMs()));
    }
    WaitFor(settled);
}

inline void ExpectAtItsTime(FakeClock &clock, int64_t anchor, const ReaderTime &t, int64_t stepMs = 1)
{
    StepReaderTo(clock, anchor + t.ms - 1, t.happened, stepMs);
    EXPECT_FALSE(t.happened()) << t.what << ": already " << t.ms - 1 << " ms on";
    StepReaderTo(clock, anchor + t.ms, t.happened, stepMs);
    if (WaitFor(t.happened))
        return;
    // When it does happen, if it does.
    StepReaderTo(clock, anchor + 4 * t.ms, t.happened, stepMs);
    ADD_FAILURE() << t.what << ": not yet " << t.ms << " ms on; "
                  << (t.happened() ? "at " + std::to_string(clock.monotonicMs() - anchor) + " ms" : "nor later");
}

// Moves the clock a millisecond at a time while a reader sleeps on it and
// what was sent to it waits (asleep, it cannot take it between the two
// looks): the reader takes it at the time the clock shows when this returns,
// and the clock stands from then on.
inline bool TakenAsItWakes(FakeClock &clock, const std::function<bool()> &waiting)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waiting() && std::chrono::steady_clock::now() < until) {
        if (clock.waitingSleepers() > 0 && waiting())
            clock.advance(1);
        std::this_thread::yield();
    }
    return !waiting();
}

// The signals of a kind the hub has had, those already queued for it
// included: a count to wait beyond.
inline int SignalsSoFar(HubSpy &hub, const char *signal)
{
    QCoreApplication::processEvents();
    return hub.count(signal);
}

} // namespace tavimo::test
