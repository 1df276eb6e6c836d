// The whiteboard-application TCP server on an ephemeral loopback port: real
// clients connect, write frames (whole, split, mixed with garbage) and read
// the answers; the send ring with several producers.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/config_globals.h"
#include "platform/tcp_peer_owner.h"
#include "support/app_tcp_client.h"
#include "support/clock_pusher.h"
#include "support/pipeline_harness.h"
#include "touch/app_link.h"
#include "touch/socket_server.h"

using tavimo::test::PipelineHarness;
using tavimo::test::TestBoard;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr int kWaitMs = tavimo::test::kAppTcpWaitMs;

bool WaitUntil(const std::function<bool()> &f, int ms = kWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!f()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using Client = tavimo::test::AppTcpClient;

const Bytes kHeartbeat = {0xF3, 0x04, 0x01, 0xF4};

class SocketServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = std::make_unique<PipelineHarness>();
        m_language = g_nLanguage;
        g_nUseSocketWithAPP = 1;
        // Set before the server thread starts, which may change them.
        g_nRover = g_nRoverMode = g_nRightClick = g_nDoubleClick = 0;
        m_idleMs = g_nSocketIdleMs.load();
        start();
    }
    void TearDown() override
    {
        EndSocketThread();
        tavimo::platform::SetTcpSocketTables("", "");
        g_nSocketIdleMs = m_idleMs;
        SetSocketServerEndpoint("127.0.0.1", APP_SERVER_PORT);
        g_nLanguage = m_language;
        h.reset();
    }
    void start(int port = 0)
    {
        SetSocketServerEndpoint("127.0.0.1", port);
        StartSocketThread();
        ASSERT_TRUE(WaitUntil([] { return SocketServerPort() != 0; })) << "the server did not listen";
        port_ = SocketServerPort();
    }
    // A connected client whose connection the server has taken.
    std::unique_ptr<Client> client()
    {
        auto c = std::make_unique<Client>(port_);
        EXPECT_TRUE(c->connected());
        EXPECT_TRUE(c->write(kHeartbeat));
        EXPECT_EQ(c->frame(), kHeartbeat);
        return c;
    }

    std::unique_ptr<PipelineHarness> h;
    int port_ = 0;

private:
    int m_language = 0;
    int m_idleMs = 0;
};

TEST_F(SocketServer, RequestsInOneBlockEachGetTheirAnswer)
{
    auto c = client();
    EXPECT_EQ(g_nAppRunning.load(), 1);
    EXPECT_TRUE(c->write({0xF3, 0x04, 0x01, 0xF4, 0xF3, 0x04, 0x01, 0xF4}));
    EXPECT_EQ(c->frame(), kHeartbeat);
    EXPECT_EQ(c->frame(), kHeartbeat);
    // A bad leading byte is skipped.
    EXPECT_TRUE(c->write({0x00, 0xF3, 0x04, 0x01, 0xF4}));
    EXPECT_EQ(c->frame(), kHeartbeat);
    EXPECT_TRUE(c->write({0xF3, 0x04, 0x02, 0xF4}));
    EXPECT_EQ(c->frame(), (Bytes{0xF3, 0x05, 0x03, 0x00, 0xF4}));
}

TEST_F(SocketServer, BoardTypeRequest)
{
    auto c = client();
    // No board: no answer, and the heartbeat behind it in the block is not
    // looked at; the next block is.
    EXPECT_TRUE(c->write({0xF3, 0x04, 0x04, 0xF4, 0xF3, 0x04, 0x01, 0xF4}));
    EXPECT_TRUE(c->write(kHeartbeat));
    EXPECT_EQ(c->frame(), kHeartbeat);
    EXPECT_EQ(c->frame(200), Bytes{});

    TestBoard b;
    b.boardType = BOARD_TYPE_EM2;
    b.hotkeys.expressKey = 0x107; // the low byte travels
    ASSERT_EQ(h->connect(b), 0);
    EXPECT_TRUE(c->write({0xF3, 0x04, 0x04, 0xF4}));
    EXPECT_EQ(c->frame(), (Bytes{0xF3, 0x06, 0x05, 0x01, 0x07, 0xF4}));
    EXPECT_TRUE(c->write({0xF3, 0x04, 0x02, 0xF4}));
    EXPECT_EQ(c->frame(), (Bytes{0xF3, 0x05, 0x03, 0x01, 0xF4}));
}

