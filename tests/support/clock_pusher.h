// Moves a test clock on in the background (1 ms every 50 µs of real time)
// while a test waits out a time-out measured on it, so a 10 s limit passes in
// a fraction of a second without the code under test knowing. A test whose
// peer must answer within a time-out gives the condition under which the
// clock may move (the peer has nothing in hand), so only silence is hurried.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "support/fake_clock.h"

namespace tavimo::test {

class ClockPusher {
public:
    // Each time mayMove holds, the clock moves stepMs.
    explicit ClockPusher(FakeClock &clock, std::function<bool()> mayMove = {}, int stepMs = 1)
        : ClockPusher(clock, Steps{[mayMove = std::move(mayMove), stepMs]() -> int64_t {
                          return !mayMove || mayMove() ? stepMs : 0;
                      }})
    {
    }
    // A pusher that decides each step itself: next() is asked once a pass
    // and gives how far the clock moves then (0: not now).
    struct Steps {
        std::function<int64_t()> next;
    };
    ClockPusher(FakeClock &clock, Steps steps)
        : m_steps(std::move(steps)), m_thread([this, &clock] {
              while (!m_stop.load()) {
                  if (const int64_t ms = m_steps.next())
                      clock.advance(ms);
                  std::this_thread::sleep_for(std::chrono::microseconds(50));
              }
          })
    {
    }
    ~ClockPusher()
    {
        m_stop = true;
        m_thread.join();
    }
    ClockPusher(const ClockPusher &) = delete;
    ClockPusher &operator=(const ClockPusher &) = delete;

private:
    std::atomic<bool> m_stop{false};
    Steps m_steps;
    std::thread m_thread;
};

} // namespace tavimo::test
