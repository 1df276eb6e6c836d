// EM boards behind serial-to-Ethernet modules on loopback addresses: the
// search and port query, the choice of the configured module, the handshake,
// the scan pass, the reader and the settings dialog's check, through the real
// pool and pointer pipeline.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "boardcomm/em_board.h"
#include "boardcomm/lan_board.h"
#include "boardcomm/lan_sockets.h"
#include "foundation/debug_log.h"
#include "ir_board_fixture.h"
#include "platform/service_registry.h"
#include "support/clock_pusher.h"
#include "support/em_serial_board.h"
#include "support/events_until.h"
#include "support/fake_lan_module.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

constexpr int kPenDownFreq = 22000; // inside the pen window of firmware type 37

FakeLanNetwork::Module At(const std::string &ip, uint8_t macTail)
{
    FakeLanNetwork::Module m;
    m.ip = ip;
    m.mac = {{0x00, 0x1B, 0x5E, 0x40, 0x00, macTail}};
    return m;
}

std::string MacOf(const LANPARAM &p)
{
    char t[13];
    std::snprintf(t, sizeof t, "%02X%02X%02X%02X%02X%02X", p.mac[0], p.mac[1], p.mac[2], p.mac[3], p.mac[4], p.mac[5]);
    return t;
}

std::vector<LANPARAM> Table()
{
    LANPARAM t[LAN_MODULE_MAX];
    const int n = LAN_CopyModuleTable(t);
    return std::vector<LANPARAM>(t, t + n);
}

// A listener whose queue of links is full: the kernel drops every further
// connection request unanswered, as for a module gone from the network, so a
// connect to it ends only at the connecting side's own limit.
class FullListener {
public:
    explicit FullListener(const char *ip)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &a.sin_addr);
        socklen_t len = sizeof a;
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            listen(m_listen, 0) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        // A queue of length 0 holds one link, never taken here.
        m_filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_filler >= 0 && connect(m_filler, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~FullListener()
    {
        if (m_filler >= 0)
            close(m_filler);
        if (m_listen >= 0)
            close(m_listen);
    }
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;
    int port() const { return m_port; } // 0 when it could not be set up

private:
    int m_listen = -1;
    int m_filler = -1;
    int m_port = 0;
};

// A program clock on which every look costs 100 ms, as on a machine that
// takes that long over each reply. A sleep first lets the modules answer (in
// real time), so their replies all wait in the socket when a window opens.
class CostlyLookClock : public tavimo::platform::Clock {
public:
    static constexpr int kLookMs = 100;
    CostlyLookClock(FakeClock &base, const FakeLanNetwork &net) : m_base(base), m_net(net) {}
    tavimo::platform::LocalTime localNow() override { return m_base.localNow(); }
    int64_t monotonicMs() override { return m_now.fetch_add(kLookMs); }
    void sleepMs(int64_t ms) override
    {
        WaitFor([&] { return !m_net.holdsRequest(); }, 30000);
        m_now += ms;
    }

private:
    FakeClock &m_base;
    const FakeLanNetwork &m_net;
    std::atomic<int64_t> m_now{1000000};
};

class LanBoard : public IrBoardTest {
protected:
    void SetUp() override
    {
        IrBoardTest::SetUp();
        g_nDualMode = 0;
        g_nManufacture = 0;
    }
    void TearDown() override
    {
        IrBoardTest::TearDown();
        LAN_ResetNetConfig();
    }

    void start()
    {
        net.start();
        net.pointDriverHere();
    }
    // The module the settings name: by IP (mode 1) or by MAC (mode 2).
    void choose(int mode, const FakeLanNetwork::Module &m)
    {
        g_stLanParam.enableLan = mode;
        std::snprintf(g_stLanParam.IP, sizeof g_stLanParam.IP, "%s", m.ip.c_str());
        std::memcpy(g_stLanParam.mac, m.mac.data(), 6);
        g_stLanParam.port = 0;
    }
    int lanSlot() const { return g_cPool.GetSeq(LAN_COM_NO); }
    CONNECTINFO slot() const
    {
        const int s = lanSlot();
        return s >= 0 ? g_cPool.ConInfo[s] : CONNECTINFO{};
    }

