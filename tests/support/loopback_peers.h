// Plain POSIX peers on loopback addresses for the socket tests: written
// without the toolkit, so they check the program's sockets against the
// kernel's view of the wire. Any address of 127.0.0.0/8 can be bound, which
// lets one test stand for several hosts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavimo::test {

using Bytes = std::vector<uint8_t>;

// A TCP listener with one client at a time; every call blocks at most its
// time-out.
class LoopbackTcpServer {
public:
    explicit LoopbackTcpServer(const std::string &ip = "127.0.0.1", int port = 0);
    ~LoopbackTcpServer();
    LoopbackTcpServer(const LoopbackTcpServer &) = delete;
    LoopbackTcpServer &operator=(const LoopbackTcpServer &) = delete;

    int port() const { return m_port; }
    int listenFd() const { return m_listen; }
    int clientFd() const { return m_client; }
    // Takes the next waiting client (closing a previous one).
    bool acceptClient(int timeoutMs);
    bool hasClient() const { return m_client >= 0; }
    bool send(const Bytes &bytes);
    // Up to `count` bytes; fewer when the time-out passes or the client closes.
    Bytes receive(size_t count, int timeoutMs);
    // True when the client has closed its side (read returns 0) within the
    // time-out.
    bool clientClosed(int timeoutMs);
    void closeClient();
    void closeListener();

private:
    int m_listen = -1;
    int m_client = -1;
    int m_port = 0;
};

// A UDP socket bound on a loopback address.
class LoopbackUdpPeer {
public:
    explicit LoopbackUdpPeer(const std::string &ip = "127.0.0.1", int port = 0);
    ~LoopbackUdpPeer();
    LoopbackUdpPeer(const LoopbackUdpPeer &) = delete;
    LoopbackUdpPeer &operator=(const LoopbackUdpPeer &) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int port() const { return m_port; }
    bool sendTo(const std::string &ip, int port, const Bytes &bytes);
    // One datagram, whole; false when none came within the time-out.
    bool receive(Bytes *out, int timeoutMs, std::string *fromIp = nullptr, int *fromPort = nullptr);

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace tavimo::test