TEST_F(SocketServer, SettingsFramesAreAppliedWithoutAnswer)
{
    auto c = client();
    c->write({0xF3, 0x05, 0x06, 0x03, 0xF4, 0xF3, 0x07, 0x07, 0x09, 0x01, 0x02,
              0xF4, 0xF3, 0x05, 0x08, 0x05, 0xF4, 0xF3, 0x05, 0x09, 0x01, 0xF4});
    EXPECT_TRUE(c->write(kHeartbeat)); // answered only after the frames before it
    EXPECT_EQ(c->frame(), kHeartbeat);
    // The server queued the answer under the ring's lock after it stored the
    // settings: taking the lock here orders those stores before the reads.
    SendRingDropped();
    EXPECT_EQ(g_nLanguage, 3);
    EXPECT_EQ(g_nRightClick, 1);
    EXPECT_EQ(g_nDoubleClick, 2);
    EXPECT_EQ(g_nRover, 5);
    EXPECT_EQ(g_nRoverMode, 1);
    // Frames too short for their payload change nothing.
    EXPECT_TRUE(c->write({0xF3, 0x04, 0x06, 0xF4, 0xF3, 0x06, 0x07, 0x05, 0x05, 0xF4, 0xF3, 0x04, 0x09, 0xF4}));
    EXPECT_TRUE(c->write(kHeartbeat));
    EXPECT_EQ(c->frame(), kHeartbeat);
    SendRingDropped();
    EXPECT_EQ(g_nLanguage, 3);
    EXPECT_EQ(g_nRightClick, 1);
    EXPECT_EQ(g_nRoverMode, 1);
    EXPECT_EQ(c->frame(200), Bytes{});
}

TEST_F(SocketServer, AFrameSplitAcrossWritesIsPutTogether)
{
    auto c = client();
    const Bytes parts[][3] = {
        {{0xF3}, {0x04, 0x01}, {0xF4}},
        {{0xF3, 0x04, 0x01}, {}, {0xF4, 0xF3, 0x04}},
    };
    for (const auto &p : parts) {
        for (const Bytes &b : p) {
            if (b.empty())
                continue;
            EXPECT_TRUE(c->write(b));
            // Gives the server time to take each part in a receive of its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(c->frame(), kHeartbeat);
    }
    EXPECT_TRUE(c->write({0x01, 0xF4})); // the rest of the second block's tail
    EXPECT_EQ(c->frame(), kHeartbeat);
}

TEST_F(SocketServer, GarbageDoesNotStopTheServer)
{
    auto c = client();
    const Bytes garbage[] = {
        {0x00},
        {0xF3, 0x00, 0x01, 0xF4},             // length 0
        {0xF3, 0x01},                         // length below a frame
        {0xF3, 0x05, 0x01, 0x00, 0x00},       // wrong end byte
        {0xF4, 0xF4, 0x12, 0x34, 0x56},       // no start
        {0xF3, 0x04, 0x7E, 0xF4},             // unknown command
        {0xF3, 0x04, 0x01, 0x00, 0xF3, 0x04}, // end byte missing, then a stray start
    };
    for (const Bytes &g : garbage) {
        Bytes block = g;
        block.insert(block.end(), kHeartbeat.begin(), kHeartbeat.end());
        EXPECT_TRUE(c->write(block));
        EXPECT_EQ(c->frame(), kHeartbeat) << int(g[0]) << " " << g.size();
    }
    EXPECT_EQ(c->frame(200), Bytes{});
}

TEST_F(SocketServer, FramesQueuedWithoutAClientGoToTheNextOneInOrder)
{
    const Bytes a = {0xF3, 0x05, 0x40, 0x01, 0xF4}, b = {0xF3, 0x05, 0x11, 0x02, 0xF4}, d = {0xF3, 0x04, 0x22, 0xF4};
    for (const Bytes *f : {&a, &b, &d})
        PutToSendBuffer(f->data(), int(f->size()));
    Client c(port_);
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.frame(), a);
    EXPECT_EQ(c.frame(), b);
    EXPECT_EQ(c.frame(), d);
    c.close();
    ASSERT_TRUE(WaitUntil([] { return g_nAppRunning == 0; }));

    // Queued by the pipeline while the client was away.
    PutToSendBuffer(a.data(), int(a.size()));
    Client again(port_);
    EXPECT_EQ(again.frame(), a);
}

TEST_F(SocketServer, ASecondClientWaitsForTheFirst)
{
    auto first = client();
    Client second(port_);
    ASSERT_TRUE(second.connected()); // taken by the system's queue
    EXPECT_TRUE(second.write(kHeartbeat));
    EXPECT_EQ(second.frame(300), Bytes{});
    EXPECT_TRUE(first->write(kHeartbeat));
    EXPECT_EQ(first->frame(), kHeartbeat);
    first->close();
    EXPECT_EQ(second.frame(), kHeartbeat);
}

