// In-process HID service for tests: devices are added by the test, reports
// written by the program go to the device's peer (a simulated board), and
// reports the peer sends reach every connection open for reading, as a
// device node gives every opener its own copy.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/hid.h"

namespace tavimo::platform {

class InProcessHidDevice;

// The board side of a device: sees every output report the program writes.
class HidPeer {
public:
    virtual ~HidPeer() = default;
    virtual void onOutputReport(InProcessHidDevice &device, const std::vector<uint8_t> &report) = 0;
};

class InProcessHidDevice {
public:
    explicit InProcessHidDevice(HidInterfaceInfo info) : m_info(std::move(info)) {}

    const HidInterfaceInfo &info() const { return m_info; }
    void setPeer(HidPeer *peer);

    // Sends one input report to every connection open for reading; a report
    // nobody has open is lost, as on a real device.
    void sendInput(const std::vector<uint8_t> &report);

    // Fault injection.
    void failOpen(HidService::Access access, bool fail);
    void unplug(); // open connections fail from now on, opens fail
    bool unplugged() const;

    int openConnections() const;

    // Called by the connections.
    struct Queue {
        std::mutex lock;
        std::condition_variable cv;
        std::deque<std::vector<uint8_t>> reports;
        bool cancelled = false;
        // A report handed to the reader stays in flight until the reader
        // comes back for the next one: only then has it passed the report on.
        bool holding = false;
        bool inRead = false;
        std::chrono::steady_clock::time_point lastLeft{};
    };
    std::shared_ptr<Queue> attachReader();
    void detachReader(const std::shared_ptr<Queue> &q);
    int deliverOutput(const uint8_t *buf, int len);
    bool canOpen(HidService::Access access) const;
    void countOpen(int delta);

private:
    HidInterfaceInfo m_info;
    mutable std::mutex m_lock;
    HidPeer *m_peer = nullptr;
    std::vector<std::shared_ptr<Queue>> m_readers;
    bool m_failRead = false;
    bool m_failWrite = false;
    bool m_unplugged = false;
    int m_open = 0;
    std::mutex m_writeLock; // one output report at a time reaches the peer
};

class InProcessHid final : public HidService {
public:
    // Installs itself as the HID service for its lifetime.
    InProcessHid();
    ~InProcessHid() override;

    std::shared_ptr<InProcessHidDevice> addDevice(const HidInterfaceInfo &info);
    // A device that shows up once the platform clock reaches appearAtMs (a
    // board coming back after a restart): until then it is neither listed nor
    // opened.
    std::shared_ptr<InProcessHidDevice> addDeviceAt(const HidInterfaceInfo &info, int64_t appearAtMs);
    void removeDevice(const std::string &path); // unplugs and forgets it
    std::shared_ptr<InProcessHidDevice> device(const std::string &path) const;

    // Reports sent by boards that a live reader has not passed on yet (still
    // queued, or handed out and the reader not back for the next). A reader
    // that has not come back for a second counts as gone. A test clock waits
    // for this to reach 0 before it moves on, so a report is never outrun by
    // a time-out on a machine too busy to schedule the reader thread.
    static int ReportsInFlight();
    // Reports still queued for a reader that has not taken them, however
    // long that reader has been away: a test that times one call waits for
    // its transport's reader, which a busy machine may keep from running for
    // longer than ReportsInFlight() waits for a reader.
    static int ReportsQueued();

    std::vector<HidInterfaceInfo> enumerate() override;
    std::unique_ptr<HidConnection> open(const std::string &path, Access access) override;

private:
    void admitDueLocked() const;

    mutable std::mutex m_lock;
    mutable std::vector<std::shared_ptr<InProcessHidDevice>> m_devices; // in insertion order
    mutable std::vector<std::pair<int64_t, std::shared_ptr<InProcessHidDevice>>> m_later;
    HidService *m_previous;
};

} // namespace tavimo::platform
