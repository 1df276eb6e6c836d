/*
 * Lists the hidraw nodes found under a sysfs tree and opens them as HID connections, one per
 * top-level collection when a node's report descriptor declares several. enumerate() walks
 * class/hidraw, reads vendor and product ids from each device's uevent, takes an interface number
 * from the USB interface folder, and parses the report descriptor to build one path per collection
 * with MakeHidPath. open() splits such a path back with SplitHidPath, accepts only hidraw nodes
 * under devRoot, reads the descriptor again and hands the fd to MakeHidrawConnection.
 * HidrawConnection filters reports by id, adds a zero id byte to unnumbered ones, and can be woken
 * from another thread through an eventfd.
 */
#include "platform/hid_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tavimo::platform {
namespace {

// Largest report read in one call; read() keeps one more byte so that an unnumbered report can be
// shifted behind a zero id.
constexpr int kMaxReport = 4096;

// Reads a whole file in 4096-byte chunks and stops after the chunk that takes the total past 64
// KiB, so the result can exceed 64 KiB by up to one chunk. A file that cannot be opened gives an
// empty string, which callers treat as failure.
std::string ReadSmallFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return {};
    std::string s;
    char buf[4096];
    // The gcount test keeps the last, short chunk: read() fails on it but has still stored gcount
    // bytes.
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        s.append(buf, static_cast<size_t>(f.gcount()));
        if (s.size() > (1u << 16))
            break;
    }
    return s;
}

// sysfs values end in a newline, which would make ParseHex reject them, so callers trim first.
std::string Trimmed(std::string s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    return s.substr(b);
}

