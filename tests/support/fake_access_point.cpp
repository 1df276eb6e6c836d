#include "support/fake_access_point.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tavimo::test {

FakeAccessPoint::FakeAccessPoint()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listen < 0)
        return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(a.sin_port);
    m_thread = std::thread(&FakeAccessPoint::Run, this);
}

FakeAccessPoint::~FakeAccessPoint()
{
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void FakeAccessPoint::setValue(int index, const std::string &value)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_values[index] = value;
}

std::string FakeAccessPoint::value(int index) const
{
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_values.find(index);
    return it == m_values.end() ? std::string() : it->second;
}

std::vector<FakeAccessPoint::SetRequest> FakeAccessPoint::sets() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_sets;
}

std::vector<int> FakeAccessPoint::gets() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_gets;
}

void FakeAccessPoint::Run()
{
    while (!m_stop.load()) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        m_connections.fetch_add(1);
        Serve(fd);
        ::close(fd);
    }
}

void FakeAccessPoint::Serve(int fd)
{
    std::vector<uint8_t> pending;
    while (!m_stop.load()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0)
            continue;
        uint8_t buf[512];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return; // the client closed
        pending.insert(pending.end(), buf, buf + n);
        for (;;) {
            while (!pending.empty() && pending[0] != 0x7E)
                pending.erase(pending.begin());
            if (pending.size() < 2 || pending.size() < pending[1] + 2u)
                break;
            const size_t total = pending[1] + 2u;
            std::vector<uint8_t> frame(pending.begin(), pending.begin() + static_cast<long>(total));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(total));
            Handle(fd, frame);
        }
    }
}

void FakeAccessPoint::Handle(int fd, const std::vector<uint8_t> &frame)
{
    if (frame.size() < 5)
        return;
    const int index = frame[3];
    std::vector<uint8_t> reply;
    if (frame[2] == 0x03 && frame.size() == 41) {
        const char *v = reinterpret_cast<const char *>(frame.data() + 4);
        SetRequest s{index, std::string(v, strnlen(v, 36)), frame};
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_sets.push_back(s);
            m_values[index] = s.value;
        }
        if (m_ack.load())
            reply = {0x7E, 0x03, 0x30, static_cast<uint8_t>(index), 0x6F};
    } else if (frame[2] == 0x02 && frame.size() == 5) {
        std::string v;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_gets.push_back(index);
            v = m_values[index];
        }
        if (m_answer.load()) {
            reply = {0x7E, 0x27, 0x20, static_cast<uint8_t>(index)};
            for (size_t i = 0; i < 36; ++i)
                reply.push_back(i < v.size() ? static_cast<uint8_t>(v[i]) : 0);
            reply.push_back(0x6F);
        }
    }
    if (!reply.empty())
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

} // namespace tavimo::test
