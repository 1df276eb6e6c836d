// A Wi-Fi access point's settings service on a loopback TCP port: it answers
// get requests (7E 03 02 i 6F) from its table of values with 41-byte replies
// (7E 27 20 i value[36] 6F), records set requests (7E 27 03 i value[36] 6F)
// into that table and acknowledges them (7E 03 30 i 6F) unless told not to.
// One client at a time, served on the object's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "boardcomm/ap_link.h"

namespace tavimo::test {

// A network adapter in a fake sysfs tree under root: net/<iface>/device is
// a USB interface whose device has the manufacturer and product strings and
// whose driver is named `driver`.
void AddFakeAdapter(const std::string &root, const std::string &iface, const std::string &maker,
                    const std::string &product, const std::string &driver);
// A routing table file with the kernel's header line and these lines.
std::string WriteRouteFile(const std::string &path, const std::vector<std::string> &lines);

class FakeAccessPoint {
public:
    struct SetRequest {
        int index;
        std::string value;
        std::vector<uint8_t> frame;
    };

    FakeAccessPoint();
    ~FakeAccessPoint();
    FakeAccessPoint(const FakeAccessPoint &) = delete;
    FakeAccessPoint &operator=(const FakeAccessPoint &) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // Where the access-point link finds this access point: under root, an
    // adapter "tvap0" of the description "USB Ethernet" whose default
    // gateway is 127.0.0.1, beside an "eth0" with a gateway of its own.
    APSYSTEM gatewaySystem(const std::string &root) const;

    // Values by parameter index (2 SSID, 3 password, 4 5 GHz SSID, 5 5 GHz password).
    void setValue(int index, const std::string &value);
    std::string value(int index) const;
    void setAcknowledge(bool ack) { m_ack.store(ack); }
    void setAnswerGets(bool answer) { m_answer.store(answer); }

    std::vector<SetRequest> sets() const;
    std::vector<int> gets() const;
    int connections() const { return m_connections.load(); }

private:
    void Run();
    void Serve(int fd);
    void Handle(int fd, const std::vector<uint8_t> &frame);

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ack{true};
    std::atomic<bool> m_answer{true};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::map<int, std::string> m_values;
    std::vector<SetRequest> m_sets;
    std::vector<int> m_gets;
};

} // namespace tavimo::test
