/*
 * Implements the test HID service. Each InProcessHidDevice keeps one Queue per reading connection:
 * sendInput copies every input report into each queue, and InProcessConnection::read takes reports
 * from its own queue under that queue's lock and condition variable. Output reports go through
 * deliverOutput to the device's HidPeer one at a time. All queues are also listed globally by weak
 * pointer, with a running count of queued or held reports, so ReportsInFlight and ReportsQueued
 * can answer across devices.
 */
#include "platform/hid_double.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/clock.h"

namespace tavimo::platform {
namespace {

// Every reader queue of every device, for ReportsInFlight. The count of
// queued or held reports is kept aside so that the common answer (none)
// needs no walk.
std::mutex g_queuesLock;
std::vector<std::weak_ptr<InProcessHidDevice::Queue>> g_queues;
// Goes up by one per report queued and down as reports are taken back by read or detachReader;
// popping a report into the held state leaves it unchanged.
std::atomic<int> g_queuedOrHeld{0};

// How long a reader may stay away before its queue stops counting.
constexpr auto kReaderGone = std::chrono::seconds(1);

class InProcessConnection final : public HidConnection {
public:
    InProcessConnection(std::shared_ptr<InProcessHidDevice> dev, HidService::Access access)
        : m_dev(std::move(dev)), m_access(access)
    {
        // Only reading connections get a queue; a connection opened for writing fails every read.
        if (access == HidService::ForReading)
            m_queue = m_dev->attachReader();
        m_dev->countOpen(1);
    }

    ~InProcessConnection() override
    {
        if (m_queue)
            m_dev->detachReader(m_queue);
        m_dev->countOpen(-1);
    }

    int read(uint8_t *buf, int cap, int timeoutMs) override
    {
        if (!buf || cap <= 0 || !m_queue)
            return Failed;
        std::unique_lock<std::mutex> g(m_queue->lock);
        // Coming back for a new report means the previous one has been passed on, so it leaves the
        // in-flight count.
        if (m_queue->holding) {
            m_queue->holding = false;
            g_queuedOrHeld.fetch_sub(1);
        }
        m_queue->inRead = true;
        const int n = take(g, buf, cap, timeoutMs);
        m_queue->inRead = false;
        // Stamped on return, so ReportsInFlight can tell how long the reader has been away.
        m_queue->lastLeft = std::chrono::steady_clock::now();
        return n;
    }

    int write(const uint8_t *buf, int len) override
    {
        if (!buf || len <= 0 || m_access != HidService::ForWriting)
            return Failed;
        return m_dev->deliverOutput(buf, len);
    }

    void cancel() override
    {
        if (!m_queue)
            return;
        std::lock_guard<std::mutex> g(m_queue->lock);
        m_queue->cancelled = true;
        m_queue->cv.notify_all();
    }

private:
    int take(std::unique_lock<std::mutex> &g, uint8_t *buf, int cap, int timeoutMs)
    {
        // One deadline covers the whole wait, so spurious wakeups do not stretch it; a negative
        // timeout acts as 0.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            if (m_queue->cancelled)
                return Cancelled;
            // Queued reports are handed out before unplugging is checked, so reports sent before
            // an unplug are still read.
            if (!m_queue->reports.empty()) {
                std::vector<uint8_t> r = std::move(m_queue->reports.front());
                m_queue->reports.pop_front();
                m_queue->holding = true; // the queued count moves to the held one
                // A report longer than cap is cut to cap bytes; the rest is dropped.
                const int n = std::min(cap, static_cast<int>(r.size()));
                std::memcpy(buf, r.data(), static_cast<size_t>(n));
                return n;
            }
            if (m_dev->unplugged())
                return Failed;
            // Returns on time-out only when nothing arrived and no cancel came in meanwhile; any
            // other wake loops back to check again.
            if (m_queue->cv.wait_until(g, deadline) == std::cv_status::timeout && m_queue->reports.empty() &&
                !m_queue->cancelled)
                return m_dev->unplugged() ? Failed : Timeout;
        }
    }

    std::shared_ptr<InProcessHidDevice> m_dev;
    HidService::Access m_access;
    std::shared_ptr<InProcessHidDevice::Queue> m_queue;
};

} // namespace