    // Waits, generously, until a thread (the reader) sleeps on the clock.
    void awaitSleeper()
    {
        ASSERT_TRUE(WaitFor([&] { return h.clock.waitingSleepers() > 0; }, 30000)) << "nothing sleeps on the clock";
    }
    // Moves the clock by ms once the reader sleeps, and waits until it has
    // looked at the new time and sleeps again.
    void step(int ms)
    {
        awaitSleeper();
        h.clock.advance(ms);
        awaitSleeper();
    }
    // Moves the clock a millisecond at a time until cond holds (at most maxMs
    // of it), and only while the reader sleeps on it and the module has taken
    // all the reader sent: a report the reader took and has not shown yet is
    // never outrun, so the clock then stands where the reader took the last
    // report. Bytes cross the loopback link in real time, so the peers get a
    // few real milliseconds before each step.
    bool stepUntil(const std::function<bool()> &cond, int maxMs = 50)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int moved = 0; std::chrono::steady_clock::now() < end;) {
            if (EventsUntil(cond, 20))
                return true;
            if (!WaitFor([&] { return h.clock.waitingSleepers() > 0; }, 1000) || cond() || net.holdsLinkBytes(0))
                continue;
            if (moved == maxMs)
                return false; // the reader is done with the last step and cond still fails
            h.clock.advance(1);
            ++moved;
        }
        return false;
    }
    // Runs a search of the modules (and whatever follows it). The driver
    // sleeps a settle time on the program's clock and then listens for the
    // rest of its window in real time, as on a real network; a module thread
    // the machine holds back would answer after the window. So the clock
    // stands meanwhile and moves only while a thread sleeps on it and no
    // request waits for the modules: the settle ends once they have answered.
    template <typename F>
    auto answered(F &&search) -> decltype(search())
    {
        struct BackToAuto {
            FakeClock &clock;
            ~BackToAuto() { clock.setMode(FakeClock::Mode::Auto); }
        } back{h.clock};
        h.clock.setMode(FakeClock::Mode::Manual);
        ClockPusher push(h.clock, [this] { return h.clock.waitingSleepers() > 0 && !net.holdsRequest(); });
        return search();
    }
    // The scan pass connects the module's board and its reader runs.
    void connectBoard(const FakeLanNetwork::Module &m)
    {
        choose(1, m);
        ASSERT_EQ(answered(LANDEV_Scan), 0);
        ASSERT_GE(lanSlot(), 0);
        ASSERT_TRUE(WaitFor([&] { return readerRunning(LAN_COM_NO) && net.connections(0) == 2; }, 30000));
    }

    FakeLanNetwork net;
};

TEST_F(LanBoard, SearchKeepsWellFormedRepliesFromTheHostsTheyAnnounce)
{
    FakeLanNetwork::Module a = At("127.0.0.2", 0x02), b = At("127.0.0.3", 0x03);
    FakeLanNetwork::Module badSum = At("127.0.0.4", 0x04);
    badSum.badSearchChecksum = true;
    FakeLanNetwork::Module spoof = At("127.0.0.5", 0x05); // says it is 127.0.0.6
    spoof.announcedIp = "127.0.0.6";
    FakeLanNetwork::Module portFromElsewhere = At("127.0.0.7", 0x07);
    portFromElsewhere.portReplyFromIp = "127.0.0.8";
    FakeLanNetwork::Module noPort = At("127.0.0.9", 0x09);
    noPort.answerPortQuery = false;
    for (const auto &m : {a, b, badSum, spoof, portFromElsewhere, noPort})
        net.add(m);
    start();

    answered(LAN_SearchModules);
    std::vector<LANPARAM> t = Table();
    std::sort(t.begin(), t.end(), [](const LANPARAM &x, const LANPARAM &y) { return std::strcmp(x.IP, y.IP) < 0; });
    ASSERT_EQ(t.size(), 4u);
    struct Want {
        const char *ip;
        const char *mac;
        int port;
    } want[] = {{"127.0.0.2", "001B5E400002", net.tcpPort(0)},
                {"127.0.0.3", "001B5E400003", net.tcpPort(1)},
                {"127.0.0.7", "001B5E400007", 0}, // its port reply came from another host
                {"127.0.0.9", "001B5E400009", 0}};
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_STREQ(t[i].IP, want[i].ip);
        EXPECT_EQ(MacOf(t[i]), want[i].mac);
        EXPECT_EQ(t[i].port, want[i].port) << want[i].ip;
    }
    EXPECT_EQ(net.searches(), 1);
    EXPECT_EQ(net.portQueries(), 4) << "one query per stored module";
}

