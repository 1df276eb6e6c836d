/*
 * Serves a scripted device list to code that expects the bulk USB service, and records what that
 * code does to it. Each handle refers to its device by index in the owner's vector and shares the
 * owner's lock, so adding devices while handles are open leaves them valid; the owner must outlive
 * every handle. A bulk read first takes a queued round, then asks the device's round source
 * outside the lock, and otherwise reports a time-out.
 */
#include "platform/usb_bulk_double.h"

#include <algorithm>
#include <cstring>

namespace tavimo::platform {

namespace {
// Copies at most length bytes and drops the rest of the round: a 64-byte round read into a 32-byte
// buffer returns 32, and the other 32 bytes are lost.
int CopyOut(const std::vector<uint8_t> &round, uint8_t *buffer, int length)
{
    const int n = std::min(length, static_cast<int>(round.size()));
    std::memcpy(buffer, round.data(), static_cast<size_t>(n));
    return n;
}
} // namespace

// Every call after close returns -19 without touching the device.
class FakeUsbBulkHandle final : public UsbBulkHandle {
public:
    FakeUsbBulkHandle(FakeUsbBulk &owner, int index) : m_owner(owner), m_index(index) {}
    ~FakeUsbBulkHandle() override { close(); }

    int setConfiguration(int configuration) override
    {
        std::lock_guard<std::mutex> g(m_owner.m_lock);
        if (m_closed)
            return -19;
        FakeUsbBulk::Device &d = m_owner.m_devices[static_cast<size_t>(m_index)];
        // A negative scripted result is returned as it is, with lastError set, and leaves the
        // recorded configuration unchanged.
        if (d.configResult < 0) {
            m_owner.m_error = "could not set config";
            return d.configResult;
        }
        d.configuration = configuration;
        return 0;
    }

    int claimInterface(int interface) override
    {
        std::lock_guard<std::mutex> g(m_owner.m_lock);
        if (m_closed)
            return -19;
        FakeUsbBulk::Device &d = m_owner.m_devices[static_cast<size_t>(m_index)];
        if (d.claimResult < 0) {
            m_owner.m_error = "could not claim interface: Device or resource busy";
            return d.claimResult;
        }
        // Only successful claims are counted.
        ++d.claims;
        d.claimedInterface = interface;
        return 0;
    }

    int releaseInterface(int interface) override
    {
        std::lock_guard<std::mutex> g(m_owner.m_lock);
        if (m_closed)
            return -19;
        FakeUsbBulk::Device &d = m_owner.m_devices[static_cast<size_t>(m_index)];
        // Counts every release while open, even of an interface that was not claimed;
        // claimedInterface is cleared only when it matches.
        ++d.releases;
        if (d.claimedInterface == interface)
            d.claimedInterface = -1;
        return 0;
    }

    int bulkRead(int endpoint, uint8_t *buffer, int length, int timeoutMs) override
    {
        FakeUsbBulk::RoundSource source;
        {
            std::lock_guard<std::mutex> g(m_owner.m_lock);
            if (m_closed)
                return -19;
            FakeUsbBulk::Device &d = m_owner.m_devices[static_cast<size_t>(m_index)];
            // The read is counted and its endpoint and timeout recorded even when it ends in a
            // time-out.
            ++d.reads;
            d.lastEndpoint = endpoint;
            d.lastTimeoutMs = timeoutMs;
            if (!d.rounds.empty()) {
                const std::vector<uint8_t> round = std::move(d.rounds.front());
                d.rounds.pop_front();
                return CopyOut(round, buffer, length);
            }
            // The source is copied so it can run after the lock is released, letting it block
            // without holding up other calls on the service.
            source = d.source;
        }
        if (!source)
            return FakeUsbBulk::kTimeout;
        const std::vector<uint8_t> round = source(timeoutMs);
        if (round.empty())
            return FakeUsbBulk::kTimeout;
        return CopyOut(round, buffer, length);
    }