void InProcessHidDevice::setPeer(HidPeer *peer)
{
    // Takes the same lock order as deliverOutput, and waiting on the write lock means a peer swap
    // waits for an output report that is already being delivered.
    std::lock_guard<std::mutex> w(m_writeLock);
    std::lock_guard<std::mutex> g(m_lock);
    m_peer = peer;
}

void InProcessHidDevice::sendInput(const std::vector<uint8_t> &report)
{
    std::vector<std::shared_ptr<Queue>> readers;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_unplugged)
            return;
        // The reader list is copied, so m_lock is released before any queue lock is taken.
        readers = m_readers;
    }
    for (auto &q : readers) {
        std::lock_guard<std::mutex> g(q->lock);
        q->reports.push_back(report);
        // Each reader gets its own copy and adds one to the global count.
        g_queuedOrHeld.fetch_add(1);
        q->cv.notify_all();
    }
}

void InProcessHidDevice::failOpen(HidService::Access access, bool fail)
{
    std::lock_guard<std::mutex> g(m_lock);
    (access == HidService::ForReading ? m_failRead : m_failWrite) = fail;
}

void InProcessHidDevice::unplug()
{
    std::vector<std::shared_ptr<Queue>> readers;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_unplugged = true;
        readers = m_readers;
    }
    for (auto &q : readers) {
        std::lock_guard<std::mutex> g(q->lock);
        // Wakes blocked reads, so they drain what is queued and then return Failed.
        q->cv.notify_all();
    }
}

bool InProcessHidDevice::unplugged() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_unplugged;
}

int InProcessHidDevice::openConnections() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_open;
}

std::shared_ptr<InProcessHidDevice::Queue> InProcessHidDevice::attachReader()
{
    auto q = std::make_shared<Queue>();
    // A new reader counts as present for its first second, even before its first read.
    q->lastLeft = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> all(g_queuesLock);
        g_queues.push_back(q);
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_readers.push_back(q);
    return q;
}

void InProcessHidDevice::detachReader(const std::shared_ptr<Queue> &q)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_readers.erase(std::remove(m_readers.begin(), m_readers.end(), q), m_readers.end());
    }
    {
        std::lock_guard<std::mutex> g(q->lock);
        // Takes back what this queue still added to the global count before its reports are
        // dropped.
        g_queuedOrHeld.fetch_sub(static_cast<int>(q->reports.size()) + (q->holding ? 1 : 0));
        q->reports.clear();
        q->holding = false;
    }
    std::lock_guard<std::mutex> all(g_queuesLock);
    g_queues.erase(std::remove_if(g_queues.begin(), g_queues.end(),
                                  [&](const std::weak_ptr<Queue> &w) {
                                      const auto s = w.lock();
                                      // Also prunes entries whose queues are already gone.
                                      return !s || s == q;
                                  }),
                   g_queues.end());
}

int InProcessHidDevice::deliverOutput(const uint8_t *buf, int len)
{
    std::lock_guard<std::mutex> w(m_writeLock);
    HidPeer *peer;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_unplugged)
            return HidConnection::Failed;
        peer = m_peer;
    }
    // The peer is called outside m_lock, so it may answer with sendInput on the same device;
    // without a peer the report is dropped but still counted as written.
    if (peer)
        peer->onOutputReport(*this, std::vector<uint8_t>(buf, buf + len));
    return len;
}

bool InProcessHidDevice::canOpen(HidService::Access access) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return !m_unplugged && !(access == HidService::ForReading ? m_failRead : m_failWrite);
}

void InProcessHidDevice::countOpen(int delta)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_open += delta;
}

namespace {

// The queues of the devices still open, taken out from under the list's lock
// so each is then looked at under its own.
std::vector<std::shared_ptr<InProcessHidDevice::Queue>> LiveQueues()
{
    std::vector<std::shared_ptr<InProcessHidDevice::Queue>> queues;
    std::lock_guard<std::mutex> all(g_queuesLock);
    for (const auto &w : g_queues)
        if (auto q = w.lock())
            queues.push_back(q);
    return queues;
}

} // namespace