TEST_F(LanBoard, AModuleSilentAtThePortQueryKeepsThePortItGaveBefore)
{
    net.add(At("127.0.0.2", 0x02));
    net.add(At("127.0.0.3", 0x03));
    start();
    answered(LAN_SearchModules);
    ASSERT_EQ(Table().size(), 2u);
    // Next time the first module is gone, so the second takes its place in
    // the table, and the second does not answer the port query: it keeps its
    // own port, not the one its place held.
    net.configure(0, [](FakeLanNetwork::Module &m) { m.answerSearch = false; });
    net.configure(1, [](FakeLanNetwork::Module &m) { m.answerPortQuery = false; });
    answered(LAN_SearchModules);
    const std::vector<LANPARAM> t = Table();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_STREQ(t[0].IP, "127.0.0.3");
    EXPECT_EQ(t[0].port, net.tcpPort(1));
}

TEST_F(LanBoard, TheListeningEndsAtANinthModuleOrAfter300ms)
{
    for (int i = 0; i < 9; ++i)
        net.add(At("127.0.0." + std::to_string(2 + i), static_cast<uint8_t>(0x10 + i)));
    start();
    CostlyLookClock costly(h.clock, net);
    struct Case {
        const char *name;
        bool costlyLooks; // every look at the program's clock costs 100 ms
        int stored;
    } cases[] = {
        {"a ninth module", false, 8},
        // Replies looked at 100 and 200 ms into the window count; at 300 ms
        // the window is over.
        {"300 ms on the program's clock", true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QUdpBroadcast udp;
        LANPARAM table[LAN_MODULE_MAX] = {};
        const int64_t before = h.clock.monotonicMs();
        if (c.costlyLooks) {
            tavimo::platform::ScopedService<tavimo::platform::Clock> slow(&costly);
            EXPECT_EQ(LAN_SearchSEM40Module(&udp, table), c.stored);
        } else {
            EXPECT_EQ(answered([&] { return LAN_SearchSEM40Module(&udp, table); }), c.stored);
            // 100 ms settle, then the ninth reply ends the 300 ms of listening early.
            EXPECT_LT(h.clock.monotonicMs() - before, 100 + 300);
        }
        for (int i = 0; i < c.stored; ++i)
            EXPECT_EQ(table[i].mac[5], 0x10 + i) << "replies stored in the order they came";
        if (c.stored < LAN_MODULE_MAX) {
            EXPECT_EQ(table[c.stored].IP[0], 0) << "nothing stored after the window";
        }
        EXPECT_EQ(udp.LocalPort(), 0) << "the socket is closed";
    }
}

TEST_F(LanBoard, AnUnansweredSearchListensInOneWaitNotInSlicesOfTheProgramsClock)
{
    start();
    QUdpBroadcast udp;
    LANPARAM table[LAN_MODULE_MAX] = {};
    const int64_t before = h.clock.monotonicMs();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(answered([&] { return LAN_SearchSEM40Module(&udp, table); }), 0);
    // Only the 100 ms settle is slept on the program's clock. The send's wait
    // of 100 ms for a first reply and the 300 ms window are blocking receives
    // (which an idle scan pass then costs two wake-ups), in real time.
    EXPECT_EQ(h.clock.monotonicMs() - before, 100);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100 + 300));
    EXPECT_EQ(net.searches(), 1);
}

