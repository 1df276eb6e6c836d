// The TCP client and UDP broadcast objects against plain kernel sockets on
// loopback addresses: frames cut from the stream, the peer's keep-alive,
// frames that reach the end of the receive buffer, and datagrams kept whole
// with their senders.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <cstring>
#include <string>

#include "boardcomm/lan_sockets.h"
#include "foundation/debug_log.h"
#include "support/loopback_peers.h"
#include "support/temp_folders.h"

using tavimo::test::Bytes;
using tavimo::test::LoopbackTcpServer;
using tavimo::test::LoopbackUdpPeer;

namespace {

const Bytes kKeepAlive = {0x7E, 0x04, 0x00, 0x00, 0x00, 0xCE};

// 7E, L, payload (L - 1 bytes), CE: L + 2 bytes in all.
Bytes Frame(const Bytes &payload)
{
    Bytes f = {0x7E, static_cast<uint8_t>(payload.size() + 1)};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0xCE);
    return f;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class TcpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(server.port(), 0);
        ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.port(), 1000), 0);
        ASSERT_TRUE(server.acceptClient(1000));
        ASSERT_TRUE(client.IsConnected());
    }

    // The next frame the client hands out, empty when none within `ms`.
    Bytes Next(int bufLen = 512, int ms = 300)
    {
        Bytes buf(static_cast<size_t>(bufLen) + 16, 0xEE);
        const int n = client.ReadData(buf.data(), bufLen, ms);
        EXPECT_GE(n, 0);
        // Nothing beyond the caller's length is ever written.
        for (size_t i = static_cast<size_t>(bufLen); i < buf.size(); ++i)
            EXPECT_EQ(buf[i], 0xEE) << "byte " << i;
        buf.resize(static_cast<size_t>(std::max(n, 0)));
        return buf;
    }

    LoopbackTcpServer server;
    QTcpClientSocket client;
};

TEST_F(TcpClientTest, FramesAreCutFromTheStreamAndGarbageBeforeTheStartByteIsDropped)
{
    const Bytes a = Frame({0x00, 0xFA, 0x01, 0x02});
    const Bytes b = Frame({0x00, 0x7A, 0x52});
    ASSERT_TRUE(server.send(Cat({{0x01, 0xCE, 0x00, 0x55}, a, {0x13}, b})));
    EXPECT_EQ(Next(), a);
    EXPECT_EQ(Next(), b);
    EXPECT_TRUE(Next(512, 30).empty());
}

TEST_F(TcpClientTest, KeepAliveAloneIsDroppedButKeptWhenItArrivesWithAFrame)
{
    const Bytes data = Frame({0x00, 0xFA, 0x10, 0x20, 0x30});
    ASSERT_TRUE(server.send(kKeepAlive));
    EXPECT_TRUE(Next(512, 50).empty());
    EXPECT_EQ(client.PendingBytes(), 0);

    // Coalesced with a frame it is an ordinary frame of the stream.
    ASSERT_TRUE(server.send(Cat({kKeepAlive, data})));
    EXPECT_EQ(Next(), kKeepAlive);
    EXPECT_EQ(Next(), data);

    ASSERT_TRUE(server.send(data));
    EXPECT_EQ(Next(), data);
}

