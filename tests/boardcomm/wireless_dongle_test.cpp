// The wireless dongle object against pseudo-terminal dongles of both module
// generations: the cleaning of a reply's head, finding the dongle, filing
// its node tables, binding, unbinding, the signal measurement, exchanges
// from two threads at once, every wait on the program's clock, and a board
// behind the dongle found by the real serial scan. The clock is pushed on
// while the dongle has nothing to answer, so the node lists' long time-outs
// pass in a fraction of a second.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "boardcomm/serial_scan.h"
#include "boardcomm/wireless_dongle.h"
#include "boardcomm/wireless_packages.h"
#include "ir_board_fixture.h"
#include "pool_slots.h"
#include "reader_clock_bound.h"
#include "support/clock_pusher.h"
#include "support/fake_dongle.h"
#include "support/hub_spy.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;

const FakeDongle::Ieee kDongle{0xD0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

FakeDongle::Ieee NodeIeee(int n)
{
    return {0x00, 0x12, 0x4B, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(n)};
}

FakeDongle::Node MakeNode(int n, int id, const std::string &name)
{
    FakeDongle::Node node;
    node.ieee = NodeIeee(n);
    node.id = id;
    node.name = name;
    node.type = static_cast<uint8_t>(0x40 + n);
    return node;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes NewProbeReply()
{
    Bytes r(13, 0);
    r[0] = 0x7E;
    r[1] = 0x0B;
    r[3] = 0x02;
    std::copy(kDongle.begin(), kDongle.end(), r.begin() + 4);
    r[12] = 0xCE;
    return r;
}

class Dongle : public IrBoardTest {
protected:
    void TearDown() override
    {
        g_cWireless.ClearDongle();
        IrBoardTest::TearDown();
    }
    // The port as COM 33 (ttyUSB0) on a bridge of the boards.
    void plug(const std::string &slavePath, const std::string &name = "ttyUSB0")
    {
        sys.addTty(name, "cp210x", 0x10c4, 0xea60, "bridge", 1);
        sys.linkDevice(name, slavePath);
    }
    static std::string Name(const NODEINFO &n) { return n.szNodeName; }
};

// What arrives ahead of a reply, and what the exchange holds at its end.
TEST_F(Dongle, TheHeadOfAReplyIsCleaned)
{
    Bytes unsolicited21(21, 0x33);
    unsolicited21[0] = 0x7E;
    unsolicited21[1] = 0x13;
    unsolicited21[3] = 0xFB;
    unsolicited21[4] = 0xFF;
    unsolicited21[20] = 0xCE;
    Bytes oldFrame = FakeDongle::OldNodeFrame(MakeNode(1, 2, "old module"), kDongle);
    Bytes tooLong(40, 0x44); // a 40-byte "frame": longer than any but the old module's
    tooLong[0] = 0x7E;
    tooLong[1] = 38;
    tooLong[39] = 0xCE;
    const Bytes reply = NewProbeReply();
    struct Case {
        const char *what;
        Bytes line;
        int expect;
        Bytes held;
    } cases[] = {
        {"stray bytes and an echoed old probe", Cat({{0x11, 0x22}, {0x7E, 0x04, 0x00, 0x00, 0x00, 0xCE}, reply}), 13,
         reply},
        {"an acknowledgement with 52 in byte 4", Cat({{0x7E, 0x04, 0x01, 0x02, 0x52, 0xCE}, reply}), 13, reply},
        {"a whole unsolicited 21-byte frame", Cat({unsolicited21, reply}), 13, reply},
        {"a frame longer than 35 bytes", Cat({tooLong, reply}), 13, reply},
        {"a frame without its end byte", Cat({{0x7E, 0x05, 0x00, 0x02, 0x11, 0x22, 0x33}, reply}), 13, reply},
        {"the old module's 44-byte frame is a reply", oldFrame, 44, oldFrame},
        {"a 5-byte acknowledgement", {0x7E, 0x03, 0x00, 0xF4, 0xCE}, 5, {0x7E, 0x03, 0x00, 0xF4, 0xCE}},
        {"the start of an unsolicited 21-byte frame empties the buffer",
         {0x7E, 0x13, 0x00, 0xFB, 0xFF, 0x01, 0x02, 0x03},
         13,
         {}},
    };
    PtyLine line;
    ASSERT_TRUE(line.ok());
    plug(line.slavePath());
    PZNWireless dongle;
    ClockPusher push(h.clock); // every byte is in the line before the exchange
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(dongle.OpenCom(33), 0);
        line.send(c.line);
        dongle.m_nSendLen = 0;
        dongle.m_nRecvLen = c.expect;
        dongle.SendAndRecv(300);
        EXPECT_EQ(Bytes(dongle.m_aucRecvBuf, dongle.m_aucRecvBuf + dongle.m_nRecvLen), c.held);
        dongle.CloseCom();
    }
}

// On the real clock a silent line takes the exchange's time-out, no more.
TEST_F(Dongle, ASilentLineTakesTheTimeOutOnTheRealClock)
{
    tavimo::platform::ScopedService<tavimo::platform::Clock> realClock{
        tavimo::platform::linuxService<tavimo::platform::Clock>()};
    PtyLine line;
    ASSERT_TRUE(line.ok());
    plug(line.slavePath());
    PZNWireless dongle;
    ASSERT_EQ(dongle.OpenCom(33), 0);
    dongle.m_nSendLen = 0;
    dongle.m_nRecvLen = 13;
    const auto start = std::chrono::steady_clock::now();
    dongle.SendAndRecv(300);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(dongle.m_nRecvLen, 0);
    EXPECT_GE(ms, 295);
    EXPECT_LT(ms, 600);
}

TEST_F(Dongle, AnExchangeWithoutAPortForgetsTheDongle)
{
    PZNWireless dongle;
    dongle.m_nIsRFSupported = 1;
    dongle.m_nComNo = 40;
    dongle.m_nTotalActNodes = 2;
    dongle.m_nRecvLen = 13;
    dongle.SendAndRecv(100);
    int com = -5, node = -5;
    EXPECT_EQ(dongle.IfDongleExist(&com, &node), 0);
    EXPECT_EQ(dongle.m_nComNo.load(), 0);
    EXPECT_EQ(dongle.m_nTotalActNodes.load(), 0);
    EXPECT_EQ(dongle.m_nRecvLen, 0);
}

TEST_F(Dongle, NoDongleOnAPortOrNoPort)
{
    IrSerialBoard board; // an IR board answers neither probe
    plug(board.slavePath());
    ClockPusher push(h.clock);
    PZNWireless dongle;
    EXPECT_EQ(dongle.CheckIfSupportRF(0), 0);
    EXPECT_EQ(dongle.CheckIfSupportRF(33), 0);
    EXPECT_EQ(dongle.CheckIfSupportRF(34), 0) << "no device behind COM 34";
    int com = -5, node = -5;
    EXPECT_EQ(dongle.IfDongleExist(&com, &node), 0);
    EXPECT_EQ(node, -1);
    EXPECT_EQ(dongle.DongleSignalDetech_Start(), 1);
    EXPECT_EQ(dongle.DongleSignalDetech_Stop(), 1);
    const int saved = g_nTotalConnectNum;
    EXPECT_EQ(dongle.StartSet(), 0);
    EXPECT_EQ(g_nTotalConnectNum, saved);
    dongle.QuitSet();
    EXPECT_EQ(g_nTotalConnectNum, saved) << "a quit without a start keeps the allowed count";
}

class DongleModule : public Dongle, public ::testing::WithParamInterface<bool> {
protected:
    bool old() const { return GetParam(); }
};

TEST_P(DongleModule, FoundWithItsBoundNodes)
{
    FakeDongle::Config cfg;
    cfg.oldModule = old();
    cfg.nodes = {MakeNode(1, 0, "unbound"), MakeNode(2, 7, "Room 101"), MakeNode(3, 9, "Hall")};
    FakeDongle fake(cfg);
    ClockPusher push(h.clock, [&] { return fake.quiet(); });
    plug(fake.slavePath());
    HubSpy spy;
    PZNWireless dongle;
    EXPECT_EQ(dongle.CheckIfSupportRF(33), 1);
    EXPECT_EQ(dongle.m_nProtocol.load(), old() ? 0 : 1);
    EXPECT_EQ(0, std::memcmp(dongle.m_aucDongleIEEE, kDongle.data(), 8));
    int com = 0, node = 0;
    EXPECT_EQ(dongle.IfDongleExist(&com, &node), 1);
    EXPECT_EQ(com, 33);
    EXPECT_EQ(node, 7) << "the first bound node's inner id";
    EXPECT_EQ(dongle.m_nTotalActNodes.load(), 2);
    NODEINFO n{};
    ASSERT_EQ(dongle.GetActNode(1, &n), 1);
    EXPECT_EQ(n.nNodeId, 9);
    EXPECT_EQ(Name(n), "Hall");
    EXPECT_EQ(n.ucNodeType, 0x43);
    EXPECT_EQ(dongle.GetActNode(2, &n), 0);
    EXPECT_EQ(dongle.GetActNode(-1, &n), 0);
    EXPECT_TRUE(spy.waitFor("RefreshMenu", 1));
    // The new module is asked first; the old one answers only its own probe.
    EXPECT_EQ(fake.count(0x01), 1);
    EXPECT_EQ(fake.count(0x00), old() ? 2 : 0) << "old probe and old node list";
    EXPECT_EQ(fake.count(0x03), old() ? 0 : 1);

    dongle.ClearDongle();
    EXPECT_EQ(dongle.IfDongleExist(&com, &node), 0);
    EXPECT_TRUE(spy.waitFor("RefreshMenu", 2));
}

TEST_P(DongleModule, PairingModeFilesTheNodeTables)
{
    FakeDongle::Config cfg;
    cfg.oldModule = old();
    cfg.padFF = true;
    cfg.nodes = {MakeNode(1, 0, "A name of 16 ch"), MakeNode(2, 4, "Sixteen byte nam"), MakeNode(3, 0, "")};
    for (int i = 0; i < 5; ++i)
        cfg.nodes.push_back(MakeNode(10 + i, 20 + i, "bound " + std::to_string(i)));
    FakeDongle fake(cfg);
    ClockPusher push(h.clock, [&] { return fake.quiet(); });
    plug(fake.slavePath());
    // The same node twice in one list, a frame with a bad end byte and stray
    // bytes among the frames.
    const auto frame = [&](const FakeDongle::Node &n) {
        return old() ? FakeDongle::OldNodeFrame(n, kDongle, true) : FakeDongle::NewNodeFrame(n, true);
    };
    Bytes broken = frame(MakeNode(30, 0, "broken"));
    broken.back() = 0x00;
    fake.setNodeListExtra(Cat({{0x55, 0x66}, frame(MakeNode(1, 0, "again")), broken, frame(MakeNode(31, 0, "last"))}));
    PZNWireless dongle;
    ASSERT_EQ(dongle.CheckIfSupportRF(33), 1);
    g_nTotalConnectNum = 3;
    ASSERT_EQ(dongle.StartSet(), 0);
    EXPECT_EQ(g_nTotalConnectNum, 0) << "no board connects while pairing";
    EXPECT_TRUE(dongle.m_hCom) << "the port stays open for the dialog";

    EXPECT_EQ(dongle.m_nTotalActNodes.load(), 5) << "the sixth bound node is not filed";
    int ids[5];
    NODEINFO n{};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(dongle.GetActNode(i, &n), 1);
        ids[i] = n.nNodeId;
    }
    EXPECT_EQ(ids[0], 4);
    EXPECT_EQ(ids[4], 23);
    ASSERT_EQ(dongle.GetActNode(0, &n), 1);
    EXPECT_EQ(Name(n), "Sixteen byte nam") << "a 16-byte name is whole and ends";
    EXPECT_EQ(n.szNodeName[16], '\0');

    EXPECT_EQ(dongle.m_nTotalUnactNodes.load(), 3) << "the duplicate and the broken frame are not filed";
    ASSERT_EQ(dongle.GetUnactNode(0, &n), 1);
    EXPECT_EQ(n.nNodeId, 0);
    EXPECT_EQ(0, std::memcmp(n.aucIEEE, NodeIeee(1).data(), 8));
    EXPECT_EQ(Name(n), "A name of 16 ch") << "the first filing of an address holds";
    ASSERT_EQ(dongle.GetUnactNode(1, &n), 1);
    EXPECT_EQ(Name(n), "") << "0xFF padding is no part of a name";
    EXPECT_EQ(n.szNodeName[0], '\0');
    ASSERT_EQ(dongle.GetUnactNode(2, &n), 1);
    EXPECT_EQ(Name(n), "last");
    EXPECT_EQ(dongle.GetUnactNode(3, &n), 0);

    dongle.QuitSet();
    EXPECT_FALSE(dongle.m_hCom);
    EXPECT_EQ(g_nTotalConnectNum, 3);
}