TEST_F(LanBoard, TheConfiguredModuleIsFoundByIpOrByMac)
{
    const FakeLanNetwork::Module a = At("127.0.0.2", 0x02), b = At("127.0.0.3", 0x03);
    net.add(a);
    net.add(b);
    start();
    answered(LAN_SearchModules);
    struct Case {
        int mode;
        const char *ip;
        uint8_t macTail;
        int result;
        int module; // whose port and address complete the record
    } cases[] = {
        {1, "127.0.0.3", 0x77, 0, 1},  {2, "0.0.0.0", 0x02, 0, 0},     {1, "127.0.0.9", 0x02, 1, -1},
        {2, "127.0.0.2", 0x77, 1, -1}, {0, "127.0.0.2", 0x02, -1, -1},
    };
    for (const Case &c : cases) {
        LANPARAM r{};
        r.enableLan = c.mode;
        std::snprintf(r.IP, sizeof r.IP, "%s", c.ip);
        std::memcpy(r.mac, a.mac.data(), 6);
        r.mac[5] = c.macTail;
        EXPECT_EQ(LAN_FindModule(&r), c.result) << c.mode << " " << c.ip;
        if (c.module >= 0) {
            const FakeLanNetwork::Module &m = c.module == 0 ? a : b;
            EXPECT_EQ(r.port, net.tcpPort(c.module));
            EXPECT_EQ(std::string(r.IP), m.ip);
            EXPECT_EQ(r.mac[5], m.mac[5]);
        }
    }
    EXPECT_EQ(LAN_FindModule(nullptr), -1);
}

TEST_F(LanBoard, TheScanConnectsTheModulesBoardAndItsReaderReadsIt)
{
    FakeLanNetwork::Module m = At("127.0.0.2", 0x02);
    net.add(m);
    start();
    connectBoard(m);
    const CONNECTINFO c = slot();
    EXPECT_EQ(c.comNo, LAN_COM_NO);
    EXPECT_EQ(c.connectType, 7);
    EXPECT_EQ(c.boardType, 1);
    EXPECT_EQ(c.firmwareType[1], 37);
    EXPECT_EQ(c.subType, 0);
    EXPECT_EQ(c.calibrateFlag, 1);
    EXPECT_EQ(c.nFamilyParam, 1024);
    EXPECT_EQ(c.CalibratePoints, 50);
    EXPECT_EQ(c.CalibrateOffset, 50);
    EXPECT_EQ(c.CalibrateJump, 500);
    EXPECT_EQ(c.nFreqClock, 3600000);
    EXPECT_EQ(std::string(c.SN).rfind("MVE-", 0), 0u) << c.SN;
    EXPECT_EQ(g_stLanParam.port, net.tcpPort(0));
    // The scan's own link carried exactly the handshake and was closed; the
    // reader holds the second.
    EXPECT_EQ(net.count(0, 0x10), 1);
    EXPECT_TRUE(net.connected(0));

    // A later pass leaves the connected board alone.
    const int searches = net.searches();
    EXPECT_EQ(LANDEV_Scan(), 0);
    EXPECT_EQ(net.searches(), searches);
    EXPECT_EQ(net.connections(0), 2);
}

