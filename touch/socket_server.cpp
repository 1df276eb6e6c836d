#include "touch/socket_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <ifaddrs.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/vos_thread.h"
#include "platform/clock.h"
#include "platform/tcp_peer_owner.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"

SENDBUFFER g_astSendBuffer[SEND_RING_SLOTS];
int g_nSendHead = 0;
int g_nSendEnd = 0;
std::atomic<unsigned> g_nThread_id{0};

namespace {

// Producers are several reader threads and the server thread's own answers.
std::mutex g_ringLock;
int g_nRingDropped = 0;

// Answers to the client's requests wait apart from the send ring, so a burst
// of requests never takes the room of the board's frames, and those go out
// first. Guarded by g_ringLock too: a test that takes the lock after reading
// an answer sees what the server stored before it queued that answer.
struct Answer {
    unsigned char data[MAX_FRAME_LEN];
    int len;
};
std::deque<Answer> g_answers;

// The server stops reading the client while this many answers wait: a client
// that sends without reading then fills its own socket, not the driver.
constexpr size_t kAnswersHeld = 64;
// Bytes taken from the ring and the answers into the socket at once.
constexpr size_t kOutChunk = 1024;
// The start of a frame waits this long for its rest before it is dropped.
constexpr int64_t kPartialFrameMs = 500;
// A quiet client is looked at this often (real time), so time-outs measured
// on the program's clock are seen even when nothing arrives.
constexpr int kIdleLookMs = 100;
// Connections waiting to be served while one client is.
constexpr int kListenBacklog = 16;
// The lowest idle limit taken from the configuration.
constexpr int kMinIdleMs = 100;

// The longest frame of the protocol, in either direction.
constexpr int kLongestFrame = 11;

// The one length a request from the application can have; 0 for commands
// the driver does not know (any frame length is then possible).
int RequestLength(unsigned char command)
{
    switch (command) {
    case 0x01:
    case 0x02:
    case 0x04: return 4;
    case 0x06:
    case 0x08:
    case 0x09: return 5;
    case 0x07: return 7;
    default: return 0;
    }
}

int64_t NowMs()
{
    return tavimo::platform::clock().monotonicMs();
}

std::mutex g_endpointLock;
std::string g_serverAddress = "127.0.0.1";
int g_serverPortWanted = APP_SERVER_PORT;
std::atomic<int> g_serverPortBound{0};

// Wakes the server thread when a frame is queued or it is asked to end, so it
// sleeps in poll instead of waking every millisecond.
int WakeFd()
{
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

void Wake()
{
    const std::uint64_t one = 1;
    if (WakeFd() >= 0)
        (void)!write(WakeFd(), &one, sizeof(one));
}

void DrainWake()
{
    std::uint64_t v = 0;
    if (WakeFd() >= 0)
        (void)!read(WakeFd(), &v, sizeof(v));
}

bool IsLoopback(const char *address)
{
    in_addr a{};
    return address != nullptr && inet_pton(AF_INET, address, &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// The log texts hold 500 characters: at most 166 bytes are shown.
std::string Hex(const unsigned char *data, int len)
{
    std::string s;
    const int shown = len < 166 ? len : 166;
    char b[4];
    for (int i = 0; i < shown; ++i) {
        std::snprintf(b, sizeof(b), "%02X ", data[i]);
        s += b;
    }
    return s;
}

const char *ErrText()
{
    return std::strerror(errno);
}

void Queue(std::initializer_list<unsigned char> frame)
{
    Answer a{};
    std::memcpy(a.data, frame.begin(), frame.size());
    a.len = static_cast<int>(frame.size());
    std::lock_guard<std::mutex> g(g_ringLock);
    g_answers.push_back(a);
}

size_t AnswersWaiting()
{
    std::lock_guard<std::mutex> g(g_ringLock);
    return g_answers.size();
}

void ClearAnswers()
{
    std::lock_guard<std::mutex> g(g_ringLock);
    g_answers.clear();
}

// One whole, checked frame from the application. false: the rest of the
// received bytes is not looked at.
bool ActOnFrame(const unsigned char *f, int len)
{
    const char *fn = "ProcessReceivedData";
    switch (f[2]) {
    case 0x01:
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Got Client: heat-beat, return 4 bytes");
        Queue({FRAME_START, 0x04, 0x01, FRAME_END});
        return true;
    case 0x02: {
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Got Client: connect status request, return 5 bytes");
        const auto n = static_cast<unsigned char>(g_cPool.m_nTotalNum & 0xFF);
        Queue({FRAME_START, 0x05, 0x03, n, FRAME_END});
        return true;
    }
    case 0x04: {
        const int seq = g_cPool.GetFirstSeq();
        if (seq < 0)
            return false;
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Got Client: board-type request, return 6 bytes");
        const int type = g_cPool.ConInfo[seq].boardType;
        const bool em =
            type == BOARD_TYPE_EM || type == BOARD_TYPE_EMIR || type == BOARD_TYPE_EM2 || type == BOARD_TYPE_EMIR_EM;
        const auto t = static_cast<unsigned char>(em ? 1 : type & 0xFF);
        const auto e = static_cast<unsigned char>(g_cPool.HotInfo[seq].expressKey & 0xFF);
        Queue({FRAME_START, 0x06, 0x05, t, e, FRAME_END});
        return true;
    }
    default: break;
    }
    // The commands with a payload act only when the frame holds it.
    const int payload = len - 4;
    switch (f[2]) {
    case 0x06:
        if (payload < 1)
            break;
        g_nLanguage = f[3];
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Got Client: set language to %d, no return", g_nLanguage.load());
        return true;
    case 0x07:
        if (payload < 3)
            break;
        g_nRightClick = f[4];
        g_nDoubleClick = f[5];
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Got Client: mouse control, no return");
        return true;
    case 0x08:
        if (payload < 1)
            break;
        g_nRover = f[3];
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Got Client: Rover control, no return");
        return true;
    case 0x09:
        if (payload < 1)
            break;
        g_nRoverMode = f[3];
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Got Client: Rover-Mode control, no return");
        return true;
    default: break;
    }
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Got Client: invalid pack(%02X), no return", f[2]);
    return true;
}

void ClearRing()
{
    std::lock_guard<std::mutex> g(g_ringLock);
    for (SENDBUFFER &s : g_astSendBuffer)
        s.len = 0;
    g_nSendHead = 0;
    g_nSendEnd = 0;
    g_answers.clear();
}

// Moves the board's frames, then the answers, into out (the bytes the
// socket has not taken yet), a chunk at a time.
void FillOut(std::string *out)
{
    const char *fn = "Thread_Function";
    unsigned char frame[MAX_FRAME_LEN];
    int len = 0;
    while (out->size() < kOutChunk && GetSendBuffer(frame, &len) == 1) {
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Send(%d)(%s)", len, Hex(frame, len).c_str());
        out->append(reinterpret_cast<const char *>(frame), static_cast<size_t>(len));
        FreeSendHead();
        int head, end;
        {
            std::lock_guard<std::mutex> g(g_ringLock);
            head = g_nSendHead;
            end = g_nSendEnd;
        }
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Send(%d) OK. Free buffer. Head=%d, End=%d", len, head, end);
    }
    while (out->size() < kOutChunk) {
        Answer a;
        {
            std::lock_guard<std::mutex> g(g_ringLock);
            if (g_answers.empty())
                break;
            a = g_answers.front();
            g_answers.pop_front();
        }
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Send(%d)(%s)", a.len, Hex(a.data, a.len).c_str());
        out->append(reinterpret_cast<const char *>(a.data), static_cast<size_t>(a.len));
    }
}

int IdleLimitMs()
{
    const int ms = g_nSocketIdleMs.load();
    return ms < kMinIdleMs ? kMinIdleMs : ms;
}

// Serves one client until it leaves, fails, stays idle too long or the
// thread is asked to end. The socket does not block: a client that stops
// reading holds up nothing but its own bytes.
void ServeClient(int client, unsigned self)
{
    const char *fn = "Thread_Function";
    fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK);
    ClearAnswers();
    std::vector<unsigned char> pending; // the start of a frame still arriving
    int64_t pendingSince = 0;
    std::string out;
    int64_t lastActivity = NowMs();
    while (VOS_IsThreadExit(self) == 0) {
        FillOut(&out);
        if (!out.empty()) {
            // Stamped before the bytes go: a client that has them may move
            // the clock at once.
            const int64_t sentAt = NowMs();
            const ssize_t n = send(client, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                out.erase(0, static_cast<size_t>(n));
                lastActivity = sentAt;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Send(%d) Error!(%s)", int(out.size()), ErrText());
                return;
            }
        }
        const bool reading = AnswersWaiting() < kAnswersHeld;
        pollfd p[2] = {{client, short((reading ? POLLIN : 0) | (out.empty() ? 0 : POLLOUT)), 0}, {WakeFd(), POLLIN, 0}};
        const bool moreToSend = out.empty() && (GetSendBuffer(nullptr, nullptr) == 1 || AnswersWaiting() > 0);
        const int r = poll(p, 2, moreToSend ? 0 : kIdleLookMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "select error:%s", ErrText());
            return;
        }
        if (p[1].revents & POLLIN)
            DrainWake();
        const int64_t now = NowMs();
        if (reading && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            unsigned char buf[1025] = {};
            const ssize_t n = recv(client, buf, 1024, MSG_DONTWAIT);
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "recv error:%d(%s)", int(errno), ErrText());
                return;
            }
            if (n == 0) {
                WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Client quit");
                return;
            }
            if (n > 0) {
                lastActivity = now;
                WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Received(len:%d):%s", int(n), Hex(buf, int(n)).c_str());
                const bool wasPending = !pending.empty();
                pending.insert(pending.end(), buf, buf + n);
                const int used = ProcessReceivedData(pending.data(), static_cast<int>(pending.size()));
                pending.erase(pending.begin(), pending.begin() + used);
                if (!wasPending || used > 0)
                    pendingSince = now;
            }
        }
        if (!pending.empty() && now - pendingSince >= kPartialFrameMs) {
            // Its rest did not come: the start byte goes, and what followed
            // it is looked at again.
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "Got Client: incomplete frame dropped(%d bytes)",
                          int(pending.size()));
            pending.erase(pending.begin());
            const int used = ProcessReceivedData(pending.data(), static_cast<int>(pending.size()));
            pending.erase(pending.begin(), pending.begin() + used);
            pendingSince = now;
        }
        if (now - lastActivity >= IdleLimitMs()) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE,
                          "client neither sent nor took data for %d ms, connection closed", int(now - lastActivity));
            return;
        }
    }
}

