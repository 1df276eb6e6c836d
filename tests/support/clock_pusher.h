// Moves a test clock on in the background (1 ms every 50 µs of real time)
// while a test waits out a time-out measured on it, so a 10 s limit passes in
// a fraction of a second without the code under test knowing.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "support/fake_clock.h"

namespace tavimo::test {

class ClockPusher {
public:
    explicit ClockPusher(FakeClock &clock)
        : m_thread([this, &clock] {
              while (!m_stop.load()) {
                  clock.advance(1);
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
    std::thread m_thread;
};

} // namespace tavimo::test
