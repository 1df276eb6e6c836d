/*
 * Builds fake sysfs adapter trees and routing files, and runs a loopback TCP server that stands in
 * for an access point's settings service. The constructor binds the port and starts Run on its own
 * thread. Run accepts one client at a time. Serve joins the received bytes into 7E-framed
 * messages, and Handle answers them. The table of values, the log of gets and sets, and the answer
 * switches are shared with the test thread, under m_lock or through atomics.
 */
#include "support/fake_access_point.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace tavimo::test {

namespace fs = std::filesystem;

// The interface directory holds the driver link and the parent "1-1" directory holds the strings,
// so a reader must go up one level from net/<iface>/device. create_symlink throws if a link
// already exists, so each iface can be added only once per root.
void AddFakeAdapter(const std::string &root, const std::string &iface, const std::string &maker,
                    const std::string &product, const std::string &driver)
{
    const fs::path usb = fs::path(root) / "devices" / iface / "1-1";
    const fs::path intf = usb / "1-1:1.0";
    fs::create_directories(intf);
    fs::create_directories(fs::path(root) / "drivers" / driver);
    fs::create_directories(fs::path(root) / "net" / iface);
    std::ofstream(usb / "manufacturer") << maker << "\n";
    std::ofstream(usb / "product") << product << "\n";
    fs::create_symlink(fs::path(root) / "drivers" / driver, intf / "driver");
    fs::create_symlink(intf, fs::path(root) / "net" / iface / "device");
}

std::string WriteRouteFile(const std::string &path, const std::vector<std::string> &lines)
{
    fs::create_directories(fs::path(path).parent_path());
    // Truncates the file, so each call replaces any earlier table at path.
    std::ofstream out(path, std::ios::trunc);
    out << "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    for (const auto &l : lines)
        out << l << "\n";
    return path;
}

// Writes into root as well as reading it. The tvap0 route carries the larger metric (600 against
// eth0's 100), and the port comes from the constructor, so this is only useful when ok().
APSYSTEM FakeAccessPoint::gatewaySystem(const std::string &root) const
{
    AddFakeAdapter(root, "eth0", "Onboard", "Gigabit Controller", "e1000e");
    AddFakeAdapter(root, "tvap0", "Tavimo Test", "USB Ethernet Adapter", "cdc_ether");
    APSYSTEM s;
    s.netClassDir = root + "/net";
    s.routeFile = WriteRouteFile(root + "/route", {"eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0",
                                                   "tvap0\t00000000\t0100007F\t0003\t0\t0\t600\t00000000\t0\t0\t0"});
    s.adapterDesc = "USB Ethernet";
    s.port = m_port;
    return s;
}

FakeAccessPoint::FakeAccessPoint()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listen < 0)
        return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    // m_port is set before the thread starts; on any failure above it stays 0, ok() is false and
    // no thread runs.
    m_port = ntohs(a.sin_port);
    m_thread = std::thread(&FakeAccessPoint::Run, this);
}

FakeAccessPoint::~FakeAccessPoint()
{
    // Run and Serve poll in 10 ms steps, so they see the flag soon after it is set and the join
    // returns.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    // The listening socket is closed only after the join, while no thread can still be polling it.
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
    // A missing index reads as an empty string and is not inserted.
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

// Only after Serve returns does the loop accept the next client, so a second client waits in the
// listen backlog.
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
    // pending lives for the whole connection, so a frame split across several recv calls is joined
    // back together.
    std::vector<uint8_t> pending;
    while (!m_stop.load()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0)
            continue;
        uint8_t buf[512];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // recv returns 0 on an orderly close and a negative value on error; either ends this
        // client.
        if (n <= 0)
            return; // the client closed
        pending.insert(pending.end(), buf, buf + n);
        for (;;) {
            while (!pending.empty() && pending[0] != 0x7E)
                pending.erase(pending.begin());
            // Same framing as the serial boards: total = length byte + 2, and an incomplete frame
            // waits for more data.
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
    // frame[2] selects the operation and frame[3] the parameter index.
    const int index = frame[3];
    std::vector<uint8_t> reply;
    // A set is 41 bytes (7E, length, operation, index, 36 value bytes, trailer); the value ends at
    // its first NUL or after 36 bytes, and it is stored so later gets return it.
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
            // operator[] inserts an empty value for an unknown index, which then goes out as 36
            // zero bytes.
            v = m_values[index];
        }
        if (m_answer.load()) {
            // 0x27 = 39 = the 41-byte reply minus 7E and the length byte; a value longer than 36
            // bytes is cut off.
            reply = {0x7E, 0x27, 0x20, static_cast<uint8_t>(index)};
            for (size_t i = 0; i < 36; ++i)
                reply.push_back(i < v.size() ? static_cast<uint8_t>(v[i]) : 0);
            reply.push_back(0x6F);
        }
    }
    // Frames that match neither shape, and requests whose answer is switched off, get no reply at
    // all.
    if (!reply.empty())
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

} // namespace tavimo::test