TEST_P(DongleModule, BindAndUnbind)
{
    FakeDongle::Config cfg;
    cfg.oldModule = old();
    cfg.nodes = {MakeNode(1, 0, "new board"), MakeNode(2, 5, "old name")};
    FakeDongle fake(cfg);
    ClockPusher push(h.clock, [&] { return fake.quiet(); });
    plug(fake.slavePath());
    PZNWireless dongle;
    ASSERT_EQ(dongle.CheckIfSupportRF(33), 1);
    ASSERT_EQ(dongle.StartSet(), 0);
    ASSERT_EQ(dongle.m_nTotalUnactNodes.load(), 1);

    EXPECT_EQ(dongle.BindNode(1, 0, "Conference room twelve"), 1);
    const auto bind = fake.requests().back();
    ASSERT_EQ(bind.size(), 30u);
    EXPECT_EQ(Bytes(bind.begin(), bind.begin() + 4), (Bytes{0x7E, 0x1C, 0x00, 0x05}));
    const FakeDongle::Ieee first = NodeIeee(1);
    const FakeDongle::Ieee second = NodeIeee(2);
    EXPECT_EQ(Bytes(bind.begin() + 4, bind.begin() + 12), Bytes(first.begin(), first.end()));
    EXPECT_EQ(std::string(bind.begin() + 12, bind.begin() + 28), "Conference room ") << "cut to 16 bytes";
    EXPECT_EQ(bind[28], 0x41) << "the node byte goes back";
    EXPECT_EQ(bind[29], 0xCE);
    const Bytes shortName = {'H', 'a', 'l', 'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dongle.BindNode(0, 0, "Hall"), 1);
    const auto rebind = fake.requests().back();
    EXPECT_EQ(Bytes(rebind.begin() + 12, rebind.begin() + 28), shortName);

    EXPECT_EQ(dongle.UnbindNode(0), 1);
    const auto unbind = fake.requests().back();
    EXPECT_EQ(unbind, Cat({{0x7E, 0x0C, 0x00, 0x07}, Bytes(second.begin(), second.end()), {0x05, 0xCE}}));
    dongle.RefreshAllNodes(0);
    EXPECT_EQ(dongle.m_nTotalActNodes.load(), 1);
    NODEINFO n{};
    ASSERT_EQ(dongle.GetActNode(0, &n), 1);
    EXPECT_EQ(0, std::memcmp(n.aucIEEE, NodeIeee(1).data(), 8));
    EXPECT_EQ(Name(n), "Conference room ");

    // Refused by the dongle, or an index or table that does not exist: 0,
    // and nothing is sent for the latter.
    fake.setConfirm(false);
    EXPECT_EQ(dongle.BindNode(0, 0, "x"), 0);
    EXPECT_EQ(dongle.UnbindNode(0), 0);
    const size_t sent = fake.requests().size();
    EXPECT_EQ(dongle.BindNode(0, 1, "x"), 0);
    EXPECT_EQ(dongle.BindNode(1, 5, "x"), 0);
    EXPECT_EQ(dongle.BindNode(2, 0, "x"), 0);
    EXPECT_EQ(dongle.UnbindNode(-1), 0);
    EXPECT_EQ(fake.requests().size(), sent);
    dongle.QuitSet();
}

INSTANTIATE_TEST_SUITE_P(NewAndOld, DongleModule, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &p) { return p.param ? "OldModule" : "NewModule"; });

