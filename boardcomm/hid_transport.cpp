/*
 * Runs report I/O with one HID board over two connections, one for reading and one for writing.
 * Open picks the report length from the path, claims the device-list slot whose name matches, and
 * starts a thread that reads reports into an 800-slot ring indexed by two ever-growing counters.
 * Read hands reports out oldest first, waiting up to 50 ms, or 2000 ms in flash mode, for one to
 * arrive. Close stops the thread through a stop flag, a cancelled read and a raised wake event,
 * joins it, then drops both connections and empties the ring. HIDDevice forwards to these calls
 * and adds logging.
 */
#include "boardcomm/hid_transport.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"

HIDDEVLIST g_com_astHidDevList[HID_DEV_LIST_NUM];
std::atomic<int> g_nWriteFlashMode{0};
HIDDevice g_hidBurnDev;

namespace {

const char *const kFn = "PZNHid";

// How long one wait of the read thread lasts; a slot flag cleared by someone
// else than Close is noticed within this time (Close itself wakes the thread).
// Long enough that a connected board that says nothing costs next to nothing.
constexpr int kThreadWaitMs = 5000;

} // namespace

// The match is a case-sensitive substring test anywhere in the path: a path holding
// "#vid_2757&pid_0101&mi_01&col01" gives 64, while the same path ending in col02 gives 32.
int HID_ReportLenOfPath(const char *path)
{
    static const char *const long_[] = {
        "#vid_4623&pid_0117&mi_01",
        "#vid_4623&pid_011a&mi_01",
        "#vid_2757&pid_0100&mi_01",
        "#vid_2757&pid_0101&mi_01&col01",
    };
    if (!path)
        return 32;
    for (const char *t : long_) {
        if (std::strstr(path, t))
            return 64;
    }
    return 32;
}

PZNHid::PZNHid()
{
    std::memset(m_astReport, 0, sizeof m_astReport);
}

PZNHid::~PZNHid()
{
    // Something may still be open after Open returned 0 (read handle held, no thread) or -1, so
    // each of thread, read and write handle is checked.
    if (m_hThread.joinable() || m_hRead || m_hWrite)
        Close();
}

int PZNHid::Open(const char *path)
{
    if (!path)
        return -1;
    // Close joins the old thread before its handles and counters are replaced; starting a second
    // thread over a running one would leave two writers on one ring.
    if (m_hThread.joinable() || m_hRead || m_hWrite)
        Close(); // opened again without a close: the old thread must end first
    // Set before the thread starts, which reads exactly this many bytes per report.
    m_nReportLen = HID_ReportLenOfPath(path);
    auto &hid = tavimo::platform::hid();
    m_hRead = hid.open(path, tavimo::platform::HidService::ForReading);
    if (!m_hRead) {
        WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_NOTICE, "create read file handle[%d] failed", 0);
        return -1;
    }
    m_hWrite = hid.open(path, tavimo::platform::HidService::ForWriting);
    if (!m_hWrite) {
        WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_NOTICE, "create write file handle[%d] failed", 0);
        // The read connection stays held and no thread is started; IsOpen reports 0, and the next
        // Open or the destructor closes it.
        return 0;
    }
    // strncpy does not terminate a path of HID_DEV_NAME_LEN - 1 or more characters, so the last
    // byte is set by hand.
    std::strncpy(m_szDevName, path, HID_DEV_NAME_LEN - 1);
    m_szDevName[HID_DEV_NAME_LEN - 1] = '\0';

    // A path that no slot holds gets no slot: taking one would disturb the
    // board that owns it. Such an object runs on its own stop flag only.
    m_nDevIndex = -1;
    for (int i = 0; i < HID_DEV_LIST_NUM; ++i) {
        if (std::strncmp(g_com_astHidDevList[i].szDevName, m_szDevName, HID_DEV_NAME_LEN) == 0) {
            m_nDevIndex = i;
            break;
        }
    }
    if (m_nDevIndex >= 0)
        g_com_astHidDevList[m_nDevIndex].nFlag.store(1, std::memory_order_release);
    WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_DETAIL, "index[%d](%s)", m_nDevIndex, m_szDevName);

    // The counters are reset before the thread exists, so the thread never sees leftovers from an
    // earlier open.
    m_nReadIndex.store(0);
    m_nWriteIndex.store(0);
    m_bStop.store(false);
    // Read refuses to run until this is 1, and it is set before the thread can publish anything.
    m_bOpen.store(1, std::memory_order_release);
    m_hThread = std::thread(&PZNHid::ReadThread, this);
    WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_DETAIL, "create readthread[%d] success.", m_nDevIndex);
    return m_nReportLen;
}

