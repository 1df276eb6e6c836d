// An in-process bulk USB service for tests: attached devices in a given bus
// order, scripted failures of open, configuration and claim, and per device a
// queue of scan rounds that bulk reads hand out one at a time. Every call is
// counted so a test can check what reached "libusb".
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usb_bulk.h"

namespace tavimo::platform {

class FakeUsbBulk : public UsbBulkService {
public:
    // libusb 0.1's code for a read that timed out.
    static constexpr int kTimeout = -110;

    // A live device: asked for a round when a bulk read finds none queued,
    // outside the service's lock, so it may block as a real transfer does
    // (at most about timeoutMs); an empty round reads as a time-out.
    using RoundSource = std::function<std::vector<uint8_t>(int timeoutMs)>;

    struct Device {
        UsbBulkDeviceInfo info;
        bool failOpen = false;
        int configResult = 0;
        int claimResult = 0;
        std::deque<std::vector<uint8_t>> rounds;
        RoundSource source;
        // Counters.
        int opens = 0;
        int closes = 0;
        int claims = 0;
        int releases = 0;
        int reads = 0;
        int lastEndpoint = -1;
        int lastTimeoutMs = -1;
        int claimedInterface = -1; // -1 none
        int configuration = -1;
    };

    // Adds a device at the end of the bus walk; returns its index.
    int addDevice(uint16_t vid, uint16_t pid, int bus, int address);
    // The HID path that sits on the device (for locationOfHidPath).
    void attachHidPath(int index, const std::string &hidPath);
    void setFailOpen(int index, bool fail);
    void setConfigResult(int index, int result);
    void setClaimResult(int index, int result);
    // Queues one scan round (or any bytes) for the next bulk read.
    void feed(int index, const std::vector<uint8_t> &round);
    // Null: reads without a queued round time out at once.
    void setRoundSource(int index, RoundSource source);
    // A copy of a device's state and counters.
    Device device(int index) const;
    int callsToService() const; // devices() and open() together

    std::vector<UsbBulkDeviceInfo> devices() override;
    std::unique_ptr<UsbBulkHandle> open(const UsbBulkDeviceInfo &device) override;
    std::string lastError() override;
    UsbDeviceLocation locationOfHidPath(const std::string &hidPath) override;

private:
    friend class FakeUsbBulkHandle;
    mutable std::mutex m_lock;
    std::vector<Device> m_devices;
    std::map<std::string, int> m_hidPaths;
    std::string m_error;
    int m_calls = 0;
};

} // namespace tavimo::platform
