// Window endpoints on Unix-domain sequenced-packet sockets in a folder only
// the user can enter. A window is a listening socket "w<id>" beside a file
// "w<id>.id" holding its class and title; a message is one packet.
//
// Posts travel over one kept connection per target window, so they arrive in
// order and never wait for the application (a full socket buffer loses the
// message like a full message queue would). A send opens a connection of its
// own and waits on it for the reply packet. Both ends check that the peer
// runs as the same user.
#include "platform/app_window_link.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/private_folder.h"

namespace tavimo::platform {

namespace {

// Checked on every packet read, and a packet that does not begin with it is dropped.
constexpr std::uint32_t kMagic = 0x4D575654; // "TVWM"
// Largest payload of one message. WritePacket refuses anything larger, and ReadPacket's buffer is
// one byte bigger so that an oversized packet shows up with the wrong length instead of seeming to
// fit.
constexpr std::size_t kMaxData = 4096;
// How long copyData waits for the receiving window's reply packet.
constexpr int kCopyDataTimeoutMs = 2000;
// A flood of messages must not keep the dispatching thread from its other
// work: the rest waits for the next round of the event loop.
constexpr int kMaxDispatch = 256;

enum Kind : std::uint32_t { KindPost = 1, KindSend = 2, KindReply = 3 };

// Copied byte for byte in host order and followed by dataLen payload bytes; both ends run on the
// same machine.
struct Header {
    std::uint32_t magic;
    std::uint32_t kind;
    std::uint32_t msg;
    std::uint32_t dataLen;
    std::int64_t wParam;
    std::int64_t lParam;
};
static_assert(sizeof(Header) == 32, "wire header");

// The message a handler on this thread is working on.
struct Current {
    // fd is the connection to reply on, sent is true when the sender waits for a reply, and
    // replied is set once one has gone out.
    int fd;
    bool sent;
    bool replied;
};
// Thread-local, so that replyMessage called from inside a handler finds the message that handler
// is working on.
thread_local Current *t_current = nullptr;

// SO_PEERCRED gives the credentials the peer had when the connection was made; its uid is compared
// with this process's effective uid.
bool SamePeerUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof(cred) && cred.uid == geteuid();
}

// Each message goes out in a single send, so on a sequenced-packet socket one packet is one
// message; for example, 10 data bytes make a 42-byte packet. MSG_DONTWAIT turns a full buffer into
// EAGAIN, and MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
bool WritePacket(int fd, std::uint32_t kind, unsigned msg, std::int64_t wParam, std::int64_t lParam,
                 const std::string &data = {})
{
    if (data.size() > kMaxData)
        return false;
    std::vector<char> buf(sizeof(Header) + data.size());
    const Header h{kMagic, kind, msg, static_cast<std::uint32_t>(data.size()), wParam, lParam};
    std::memcpy(buf.data(), &h, sizeof(h));
    if (!data.empty())
        std::memcpy(buf.data() + sizeof(h), data.data(), data.size());
    ssize_t n;
    do
        n = ::send(fd, buf.data(), buf.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    // A partial send counts as failure. When send itself failed, errno is left as send set it, and
    // postMessage reads it.
    return n == static_cast<ssize_t>(buf.size());
}

// One packet: false when the connection ended or failed; *got false when
// nothing waits. A packet that is not a whole, well-formed message is dropped.
bool ReadPacket(int fd, Header *h, std::string *data, bool *got)
{
    *got = false;
    std::vector<char> buf(sizeof(Header) + kMaxData + 1);
    ssize_t n;
    do
        n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    // EAGAIN or EWOULDBLOCK only means nothing is waiting, so the connection is still fine.
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0)
        return false;
    // A short or malformed packet is dropped but the connection is kept, with *got left false.
    if (static_cast<std::size_t>(n) < sizeof(Header))
        return true;
    std::memcpy(h, buf.data(), sizeof(Header));
    if (h->magic != kMagic || h->dataLen > kMaxData || sizeof(Header) + h->dataLen != static_cast<std::size_t>(n))
        return true;
    data->assign(buf.data() + sizeof(Header), h->dataLen);
    *got = true;
    return true;
}

// A zero-timeout poll that reports whether the peer has closed or the socket has failed; readable
// data alone does not count as a hang-up.
bool HungUp(int fd)
{
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) != 0;
}