TEST_F(LanBoard, StrokesAreReadHeartbeatsAnsweredAndThePenLiftedAfter80ms)
{
    FakeLanNetwork::Module m = At("127.0.0.2", 0x02);
    net.add(m);
    start();
    connectBoard(m);
    h.calibrate(LAN_COM_NO);
    h.setStatus(LAN_COM_NO, COM_STATUS_TEST_PAGE);
    h.clock.setMode(FakeClock::Mode::Manual);

    net.send(0, EmSerialBoard::Heartbeat(0x33));
    ASSERT_TRUE(stepUntil([&] { return net.count(0, 0x52) == 1; }));
    EXPECT_EQ(net.frames(0).back(), (Bytes{0x7E, 0x04, 0x00, 0x7A, 0x52, 0xCE}));

    const int lifts = h.hub.count("PenLeftBoard");
    const int before = h.hub.count("GetTestPoint");
    // Garbage before a frame, and a frame cut in two on the link.
    const Bytes pen = EmSerialBoard::Pen(1200, 2300, kPenDownFreq);
    net.send(0, {0x00, 0x13, 0xCE, pen[0], pen[1], pen[2], pen[3]});
    step(1); // the reader takes the first part and waits in vain for the rest
    net.send(0, Bytes(pen.begin() + 4, pen.end()));
    ASSERT_TRUE(stepUntil([&] { return h.hub.waitFor("GetTestPoint", before + 1, 1); }));
    const TESTPOINTINFO p = h.hub.events("GetTestPoint").back().args.at(2).value<TESTPOINTINFO>();
    EXPECT_EQ(p.penType, 1);
    EXPECT_EQ(p.OrgX, 1200);
    EXPECT_EQ(p.OrgY, 2300);

    step(79);
    EXPECT_FALSE(h.hub.waitFor("PenLeftBoard", lifts + 1, 20)) << "79 ms after the report the pen is still down";
    step(1);
    EXPECT_TRUE(h.hub.waitFor("PenLeftBoard", lifts + 1));
    step(200);
    EXPECT_FALSE(h.hub.waitFor("PenLeftBoard", lifts + 2, 20)) << "exactly one lift";
}

TEST_F(LanBoard, EightSecondsWithoutDataEndTheReader)
{
    FakeLanNetwork::Module m = At("127.0.0.2", 0x02);
    net.add(m);
    start();
    connectBoard(m);
    h.clock.setMode(FakeClock::Mode::Manual);
    net.send(0, EmSerialBoard::Heartbeat(1));
    ASSERT_TRUE(stepUntil([&] { return net.count(0, 0x52) == 1; }));
    // 7999 ms after the last data the reader has found its link empty once
    // more and still reads: it answers the next heartbeat.
    step(7999);
    net.send(0, EmSerialBoard::Heartbeat(2));
    ASSERT_TRUE(stepUntil([&] { return net.count(0, 0x52) == 2; }, 1)) << "the reader gave up before 8000 ms";

    // At 8000 ms it gives the board up, and 250 ms later closes the link and
    // frees its slot.
    step(8000);
    step(249);
    EXPECT_GE(lanSlot(), 0) << "the slot is freed before the pause after the last read is over";
    EXPECT_TRUE(net.connected(0));
    h.clock.advance(1);
    EXPECT_TRUE(WaitFor([&] { return lanSlot() < 0; }, 30000)) << "the reader still holds its slot at 8250 ms";
    EXPECT_TRUE(WaitFor([&] { return !net.connected(0); }, 30000)) << "the link is closed";
    EXPECT_EQ(net.count(0, 0x52), 2);
}

TEST_F(LanBoard, AFailedStepConnectsNothing)
{
    FullListener full("127.0.0.2");
    struct Case {
        const char *name;
        std::function<void(FakeLanNetwork::Module &)> module;
        int mode;        // how the settings name the module
        uint8_t macTail; // of the MAC the settings name
        int connections; // TCP links the scan made
        int atLeastMs;   // real time the pass takes at least
    } cases[] = {
        {"wrong end byte", [](FakeLanNetwork::Module &m) { m.handshakeEnd = 0xCD; }, 1, 0x02, 1, 0},
        {"wrong sum", [](FakeLanNetwork::Module &m) { m.badHandshakeSum = true; }, 1, 0x02, 1, 0},
        {"no such MAC", [](FakeLanNetwork::Module &) {}, 2, 0x66, 0, 0},
        {"no port", [](FakeLanNetwork::Module &m) { m.reportedPort = 0; }, 1, 0x02, 0, 0},
        // The search's 300 ms window, then the connect's limit of 1 s.
        {"link never taken", [&](FakeLanNetwork::Module &m) { m.reportedPort = full.port(); }, 1, 0x02, 0, 300 + 1000},
    };
    ASSERT_GT(full.port(), 0);
    FakeLanNetwork::Module m = At("127.0.0.2", 0x02);
    net.add(m);
    start();
    int links = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        net.configure(0, [&](FakeLanNetwork::Module &x) {
            x = m;
            c.module(x);
        });
        FakeLanNetwork::Module named = m;
        named.mac[5] = c.macTail;
        choose(c.mode, named);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(answered(LANDEV_Scan), 1);
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(c.atLeastMs));
        EXPECT_LT(lanSlot(), 0);
        links += c.connections;
        EXPECT_EQ(net.connections(0), links);
    }
    g_stLanParam.enableLan = 0;
    const int searches = net.searches();
    EXPECT_EQ(LANDEV_Scan(), 1);
    EXPECT_EQ(net.searches(), searches) << "LAN off: no search";
}