Bytes Levels()
{
    Bytes v(16);
    for (size_t i = 0; i < 16; ++i)
        v[i] = static_cast<uint8_t>(10 * i + 5);
    return v;
}

TEST_F(Dongle, SignalFramesFillTheChannelLevels)
{
    for (auto &v : g_acDongleSignalValue)
        v.store(0);
    FakeDongle fake; // no node bound yet
    ClockPusher push(h.clock, [&] { return fake.quiet(); });
    plug(fake.slavePath());
    PZNWireless dongle;
    ASSERT_EQ(dongle.CheckIfSupportRF(33), 1);
    int com = 0, node = 0;
    EXPECT_EQ(dongle.IfDongleExist(&com, &node), 1);
    EXPECT_EQ(node, -1) << "a dongle without bound nodes";
    ASSERT_EQ(dongle.StartSet(), 0);
    ASSERT_EQ(dongle.DongleSignalDetech_Start(), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.signalRunning(); }));

    // Channel byte 13 is channel 3; an unsolicited frame ahead of it is dropped.
    fake.send(Cat({{0x7E, 0x04, 0x00, 0x00, 0x00, 0xCE}, FakeDongle::SignalFrame(13, Levels())}));
    ASSERT_TRUE(WaitFor([] { return g_acDongleSignalValue[0].load() == 3; }));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g_acDongleSignalValue[1 + i].load(), 255 - (10 * i + 5)) << i;

    // Channel byte 10 or less: everything 0.
    fake.send(FakeDongle::SignalFrame(10, Levels()));
    ASSERT_TRUE(WaitFor([] { return g_acDongleSignalValue[0].load() == 0; }));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g_acDongleSignalValue[1 + i].load(), 0) << i;

    EXPECT_EQ(dongle.DongleSignalDetech_Stop(), 0);
    EXPECT_FALSE(fake.signalRunning());
    fake.setAnswer(false);
    EXPECT_EQ(dongle.DongleSignalDetech_Stop(), 1) << "no acknowledgement";
    dongle.QuitSet();
}

