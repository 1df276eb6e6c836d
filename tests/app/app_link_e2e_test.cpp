// The whiteboard application's view of a board, end to end: a fake HID board
// connected by the real connection code and read by its real reader thread,
// the real pointer pipeline, and the stand-in application as a separate
// program, reached once by window messages through the main window's endpoint
// and once by the TCP server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <string>

#include "app/quorvane_comm.h"
#include "boardcomm/hid_reader_fixture.h"
#include "foundation/device_solutions.h"
#include "platform/app_window_link.h"
#include "touch/app_link.h"
#include "touch/hotkeys.h"
#include "touch/pipeline_state.h"
#include "touch/socket_server.h"

using namespace tavimo::test;

namespace {

constexpr int kWaitMs = 15000;

// The stand-in application: its output lines, read while the caller's event
// loop keeps running (the driver's window is served by it).
class StandInApp {
public:
    explicit StandInApp(const QStringList &args)
    {
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral(WHITEBOARD_APP_EXE), args);
    }
    ~StandInApp()
    {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
        m_proc.waitForFinished(1000);
    }
    void say(const std::string &line) { m_proc.write((line + "\n").c_str()); }
    // The first line not yet taken that starts with prefix; "" when none
    // came in time.
    std::string next(const std::string &prefix, int ms = kWaitMs)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
                if (it->rfind(prefix, 0) == 0) {
                    const std::string l = *it;
                    m_lines.erase(it);
                    return l;
                }
            }
            if (t.elapsed() > ms)
                return {};
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_proc.waitForReadyRead(5);
            while (m_proc.canReadLine())
                m_lines.push_back(m_proc.readLine().trimmed().toStdString());
        }
    }
    std::vector<std::string> lines() const { return m_lines; }

private:
    QProcess m_proc;
    std::vector<std::string> m_lines;
};

// "msg 593 <wParam> <lParam>" as numbers.
struct Msg {
    unsigned msg = 0;
    long long w = 0, l = 0;
};
Msg Parse(const std::string &line)
{
    Msg m;
    char hex[16] = {};
    std::sscanf(line.c_str(), "msg %15s %lld %lld", hex, &m.w, &m.l);
    m.msg = static_cast<unsigned>(std::strtoul(hex, nullptr, 16));
    return m;
}

// The next message of this number that pred accepts; msg 0 when none came.
template <class P>
Msg NextMsg(StandInApp &app, const std::string &number, P pred)
{
    for (;;) {
        const std::string line = app.next("msg " + number + " ");
        if (line.empty())
            return {};
        const Msg m = Parse(line);
        if (pred(m))
            return m;
    }
}

// The left hotkey strip: five keys; solution 5 gives key 0 to the application.
HOTKEYINFO LeftStrip()
{
    HOTKEYINFO hk{};
    hk.expressKey = 5;
    hk.CheckKey = 1;
    hk.nHasLeftKey = 5;
    hk.nHeight = 100;
    hk.nWidth = 100;
    hk.nInterval = 20;
    return hk;
}