// Only programs of the user who runs the driver may take the link: another
// user's program would read the pen's strokes and change the user's settings.
bool PeerIsOurs(int client, const sockaddr_in &peer, const char *peerIp)
{
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(client, reinterpret_cast<sockaddr *>(&local), &len) != 0) {
        WriteDebugLog(LOG_PUB, "Thread_Function", LOG_LEVEL_NOTICE,
                      "refused connection from %s: getsockname failed(%s)", peerIp, ErrText());
        return false;
    }
    const long owner = tavimo::platform::TcpPeerOwner(peer, local);
    const long self = static_cast<long>(geteuid());
    if (owner == self)
        return true;
    if (owner < 0)
        WriteDebugLog(LOG_PUB, "Thread_Function", LOG_LEVEL_NOTICE,
                      "refused connection from %s, port %d: its owner is unknown", peerIp, int(ntohs(peer.sin_port)));
    else
        WriteDebugLog(LOG_PUB, "Thread_Function", LOG_LEVEL_NOTICE,
                      "refused connection from %s, port %d: owned by uid %ld, not %ld", peerIp,
                      int(ntohs(peer.sin_port)), owner, self);
    return false;
}

} // namespace

void SetSocketServerEndpoint(const char *address, int port)
{
    std::lock_guard<std::mutex> g(g_endpointLock);
    if (IsLoopback(address))
        g_serverAddress = address;
    else
        WriteDebugLog(LOG_PUB, "SetSocketServerEndpoint", LOG_LEVEL_NOTICE,
                      "address [%s] is not a loopback address, kept [%s]", address ? address : "",
                      g_serverAddress.c_str());
    g_serverPortWanted = port >= 0 && port <= 65535 ? port : APP_SERVER_PORT;
}