// A bind while the signal thread listens on the same port: the bind's reply
// reaches the bind, not the listener.
TEST_F(Dongle, ExchangesFromTwoThreadsDoNotMix)
{
    FakeDongle::Config cfg;
    cfg.nodes = {MakeNode(1, 0, "a"), MakeNode(2, 0, "b"), MakeNode(3, 0, "c")};
    FakeDongle fake(cfg);
    ClockPusher push(h.clock, [&] { return fake.quiet(); });
    plug(fake.slavePath());
    PZNWireless dongle;
    ASSERT_EQ(dongle.CheckIfSupportRF(33), 1);
    ASSERT_EQ(dongle.StartSet(), 0);
    ASSERT_EQ(dongle.DongleSignalDetech_Start(), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.signalRunning(); }));
    int results[3] = {};
    std::thread gui([&] {
        for (int i = 0; i < 3; ++i)
            results[i] = dongle.BindNode(1, i, "bound");
    });
    gui.join();
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 1);
    EXPECT_EQ(results[2], 1);
    // The listener goes on with its own frames.
    fake.send(FakeDongle::SignalFrame(16, Levels()));
    EXPECT_TRUE(WaitFor([] { return g_acDongleSignalValue[0].load() == 6; }));
    EXPECT_EQ(dongle.DongleSignalDetech_Stop(), 0);
    dongle.QuitSet();
}

