/*
 * Implements the TCP listener and UDP peer on raw POSIX sockets. Both bind through the Address
 * helper and read the real port back with BoundPort, so asking for port 0 gives an ephemeral port;
 * a failed bind leaves the descriptor at -1 and the port at 0. Every wait goes through Readable,
 * and the TCP calls act only once acceptClient has taken a client.
 */
#include "support/loopback_peers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavimo::test {

namespace {

sockaddr_in Address(const std::string &ip, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

// Returns the port the kernel gave the socket, which differs from the requested one when that was
// 0; 0 when getsockname fails.
int BoundPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// True only when data or end-of-stream is waiting; a signal restarts the wait instead of reporting
// a time-out, and an error or time-out gives false.
bool Readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

} // namespace

LoopbackTcpServer::LoopbackTcpServer(const std::string &ip, int port)
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Lets a fixed port be bound again while an earlier connection on it is still closing.
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Address(ip, port);
    if (bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(m_listen, 8) != 0) {
        close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = BoundPort(m_listen);
}

LoopbackTcpServer::~LoopbackTcpServer()
{
    closeClient();
    closeListener();
}

bool LoopbackTcpServer::acceptClient(int timeoutMs)
{
    // The previous client is closed first, so after a failed accept there is no client at all.
    closeClient();
    if (m_listen < 0 || !Readable(m_listen, timeoutMs))
        return false;
    m_client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    return m_client >= 0;
}

bool LoopbackTcpServer::send(const Bytes &bytes)
{
    size_t done = 0;
    while (m_client >= 0 && done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; a
        // partial send continues from done.
        const ssize_t n = ::send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return m_client >= 0;
}

Bytes LoopbackTcpServer::receive(size_t count, int timeoutMs)
{
    Bytes out;
    while (m_client >= 0 && out.size() < count && Readable(m_client, timeoutMs)) {
        uint8_t chunk[4096];
        // Never asks for more than count, so later bytes stay on the socket for the next call; the
        // time-out applies to each wait, not to the whole call.
        const size_t want = std::min(sizeof chunk, count - out.size());
        const ssize_t n = ::recv(m_client, chunk, want, 0);
        if (n <= 0)
            break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

bool LoopbackTcpServer::clientClosed(int timeoutMs)
{
    if (m_client < 0)
        return true;
    // Data that arrives is read and thrown away; only recv returning 0 or failing counts as
    // closed, and a quiet time-out gives false.
    while (Readable(m_client, timeoutMs)) {
        uint8_t chunk[256];
        const ssize_t n = ::recv(m_client, chunk, sizeof chunk, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

void LoopbackTcpServer::closeClient()
{
    if (m_client >= 0)
        close(m_client);
    m_client = -1;
}

void LoopbackTcpServer::closeListener()
{
    if (m_listen >= 0)
        close(m_listen);
    m_listen = -1;
}

LoopbackUdpPeer::LoopbackUdpPeer(const std::string &ip, int port)
{
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Address(ip, port);
    if (bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(m_fd);
        m_fd = -1;
        return;
    }
    m_port = BoundPort(m_fd);
}

LoopbackUdpPeer::~LoopbackUdpPeer()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool LoopbackUdpPeer::sendTo(const std::string &ip, int port, const Bytes &bytes)
{
    sockaddr_in a = Address(ip, port);
    return sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a) ==
           static_cast<ssize_t>(bytes.size());
}

bool LoopbackUdpPeer::receive(Bytes *out, int timeoutMs, std::string *fromIp, int *fromPort)
{
    if (m_fd < 0 || !Readable(m_fd, timeoutMs))
        return false;
    // Large enough for any IPv4 datagram, so recvfrom never cuts one.
    uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
    if (n < 0)
        return false;
    out->assign(buf, buf + n);
    if (fromIp) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *fromIp = text;
    }
    if (fromPort)
        *fromPort = ntohs(from.sin_port);
    return true;
}

} // namespace tavimo::test
