// A board on a line of its own that has taken a request of the program's and
// holds it, unanswered, for as long as the object lives. The test clock lets a
// serial read wait on while a simulated board has a request in hand (see
// FakeClock::pollMs), so meanwhile a reader never sleeps out a silent read on
// the clock: it takes each record at the time the clock shows when the record
// arrives, however late a busy machine lets the test send it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "support/pty_board.h"

namespace tavimo::test {

class HeldRequest : public PtyBoard {
public:
    HeldRequest()
    {
        start();
        // The program's side of the line, where its requests are written.
        m_programSide = ::open(slavePath().c_str(), O_RDWR | O_NOCTTY);
        const uint8_t request = 0;
        if (m_programSide < 0 || ::write(m_programSide, &request, 1) != 1)
            return;
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::seconds(30), [this] { return m_holding; });
    }
    ~HeldRequest() override
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_released = true;
        }
        m_cv.notify_all();
        stop();
        if (m_programSide >= 0)
            ::close(m_programSide);
    }
    HeldRequest(const HeldRequest &) = delete;
    HeldRequest &operator=(const HeldRequest &) = delete;

    bool holding() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_holding;
    }

protected:
    void parse(std::vector<uint8_t> &pending) override
    {
        pending.clear();
        std::unique_lock<std::mutex> g(m_lock);
        m_holding = true;
        m_cv.notify_all();
        m_cv.wait(g, [this] { return m_released; });
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_holding = false;
    bool m_released = false;
    int m_programSide = -1;
};

} // namespace tavimo::test