// Objects without a slot (index -1) stop only on m_bStop; slotted ones also stop when the slot
// flag leaves 1, which is seen at the next wait's end, within kThreadWaitMs.
bool PZNHid::KeepReading() const
{
    if (m_bStop.load(std::memory_order_acquire))
        return false;
    return m_nDevIndex < 0 || g_com_astHidDevList[m_nDevIndex].nFlag.load(std::memory_order_acquire) == 1;
}

void PZNHid::ReadThread()
{
    static const char *const fn = "ReadThread";
    // An index of -1 passes this test and means slotless; only an index past the list is refused.
    if (m_nDevIndex >= HID_DEV_LIST_NUM) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "devindex is invalid(%d)", m_nDevIndex);
        return;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "devindex is[%d], thread flag[%d]", m_nDevIndex,
                  m_nDevIndex >= 0 ? g_com_astHidDevList[m_nDevIndex].nFlag.load() : 1);
    unsigned char in[HID_MAX_REPORT_LEN];
    while (KeepReading()) {
        // Close's cancel turns a pending wait into Cancelled, which is the only exit besides
        // KeepReading turning false.
        const int n = m_hRead->read(in, m_nReportLen, kThreadWaitMs);
        if (n == tavimo::platform::HidConnection::Cancelled)
            break;
        if (n == tavimo::platform::HidConnection::Failed) {
            // The device is gone or failing: idle until the owner closes. Real
            // time on purpose; the program's clock may be a test's.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Any other non-positive count, such as a wait that ended with nothing, just loops back to
        // re-check the flags.
        if (n <= 0)
            continue;
        // Only this thread writes the write counter, so a relaxed load suffices; the acquire on
        // the read counter pairs with Read's release, so a slot freed by Read is done being copied
        // before it is overwritten.
        const uint64_t w = m_nWriteIndex.load(std::memory_order_relaxed);
        const uint64_t r = m_nReadIndex.load(std::memory_order_acquire);
        const HidMustKeepFn mustKeep = m_mustKeep.load(std::memory_order_acquire);
        const bool keep = mustKeep && mustKeep(in, n);
        // With a test set, ordinary reports get 600 slots and kept ones 800: at 600 pending, an
        // ordinary report is dropped while a pen lift still fits, until 800 are pending.
        const uint64_t room = (mustKeep && !keep) ? HID_RING_SLOTS - HID_RING_KEEP_SLOTS : HID_RING_SLOTS;
        if (w - r >= room) {
            m_nDropped.fetch_add(1, std::memory_order_relaxed);
            if (keep) {
                m_nDroppedKept.fetch_add(1, std::memory_order_relaxed);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "report ring full, report to keep dropped (%llu).",
                              static_cast<unsigned long long>(m_nDroppedKept.load()));
            } else {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "report ring full, report dropped (%llu).",
                              static_cast<unsigned long long>(m_nDropped.load()));
            }
            continue;
        }
        // The slot is zeroed first, so when Read copies more bytes than the board sent, the rest
        // reads as zeros.
        unsigned char *slot = m_astReport[w % HID_RING_SLOTS];
        std::memset(slot, 0, HID_MAX_REPORT_LEN);
        std::memcpy(slot, in, static_cast<size_t>(n));
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "need[%d] read[%d] (%02x %02x %02x %02x %02x %02x %02x)",
                      m_nReportLen, n, slot[0], slot[1], slot[2], slot[3], slot[4], slot[5], slot[6]);
        // Publishing after the copy (release) is what lets Read's acquire load see a fully written
        // slot.
        m_nWriteIndex.store(w + 1, std::memory_order_release);
        m_arrived.raise();
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "clear list devname, index[%d](%s)", m_nDevIndex, m_szDevName);
}

// The counters only grow, so their difference is the number of unread reports.
int PZNHid::Pending() const
{
    return static_cast<int>(m_nWriteIndex.load(std::memory_order_acquire) -
                            m_nReadIndex.load(std::memory_order_acquire));
}