TEST_F(TcpClientTest, AFrameArrivingInPiecesIsHandedOutWholeOnceComplete)
{
    const Bytes f = Frame({0x00, 0xFA, 1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(server.send(Bytes(f.begin(), f.begin() + 5)));
    EXPECT_TRUE(Next(512, 40).empty()); // never a partial frame
    ASSERT_TRUE(server.send(Bytes(f.begin() + 5, f.end())));
    EXPECT_EQ(Next(), f);
}

TEST_F(TcpClientTest, FramesRunningAcrossTheEndOfTheBufferComeOutWholeAndInOrder)
{
    // Well over two buffers' worth in one go, with frame sizes that do not
    // divide the buffer: frames are split where a receive stops at the end of
    // the buffer and continue from its front.
    std::vector<Bytes> frames;
    Bytes stream;
    for (int i = 0; i < 40; ++i) {
        Bytes payload(static_cast<size_t>(200 + (i * 37) % 55));
        for (size_t k = 0; k < payload.size(); ++k)
            payload[k] = static_cast<uint8_t>(i * 7 + k);
        frames.push_back(Frame(payload));
        stream.insert(stream.end(), frames.back().begin(), frames.back().end());
    }
    ASSERT_GT(stream.size(), 2u * QTcpClientSocket::kBufSize);
    ASSERT_TRUE(server.send(stream));
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(Next(), frames[i]) << "frame " << i;
    EXPECT_EQ(client.PendingBytes(), 0);
}

TEST_F(TcpClientTest, AFrameLongerThanTheCallersBufferIsDroppedNotCopied)
{
    const Bytes big = Frame(Bytes(30, 0x41));
    const Bytes small = Frame({0x00, 0xFA, 0x01});
    ASSERT_TRUE(server.send(Cat({big, small})));
    EXPECT_EQ(Next(16), small); // Next checks nothing is written past 16 bytes
}

TEST_F(TcpClientTest, SendDataReachesThePeer)
{
    const Bytes hello = {0x7E, 0x04, 0x00, 0x7A, 0x52, 0xCE};
    EXPECT_EQ(client.SendData(hello.data(), static_cast<int>(hello.size())), 6);
    EXPECT_EQ(server.receive(6, 1000), hello);
}

TEST_F(TcpClientTest, TheServerClosingEndsTheLink)
{
    server.closeClient();
    Bytes buf(64);
    QElapsedTimer t;
    t.start();
    int n = 0;
    while (client.IsConnected() && t.elapsed() < 30000)
        n = client.ReadData(buf.data(), 64, 50);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_LE(n, 0);
    EXPECT_EQ(client.ReadData(buf.data(), 64, 50), -1);
    EXPECT_EQ(client.SendData(buf.data(), 4), -1);
}

TEST_F(TcpClientTest, AnotherConnectionStartsWithAnEmptyBuffer)
{
    const Bytes f = Frame({0x00, 0xFA, 0x09, 0x08});
    ASSERT_TRUE(server.send(Bytes(f.begin(), f.begin() + 4))); // half a frame
    EXPECT_TRUE(Next(512, 40).empty());

    LoopbackTcpServer second;
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", second.port(), 1000), 0);
    ASSERT_TRUE(second.acceptClient(1000));
    EXPECT_TRUE(server.clientClosed(1000));
    const Bytes g = Frame({0x00, 0xFA, 0x01, 0x02});
    ASSERT_TRUE(second.send(g));
    EXPECT_EQ(Next(), g);
}

TEST(TcpClient, RefusesBadArgumentsAndUnreachablePeers)
{
    QTcpClientSocket client;
    unsigned char buf[16];
    EXPECT_EQ(client.ReadData(buf, 16, 10), -1); // not connected
    EXPECT_EQ(client.SendData(buf, 4), -1);

    LoopbackTcpServer closed;
    const int port = closed.port();
    closed.closeListener();
    struct Case {
        const char *host;
        int port;
        int timeout;
    };
    for (const Case &c :
         {Case{nullptr, 80, 100}, Case{"", 80, 100}, Case{"127.0.0.1", 0, 100}, Case{"127.0.0.1", -5, 100},
          Case{"127.0.0.1", 70000, 100}, Case{"127.0.0.1", port, 0}, Case{"127.0.0.1", port, 500}}) {
        EXPECT_EQ(client.ConnectToServer(c.host, c.port, c.timeout), 1) << (c.host ? c.host : "null") << ":" << c.port;
        EXPECT_FALSE(client.IsConnected());
    }

    LoopbackTcpServer server;
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.port(), 1000), 0);
    EXPECT_EQ(client.ReadData(nullptr, 16, 10), -1);
    EXPECT_EQ(client.ReadData(buf, 0, 10), -1);
    EXPECT_EQ(client.ReadData(buf, 16, 0), -1);
    EXPECT_EQ(client.SendData(nullptr, 4), -1);
    EXPECT_EQ(client.SendData(buf, 0), -1);

    // Ending the link from this side.
    client.DisconnectedByServer();
    EXPECT_FALSE(client.IsConnected());
    ASSERT_TRUE(server.acceptClient(1000));
    EXPECT_TRUE(server.clientClosed(1000));
}

// ------------------------------------------------------------------ UDP

class UdpBroadcastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.ok());
        udp.SetBroadcastAddress(QHostAddress(QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(udp.BindPort(peer.port(), 0));
        ASSERT_GT(udp.LocalPort(), 0);
    }

    LoopbackUdpPeer peer;
    QUdpBroadcast udp;
};

TEST_F(UdpBroadcastTest, ByDefaultItSendsToTheLimitedBroadcastAddress)
{
    QUdpBroadcast fresh;
    EXPECT_EQ(fresh.BroadcastAddress(), QHostAddress(QHostAddress::Broadcast));
}

TEST_F(UdpBroadcastTest, RequestReachesThePeerAndRepliesAreQueuedWholeWithTheirSenders)
{
    LoopbackUdpPeer other("127.0.0.2");
    ASSERT_TRUE(other.ok());
    const Bytes request = {0xFF, 0x04, 0x02, 0x05};
    Bytes got;
    int fromPort = 0;
    // The reply comes before the send returns: the send waits for it.
    ASSERT_TRUE(peer.sendTo("127.0.0.1", udp.LocalPort(), {0x61, 0xFF, 0x01}));
    EXPECT_EQ(udp.SendBroadcast(request.data(), 4, 200), 4);
    ASSERT_TRUE(peer.receive(&got, 1000, nullptr, &fromPort));
    EXPECT_EQ(got, request);
    EXPECT_EQ(fromPort, udp.LocalPort());

    ASSERT_TRUE(other.sendTo("127.0.0.1", udp.LocalPort(), {0xFE, 0x5E, 0x02, 0x03, 0x04}));

    unsigned char buf[94];
    QHostAddress sender;
    quint16 senderPort = 0;
    // A short datagram is handed out alone; it never borrows bytes of the next.
    EXPECT_EQ(udp.ReadData(buf, 94, 200, &sender, &senderPort), 3);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{0x61, 0xFF, 0x01}));
    EXPECT_EQ(sender, QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(senderPort, peer.port());

    QElapsedTimer t;
    t.start();
    int n = -1;
    while ((n = udp.ReadData(buf, 94, 200, &sender)) < 0 && t.elapsed() < 30000) {
    }
    EXPECT_EQ(n, 5);
    EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{0xFE, 0x5E, 0x02, 0x03, 0x04}));
    EXPECT_EQ(sender, QHostAddress(QStringLiteral("127.0.0.2")));
}

TEST_F(UdpBroadcastTest, NothingWaitingGivesMinusOneAtOnce)
{
    unsigned char buf[16];
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(udp.ReadData(buf, 16, 200), -1);
    EXPECT_LT(t.elapsed(), 100);
}

TEST_F(UdpBroadcastTest, ALongDatagramIsCutToTheBufferAndTheNextStaysWhole)
{
    Bytes longOne(300);
    for (size_t i = 0; i < longOne.size(); ++i)
        longOne[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(peer.sendTo("127.0.0.1", udp.LocalPort(), longOne));
    ASSERT_TRUE(peer.sendTo("127.0.0.1", udp.LocalPort(), {9, 8, 7}));
    const uint8_t x = 0;
    ASSERT_EQ(udp.SendBroadcast(&x, 1, 200), 1);

    unsigned char buf[40];
    std::memset(buf, 0xEE, sizeof buf);
    QElapsedTimer t;
    t.start();
    int n;
    while ((n = udp.ReadData(buf, 32, 100)) < 0 && t.elapsed() < 30000) {
    }
    EXPECT_EQ(n, 32);
    EXPECT_EQ(Bytes(buf, buf + 32), Bytes(longOne.begin(), longOne.begin() + 32));
    EXPECT_EQ(buf[32], 0xEE);
    t.restart();
    while ((n = udp.ReadData(buf, 32, 100)) < 0 && t.elapsed() < 30000) {
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{9, 8, 7}));
}

