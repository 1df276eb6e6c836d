#include "support/pty_board.h"

#include <poll.h>
#include <unistd.h>

#include <mutex>
#include <set>

namespace tavimo::test {
namespace {

// The simulators whose thread runs.
std::mutex g_runningLock;
std::set<const PtyBoard *> g_running;

} // namespace

bool PtyBoard::RequestInHand()
{
    std::lock_guard<std::mutex> g(g_runningLock);
    for (const PtyBoard *b : g_running) {
        // The line first, then the thread: the thread marks itself busy
        // before it takes bytes off the line, so a request it takes between
        // the two looks is still seen. The other order could see neither.
        pollfd p{b->m_line.master(), POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
            return true;
        if (b->m_busy.load())
            return true;
    }
    return false;
}

PtyBoard::~PtyBoard()
{
    stop();
}

void PtyBoard::start()
{
    if (!m_line.ok())
        return;
    {
        std::lock_guard<std::mutex> g(g_runningLock);
        g_running.insert(this);
    }
    m_thread = std::thread(&PtyBoard::Run, this);
}

void PtyBoard::stop()
{
    {
        std::lock_guard<std::mutex> g(g_runningLock);
        g_running.erase(this);
    }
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
        // Set while the bytes are still on the line, so that there is no
        // moment between taking and answering them when none is in hand.
        m_busy.store(true);
        uint8_t buf[256];
        const ssize_t n = ::read(m_line.master(), buf, sizeof buf);
        if (n > 0) {
            pending.insert(pending.end(), buf, buf + n);
            parse(pending);
        }
        m_busy.store(false);
    }
}

} // namespace tavimo::test