int PZNHid::Read(unsigned char *buffer, int length)
{
    // A slot holds HID_MAX_REPORT_LEN bytes, so longer requests are refused rather than copied
    // past it.
    if (!buffer || length < 1 || length > HID_MAX_REPORT_LEN)
        return -1;
    if (!m_hRead || !m_bOpen.load(std::memory_order_acquire)) {
        WriteDebugLog(LOG_COM, "Read", LOG_LEVEL_NOTICE, "read handle[%d] is invalid", 0);
        return -1;
    }
    const int limit = g_nWriteFlashMode.load(std::memory_order_relaxed) ? 2000 : 50;
    const int64_t start = GetTickMs();
    for (;;) {
        const uint64_t r = m_nReadIndex.load(std::memory_order_relaxed);
        if (m_nWriteIndex.load(std::memory_order_acquire) > r) {
            // Copies length bytes whatever the board sent; bytes past the report are the zeros the
            // thread wrote.
            std::memcpy(buffer, m_astReport[r % HID_RING_SLOTS], static_cast<size_t>(length));
            // Release pairs with the thread's acquire on the read counter so it may reuse this
            // slot.
            m_nReadIndex.store(r + 1, std::memory_order_release);
            // A plain field: only the thread calling Read writes it, as LastReportMs notes.
            m_nLastReportMs = GetTickMs();
            return length;
        }
        // With the 50 ms limit and 20 ms gone, the next wait is 30 ms; a wake that finds nothing
        // loops back here with less left.
        const int64_t left = limit - GetElapsedMs(start);
        if (left <= 0)
            return -1;
        // One wait for the rest of the time-out, which a report arriving ends
        // at once: a silent board costs a wake-up per time-out, not one per
        // millisecond.
        WaitForReport(static_cast<int>(left));
    }
}

bool PZNHid::WaitForReport(int ms)
{
    return WaitMs(m_arrived, ms);
}

int PZNHid::Write(const unsigned char *buffer, int length)
{
    if (!buffer || length <= 0)
        return -1;
    if (!m_hWrite) {
        WriteDebugLog(LOG_COM, "Write", LOG_LEVEL_NOTICE, "write handle[%d] is invalid", 0);
        return -1;
    }
    WriteDebugLog(LOG_COM, "Write", LOG_LEVEL_TRACE, "hid write handle(%d) len[%d](%02x %02x %02x %02x)", 1, length,
                  buffer[0], length > 1 ? buffer[1] : 0, length > 2 ? buffer[2] : 0, length > 3 ? buffer[3] : 0);
    // A short or failed write is logged with errno; a negative count is returned as 0, so callers
    // see 0 to length.
    int n = m_hWrite->write(buffer, length);
    if (n < length) {
        const int err = errno;
        WriteDebugLog(LOG_COM, "Write", LOG_LEVEL_NOTICE, "write error: bytes=%d, errno=%d(%s)", n < 0 ? 0 : n, err,
                      std::strerror(err));
        if (n < 0)
            n = 0;
    }
    return n;
}

int PZNHid::Close()
{
    WriteDebugLog(LOG_COM, "Close", LOG_LEVEL_DETAIL, "close:dev[%d], read handle[%d], name(%s)", m_nDevIndex,
                  m_hRead ? 1 : 0, m_szDevName);
    // The slot is marked closed (0) only when this object's own thread is running, so an object
    // that never started one leaves another owner's slot alone.
    if (m_nDevIndex >= 0 && m_nDevIndex < HID_DEV_LIST_NUM && m_hThread.joinable())
        g_com_astHidDevList[m_nDevIndex].nFlag.store(0, std::memory_order_release);
    m_bStop.store(true, std::memory_order_release);
    if (m_hRead)
        m_hRead->cancel(); // wakes the thread out of its wait at once
    m_arrived.raise();     // and a reader out of its wait for a report
    // Joined before the handles are reset, so the thread never touches a freed connection.
    if (m_hThread.joinable())
        m_hThread.join();
    m_bOpen.store(0, std::memory_order_release);
    m_hRead.reset();
    m_hWrite.reset();
    // Unread reports are discarded; the next Open starts from an empty ring. Close reports 1 in
    // every case.
    m_nReadIndex.store(0);
    m_nWriteIndex.store(0);
    WriteDebugLog(LOG_COM, "Close", LOG_LEVEL_DETAIL, "close:dev[%d] end", m_nDevIndex);
    return 1;
}

int PZNHid::IsOpen() const
{
    // All three must hold; an Open that returned 0 leaves a read handle but no write handle, so
    // this gives 0.
    return m_hRead && m_hWrite && m_bOpen.load(std::memory_order_acquire) == 1 ? 1 : 0;
}

int HIDDevice::OpenHID(const char *path)
{
    const int r = Open(path);
    WriteDebugLog(LOG_COM, "OpenHID", LOG_LEVEL_DETAIL, "open (%s) return (%d)", path ? path : "", r);
    return r;
}

int HIDDevice::ReadHID(unsigned char *buffer, int length)
{
    if (!buffer || length <= 0)
        return -1;
    return Read(buffer, length);
}

int HIDDevice::WriteHID(const unsigned char *buffer, int length)
{
    const int r = Write(buffer, length);
    WriteDebugLog(LOG_COM, "WriteHID", LOG_LEVEL_TRACE, "write return %d", r);
    return r;
}

int HIDDevice::CloseHID()
{
    return Close();
}

int HIDDevice::IsOpenHID() const
{
    return IsOpen();
}