// Succeeds only when strtoul consumes the whole string as base 16 without a range error; any
// trailing character makes it fail.
bool ParseHex(const std::string &s, unsigned long *value)
{
    if (s.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    *value = std::strtoul(s.c_str(), &end, 16);
    return errno == 0 && end && *end == '\0';
}

// HID_ID=0003:00004623:0000011A in the uevent of the hid device.
bool ReadHidIds(const std::string &hidDir, uint16_t *vid, uint16_t *pid)
{
    // Only the first HID_ID line is used. Its fields are bus, vendor and product, so
    // 0003:00004623:0000011A gives vendor 0x4623 and product 0x011A once masked to 16 bits.
    std::istringstream in(ReadSmallFile(hidDir + "/uevent"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("HID_ID=", 0) != 0)
            continue;
        const std::string ids = line.substr(7);
        const size_t c1 = ids.find(':');
        // When the first colon is missing, searching again from npos gives npos, so the check
        // below rejects the line instead of searching from a wrapped-around position.
        const size_t c2 = ids.find(':', c1 == std::string::npos ? c1 : c1 + 1);
        if (c1 == std::string::npos || c2 == std::string::npos)
            return false;
        unsigned long v = 0, p = 0;
        if (!ParseHex(ids.substr(c1 + 1, c2 - c1 - 1), &v) || !ParseHex(Trimmed(ids.substr(c2 + 1)), &p))
            return false;
        *vid = static_cast<uint16_t>(v & 0xFFFF);
        *pid = static_cast<uint16_t>(p & 0xFFFF);
        return true;
    }
    return false;
}

// Returns the path up to its last slash: "/a/b" gives "/a", while "/a" or a path with no slash
// gives "/".
std::string Parent(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Accepts "hidraw" followed by one to six digits, such as hidraw0 or hidraw12; "hidraw" alone,
// longer names and any non-digit are rejected. open() relies on this to refuse paths that leave
// devRoot.
bool IsNodeName(const std::string &name)
{
    if (name.rfind("hidraw", 0) != 0 || name.size() == 6 || name.size() > 12)
        return false;
    return std::all_of(name.begin() + 6, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Connection over an fd where each read returns one report. m_numbered says whether reports carry
// an id byte, m_ids lists the ids to deliver, and m_acceptAll skips that filter. cancel() may be
// called from another thread to end a blocking read().
class HidrawConnection final : public HidConnection {
public:
    HidrawConnection(int fd, std::vector<uint8_t> ids, bool numbered, bool acceptAll)
        : m_fd(fd), m_ids(std::move(ids)), m_numbered(numbered), m_acceptAll(acceptAll)
    {
        // If eventfd fails, m_wake stays negative; read() then polls only the device and notices
        // cancel() only when its current poll ends.
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    ~HidrawConnection() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_wake >= 0)
            ::close(m_wake);
    }

    // Returns the number of bytes copied, or Timeout, Cancelled or Failed. The deadline is fixed
    // once, so reports skipped for another collection and EINTR retries do not extend the wait; a
    // timeout of 0 or less polls without waiting.
    int read(uint8_t *buf, int cap, int timeoutMs) override
    {
        if (!buf || cap <= 0)
            return Failed;
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + milliseconds(std::max(timeoutMs, 0));
        uint8_t raw[kMaxReport + 1];
        for (;;) {
            if (m_cancelled.load(std::memory_order_acquire))
                return Cancelled;
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
            const int n = ::poll(fds, m_wake >= 0 ? 2 : 1, left > 0 ? static_cast<int>(left) : 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Failed;
            }
            // Cancellation wins over a ready report. The eventfd is never drained and the flag is
            // never cleared, so after cancel() every later read() returns Cancelled.
            if (m_cancelled.load(std::memory_order_acquire) || (fds[1].revents & POLLIN))
                return Cancelled;
            if (n == 0)
                return Timeout;
            if (fds[0].revents & POLLIN) {
                // Unnumbered reports arrive without an id; make room for byte 0.
                uint8_t *dst = m_numbered ? raw : raw + 1;
                // With the one-byte offset for unnumbered reports, raw still has room for the
                // data, since it holds kMaxReport + 1 bytes.
                const ssize_t got = ::read(m_fd, dst, kMaxReport);
                if (got < 0) {
                    if (errno == EAGAIN || errno == EINTR)
                        continue;
                    return Failed;
                }
                // A zero-byte read means end of stream, as when the peer of a socket pair closes.
                if (got == 0)
                    return Failed;
                size_t total = static_cast<size_t>(got);
                if (!m_numbered) {
                    // An unnumbered 3-byte report AA BB CC becomes 00 AA BB CC, with total 4.
                    raw[0] = 0;
                    ++total;
                } else if (!m_acceptAll && std::find(m_ids.begin(), m_ids.end(), raw[0]) == m_ids.end()) {
                    continue; // another collection's report
                }
                // A report longer than cap is cut to cap bytes, and nothing tells the caller it
                // was cut.
                const size_t n2 = std::min(total, static_cast<size_t>(cap));
                std::memcpy(buf, raw, n2);
                return static_cast<int>(n2);
            }
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                return Failed;
        }
    }

    // Writes in one call and retries only on EINTR; a short write is returned as its byte count,
    // not retried.
    int write(const uint8_t *buf, int len) override
    {
        if (!buf || len <= 0)
            return Failed;
        for (;;) {
            const ssize_t n = ::write(m_fd, buf, static_cast<size_t>(len));
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 ? Failed : static_cast<int>(n);
        }
    }

    // The flag is stored before the eventfd is signalled, so a read() woken by the eventfd, or one
    // starting later, sees it. A failed write to the eventfd is ignored, because the flag is still
    // checked on each loop pass.
    void cancel() override
    {
        m_cancelled.store(true, std::memory_order_release);
        if (m_wake >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
        }
    }

private:
    int m_fd;
    int m_wake = -1;
    std::vector<uint8_t> m_ids;
    bool m_numbered;
    bool m_acceptAll;
    std::atomic<bool> m_cancelled{false};
};

} // namespace

// Builds node#vid_xxxx&pid_xxxx, adding &mi_xx only when interfaceNumber is 0 or more and &colNN
// only when collection is above 0. For example, /dev/hidraw3, 0x1234, 0xABCD, 2, 1 gives
// /dev/hidraw3#vid_1234&pid_abcd&mi_02&col01.
std::string MakeHidPath(const std::string &node, uint16_t vendorId, uint16_t productId, int interfaceNumber,
                        int collection)
{
    char ids[64];
    std::snprintf(ids, sizeof ids, "#vid_%04x&pid_%04x", vendorId, productId);
    std::string path = node + ids;
    if (interfaceNumber >= 0) {
        std::snprintf(ids, sizeof ids, "&mi_%02x", interfaceNumber & 0xFF);
        path += ids;
    }
    if (collection > 0) {
        // enumerate() numbers at most 99 collections, so the modulo never changes a value it
        // produces.
        std::snprintf(ids, sizeof ids, "&col%02d", collection % 100);
        path += ids;
    }
    // The ids part is lower case whatever the node's name (the node must stay
    // as it is to be opened).
    std::transform(path.begin() + static_cast<long>(node.size()), path.end(),
                   path.begin() + static_cast<long>(node.size()),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return path;
}

// Splits at the first "#vid_": the text before it is the node and must not be empty. The
// collection is the two digits after the first "&col" past that point, else 0; for example,
// …&pid_abcd&col03 gives 3.
bool SplitHidPath(const std::string &path, std::string *node, int *collection)
{
    const size_t hash = path.find("#vid_");
    if (hash == std::string::npos || hash == 0)
        return false;
    if (node)
        *node = path.substr(0, hash);
    if (collection) {
        *collection = 0;
        const size_t col = path.find("&col", hash);
        if (col != std::string::npos) {
            const std::string digits = path.substr(col + 4, 2);
            if (digits.size() == 2 && std::isdigit(static_cast<unsigned char>(digits[0])) &&
                std::isdigit(static_cast<unsigned char>(digits[1])))
                *collection = std::atoi(digits.c_str());
        }
    }
    return true;
}

// Without a valid 1-based index, every report is accepted and reports count as numbered unless the
// first collection lists id 0. With index k, the connection keeps collection k's input ids: if
// they include 0, reports carry no id byte and all are accepted; otherwise only the listed ids
// pass.
std::unique_ptr<HidConnection> MakeHidrawConnection(int fd, const std::vector<HidTopCollection> &collections,
                                                    int collection)
{
    // A negative fd gives no connection; any fd passed on is closed by the connection's
    // destructor.
    if (fd < 0)
        return nullptr;
    if (collections.empty() || collection <= 0 || collection > static_cast<int>(collections.size())) {
        // One collection (or an unreadable descriptor): every report is ours;
        // whether ids are sent follows the first collection when known.
        const bool numbered = collections.empty() || collections[0].inputIds.empty() ||
                              std::find(collections[0].inputIds.begin(), collections[0].inputIds.end(), 0) ==
                                  collections[0].inputIds.end();
        return std::make_unique<HidrawConnection>(fd, std::vector<uint8_t>{}, numbered, true);
    }
    const HidTopCollection &c = collections[static_cast<size_t>(collection - 1)];
    const bool numbered = std::find(c.inputIds.begin(), c.inputIds.end(), 0) == c.inputIds.end();
    return std::make_unique<HidrawConnection>(fd, c.inputIds, numbered, !numbered);
}

LinuxHidService::LinuxHidService(std::string sysRoot, std::string devRoot)
    : m_sysRoot(std::move(sysRoot)), m_devRoot(std::move(devRoot))
{
}

// Asks devRoot/node for its descriptor through the hidraw ioctls, closing the fd on every path,
// and falls back to the sysfs copy when the node cannot be opened or the ioctls fail. Returns
// false with bytes left empty when neither source gives 1 to HID_MAX_DESCRIPTOR_SIZE bytes.
bool LinuxHidService::readDescriptor(const std::string &node, std::vector<uint8_t> *bytes) const
{
    bytes->clear();
    const int fd = ::open((m_devRoot + "/" + node).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        int size = 0;
        hidraw_report_descriptor desc{};
        // The size is bounded because desc.value has a fixed capacity of HID_MAX_DESCRIPTOR_SIZE
        // bytes.
        if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
            desc.size = static_cast<uint32_t>(size);
            if (::ioctl(fd, HIDIOCGRDESC, &desc) == 0) {
                bytes->assign(desc.value, desc.value + size);
                ::close(fd);
                return true;
            }
        }
        ::close(fd);
    }
    // Without access to the node, sysfs has the same bytes.
    const std::string s = ReadSmallFile(m_sysRoot + "/class/hidraw/" + node + "/device/report_descriptor");
    if (s.empty() || s.size() > HID_MAX_DESCRIPTOR_SIZE)
        return false;
    bytes->assign(s.begin(), s.end());
    return true;
}

// Nodes whose device link does not resolve or whose uevent lacks a valid HID_ID are skipped.
// Entries follow readdir order, which is unsorted.
std::vector<HidInterfaceInfo> LinuxHidService::enumerate()
{
    std::vector<HidInterfaceInfo> result;
    const std::string classDir = m_sysRoot + "/class/hidraw";
    DIR *dir = ::opendir(classDir.c_str());
    if (!dir)
        return result;
    std::vector<std::string> nodes;
    while (dirent *e = ::readdir(dir)) {
        if (IsNodeName(e->d_name))
            nodes.push_back(e->d_name);
    }
    ::closedir(dir);

    for (const std::string &node : nodes) {
        char resolved[PATH_MAX];
        // realpath turns the device symlink into the real sysfs folder, so that Parent() can climb
        // to the interface and device folders.
        if (!::realpath((classDir + "/" + node + "/device").c_str(), resolved))
            continue;
        const std::string hidDir = resolved;
        uint16_t vid = 0, pid = 0;
        if (!ReadHidIds(hidDir, &vid, &pid))
            continue;
        // The parent of a USB HID device is its USB interface, whose parent
        // is the USB device; "&mi_nn" only names interfaces of composite devices.
        int iface = -1;
        const std::string ifaceDir = Parent(hidDir);
        unsigned long num = 0;
        const std::string ifaceText = Trimmed(ReadSmallFile(ifaceDir + "/bInterfaceNumber"));
        if (ParseHex(ifaceText, &num) && num <= 0xFF) {
            unsigned long count = 0;
            const std::string countText = Trimmed(ReadSmallFile(Parent(ifaceDir) + "/bNumInterfaces"));
            // The interface number is kept unless bNumInterfaces reads as 0 or 1; an unreadable
            // count also keeps it. For example, interface 02 on a device with 3 interfaces gives
            // &mi_02.
            if (!(std::sscanf(countText.c_str(), "%lu", &count) == 1 && count <= 1))
                iface = static_cast<int>(num);
        }

        std::vector<uint8_t> desc;
        std::vector<HidTopCollection> cols;
        // A missing or unparsable descriptor counts as no collections, so the node is still
        // listed, with its usage and report sizes left unset.
        if (!readDescriptor(node, &desc) || !ParseHidDescriptor(desc.data(), desc.size(), &cols))
            cols.clear();
        const std::string nodePath = m_devRoot + "/" + node;
        // A single collection gets no &col suffix and collection 0, so open() accepts every report
        // on the node.
        if (cols.size() <= 1) {
            HidInterfaceInfo info;
            info.path = MakeHidPath(nodePath, vid, pid, iface, 0);
            info.vendorId = vid;
            info.productId = pid;
            info.interfaceNumber = iface;
            if (!cols.empty()) {
                info.usagePage = cols[0].usagePage;
                info.usage = cols[0].usage;
                info.inputReportBytes = cols[0].inputBytes;
                info.outputReportBytes = cols[0].outputBytes;
            }
            result.push_back(info);
            continue;
        }
        for (size_t c = 0; c < cols.size() && c < 99; ++c) {
            HidInterfaceInfo info;
            info.path = MakeHidPath(nodePath, vid, pid, iface, static_cast<int>(c + 1));
            info.vendorId = vid;
            info.productId = pid;
            info.interfaceNumber = iface;
            info.collection = static_cast<int>(c + 1);
            info.usagePage = cols[c].usagePage;
            info.usage = cols[c].usage;
            info.inputReportBytes = cols[c].inputBytes;
            info.outputReportBytes = cols[c].outputBytes;
            result.push_back(info);
        }
    }
    return result;
}

// Returns null for a malformed path, a node outside devRoot, or an open failure. Reading opens the
// node non-blocking, so a report taken by another reader after poll makes read() retry on EAGAIN
// instead of blocking.
std::unique_ptr<HidConnection> LinuxHidService::open(const std::string &path, Access access)
{
    std::string nodePath;
    int collection = 0;
    if (!SplitHidPath(path, &nodePath, &collection))
        return nullptr;
    // Only hidraw nodes of our device folder are opened, whatever the path says.
    const std::string prefix = m_devRoot + "/";
    // The check is purely textual: nodePath must be devRoot, a slash and a valid node name, so
    // paths such as devRoot/sub/hidraw0 are refused.
    if (nodePath.rfind(prefix, 0) != 0 || !IsNodeName(nodePath.substr(prefix.size())))
        return nullptr;
    const std::string node = nodePath.substr(prefix.size());
    const int fd = ::open(nodePath.c_str(), (access == ForReading ? O_RDONLY | O_NONBLOCK : O_WRONLY) | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::vector<uint8_t> desc;
    std::vector<HidTopCollection> cols;
    if (!readDescriptor(node, &desc) || !ParseHidDescriptor(desc.data(), desc.size(), &cols))
        cols.clear();
    // The index is passed on only when there are several collections, matching enumerate(), which
    // adds &colNN only in that case.
    return MakeHidrawConnection(fd, cols, cols.size() > 1 ? collection : 0);
}

// One instance for the process, built on the first call with the /sys and /dev roots.
template <>
HidService *linuxService<HidService>()
{
    static LinuxHidService instance;
    return &instance;
}

} // namespace tavimo::platform
