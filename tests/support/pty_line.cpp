#include "support/pty_line.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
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

int PtyLine::unread() const
{
    if (m_slave < 0)
        return 0;
    // The count leaves out bytes the kernel's worker has not yet passed to
    // this end, which a busy machine may hold back; a poll waits for it.
    pollfd p{m_slave, POLLIN, 0};
    ::poll(&p, 1, 0);
    int n = 0;
    return ioctl(m_slave, FIONREAD, &n) == 0 ? n : 0;
}

int PtyLine::baudRate() const
{
    // The master reports the settings of the pair, which the program's
    // side sets.
    termios t{};
    if (m_master < 0 || tcgetattr(m_master, &t) != 0)
        return 0;
    switch (cfgetospeed(&t)) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

} // namespace tavimo::test