// A test clock on which the dongle's silence costs no real time: a read of
// the line that finds nothing while the dongle has nothing in hand (no
// request of the program's, no answer on its way) ends at once, and the
// program's own sleeps move the clock. While the dongle has something in hand
// a read waits for it in real time, so a busy machine never turns an answer
// into silence. Only the program's sleeps move this clock: how long an
// operation took on it is exactly what the program waited.
class SilenceClock : public FakeClock {
public:
    void listenTo(const FakeDongle &fake) { m_fake = &fake; }
    // Runs action at the end of the first sleep on this clock that reaches
    // `when`, on the sleeping thread: a board leaving, a stop flag raised, at
    // a moment of the program's time.
    void at(int64_t when, std::function<void()> action)
    {
        std::lock_guard<std::mutex> g(m_hookLock);
        m_when = when;
        m_action = std::move(action);
    }
    // Reads with a time-out that found the line silent.
    int silentReads() const { return m_silentReads.load(); }

    void sleepMs(int64_t ms) override
    {
        FakeClock::sleepMs(ms);
        std::function<void()> due;
        {
            std::lock_guard<std::mutex> g(m_hookLock);
            if (!m_action || monotonicMs() < m_when)
                return;
            due = std::move(m_action);
            m_action = nullptr;
        }
        due();
    }
    int pollMs(pollfd &p, int64_t ms) override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const int r = tavimo::platform::Clock::pollMs(p, 0);
            if (r != 0)
                return r;
            if ((m_fake == nullptr || m_fake->quiet()) || std::chrono::steady_clock::now() > end) {
                if (ms > 0)
                    m_silentReads.fetch_add(1);
                return 0;
            }
            const int later = tavimo::platform::Clock::pollMs(p, 1);
            if (later != 0)
                return later;
        }
    }