int InProcessHid::ReportsInFlight()
{
    if (g_queuedOrHeld.load() == 0)
        return 0;
    const auto queues = LiveQueues();
    const auto now = std::chrono::steady_clock::now();
    int n = 0;
    for (const auto &q : queues) {
        std::lock_guard<std::mutex> g(q->lock);
        // Cancelled queues, and readers away for over a second outside a read, count for nothing:
        // e.g. a reader last back 1.5 s ago with two reports queued adds 0.
        if (q->cancelled || (!q->inRead && now - q->lastLeft > kReaderGone))
            continue;
        n += static_cast<int>(q->reports.size()) + (q->holding ? 1 : 0);
    }
    return n;
}

int InProcessHid::ReportsQueued()
{
    if (g_queuedOrHeld.load() == 0)
        return 0;
    const auto queues = LiveQueues();
    int n = 0;
    for (const auto &q : queues) {
        std::lock_guard<std::mutex> g(q->lock);
        // Held reports are not counted here, and it does not matter how long the reader has been
        // away.
        if (!q->cancelled)
            n += static_cast<int>(q->reports.size());
    }
    return n;
}

InProcessHid::InProcessHid()
{
    m_previous = installService<HidService>(this);
}

InProcessHid::~InProcessHid()
{
    // Restores the service this one replaced when it was installed.
    installService<HidService>(m_previous);
}

std::shared_ptr<InProcessHidDevice> InProcessHid::addDevice(const HidInterfaceInfo &info)
{
    auto dev = std::make_shared<InProcessHidDevice>(info);
    std::lock_guard<std::mutex> g(m_lock);
    m_devices.push_back(dev);
    return dev;
}

std::shared_ptr<InProcessHidDevice> InProcessHid::addDeviceAt(const HidInterfaceInfo &info, int64_t appearAtMs)
{
    auto dev = std::make_shared<InProcessHidDevice>(info);
    std::lock_guard<std::mutex> g(m_lock);
    // Kept apart until admitDueLocked finds that the platform clock has reached appearAtMs.
    m_later.emplace_back(appearAtMs, dev);
    return dev;
}

void InProcessHid::admitDueLocked() const
{
    // Runs under m_lock from device() and enumerate(); due devices are appended after those
    // already listed.
    if (m_later.empty())
        return;
    const int64_t now = clock().monotonicMs();
    for (auto it = m_later.begin(); it != m_later.end();) {
        if (it->first <= now) {
            m_devices.push_back(it->second);
            it = m_later.erase(it);
        } else {
            ++it;
        }
    }
}

void InProcessHid::removeDevice(const std::string &path)
{
    std::shared_ptr<InProcessHidDevice> dev;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // A pending device with this path is dropped too, even when no listed device matches.
        m_later.erase(std::remove_if(m_later.begin(), m_later.end(),
                                     [&](const auto &d) { return d.second->info().path == path; }),
                      m_later.end());
        auto it =
            std::find_if(m_devices.begin(), m_devices.end(), [&](const auto &d) { return d->info().path == path; });
        if (it == m_devices.end())
            return;
        dev = *it;
        m_devices.erase(it);
    }
    // Unplugged outside the lock, which wakes its readers; connections already open keep the
    // device alive through their shared pointers.
    dev->unplug();
}

std::shared_ptr<InProcessHidDevice> InProcessHid::device(const std::string &path) const
{
    std::lock_guard<std::mutex> g(m_lock);
    admitDueLocked();
    for (const auto &d : m_devices) {
        if (d->info().path == path)
            return d;
    }
    return nullptr;
}

std::vector<HidInterfaceInfo> InProcessHid::enumerate()
{
    std::vector<HidInterfaceInfo> out;
    std::lock_guard<std::mutex> g(m_lock);
    admitDueLocked();
    for (const auto &d : m_devices)
        out.push_back(d->info());
    return out;
}

std::unique_ptr<HidConnection> InProcessHid::open(const std::string &path, Access access)
{
    auto dev = device(path);
    // failOpen settings and unplugging are checked only here, at open time.
    if (!dev || !dev->canOpen(access))
        return nullptr;
    return std::make_unique<InProcessConnection>(dev, access);
}

} // namespace tavimo::platform