// One per window created by this link. conns holds the accepted connections. dispatchLock keeps
// dispatching and destroying from running at once, and the destructor closes whatever file
// descriptors are left when the last shared_ptr goes.
struct Endpoint {
    WindowId id = 0;
    int listenFd = -1;
    int epollFd = -1;
    std::vector<int> conns;
    std::string path, infoPath;
    WindowMessageHandler handler;
    std::mutex dispatchLock;

    ~Endpoint()
    {
        for (int fd : conns)
            ::close(fd);
        if (listenFd >= 0)
            ::close(listenFd);
        if (epollFd >= 0)
            ::close(epollFd);
    }
};

class SocketAppWindowLink final : public AppWindowLink {
public:
    explicit SocketAppWindowLink(std::string folder) : m_folder(std::move(folder)) {}

    // Closes the kept post connections and removes the files of windows still open; each
    // Endpoint's descriptors are closed by its own destructor when the map is destroyed.
    ~SocketAppWindowLink() override
    {
        for (auto &e : m_posts)
            ::close(e.second);
        for (auto &e : m_endpoints) {
            ::unlink(e.second->path.c_str());
            ::unlink(e.second->infoPath.c_str());
        }
    }

    // Scans the folder for info files and keeps those whose class and title match, where an empty
    // argument matches anything. Candidates are tried lowest id first, and a stale pair of files
    // is removed along the way.
    WindowId findWindow(const std::string &windowClass, const std::string &title) override
    {
        if (!ready())
            return 0;
        DIR *dir = ::opendir(m_folder.c_str());
        if (dir == nullptr)
            return 0;
        std::vector<WindowId> candidates;
        while (dirent *e = ::readdir(dir)) {
            const std::string name = e->d_name;
            WindowId id = 0;
            if (!ParseInfoName(name, &id))
                continue;
            std::string cls, ttl;
            if (!ReadInfo(m_folder + '/' + name, &cls, &ttl))
                continue;
            if ((windowClass.empty() || cls == windowClass) && (title.empty() || ttl == title))
                candidates.push_back(id);
        }
        ::closedir(dir);
        std::sort(candidates.begin(), candidates.end());
        for (WindowId id : candidates) {
            // Only a refused or missing socket is taken as stale, judged from the errno left by
            // connectTo; a socket owned by another user, which gives EPERM, is left in place.
            if (isWindow(id))
                return id;
            // Left behind by a program that ended without removing it.
            if (errno == ECONNREFUSED || errno == ENOENT) {
                ::unlink(socketPath(id).c_str());
                ::unlink((socketPath(id) + ".id").c_str());
            }
        }
        return 0;
    }

    // A window of this link is known without connecting. Any other window counts as present when a
    // post connection exists or can be made, and that connection is kept for later posts.
    bool isWindow(WindowId window) override
    {
        if (window <= 0 || window > 0x7FFFFFFF)
            return false;
        {
            std::lock_guard<std::mutex> g(m_endpointLock);
            if (m_endpoints.count(window) != 0)
                return true;
        }
        std::lock_guard<std::mutex> g(m_postLock);
        return postConnection(window) >= 0;
    }

