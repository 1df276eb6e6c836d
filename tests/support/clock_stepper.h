// Steps a manual test clock for a reader thread that polls on it: the clock
// moves only once the reader sleeps on it, so the reader looks at its line
// once at each new time. Bytes that cross a real link (a pty, a loopback
// socket) get a few real milliseconds before each further step.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "support/fake_clock.h"

namespace tavimo::test {

struct ClockStepper {
    FakeClock &clock;
    int sleeperWaitMs; // how long (real time) to wait for a thread to sleep
    int realMsPerStep; // real time the peers get before each step of stepUntil

    // Waits (bounded, real time) until a thread sleeps on the clock.
    void awaitSleeper() const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(sleeperWaitMs);
        while (clock.waitingSleepers() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    // Moves the clock by ms in one go once a reader sleeps.
    void step(int ms) const
    {
        awaitSleeper();
        clock.advance(ms);
        awaitSleeper();
    }
    // Moves the clock a millisecond at a time until cond holds (at most maxMs).
    bool stepUntil(const std::function<bool()> &cond, int maxMs) const
    {
        for (int i = 0; i < maxMs; ++i) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMsPerStep);
            do {
                if (cond())
                    return true;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            } while (std::chrono::steady_clock::now() < until);
            step(1);
        }
        return cond();
    }
};

} // namespace tavimo::test