class AppLinkEndToEnd : public HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_solutions.reset(new SOLUTIONINFO[MAX_SOLUTION_NUM * MAX_SOLUTION_BUTTON_NUM]);
        std::memcpy(m_solutions.get(), g_stSolutionInfo, sizeof g_stSolutionInfo);
        std::memset(g_stSolutionInfo, 0, sizeof g_stSolutionInfo);
        for (int b = 0; b < 3; ++b)
            g_stSolutionInfo[0][b] = {5, 3, b == 0 ? BUTTON_APPONLY : BUTTON_SERVERONLY, 1};
        m_forceKey = g_strForceKey;
        g_strForceKey.hotkeyFlag = 1;
        g_nDualPenNoticeSent = 0;
        g_nEnableMT = 0;
        folder = m_dir.path().toStdString() + "/windows";
        m_link = tavimo::platform::MakeSocketAppWindowLink(folder);
        m_guard = std::make_unique<tavimo::platform::ScopedService<tavimo::platform::AppWindowLink>>(m_link.get());
    }
    void TearDown() override
    {
        EndSocketThread();
        SetSocketServerEndpoint("127.0.0.1", APP_SERVER_PORT);
        HidReaderTest::TearDown();
        g_strForceKey = m_forceKey;
        std::memcpy(g_stSolutionInfo, m_solutions.get(), sizeof g_stSolutionInfo);
        g_nDualPenNoticeSent = 0;
        m_guard.reset();
    }

    // Connects the board with a left strip and returns a raw point on key 0.
    void connectWithStrip(int *keyX, int *keyY)
    {
        plug(boards::kIrBootloader);
        ASSERT_EQ(connect(false), 0);
        const int s = seq();
        g_cPool.HotInfo[s] = LeftStrip();
        CalPoints p = HalfScaleGrid();
        p[9] = {1250, 5750};
        p[10] = {1250, 6950};
        ASSERT_EQ(h.calibrate(601, p), 0);
        *keyX = *keyY = -1;
        for (int y = 5000; y < 8000 && *keyX < 0; y += 10)
            for (int x = 1000; x < 1600 && *keyX < 0; x += 10) {
                int key = -1, side = -1, ox, oy, kx, ky;
                if (HotkeyHitTest(601, x, y, &key, &side, &ox, &oy, &kx, &ky) == KEY_SIDE_LEFT && key == 0) {
                    *keyX = x;
                    *keyY = y;
                }
            }
        const HOTKEYINFO &k = g_cPool.HotInfo[s];
        ASSERT_GE(*keyX, 0) << "no point of the strip hits key 0 " << k.LeftRect.left << "," << k.LeftRect.top << ","
                            << k.LeftRect.right << "," << k.LeftRect.bottom << " off " << k.LeftOff << " flag "
                            << g_strForceKey.hotkeyFlag << " cal " << g_cPool.CalInfo[s].IsCalibrateOK;
    }

    std::string folder;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<tavimo::platform::AppWindowLink> m_link;
    std::unique_ptr<tavimo::platform::ScopedService<tavimo::platform::AppWindowLink>> m_guard;
    std::unique_ptr<SOLUTIONINFO[]> m_solutions;
    FORCEKEYINFO m_forceKey{};
};

TEST_F(AppLinkEndToEnd, TouchesAndHotkeysReachTheApplicationAsWindowMessages)
{
    int keyX = 0, keyY = 0;
    connectWithStrip(&keyX, &keyY);
    QuorvaneComm window;
    ASSERT_NE(window.ListenForAppMessages(), 0);

    StandInApp app({"--windows", QString::fromStdString(folder)});
    // One IR board: registered, told that two pens can be used.
    ASSERT_EQ(app.next("registered"), "registered 2");
    const Msg notice = Parse(app.next("msg 645"));
    EXPECT_EQ(notice.w, 2);
    EXPECT_TRUE(IsAppRunning());
    // Options the application sets, answered through the window.
    app.say("send 591 244 1");
    EXPECT_EQ(app.next("reply"), "reply 1");
    app.say("send 630 1588 0");                // 0x634
    EXPECT_EQ(app.next("reply"), "reply 161"); // 0xA1: a board is connected
    EXPECT_EQ(g_nSendMainPenToApp, 1);

    // A stroke of the main pen and a second finger.
    const int y = 17384;
    board->send(NewTouchReport({{7, 0, 17384, y}}));
    const Msg sw = Parse(app.next("msg 591"));
    EXPECT_EQ(sw.w & 0xFFFF, 12) << "the main pen's multi-touch id";
    EXPECT_NEAR(sw.l >> 16, 960, 2);
    EXPECT_NEAR(sw.l & 0xFFFF, 540, 2);
    const Msg main = Parse(app.next("msg 593"));
    EXPECT_EQ((main.w >> 16) % 3, 1) << "first contact";
    EXPECT_NEAR(main.w & 0xFFFF, 960, 2);
    board->send(NewTouchReport({{7, 0, 17384, y}, {7, 1, 25000, 9000}}));
    // The second pen is multi-touch id 2: first contact 3 * 2 + 1.
    const Msg other = NextMsg(app, "593", [](const Msg &m) { return (m.w >> 16) == 7; });
    ASSERT_EQ(other.msg, 0x593u) << "the second finger";
    EXPECT_NEAR(other.w & 0xFFFF, (25000 - 1000) * 2, 2) << "absolute units";
    EXPECT_NEAR(other.l, (9000 - 1000) * 2, 2);
    board->send(NewTouchReport({{4, 0, 17384, y}, {4, 1, 25000, 9000}}));
    EXPECT_EQ(NextMsg(app, "593", [](const Msg &m) { return (m.w >> 16) == 6; }).msg, 0x593u)
        << "the second pen's lift";

    // A tap on the strip's key 0, which belongs to the application.
    board->send(NewTouchReport({{7, 0, keyX, keyY}}));
    board->send(NewTouchReport({{4, 0, keyX, keyY}}));
    const Msg button = Parse(app.next("msg 592"));
    EXPECT_EQ(button.w, 5 * 2);
    EXPECT_EQ(button.l / 10000 % 1000, 0) << "key 0";
}