TEST_F(SocketServer, EndFreesThePortAtOnceAndClosesTheClient)
{
    auto c = client();
    const int port = port_;
    EndSocketThread();
    EXPECT_EQ(g_nThread_id.load(), 0u);
    EXPECT_EQ(SocketServerPort(), 0);
    EXPECT_EQ(g_nAppRunning.load(), 0);
    EXPECT_TRUE(c->closedByServer());
    // The next server takes the same port at once.
    start(port);
    EXPECT_EQ(port_, port);
    auto c2 = client();
    EndSocketThread();

    // A server that had no client leaves its port free even for a plain bind.
    start(0);
    const int fresh = port_;
    EndSocketThread();
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(fresh));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0) << std::strerror(errno);
    close(s);
}

TEST_F(SocketServer, APortInUseEndsTheServerCleanly)
{
    const int port = port_;
    EndSocketThread();
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    ASSERT_EQ(listen(s, 1), 0);
    SetSocketServerEndpoint("127.0.0.1", port);
    StartSocketThread();
    EXPECT_TRUE(WaitUntil([] { return g_nThread_id.load() == 0; }));
    EXPECT_EQ(SocketServerPort(), 0);
    close(s);
    // Started again once the port is free.
    start(port);
    auto c = client();
}

TEST_F(SocketServer, OnlyLoopbackAddressesAreTaken)
{
    EndSocketThread();
    SetSocketServerEndpoint("0.0.0.0", 0); // refused: the loopback address stays
    StartSocketThread();
    ASSERT_TRUE(WaitUntil([] { return SocketServerPort() != 0; }));
    port_ = SocketServerPort();
    auto c = client();
    g_nUseSocketWithAPP = 0;
    EndSocketThread();
    StartSocketThread(); // not in TCP mode
    EXPECT_EQ(g_nThread_id.load(), 0u);
}