int SocketServerPort()
{
    return g_serverPortBound.load();
}

void GetLocalIP(char *out)
{
    // The first address of the machine that is the IPv4 loopback address.
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs *a = list; a != nullptr; a = a->ifa_next) {
            if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
                continue;
            const in_addr v = reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr;
            if (v.s_addr != 0 && ntohl(v.s_addr) == INADDR_LOOPBACK) {
                inet_ntop(AF_INET, &v, out, 16);
                freeifaddrs(list);
                return;
            }
        }
        freeifaddrs(list);
    }
    std::snprintf(out, 16, "127.0.0.1");
}

int StartSocketThread()
{
    if (g_nThread_id.load() != 0 || g_nUseSocketWithAPP != 1)
        return 0;
    ClearRing();
    WakeFd();
    DrainWake();
    VOS_CreateThread(&g_nThread_id, Thread_Function, nullptr);
    WriteDebugLog(LOG_PUB, "StartSocketThread", LOG_LEVEL_DETAIL, "StartSocketThread() OK， g_nThread_id=%d",
                  int(g_nThread_id.load()));
    return 0;
}

void EndSocketThread()
{
    const unsigned id = g_nThread_id.load();
    if (id != 0) {
        VOS_DestroyThread(id);
        Wake();
        // Waits for a real thread, so it looks at real time whatever clock
        // the program's time-outs use.
        while (g_nThread_id.load() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The server has ended: no frame is being sent while the ring is freed.
    ClearRing();
    WriteDebugLog(LOG_PUB, "EndSocketThread", LOG_LEVEL_DETAIL, "EndSocketThread() OK");
}

void PutToSendBuffer(const unsigned char *frame, int len)
{
    if (frame == nullptr || len < 1 || len > MAX_FRAME_LEN)
        return;
    int head, end;
    {
        std::lock_guard<std::mutex> g(g_ringLock);
        const int next = (g_nSendEnd + 1) % SEND_RING_SLOTS;
        if (next == g_nSendHead) {
            // Full: the waiting frames are kept and the new one is dropped.
            ++g_nRingDropped;
            head = g_nSendHead;
            end = g_nSendEnd;
            WriteDebugLog(LOG_PUB, "PutToSendBuffer", LOG_LEVEL_NOTICE,
                          "Send buffer full, pack dropped. head:%d, end:%d", head, end);
            return;
        }
        std::memcpy(g_astSendBuffer[g_nSendEnd].data, frame, static_cast<size_t>(len));
        g_astSendBuffer[g_nSendEnd].len = len;
        g_nSendEnd = next;
        head = g_nSendHead;
        end = g_nSendEnd;
    }
    WriteDebugLog(LOG_PUB, "PutToSendBuffer", LOG_LEVEL_DETAIL, "New pack PutToSendBuffer, head:%d, end:%d", head, end);
    Wake();
}

int GetSendBuffer(unsigned char *out, int *len)
{
    int head, end;
    {
        std::lock_guard<std::mutex> g(g_ringLock);
        if (g_nSendHead == g_nSendEnd)
            return 0;
        if (out == nullptr || len == nullptr)
            return 1; // only asked whether one waits
        const SENDBUFFER &s = g_astSendBuffer[g_nSendHead];
        std::memcpy(out, s.data, static_cast<size_t>(s.len));
        *len = s.len;
        head = g_nSendHead;
        end = g_nSendEnd;
    }
    WriteDebugLog(LOG_PUB, "GetSendBuffer", LOG_LEVEL_DETAIL, "GetSendBuffer() Get one pack. Head=%d, End=%d\n", head,
                  end);
    return 1;
}

void FreeSendHead()
{
    std::lock_guard<std::mutex> g(g_ringLock);
    if (g_nSendHead == g_nSendEnd)
        return;
    g_astSendBuffer[g_nSendHead].len = 0;
    g_nSendHead = (g_nSendHead + 1) % SEND_RING_SLOTS;
}

int TakeAnswer(unsigned char *out, int *len)
{
    std::lock_guard<std::mutex> g(g_ringLock);
    if (g_answers.empty())
        return 0;
    std::memcpy(out, g_answers.front().data, static_cast<size_t>(g_answers.front().len));
    *len = g_answers.front().len;
    g_answers.pop_front();
    return 1;
}

int SendRingDropped()
{
    std::lock_guard<std::mutex> g(g_ringLock);
    return g_nRingDropped;
}

int ProcessReceivedData(const unsigned char *data, int len)
{
    const char *fn = "ProcessReceivedData";
    if (data == nullptr || len <= 0)
        return 0;
    int i = 0;
    while (i < len) {
        const int remaining = len - i;
        if (data[i] != FRAME_START) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "Got Client: Invalid header(%02X)", data[i]);
            ++i;
            continue;
        }
        if (remaining < 2)
            break;
        const int frameLen = data[i + 1];
        // Checked before any wait for the rest: a length no frame has, or
        // one its command cannot have, would hold back the frames behind it.
        const int want = remaining >= 3 ? RequestLength(data[i + 2]) : 0;
        if (frameLen < 4 || frameLen > kLongestFrame || (want != 0 && frameLen != want)) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "Got Client: Invalid length(%02X)", frameLen);
            ++i;
            continue;
        }
        if (frameLen > remaining)
            break; // the rest of it may come with the next receive
        if (data[i + frameLen - 1] != FRAME_END) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "Got Client: Invalid ender(%02X)", data[i + frameLen - 1]);
            ++i;
            continue;
        }
        if (!ActOnFrame(data + i, frameLen))
            return len;
        i += frameLen;
    }
    return i;
}

