// A client of the program's TCP server for the whiteboard application, on
// the loopback interface, for tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace tavimo::test {

// Waits for what must come get many seconds: a busy machine may be slow.
constexpr int kAppTcpWaitMs = 30000;

// The whiteboard application's end of the TCP link to the program's server:
// writes bytes, reads whole frames (the length is the frame's second byte).
class AppTcpClient {
public:
    // Connects at once, or, with bindFirst, only when connect() is called:
    // the client's own port is known (localPort) before the server sees it.
    explicit AppTcpClient(int port, bool bindFirst = false) : m_port(port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        if (bindFirst) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
            return;
        }
        connect();
    }
    int localPort() const
    {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n);
        return ntohs(a.sin_port);
    }
    void connect()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(m_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0;
    }
    ~AppTcpClient() { close(); }
    AppTcpClient(const AppTcpClient &) = delete;
    AppTcpClient &operator=(const AppTcpClient &) = delete;
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool connected() const { return m_connected; }
    // Whether every byte went out.
    bool write(const std::vector<unsigned char> &b)
    {
        return send(m_fd, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size());
    }
    // The next frame, or an empty one when none came within ms.
    std::vector<unsigned char> frame(int ms = kAppTcpWaitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (m_buf.size() >= 2 && m_buf.size() >= m_buf[1]) {
                std::vector<unsigned char> f(m_buf.begin(), m_buf.begin() + m_buf[1]);
                m_buf.erase(m_buf.begin(), m_buf.begin() + m_buf[1]);
                return f;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, int(left)) <= 0)
                return {};
            unsigned char b[256];
            const ssize_t n = recv(m_fd, b, sizeof(b), 0);
            if (n <= 0)
                return {};
            m_buf.insert(m_buf.end(), b, b + n);
        }
    }
    // True when the server closed the connection within ms.
    bool closedByServer(int ms = kAppTcpWaitMs)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        unsigned char b;
        return recv(m_fd, &b, 1, 0) == 0;
    }

    // A heartbeat and its answer: every frame written before has been acted on.
    bool roundTrip()
    {
        const std::vector<unsigned char> heartbeat = {0xF3, 0x04, 0x01, 0xF4};
        return write(heartbeat) && frame() == heartbeat;
    }

private:
    int m_port = 0;
    int m_fd = -1;
    bool m_connected = false;
    std::vector<unsigned char> m_buf;
};

} // namespace tavimo::test