// Runs a client as another user (uid 65534, the unprivileged "nobody"): it
// asks to set the language, sends a heartbeat and prints what it gets.
std::string RunClientAsOtherUser(int port)
{
    char cmd[512];
    std::snprintf(cmd, sizeof cmd,
                  "setpriv --reuid=65534 --regid=65534 --clear-groups bash -c '"
                  "exec 3<>/dev/tcp/127.0.0.1/%d || exit 3; "
                  "printf \"\\xf3\\x05\\x06\\x03\\xf4\\xf3\\x04\\x01\\xf4\" >&3; "
                  "timeout 20 cat <&3 2>/dev/null | od -An -tx1; echo end' 2>&1",
                  port);
    std::string out;
    if (FILE *p = popen(cmd, "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

TEST_F(SocketServer, AnotherUsersProgramIsRefusedAndChangesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "running a client as another user needs root (setpriv)";
    g_nLanguage = 1;
    const std::string got = RunClientAsOtherUser(port_);
    if (got.find("end") == std::string::npos)
        GTEST_SKIP() << "setpriv could not run the client: " << got;
    // Closed at once (reset, as the request was not read), without an answer.
    EXPECT_EQ(got, "end\n");
    EXPECT_EQ(g_nLanguage, 1);
    // The owner's program is served right after.
    auto c = client();
    EXPECT_TRUE(c->write({0xF3, 0x05, 0x06, 0x03, 0xF4}));
    EXPECT_TRUE(c->write(kHeartbeat));
    EXPECT_EQ(c->frame(), kHeartbeat);
    SendRingDropped();
    EXPECT_EQ(g_nLanguage, 3);
}

// One line of the kernel's table of TCP sockets.
std::string TableLine(const char *local, const char *remote, long uid)
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "   1: %s %s 01 00000000:00000000 00:00000000 00000000 %5ld        0 4242 1 0000000000000000 20 4 "
                  "30 10 -1\n",
                  local, remote, uid);
    return line;
}

std::string V4(int port)
{
    char t[32];
    std::snprintf(t, sizeof t, "%08X:%04X", htonl(INADDR_LOOPBACK), unsigned(port));
    return t;
}

std::string V6Mapped(int port)
{
    char t[64];
    std::snprintf(t, sizeof t, "0000000000000000FFFF0000%08X:%04X", htonl(INADDR_LOOPBACK), unsigned(port));
    return t;
}

TEST_F(SocketServer, TheOwnerOfThePeerComesFromTheKernelsTable)
{
    QTemporaryDir dir;
    const std::string tcp4 = dir.filePath("tcp").toStdString(), tcp6 = dir.filePath("tcp6").toStdString();
    const long me = long(geteuid()), other = me + 1000;
    const std::string head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";
    enum Table { In4, In6 };
    struct Row {
        const char *what;
        Table table;
        long uid;
        bool swapped; // the entry of the server's own socket, not the client's
        bool served;
    } rows[] = {
        {"the user's own program", In4, me, false, true},
        {"another user's program", In4, other, false, false},
        {"an IPv6 client of the user", In6, me, false, true},
        {"another user's IPv6 client", In6, other, false, false},
        {"only the server's end is listed", In4, me, true, false},
    };
    for (const Row &r : rows) {
        Client c(port_, true);
        const int cport = c.localPort();
        std::string a = r.table == In4 ? V4(cport) : V6Mapped(cport);
        std::string b = r.table == In4 ? V4(port_) : V6Mapped(port_);
        if (r.swapped)
            std::swap(a, b);
        std::ofstream(tcp4) << head << TableLine(V4(port_ + 1).c_str(), V4(cport).c_str(), me)
                            << (r.table == In4 ? TableLine(a.c_str(), b.c_str(), r.uid) : "") << "garbage line\n";
        std::ofstream(tcp6) << head << (r.table == In6 ? TableLine(a.c_str(), b.c_str(), r.uid) : "");
        tavimo::platform::SetTcpSocketTables(tcp4, tcp6);
        c.connect();
        ASSERT_TRUE(c.connected()) << r.what;
        if (r.served) {
            EXPECT_TRUE(c.write(kHeartbeat));
            EXPECT_EQ(c.frame(), kHeartbeat) << r.what;
        } else {
            EXPECT_TRUE(c.closedByServer()) << r.what;
        }
    }
}

TEST_F(SocketServer, AStrayLengthByteCostsOnlyItsFrame)
{
    auto c = client();
    EXPECT_TRUE(c->write({0xF3, 0xFF}));
    for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(c->write(kHeartbeat));
        ASSERT_EQ(c->frame(), kHeartbeat) << "heartbeat " << i;
    }
    // A length its command cannot have is as bad.
    EXPECT_TRUE(c->write({0xF3, 0x09, 0x01}));
    EXPECT_TRUE(c->write(kHeartbeat));
    EXPECT_EQ(c->frame(), kHeartbeat);
}

TEST_F(SocketServer, AnIncompleteFrameWaitsOnlyShortly)
{
    g_nSocketIdleMs = 600000; // the client stays while the clock is hurried
    auto c = client();
    // The start of a frame of an unknown command that could be 11 bytes long:
    // the heartbeat behind it waits for the rest, but not for long.
    EXPECT_TRUE(c->write({0xF3, 0x0B}));
    EXPECT_TRUE(c->write(kHeartbeat));
    {
        tavimo::test::ClockPusher push(h->clock);
        EXPECT_EQ(c->frame(), kHeartbeat);
    }
    // The rest of a frame split in two still joins it.
    EXPECT_TRUE(c->write({0xF3, 0x04}));
    EXPECT_TRUE(c->write({0x01, 0xF4}));
    EXPECT_EQ(c->frame(), kHeartbeat);
}

TEST_F(SocketServer, ABurstOfRequestsNeitherDropsNorHoldsBackPenFrames)
{
    auto c = client();
    const int dropped = SendRingDropped();
    constexpr int kBeats = 2000, kPens = 400;
    Bytes burst;
    for (int i = 0; i < kBeats; ++i)
        burst.insert(burst.end(), kHeartbeat.begin(), kHeartbeat.end());
    std::thread pen([] {
        for (int i = 0; i < kPens; ++i) {
            const unsigned char f[10] = {
                0xF3, 0x0A, 0x41, 0x02, 0x02, static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i & 0xFF),
                0x00, 0x10, 0xF4};
            PutToSendBuffer(f, 10);
            std::this_thread::yield(); // spread among the answers, however fast they go
        }
    });
    EXPECT_TRUE(c->write(burst));
    int beats = 0, pens = 0;
    while (beats < kBeats || pens < kPens) {
        const Bytes f = c->frame(20000);
        if (f.empty())
            break;
        if (f == kHeartbeat) {
            ++beats;
        } else {
            ASSERT_EQ(f.size(), 10u);
            EXPECT_EQ((f[5] << 8) | f[6], pens) << "pen frames out of order";
            ++pens;
        }
    }
    pen.join();
    EXPECT_EQ(beats, kBeats);
    EXPECT_EQ(pens, kPens);
    EXPECT_EQ(SendRingDropped(), dropped);
}