TEST_F(LanBoard, ASilentModuleFailsTheHandshakeWithinItsTimeLimit)
{
    TempFolders folders;
    const int savedLevel = g_nDebugLevel;
    g_nDebugLevel = LOG_LEVEL_DETAIL;
    ResetLogRun();
    FakeLanNetwork::Module m = At("127.0.0.2", 0x02);
    m.answerHandshake = false;
    net.add(m);
    start();
    choose(1, m);
    const auto t0 = std::chrono::steady_clock::now();
    // The program's clock stands while the scan reads (nothing sleeps on it),
    // so the limit is the handshake's 3 s in reads of 100 ms each.
    EXPECT_EQ(answered(LANDEV_Scan), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(3000));
    FlushDebugLog();
    CloseLogFiles();
    g_nDebugLevel = savedLevel;
    QFile f(QString::fromStdString(folders.userConfig()) + "/debug_com.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromLatin1(f.readAll());
    ResetLogRun();
    EXPECT_EQ(log.count(QStringLiteral("read data failed")), 30) << "not 3 s of 100 ms reads";
    EXPECT_EQ(log.count(QStringLiteral("lan handshake failed")), 1);
    EXPECT_LT(lanSlot(), 0);
    EXPECT_EQ(net.count(0, 0x10), 1);
}

TEST_F(LanBoard, AReaderThatCannotMakeItsLinkEndsTheConnection)
{
    FullListener full("127.0.0.2");
    ASSERT_GT(full.port(), 0);
    FakeLanNetwork::Module m = At("127.0.0.2", 0x02);
    net.add(m);
    start();
    // The connect waits in real time, not on the program's clock, so its limit
    // is bounded in real time: from below, and from above with a margin far
    // beyond what a loaded machine adds to the end of a wait.
    struct Case {
        const char *name;
        int enableLan;
        int port;
        int limitMs; // real time the reader takes
    } cases[] = {
        {"LAN switched off while it starts", 0, net.tcpPort(0), 0},
        {"link never taken", 1, full.port(), 3000}, // the reader's connect limit
    };
    constexpr int kLateMs = 2500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestBoard board;
        board.comNo = LAN_COM_NO;
        board.boardType = 1;
        board.connectType = 7;
        ASSERT_EQ(h.connect(board, false), 0);
        choose(1, m);
        g_stLanParam.port = c.port;
        g_stLanParam.enableLan = c.enableLan;
        const int lost = h.hub.count("BoardDisconnectd");
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(EMLAN_ThreadFn(&g_cPool.ConInfo[g_cPool.GetSeq(LAN_COM_NO)]), 1);
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_GE(took, std::chrono::milliseconds(c.limitMs));
        EXPECT_LT(took, std::chrono::milliseconds(c.limitMs + kLateMs));
        EXPECT_LT(lanSlot(), 0);
        EXPECT_EQ(net.connections(0), 0);
        EXPECT_TRUE(h.hub.waitFor("BoardDisconnectd", lost + 1));
    }
}