TEST_F(AppLinkEndToEnd, TouchesAndHotkeysReachTheApplicationAsFrames)
{
    int keyX = 0, keyY = 0;
    connectWithStrip(&keyX, &keyY);
    g_nUseSocketWithAPP = 1; // restored by the fixture's settings
    SetSocketServerEndpoint("127.0.0.1", 0);
    StartSocketThread();
    ASSERT_TRUE(WaitFor([] { return SocketServerPort() != 0; }));

    StandInApp app({"--tcp", QString::number(SocketServerPort())});
    ASSERT_EQ(app.next("connected"), "connected");
    app.say("tcp F3 04 01 F4");
    EXPECT_EQ(app.next("frame"), "frame F3 04 01 F4");
    EXPECT_TRUE(IsAppRunning());
    app.say("tcp F3 04 04 F4");
    EXPECT_EQ(app.next("frame"), "frame F3 06 05 00 05 F4"); // IR board, strip layout 5

    const int y = 17384;
    board->send(NewTouchReport({{7, 0, 17384, y}}));
    EXPECT_EQ(app.next("frame F3 05 40").size(), std::string("frame F3 05 40 01 F4").size());
    board->send(NewTouchReport({{7, 0, 17384, y}, {7, 1, 25000, 9000}}));
    const std::string other = app.next("frame F3 0A 41");
    ASSERT_FALSE(other.empty()) << "the second finger";
    unsigned b[10] = {};
    std::sscanf(other.c_str(), "frame %x %x %x %x %x %x %x %x %x %x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                &b[7], &b[8], &b[9]);
    EXPECT_EQ(b[4], 0u) << "first contact";
    EXPECT_NEAR(int(b[5] * 256 + b[6]), 1920 * ((25000 - 1000) * 2) / 65535, 2);
    EXPECT_NEAR(int(b[7] * 256 + b[8]), 1080 * ((9000 - 1000) * 2) / 65535, 2);
    board->send(NewTouchReport({{4, 0, 17384, y}, {4, 1, 25000, 9000}}));

    board->send(NewTouchReport({{7, 0, keyX, keyY}}));
    board->send(NewTouchReport({{4, 0, keyX, keyY}}));
    const std::string button = app.next("frame F3 0B 10");
    ASSERT_FALSE(button.empty()) << "the key's frame";
    EXPECT_EQ(button.substr(0, std::string("frame F3 0B 10 00 05 00").size()), "frame F3 0B 10 00 05 00");
}

} // namespace