TEST_F(UdpBroadcastTest, DatagramsBeyondTheBufferAreDroppedWholeUntilReadersMakeRoom)
{
    // Four of 1000 bytes fit in 4096; the fifth does not, and is not cut.
    for (uint8_t i = 1; i <= 5; ++i)
        ASSERT_TRUE(peer.sendTo("127.0.0.1", udp.LocalPort(), Bytes(1000, i)));
    const uint8_t x = 0;
    ASSERT_EQ(udp.SendBroadcast(&x, 1, 200), 1);
    // Loopback delivers in order; give the last one a moment to be queued.
    LoopbackUdpPeer probe;
    ASSERT_TRUE(probe.sendTo("127.0.0.1", udp.LocalPort(), {0xAB}));

    std::vector<int> firstBytes;
    unsigned char buf[1000];
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        const int n = udp.ReadData(buf, 1000, 100);
        if (n > 0)
            firstBytes.push_back(n == 1000 ? buf[0] : -buf[0]);
        if (!firstBytes.empty() && firstBytes.back() == -0xAB)
            break;
    }
    EXPECT_EQ(firstBytes, (std::vector<int>{1, 2, 3, 4, -0xAB}));
}

TEST_F(UdpBroadcastTest, StopEmptiesTheQueueAndBadArgumentsAreRefused)
{
    unsigned char buf[8] = {};
    EXPECT_EQ(udp.SendBroadcast(nullptr, 4, 100), -1);
    EXPECT_EQ(udp.SendBroadcast(buf, 0, 100), -1);
    EXPECT_EQ(udp.SendBroadcast(buf, 4, 0), -1);
    EXPECT_EQ(udp.ReadData(nullptr, 4, 100), -1);
    EXPECT_EQ(udp.ReadData(buf, 0, 100), -1);
    EXPECT_EQ(udp.ReadData(buf, 4, 0), -1);

    ASSERT_TRUE(peer.sendTo("127.0.0.1", udp.LocalPort(), {1, 2, 3}));
    ASSERT_EQ(udp.SendBroadcast(buf, 1, 200), 1);
    udp.StopBroardcast();
    EXPECT_EQ(udp.LocalPort(), 0);
    EXPECT_EQ(udp.ReadData(buf, 8, 100), -1);
    EXPECT_EQ(udp.SendBroadcast(buf, 1, 100), -1);

    EXPECT_FALSE(udp.BindPort(0, 0));
    EXPECT_FALSE(udp.BindPort(70000, 0));
    EXPECT_FALSE(udp.BindPort(peer.port(), -1));
    // A port already taken by another socket.
    EXPECT_FALSE(udp.BindPort(peer.port(), peer.port()));
}

} // namespace

namespace {

size_t Occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

// A machine without a route fails the broadcast of every scan pass: the log
// says so once when it starts failing and once when it works again, and the
// toolkit says nothing on stderr however often the failing socket is asked.
TEST_F(UdpBroadcastTest, AFailingBroadcastIsLoggedOnceAndLeavesStderrQuiet)
{
    tavimo::test::TempFolders folders;
    const int savedLevel = g_nDebugLevel;
    g_nDebugLevel = 8;
    ResetLogRun();
    const unsigned char request[4] = {0xFF, 0x04, 0x02, 0x05};
    unsigned char buf[16];

    // An IPv6 destination cannot be reached from the IPv4 socket: the send
    // fails, nothing leaves the machine, and the socket is left unbound. Each
    // pass binds a socket again, as the LAN search does.
    udp.SetBroadcastAddress(QHostAddress(QStringLiteral("::1")));
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(udp.BindPort(peer.port(), 0));
        EXPECT_EQ(udp.SendBroadcast(request, 4, 50), -1);
        EXPECT_FALSE(udp.WaitForData(20));
        EXPECT_EQ(udp.ReadData(buf, 16, 20), -1);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");

    udp.SetBroadcastAddress(QHostAddress(QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(udp.BindPort(peer.port(), 0));
    EXPECT_EQ(udp.SendBroadcast(request, 4, 50), 4);
    EXPECT_EQ(udp.SendBroadcast(request, 4, 50), 4);

    FlushDebugLog();
    CloseLogFiles();
    g_nDebugLevel = savedLevel;
    QFile f(QString::fromStdString(folders.userConfig()) + "/debug_com.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string log = f.readAll().toStdString();
    EXPECT_EQ(Occurrences(log, "send to ::1:"), 1u) << log;
    EXPECT_EQ(Occurrences(log, "works again"), 1u) << log;
    ResetLogRun();
}