    // Counts a close once per handle; the destructor calls this, so dropping an open handle also
    // counts one.
    void close() override
    {
        std::lock_guard<std::mutex> g(m_owner.m_lock);
        if (m_closed)
            return;
        m_closed = true;
        ++m_owner.m_devices[static_cast<size_t>(m_index)].closes;
    }

private:
    FakeUsbBulk &m_owner;
    int m_index;
    bool m_closed = false;
};

// Indexes are positions in the bus walk and are what every setter and device() take; at() in the
// setters throws std::out_of_range for an unknown index.
int FakeUsbBulk::addDevice(uint16_t vid, uint16_t pid, int bus, int address)
{
    std::lock_guard<std::mutex> g(m_lock);
    Device d;
    d.info.vendorId = vid;
    d.info.productId = pid;
    d.info.location.bus = bus;
    d.info.location.address = address;
    m_devices.push_back(d);
    return static_cast<int>(m_devices.size()) - 1;
}

void FakeUsbBulk::attachHidPath(int index, const std::string &hidPath)
{
    std::lock_guard<std::mutex> g(m_lock);
    // Attaching the same path again moves it to the new index.
    m_hidPaths[hidPath] = index;
}

void FakeUsbBulk::setFailOpen(int index, bool fail)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_devices.at(static_cast<size_t>(index)).failOpen = fail;
}

void FakeUsbBulk::setConfigResult(int index, int result)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_devices.at(static_cast<size_t>(index)).configResult = result;
}

void FakeUsbBulk::setClaimResult(int index, int result)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_devices.at(static_cast<size_t>(index)).claimResult = result;
}

void FakeUsbBulk::feed(int index, const std::vector<uint8_t> &round)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_devices.at(static_cast<size_t>(index)).rounds.push_back(round);
}

void FakeUsbBulk::setRoundSource(int index, RoundSource source)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_devices.at(static_cast<size_t>(index)).source = std::move(source);
}

// The copy includes the rounds still queued and the source.
FakeUsbBulk::Device FakeUsbBulk::device(int index) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_devices.at(static_cast<size_t>(index));
}

int FakeUsbBulk::callsToService() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls;
}

// Counted in callsToService, as open is.
std::vector<UsbBulkDeviceInfo> FakeUsbBulk::devices()
{
    std::lock_guard<std::mutex> g(m_lock);
    ++m_calls;
    std::vector<UsbBulkDeviceInfo> out;
    for (const Device &d : m_devices)
        out.push_back(d.info);
    return out;
}

std::unique_ptr<UsbBulkHandle> FakeUsbBulk::open(const UsbBulkDeviceInfo &want)
{
    std::lock_guard<std::mutex> g(m_lock);
    ++m_calls;
    // The first device matching vendor, product and location is chosen; a failOpen device returns
    // null without counting an open.
    for (size_t i = 0; i < m_devices.size(); ++i) {
        Device &d = m_devices[i];
        if (d.info.vendorId != want.vendorId || d.info.productId != want.productId ||
            !(d.info.location == want.location))
            continue;
        if (d.failOpen) {
            m_error = "Permission denied";
            return nullptr;
        }
        ++d.opens;
        return std::make_unique<FakeUsbBulkHandle>(*this, static_cast<int>(i));
    }
    // m_error is never cleared by a success, so lastError keeps the most recent failure.
    m_error = "No such device";
    return nullptr;
}

std::string FakeUsbBulk::lastError()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_error;
}

UsbDeviceLocation FakeUsbBulk::locationOfHidPath(const std::string &hidPath)
{
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_hidPaths.find(hidPath);
    // Unknown paths give a location of -1, -1, which valid() rejects.
    if (it == m_hidPaths.end())
        return {};
    return m_devices[static_cast<size_t>(it->second)].info.location;
}

} // namespace tavimo::platform