TEST_F(LanBoard, TheSettingsCheckFindsTheModuleAndTriesItsLink)
{
    FakeLanNetwork::Module m = At("127.0.0.2", 0x02);
    net.add(m);
    start();
    LANPARAM r{};
    r.enableLan = 1;
    std::snprintf(r.IP, sizeof r.IP, "%s", m.ip.c_str());
    EXPECT_EQ(LanDeviceDetect_Start(nullptr, 1), -1);
    EXPECT_EQ(LanDeviceDetect_Start(&r, 0), -1);
    LANPARAM off = r;
    off.enableLan = 0;
    EXPECT_EQ(LanDeviceDetect_Start(&off, 1), -1);
    EXPECT_EQ(net.searches(), 0);

    LANPARAM other = r;
    std::snprintf(other.IP, sizeof other.IP, "127.0.0.9");
    EXPECT_EQ(answered([&] { return LanDeviceDetect_Start(&other, 1); }), 1);

    g_stLanParam.port = 0;
    EXPECT_EQ(answered([&] { return LanDeviceDetect_Start(&r, 1); }), 0);
    EXPECT_EQ(g_stLanParam.port, net.tcpPort(0));
    EXPECT_TRUE(WaitFor([&] { return net.connections(0) == 1; }, 30000)) << "the link was tried";

    EXPECT_EQ(LAN_DeviceDetect(nullptr, 1000), -1);
    LANPARAM target = r;
    target.port = net.tcpPort(0);
    EXPECT_EQ(LAN_DeviceDetect(&target, 0), -1);
    EXPECT_EQ(LAN_DeviceDetect(&target, 1000), 0);
    LoopbackTcpServer closed("127.0.0.2");
    target.port = closed.port();
    closed.closeListener();
    EXPECT_EQ(LAN_DeviceDetect(&target, 1000), 1);
}

TEST_F(LanBoard, TheRealScanPassFindsTheBoardAndItsStrokeReachesTheInjector)
{
    FakeLanNetwork::Module m = At("127.0.0.2", 0x02);
    net.add(m);
    start();
    choose(2, m); // by MAC
    answered(DeviceScan_OnePass);
    ASSERT_GE(lanSlot(), 0) << "the scan pass did not connect the LAN board";
    // The reader opens its own link after the pass's check link: a stroke
    // sent before it is there would go nowhere.
    ASSERT_TRUE(WaitFor([&] { return readerRunning(LAN_COM_NO) && net.connections(0) == 2; }, 30000));
    h.calibrate(LAN_COM_NO);
    h.injector.clear();
    h.clock.setMode(FakeClock::Mode::Manual);

    for (int i = 0; i < 3; ++i)
        net.send(0, EmSerialBoard::Pen(20000 + 1000 * i, 30000, kPenDownFreq));
    auto has = [&](InjectedEvent::Kind kind) {
        for (const InjectedEvent &e : h.injector.events())
            if (e.kind == kind)
                return true;
        return false;
    };
    ASSERT_TRUE(stepUntil([&] { return has(InjectedEvent::ButtonDown); }));
    step(80);
    ASSERT_TRUE(stepUntil([&] { return has(InjectedEvent::ButtonUp); }, 5));
    // Positions through the board's calibration, on the 1920 x 1080 screen.
    auto at = [](int rawX, int rawY) {
        const CALPOINT a = PipelineHarness::Map(LAN_COM_NO, rawX, rawY);
        return InjectedEvent{InjectedEvent::Move, static_cast<int>(1920 * (a.x / 65535.0)),
                             static_cast<int>(1080 * (a.y / 65535.0))};
    };
    const std::vector<InjectedEvent> expected = {
        at(20000, 30000), {InjectedEvent::ButtonDown, 0}, at(21000, 30000),
        at(22000, 30000), {InjectedEvent::ButtonUp, 0},
    };
    std::vector<InjectedEvent> seen;
    for (const InjectedEvent &e : h.injector.events())
        if (seen.empty() || !(e.kind == InjectedEvent::Move && seen.back() == e))
            seen.push_back(e);
    EXPECT_EQ(ToString(seen), ToString(expected));
}

} // namespace