TEST_F(SocketServer, AnIdleClientGivesUpTheSlot)
{
    g_nSocketIdleMs = 3000;
    auto first = client();
    Client second(port_);
    ASSERT_TRUE(second.connected());
    EXPECT_TRUE(second.write(kHeartbeat));
    // Activity keeps the first client's slot.
    h->advance(2000);
    EXPECT_TRUE(first->write(kHeartbeat));
    EXPECT_EQ(first->frame(), kHeartbeat);
    h->advance(2000);
    EXPECT_TRUE(first->write(kHeartbeat));
    EXPECT_EQ(first->frame(), kHeartbeat);
    // Then it neither writes nor has anything to read.
    h->advance(3001);
    EXPECT_TRUE(first->closedByServer());
    EXPECT_EQ(second.frame(), kHeartbeat);
}

TEST(SendRing, SeveralProducersKeepEveryFrameWholeAndInOrder)
{
    EndSocketThread(); // no consumer, an empty ring
    constexpr int kThreads = 4, kEach = 120;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                const unsigned char f[7] = {0xF3,
                                            7,
                                            0x50,
                                            static_cast<unsigned char>(t),
                                            static_cast<unsigned char>(i),
                                            static_cast<unsigned char>(t ^ i),
                                            0xF4};
                PutToSendBuffer(f, 7);
            }
        });
    for (auto &p : producers)
        p.join();
    int next[kThreads] = {};
    unsigned char f[MAX_FRAME_LEN];
    int n = 0, total = 0;
    while (GetSendBuffer(f, &n)) {
        FreeSendHead();
        ASSERT_EQ(n, 7);
        ASSERT_EQ(f[5], f[3] ^ f[4]) << "a frame mixed with another";
        ASSERT_LT(f[3], kThreads);
        EXPECT_EQ(f[4], next[f[3]]++) << "thread " << int(f[3]);
        ++total;
    }
    EXPECT_EQ(total, kThreads * kEach);
}

TEST(SendRing, AFullRingKeepsWhatWaitsAndDropsTheNew)
{
    EndSocketThread();
    const int dropped = SendRingDropped();
    for (int i = 0; i < SEND_RING_SLOTS + 20; ++i) {
        const unsigned char f[5] = {0xF3, 5, 0x40, static_cast<unsigned char>(i % 256), 0xF4};
        PutToSendBuffer(f, 5);
    }
    EXPECT_EQ(SendRingDropped() - dropped, 21);
    unsigned char f[MAX_FRAME_LEN];
    int n = 0, count = 0;
    while (GetSendBuffer(f, &n)) {
        EXPECT_EQ(f[3], count % 256);
        FreeSendHead();
        ++count;
    }
    EXPECT_EQ(count, SEND_RING_SLOTS - 1);
    // Frames the length byte cannot describe are not queued.
    const Bytes big(300, 0xF3);
    PutToSendBuffer(big.data(), int(big.size()));
    PutToSendBuffer(big.data(), 0);
    EXPECT_EQ(GetSendBuffer(f, &n), 0);
}

TEST(SendRing, TheParserLeavesOnlyAnIncompleteFrame)
{
    struct Row {
        Bytes in;
        int used;
    } rows[] = {
        {{0xF3}, 0},
        {{0xF3, 0x04, 0x7E}, 0},
        {{0x00, 0x11, 0xF3, 0x06}, 2},
        {{0xF3, 0x04, 0x7E, 0xF4, 0xF3}, 4},
        {{0xF3, 0x02, 0x00}, 3},
        {{0xF3, 0x04, 0x7E, 0x00}, 4},
        {{0xF3, 0xFF, 0x01}, 3},       // no frame is that long
        {{0xF3, 0x05, 0x01}, 3},       // a heartbeat is 4 bytes
        {{0xF3, 0x07, 0x07, 0x01}, 0}, // a mouse-control frame may follow
        {{0x00, 0xF3, 0x0B, 0x7E}, 1}, // an unknown command's frame may be 11 long
        {{0xF3, 0x0C, 0x7E, 0x00}, 4}, // but not 12
    };
    for (const Row &r : rows)
        EXPECT_EQ(ProcessReceivedData(r.in.data(), int(r.in.size())), r.used) << r.in.size();
}

} // namespace