    bool postMessage(WindowId window, unsigned msg, std::int64_t wParam, std::int64_t lParam) override
    {
        if (window <= 0 || window > 0x7FFFFFFF)
            return false;
        std::lock_guard<std::mutex> g(m_postLock);
        // Two attempts are made because the kept connection may have closed after HungUp checked
        // it. A failure other than a full buffer drops that connection, and one fresh connection
        // is tried.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int fd = postConnection(window);
            if (fd < 0)
                return false;
            if (WritePacket(fd, KindPost, msg, wParam, lParam))
                return true;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return false; // the window does not keep up: the message is lost
            dropPostConnection(window);
        }
        return false;
    }

    bool sendMessage(WindowId window, unsigned msg, std::int64_t wParam, std::int64_t lParam, int timeoutMs,
                     std::int64_t *reply) override
    {
        return transact(window, msg, wParam, lParam, {}, timeoutMs, reply);
    }

    // kind travels in lParam and data as the payload. The reply value is discarded; the result
    // only says whether the window answered within kCopyDataTimeoutMs.
    bool copyData(WindowId window, std::int64_t wParam, unsigned kind, const std::string &data) override
    {
        std::int64_t reply = 0;
        return transact(window, COPY_DATA_MSG, wParam, kind, data, kCopyDataTimeoutMs, &reply);
    }

    WindowId createWindow(const std::string &windowClass, const std::string &title,
                          WindowMessageHandler handler) override
    {
        if (!ready() || !handler)
            return 0;
        auto ep = std::make_shared<Endpoint>();
        {
            std::lock_guard<std::mutex> g(m_endpointLock);
            // The id is the pid shifted left 8 bits plus a counter that cycles through 1 to 255.
            // For example, pid 4321 with counter 3 gives 1106179. The loop tries up to 255 counter
            // values, so a pid above 0x7FFFFF gives no valid id.
            for (int i = 0; i < 255 && ep->id == 0; ++i) {
                m_counter = m_counter % 255 + 1;
                const WindowId id = (static_cast<WindowId>(::getpid()) << 8) | m_counter;
                if (m_endpoints.count(id) == 0 && id <= 0x7FFFFFFF)
                    ep->id = id;
            }
        }
        if (ep->id == 0)
            return 0;
        ep->path = socketPath(ep->id);
        ep->infoPath = ep->path + ".id";
        sockaddr_un addr{};
        if (!FillAddress(ep->path, &addr))
            return 0;
        ep->listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (ep->listenFd < 0)
            return 0;
        // The id holds this process's number: a file of that name is left
        // over from an ended process that had the same number.
        ::unlink(ep->path.c_str());
        if (::bind(ep->listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0)
            return 0;
        ::chmod(ep->path.c_str(), 0600);
        if (::listen(ep->listenFd, 64) != 0) {
            ::unlink(ep->path.c_str());
            return 0;
        }
        ep->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = ep->listenFd;
        // The info file is written last, so findWindow never finds an info file without a socket
        // that is already listening.
        if (ep->epollFd < 0 || ::epoll_ctl(ep->epollFd, EPOLL_CTL_ADD, ep->listenFd, &ev) != 0 ||
            !WriteInfo(ep->infoPath, windowClass, title)) {
            ::unlink(ep->path.c_str());
            return 0;
        }
        // The endpoint is published only when fully set up, so endpoint() never returns a
        // half-made one.
        ep->handler = std::move(handler);
        std::lock_guard<std::mutex> g(m_endpointLock);
        m_endpoints[ep->id] = ep;
        return ep->id;
    }

    // Removing the endpoint from the map first makes new lookups fail, and unlinking the files
    // stops finders. Closing the connections under dispatchLock then waits for any running
    // dispatch to finish. Setting listenFd to -1 ends later dispatch loops, while epollFd stays
    // open until the Endpoint is destroyed.
    void destroyWindow(WindowId window) override
    {
        std::shared_ptr<Endpoint> ep;
        {
            std::lock_guard<std::mutex> g(m_endpointLock);
            auto it = m_endpoints.find(window);
            if (it == m_endpoints.end())
                return;
            ep = it->second;
            m_endpoints.erase(it);
        }
        ::unlink(ep->infoPath.c_str());
        ::unlink(ep->path.c_str());
        std::lock_guard<std::mutex> g(ep->dispatchLock);
        for (int fd : ep->conns)
            ::close(fd);
        ep->conns.clear();
        ::close(ep->listenFd);
        ep->listenFd = -1;
    }

    // The epoll descriptor turns readable when a connection is waiting or a message arrives; the
    // owner waits on it and then calls dispatchMessages.
    int messageHandle(WindowId window) override
    {
        const auto ep = endpoint(window);
        return ep ? ep->epollFd : -1;
    }

    int dispatchMessages(WindowId window) override
    {
        const auto ep = endpoint(window);
        if (!ep)
            return 0;
        std::lock_guard<std::mutex> g(ep->dispatchLock);
        int handled = 0;
        // Each round uses a zero-timeout epoll_wait that takes up to 16 events. Because epoll is
        // level-triggered, anything left over when the budget runs out is reported again next
        // time.
        while (handled < kMaxDispatch && ep->listenFd >= 0) {
            epoll_event events[16];
            const int n = ::epoll_wait(ep->epollFd, events, 16, 0);
            if (n <= 0)
                break;
            for (int i = 0; i < n && handled < kMaxDispatch; ++i) {
                if (events[i].data.fd == ep->listenFd)
                    acceptAll(*ep);
                else
                    handled += readConnection(*ep, events[i].data.fd, kMaxDispatch - handled);
            }
        }
        return handled;
    }

    // Works only inside the handler of a sent message and only once; the result goes back in the
    // reply's lParam.
    bool replyMessage(std::int64_t result) override
    {
        Current *c = t_current;
        if (c == nullptr || !c->sent || c->replied)
            return false;
        c->replied = true;
        return WritePacket(c->fd, KindReply, 0, 0, result);
    }

private:
    // Accepts names of the form "w", digits, ".id", 5 to 14 characters long; for example
    // "w1106179.id" gives 1106179.
    static bool ParseInfoName(const std::string &name, WindowId *id)
    {
        if (name.size() < 5 || name.size() > 14 || name[0] != 'w' || name.compare(name.size() - 3, 3, ".id") != 0)
            return false;
        WindowId v = 0;
        for (std::size_t i = 1; i + 3 < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9')
                return false;
            v = v * 10 + (name[i] - '0');
        }
        *id = v;
        return v > 0 && v <= 0x7FFFFFFF;
    }

    // The class ends at the first NUL and the title is the rest. A single read of at most 2048
    // bytes is taken, and O_NOFOLLOW refuses a symbolic link.
    static bool ReadInfo(const std::string &path, std::string *cls, std::string *title)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        char buf[2048];
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        ::close(fd);
        if (n <= 0)
            return false;
        const std::string text(buf, static_cast<std::size_t>(n));
        const std::size_t cut = text.find('\0');
        if (cut == std::string::npos)
            return false;
        *cls = text.substr(0, cut);
        *title = text.substr(cut + 1);
        return true;
    }

    // The class may not contain a NUL because the first NUL separates it from the title. The
    // 2048-byte limit matches ReadInfo's buffer.
    static bool WriteInfo(const std::string &path, const std::string &cls, const std::string &title)
    {
        if (cls.find('\0') != std::string::npos || cls.size() + title.size() + 1 > 2048)
            return false;
        const std::string tmp = path + ".new";
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return false;
        std::string text = cls;
        text.push_back('\0');
        text += title;
        const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        // Renamed into place whole, so a finder never reads half a name.
        return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    }

    static bool FillAddress(const std::string &path, sockaddr_un *addr)
    {
        // sun_path must hold the path plus its terminating NUL.
        if (path.size() >= sizeof(addr->sun_path))
            return false;
        addr->sun_family = AF_UNIX;
        std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    // The folder is checked and made only once, and the result is kept, so a failure is not
    // retried by later calls.
    bool ready()
    {
        std::lock_guard<std::mutex> g(m_readyLock);
        if (!m_checked) {
            m_checked = true;
            m_ready = EnsurePrivateFolder(QFile::decodeName(m_folder.c_str()));
        }
        return m_ready;
    }

    std::string socketPath(WindowId id) const { return m_folder + "/w" + std::to_string(id); }

    // Returns a shared_ptr so that the endpoint outlives a destroyWindow running at the same time,
    // for as long as the caller holds it.
    std::shared_ptr<Endpoint> endpoint(WindowId window)
    {
        std::lock_guard<std::mutex> g(m_endpointLock);
        auto it = m_endpoints.find(window);
        return it == m_endpoints.end() ? nullptr : it->second;
    }

    // A connected socket to the window, or -1 with errno saying why.
    int connectTo(WindowId window)
    {
        // errno is set on every failure path so that callers such as findWindow can tell a missing
        // or refused socket from other failures.
        if (!ready()) {
            errno = EACCES;
            return -1;
        }
        sockaddr_un addr{};
        if (!FillAddress(socketPath(window), &addr)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return -1;
        }
        // The listener's owner is checked before any data is sent to it.
        if (!SamePeerUser(fd)) {
            ::close(fd);
            errno = EPERM;
            return -1;
        }
        return fd;
    }

    // Under m_postLock.
    int postConnection(WindowId window)
    {
        auto it = m_posts.find(window);
        if (it != m_posts.end()) {
            if (!HungUp(it->second))
                return it->second;
            ::close(it->second);
            m_posts.erase(it);
        }
        const int fd = connectTo(window);
        if (fd >= 0) {
            // Room for a burst of posts while the window is busy: the system
            // caps the size asked for at its own limit.
            const int size = 4 << 20;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
            m_posts[window] = fd;
        }
        return fd;
    }

    void dropPostConnection(WindowId window)
    {
        auto it = m_posts.find(window);
        if (it != m_posts.end()) {
            ::close(it->second);
            m_posts.erase(it);
        }
    }

    // Opens a connection just for this call, so its reply cannot mix with posts or other sends. It
    // polls until a reply packet arrives, the deadline passes or the connection fails, and ignores
    // any other packets. *reply stays 0 unless an answer came.
    bool transact(WindowId window, unsigned msg, std::int64_t wParam, std::int64_t lParam, const std::string &data,
                  int timeoutMs, std::int64_t *reply)
    {
        if (reply)
            *reply = 0;
        if (window <= 0 || window > 0x7FFFFFFF)
            return false;
        const int fd = connectTo(window);
        if (fd < 0)
            return false;
        bool ok = WritePacket(fd, KindSend, msg, wParam, lParam, data);
        bool answered = false;
        // A negative timeout is treated as 0, which allows a single zero-timeout poll.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
        while (ok && !answered) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left < 0)
                break;
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left));
            if (r < 0 && errno == EINTR)
                continue;
            // A timeout or a poll error ends the wait without an answer.
            if (r <= 0)
                break;
            Header h{};
            std::string body;
            bool got = false;
            ok = ReadPacket(fd, &h, &body, &got);
            if (got && h.kind == KindReply) {
                answered = true;
                if (reply)
                    *reply = h.lParam;
            }
        }
        ::close(fd);
        return answered;
    }

    // Accepts until accept4 fails; because the listening socket is non-blocking, that happens when
    // none are left.
    void acceptAll(Endpoint &ep)
    {
        for (;;) {
            const int fd = ::accept4(ep.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            // Only the user's own programs may talk to the window.
            if (!SamePeerUser(fd)) {
                ::close(fd);
                continue;
            }
            epoll_event ev{};
            // EPOLLRDHUP makes a peer's close wake the dispatcher, so ReadPacket sees the end and
            // the connection is cleaned up.
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.fd = fd;
            if (::epoll_ctl(ep.epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
                ::close(fd);
                continue;
            }
            ep.conns.push_back(fd);
        }
    }

    // Handles up to budget messages from one connection. When the connection has ended or failed,
    // it is removed from epoll, closed and dropped from conns.
    int readConnection(Endpoint &ep, int fd, int budget)
    {
        int handled = 0;
        while (handled < budget) {
            Header h{};
            std::string data;
            bool got = false;
            if (!ReadPacket(fd, &h, &data, &got)) {
                ::epoll_ctl(ep.epollFd, EPOLL_CTL_DEL, fd, nullptr);
                ::close(fd);
                ep.conns.erase(std::remove(ep.conns.begin(), ep.conns.end(), fd), ep.conns.end());
                break;
            }
            if (!got)
                break;
            // Reply packets and unknown kinds are skipped without using any of the budget.
            if (h.kind != KindPost && h.kind != KindSend)
                continue;
            Current cur{fd, h.kind == KindSend, false};
            // The outer message is saved so that a dispatch nested inside a handler restores it
            // afterwards.
            Current *outer = t_current;
            t_current = &cur;
            ep.handler(h.msg, h.wParam, h.lParam, data);
            t_current = outer;
            // A sent message the handler did not answer gets a reply of 0, so its sender is not
            // kept waiting until its timeout.
            if (cur.sent && !cur.replied)
                WritePacket(fd, KindReply, 0, 0, 0);
            ++handled;
        }
        return handled;
    }

    const std::string m_folder;
    std::mutex m_readyLock;
    bool m_checked = false;
    bool m_ready = false;
    std::mutex m_postLock;
    std::map<WindowId, int> m_posts;
    std::mutex m_endpointLock;
    std::map<WindowId, std::shared_ptr<Endpoint>> m_endpoints;
    unsigned m_counter = 0;
};

} // namespace

std::string DefaultAppWindowFolder()
{
    // Uses XDG_RUNTIME_DIR when it is set and not empty, and otherwise a per-user folder under
    // /tmp.
    const char *runtime = ::getenv("XDG_RUNTIME_DIR");
    const std::string base =
        runtime != nullptr && runtime[0] != '\0' ? std::string(runtime) : "/tmp/tavimo-" + std::to_string(::getuid());
    return base + "/tavimo-windows";
}

std::unique_ptr<AppWindowLink> MakeSocketAppWindowLink(const std::string &folder)
{
    return std::make_unique<SocketAppWindowLink>(folder);
}

template <>
AppWindowLink *linuxService<AppWindowLink>()
{
    // A single link for the whole process, made on the first call; C++ initializes a
    // function-local static only once, even when several threads call at the same time.
    static SocketAppWindowLink link(DefaultAppWindowFolder());
    return &link;
}

} // namespace tavimo::platform