unsigned Thread_Function(void *)
{
    const char *fn = "Thread_Function";
    const unsigned self = g_nThread_id.load();
    char ip[16];
    int port;
    {
        std::lock_guard<std::mutex> g(g_endpointLock);
        std::snprintf(ip, sizeof(ip), "%s", g_serverAddress.c_str());
        port = g_serverPortWanted;
    }
    if (std::strcmp(ip, "127.0.0.1") == 0)
        GetLocalIP(ip);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Create socket error:%s", ErrText());
        VOS_UnregisterThread(&g_nThread_id);
        return 0;
    }
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &addr.sin_addr);
    if (bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Bind ip[%s] port[%d] error:%s", ip, port, ErrText());
        close(listener);
        VOS_UnregisterThread(&g_nThread_id);
        return 0;
    }
    socklen_t alen = sizeof(addr);
    getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &alen);
    port = ntohs(addr.sin_port);
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "bind ip[%s] port[%d] success.", ip, port);
    if (listen(listener, kListenBacklog) != 0) {
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Listen error:%s", ErrText());
        close(listener);
        VOS_UnregisterThread(&g_nThread_id);
        return 0;
    }
    g_serverPortBound = port;
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Waiting for App......");

    while (VOS_IsThreadExit(self) == 0) {
        pollfd p[2] = {{listener, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
        const int r = poll(p, 2, 500);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "select error:%s", ErrText());
            break;
        }
        if (p[1].revents & POLLIN)
            DrainWake();
        if ((p[0].revents & POLLIN) == 0)
            continue;
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "Try to accept......");
        sockaddr_in peer{};
        socklen_t plen = sizeof(peer);
        const int client = accept4(listener, reinterpret_cast<sockaddr *>(&peer), &plen, SOCK_CLOEXEC);
        if (client < 0) {
            // A connection that went away before it was taken is not the
            // server's failure.
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)
                continue;
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "accept error:%s", ErrText());
            break;
        }
        char peerIp[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, peerIp, sizeof(peerIp));
        if (!IsLoopback(peerIp)) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "refused connection from %s: not this machine", peerIp);
            close(client);
            continue;
        }
        if (!PeerIsOurs(client, peer, peerIp)) {
            close(client);
            continue;
        }
        g_nAppRunning = 1;
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL,
                      "server: got connection from %s, port = %d, socket = %d, g_nAppRunning=%d", peerIp,
                      int(ntohs(peer.sin_port)), client, g_nAppRunning.load());
        ServeClient(client, self);
        g_nAppRunning = 0;
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Current connection closed, g_nAppRunning=%d",
                      g_nAppRunning.load());
        close(client);
    }

    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Quit Socket thread");
    g_serverPortBound = 0;
    close(listener);
    VOS_UnregisterThread(&g_nThread_id);
    return 0;
}