private:
    const FakeDongle *m_fake = nullptr;
    std::atomic<int> m_silentReads{0};
    std::mutex m_hookLock;
    int64_t m_when = 0;
    std::function<void()> m_action;
};

// Where the dongle object stands before a timed operation.
enum class Stage { Unknown, Known, Pairing };

struct TimedWorld {
    PZNWireless &dongle;
    FakeDongle &fake;
    SilenceClock &clock;
    int64_t t0; // the program's time as the operation begins
};

// Every wait the dongle's exchanges keep, and the data-package test's pace,
// measured on the program's clock: each operation takes exactly its time, so
// it has not given up (or gone on) just before the time and has at it. A
// silent line is read in waits of 50 ms, so the reads count the waits.
TEST_F(Dongle, EachWaitTakesItsTimeOnTheProgramsClock)
{
    struct Row {
        const char *what;
        bool oldModule;
        Stage stage;
        bool answer; // whether the dongle answers during the operation
        std::function<void(TimedWorld &)> act;
        int64_t ms;
        int silentReads;
    };
    const Row rows[] = {
        // Request bytes are sent 1 ms apart, so a request of n bytes adds n ms.
        {"no answer to either probe: 1000 ms each", false, Stage::Unknown, false,
         [](TimedWorld &w) { EXPECT_EQ(w.dongle.CheckIfSupportRF(33), 0); }, 5 + 1000 + 6 + 1000, 40},
        {"a full node list: a pause of 1000 ms, then 8000 ms", false, Stage::Pairing, false,
         [](TimedWorld &w) { w.dongle.RefreshAllNodes(0); }, 1000 + 6 + 8000, 160},
        {"the bound nodes: 3000 ms", false, Stage::Pairing, false, [](TimedWorld &w) { w.dongle.RefreshAllNodes(1); },
         6 + 3000, 60},
        {"the unbound nodes: 8000 ms", false, Stage::Pairing, false, [](TimedWorld &w) { w.dongle.RefreshAllNodes(2); },
         6 + 8000, 160},
        {"the old module's full node list: a pause, then 3000 ms", true, Stage::Pairing, false,
         [](TimedWorld &w) { w.dongle.RefreshAllNodes(0); }, 1000 + 6 + 3000, 60},
        {"an unanswered bind: 3000 ms", false, Stage::Pairing, false,
         [](TimedWorld &w) { EXPECT_EQ(w.dongle.BindNode(1, 0, "x"), 0); }, 30 + 3000, 60},
        {"a confirmed bind: a pause of 200 ms", false, Stage::Pairing, true,
         [](TimedWorld &w) { EXPECT_EQ(w.dongle.BindNode(1, 0, "x"), 1); }, 30 + 200, 0},
        {"an unanswered unbind: 3000 ms", false, Stage::Pairing, false,
         [](TimedWorld &w) { EXPECT_EQ(w.dongle.UnbindNode(0), 0); }, 14 + 3000, 60},
        {"a confirmed unbind: a pause of 500 ms", false, Stage::Pairing, true,
         [](TimedWorld &w) { EXPECT_EQ(w.dongle.UnbindNode(0), 1); }, 14 + 500, 0},
        // The stop is asked for 55 ms into the listen; the listener leaves
        // when its 1000 ms are up, and only then the stop request goes out.
        {"a listen for signal frames: 1000 ms", false, Stage::Pairing, true,
         [](TimedWorld &w) {
             auto asked = std::make_shared<std::atomic<bool>>(false);
             w.clock.at(w.t0 + 5 + 1, [asked] {
                 g_com_nDongleSignalStop.store(1);
                 asked->store(true);
             });
             ASSERT_EQ(w.dongle.DongleSignalDetech_Start(), 0);
             ASSERT_TRUE(WaitFor([&] { return asked->load(); }));
             EXPECT_EQ(w.dongle.DongleSignalDetech_Stop(), 0);
         },
         5 + 1000 + 5, 20},
        {"an unacknowledged stop: 100 ms, then a pause of 50 ms", false, Stage::Pairing, false,
         [](TimedWorld &w) { EXPECT_EQ(w.dongle.DongleSignalDetech_Stop(), 1); }, 5 + 100 + 50, 2},
        // Pairing mode: 1000 ms for the scan, the pool's own 2500 ms to close
        // its boards, the wait for them to go, then a full node list.
        {"pairing mode without boards: a pause of 1000 ms", false, Stage::Known, false,
         [](TimedWorld &w) { EXPECT_EQ(w.dongle.StartSet(), 0); }, 1000 + 2500 + 1000 + 6 + 8000, 160},
        {"pairing mode, a board gone 23 ms into the wait: seen at the next 10 ms look", false, Stage::Known, false,
         [](TimedWorld &w) {
             PutInPool(0, CONNECTINFO{});
             w.clock.at(w.t0 + 1000 + 2500 + 23, [] { FreePoolSlot(0); });
             EXPECT_EQ(w.dongle.StartSet(), 0);
         },
         1000 + 2500 + 30 + 1000 + 6 + 8000, 160},
        {"pairing mode, a board that never goes: 10 s", false, Stage::Known, false,
         [](TimedWorld &w) {
             PutInPool(0, CONNECTINFO{});
             EXPECT_EQ(w.dongle.StartSet(), 0);
             EXPECT_EQ(g_cPool.m_nTotalNum, 1);
         },
         1000 + 2500 + 10000 + 1000 + 6 + 8000, 160},
        // Reads of 50 ms, 1 ms apart: the stop asked for 500 ms in is seen
        // after the read under way then.
        {"the data-package test reads a silent dongle every 51 ms", false, Stage::Unknown, false,
         [](TimedWorld &w) {
             std::snprintf(g_com_szDongleComName, sizeof g_com_szDongleComName, "%s", w.fake.slavePath().c_str());
             w.clock.at(w.t0 + 6 + 500, [] { g_com_nPkgTestStop.store(1); });
             ASSERT_EQ(DongleDataPkgTest_Start(5), 0);
             EXPECT_TRUE(WaitFor([] { return g_com_nPkgTestTotal.load() == 0; }));
         },
         6 + 9 * 51 + 50, 10},
    };
    sys.addTty("ttyUSB0", "cp210x", 0x10c4, 0xea60, "bridge", 1); // COM 33
    const std::string node = sys.devRoot() + "/ttyUSB0";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        SilenceClock clock;
        FakeDongle::Config cfg;
        cfg.oldModule = row.oldModule;
        cfg.nodes = {MakeNode(1, 0, "unbound"), MakeNode(2, 5, "bound")};
        FakeDongle fake(cfg);
        clock.listenTo(fake);
        ::unlink(node.c_str());
        sys.linkDevice("ttyUSB0", fake.slavePath());
        {
            PZNWireless dongle;
            if (row.stage != Stage::Unknown) {
                ASSERT_EQ(dongle.CheckIfSupportRF(33), 1);
            }
            if (row.stage == Stage::Pairing) {
                ASSERT_EQ(dongle.StartSet(), 0);
            }
            fake.setAnswer(row.answer);
            TimedWorld w{dongle, fake, clock, clock.monotonicMs()};
            const int reads = clock.silentReads();
            row.act(w);
            clock.at(0, {}); // an action that never came due goes with its row
            EXPECT_EQ(clock.monotonicMs() - w.t0, row.ms) << "on the program's clock";
            EXPECT_EQ(clock.silentReads() - reads, row.silentReads) << "waits of 50 ms on a silent line";
            EXPECT_TRUE(DongleDataPkgTest_StopAndWait(10000));
            g_com_szDongleComName[0] = '\0';
            dongle.QuitSet();
            FreeAllPoolSlots();
        }
    }
}

