#include "support/pty_line.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tavimo::test {

PtyLine::PtyLine()
{
    termios raw{};
    cfmakeraw(&raw);
    char name[128] = {};
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = name;
}

PtyLine::~PtyLine()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

void PtyLine::send(const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> g(m_writeLock);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

} // namespace tavimo::test
