#include "support/pty_board.h"

#include <poll.h>
#include <unistd.h>

namespace tavimo::test {

PtyBoard::~PtyBoard()
{
    stop();
}

void PtyBoard::start()
{
    if (m_line.ok())
        m_thread = std::thread(&PtyBoard::Run, this);
}

void PtyBoard::stop()
{
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

void PtyBoard::Run()
{
    std::vector<uint8_t> pending;
    while (!m_stop.load()) {
        pollfd p{m_line.master(), POLLIN, 0};
        if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
            continue;
        uint8_t buf[256];
        const ssize_t n = ::read(m_line.master(), buf, sizeof buf);
        if (n <= 0)
            continue;
        pending.insert(pending.end(), buf, buf + n);
        parse(pending);
    }
}

} // namespace tavimo::test