// Less than a serial IR reader's 16 reads of 100 ms without a record.
constexpr int64_t kSilentBoardRoomMs = 1000;

class DongleScan : public Dongle {
protected:
    void SetUp() override
    {
        Dongle::SetUp();
        g_nScanWireless = 1;
        g_nTotalConnectNum = 1;
    }
};

// A board bound to the dongle, found by the serial scan through the dongle's
// port; its connection ends, and the dongle is probed again.
TEST_F(DongleScan, ABoardBehindTheDongleConnects)
{
    IrSerialBoard::Config bc;
    bc.wireless = true;
    bc.replyLen = 16;
    bc.subType = 0x4210;
    IrSerialBoard board(bc);
    FakeDongle::Config cfg;
    cfg.nodes = {MakeNode(1, 6, "Board")};
    FakeDongle fake(cfg);
    // The board sends nothing once connected, and its reader gives it up
    // after 16 reads of 100 ms without a record. So the clock is pushed only
    // while no reader runs, and from a reader's start the threads' own
    // sleeps may move it only part of that way, until the test stops the
    // reader itself.
    ClockPusher push(h.clock, [&] { return fake.quiet() && !AnyReaderThreadStarted(); });
    ASSERT_TRUE(fake.attachBoard(board.slavePath()));
    plug(fake.slavePath());

    std::optional<FakeClock::AutoBound> bound;
    bound.emplace(h.clock, kSilentBoardRoomMs, &AnyReaderThreadStarted);
    EXPECT_EQ(COMDEV_Scan(), 0);
    const int seq = g_cPool.GetSeq(34);
    ASSERT_GE(seq, 0) << "the board behind the dongle is connection 33 + 1";
    EXPECT_EQ(g_cPool.ConInfo[seq].connectType, 3);
    EXPECT_EQ(g_cPool.ConInfo[seq].baudrate, 115200);
    EXPECT_STREQ(g_com_szDongleComName, (sys.devRoot() + "/ttyUSB0").c_str());
    EXPECT_EQ(board.lastNode(), 0) << "first found: node 0";
    int com = 0, node = 0;
    EXPECT_EQ(g_cWireless.IfDongleExist(&com, &node), 1);
    EXPECT_EQ(com, 33);
    EXPECT_EQ(node, 6);
    ASSERT_TRUE(WaitFor([&] { return readerRunning(34); }));

    // The board's connection ends while the dongle still answers: it stays known.
    bound.reset(); // the reader sees the stop between its reads' time-outs
    stopReaders();
    EXPECT_EQ(g_cWireless.IfDongleExist(&com, &node), 1);
    const int probes = fake.count(0x01);
    EXPECT_GE(probes, 2) << "the dongle was probed again when its board went";

    // Next pass: the dongle is known with a bound node, whose id is used.
    bound.emplace(h.clock, kSilentBoardRoomMs, &AnyReaderThreadStarted);
    EXPECT_EQ(COMDEV_Scan(), 0);
    ASSERT_GE(g_cPool.GetSeq(34), 0);
    EXPECT_EQ(board.lastNode(), 6);

    // The dongle falls silent: when the board's connection ends, it is forgotten.
    fake.setAnswer(false);
    HubSpy spy;
    bound.reset();
    stopReaders();
    EXPECT_EQ(g_cWireless.IfDongleExist(&com, &node), 0);
    EXPECT_TRUE(spy.waitFor("RefreshMenu", 1));
}

TEST_F(DongleScan, NoSerialPortAtAllForgetsAKnownDongle)
{
    FakeDongle fake;
    ClockPusher push(h.clock, [&] { return fake.quiet(); });
    plug(fake.slavePath());
    ASSERT_EQ(g_cWireless.CheckIfSupportRF(33), 1);
    FakeSysfs empty;
    tavimo::platform::LinuxSerialPorts none{empty.sysRoot(), empty.devRoot()};
    tavimo::platform::ScopedService<tavimo::platform::SerialPortService> guard{&none};
    HubSpy spy;
    EXPECT_EQ(COMDEV_Scan(), -1);
    int com = 0, node = 0;
    EXPECT_EQ(g_cWireless.IfDongleExist(&com, &node), 0);
    EXPECT_TRUE(spy.waitFor("RefreshMenu", 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count("RefreshMenu"), 1) << "refreshed once";
}

} // namespace
