// Settings that the application and the configuration change while boards
// report. Two boards of the new touch protocol stream strokes through their
// real reader threads into the pointer pipeline while the scan thread
// connects the second board (dual mode, connection count, multi-touch
// switch), the TCP server's thread takes the application's commands as
// frames (language, clicks, rover), and the test's own thread, as the UI
// thread, takes the same kind of commands as window messages (touch on and
// off, rover, clicks, multi-touch, pen mode, language) and applies the screen
// settings again. Under ThreadSanitizer (scripts/test.sh runs this binary so)
// a setting shared without ordering fails the run; in every build the
// commands must still take effect and both boards still drive the pointer
// afterwards.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "boardcomm/device_scan.h"
#include "boardcomm/hid_reader_fixture.h"
#include "foundation/config_globals.h"
#include "support/app_tcp_client.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"
#include "touch/app_link.h"
#include "touch/app_messages.h"
#include "touch/screen_geometry.h"
#include "touch/socket_server.h"

using namespace tavimo::test;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr int kCommandRounds = 150;
// Longer than a reader waits after a board's last contact before it lifts
// the pen (80 ms on the program's clock).
constexpr int64_t kPastPenUpMs = 200;

using AppClient = AppTcpClient;

Bytes Frame(unsigned char command, std::initializer_list<unsigned char> payload)
{
    Bytes f(4 + payload.size(), 0);
    f[0] = FRAME_START;
    f[1] = static_cast<unsigned char>(f.size());
    f[2] = command;
    size_t i = 3;
    for (unsigned char c : payload)
        f[i++] = c;
    f[i] = FRAME_END;
    return f;
}

class SharedFlags : public HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        folders.useConfigFolder();
        m_enableTouch = g_nEnableTouch;
        m_roverMode = g_nRoverMode;
        m_sendMainPen = g_nSendMainPenToApp;
        m_coordMode = g_nAppPenCoordMode;
        m_penMode = g_gui_nPenMode;
        g_nRightClick = g_nDoubleClick = 0;
        g_nEnableMT = 0;
        // The server is started in TCP mode, then the window messages are
        // let through too, before any reader runs: both command paths act.
        // The server drops a client idle this long on the program's clock,
        // which the readers' and the scan's sleeps hurry here: the client
        // stays quiet while the user-interface rounds run.
        g_nSocketIdleMs = 600000;
        g_nUseSocketWithAPP = 1;
        SetSocketServerEndpoint("127.0.0.1", 0);
        StartSocketThread();
        g_nUseSocketWithAPP = 0;
        driverWindow = h.app.createWindow("QuorvaneComm", "PZN-Framehost",
                                          [](unsigned msg, std::int64_t w, std::int64_t l, const std::string &) {
                                              if (msg == APP_MSG_COMMAND)
                                                  WinAPP_ProcessWinMsg(int(w), int(l));
                                              return true;
                                          });
    }
    void TearDown() override
    {
        EndSocketThread();
        SetSocketServerEndpoint("127.0.0.1", APP_SERVER_PORT);
        h.app.destroyWindow(driverWindow);
        HidReaderTest::TearDown();
        second.reset();
        g_nEnableTouch = m_enableTouch;
        g_nRoverMode = m_roverMode;
        g_nSendMainPenToApp = m_sendMainPen;
        g_nAppPenCoordMode = m_coordMode;
        g_gui_nPenMode = m_penMode;
    }

    // The application's command as the driver window receives it.
    void command(int code, int value) { h.app.deliver(driverWindow, APP_MSG_COMMAND, code, value); }

    // Whether the board's reader has taken everything the board sent so far:
    // it answers a heartbeat once it has read the reports queued ahead of
    // it, and it hands their contacts to the pointer pipeline on its own
    // thread before it reads on. A report the transport has only queued for
    // the reader does not count.
    static bool readerCaughtUp(FakeHidBoard &b)
    {
        const int answered = b.writtenCount(0x02, 0x03);
        b.sendHeartbeat(false);
        return WaitFor([&] { return b.writtenCount(0x02, 0x03) > answered; });
    }

    // Strokes (contact, two moves, release) on one board until told to stop.
    // Each is counted once its reader has taken it, and the next is sent
    // only then: a reader left behind would fill its ring, which then keeps
    // only lifts, and would still be working through old strokes when the
    // test's own come.
    static void stream(FakeHidBoard *b, const std::atomic<bool> *stop, std::atomic<int> *strokes)
    {
        while (!stop->load()) {
            const int x = 9000 + (strokes->load() % 8) * 2000;
            b->send(NewTouchReport({{7, 0, x, 17384}}));
            b->send(NewTouchReport({{7, 0, x + 500, 17384}}));
            b->send(NewTouchReport({{7, 0, x + 1000, 17384}}));
            b->send(NewTouchReport({{4, 0, x + 1000, 17384}}));
            if (!readerCaughtUp(*b))
                return;
            strokes->fetch_add(1);
        }
    }

    // Waits until the user has stopped on every connected board, as far as
    // the program can tell: each reader has taken all its board sent, the
    // clock has moved past the time after which a reader lifts a pen left
    // down, and each reader has come round its loop (where it does so)
    // before answering again. Only then is a tap sure to drive the pointer:
    // a contact that comes while another reader is inside the pointer
    // pipeline is dropped (a real board repeats it while the finger stays
    // down), and the pipeline picks a new main pen only once every board has
    // let go.
    bool usersStopped()
    {
        std::vector<FakeHidBoard *> boards{board.get()};
        if (second && readerRunning(602))
            boards.push_back(second.get());
        for (FakeHidBoard *b : boards)
            if (!readerCaughtUp(*b))
                return false;
        const int64_t caughtUp = now();
        if (!WaitFor([&] { return now() >= caughtUp + kPastPenUpMs; }))
            return false;
        for (int round = 0; round < 2; ++round)
            for (FakeHidBoard *b : boards)
                if (!readerCaughtUp(*b))
                    return false;
        return true;
    }

    // Waits until a tap on the board reached the injector (press and
    // release), once the users of all boards have stopped.
    bool strokeInjected(FakeHidBoard &b)
    {
        if (!usersStopped()) {
            ADD_FAILURE() << "a reader did not answer its board's heartbeat";
            return false;
        }
        h.injector.clear();
        b.send(NewTouchReport({{7, 0, 17384, 17384}}));
        b.send(NewTouchReport({{4, 0, 17384, 17384}}));
        return WaitFor([&] {
            bool down = false;
            for (const InjectedEvent &e : h.injector.events()) {
                down = down || e.kind == InjectedEvent::ButtonDown;
                if (down && e.kind == InjectedEvent::ButtonUp)
                    return true;
            }
            return false;
        });
    }

    ConfigGlobalsGuard settings;
    TempFolders folders;
    std::unique_ptr<FakeHidBoard> second;
    tavimo::platform::WindowId driverWindow = 0;

private:
    int m_enableTouch = 1, m_roverMode = 1, m_sendMainPen = 0, m_coordMode = 0, m_penMode = 1;
};

TEST_F(SharedFlags, AppCommandsAndSettingsChangeWhileTwoBoardsReport)
{
    ASSERT_TRUE(WaitFor([] { return SocketServerPort() != 0; })) << "the TCP server did not listen";
    AppClient app(SocketServerPort());
    ASSERT_TRUE(app.connected());
    ASSERT_TRUE(app.roundTrip());

    plug();
    second = std::make_unique<FakeHidBoard>(hid, boards::kSecondVendorBootloader, 1);
    g_nDualMode = 0;
    ASSERT_EQ(connect(), 0) << "the first board did not connect";
    ASSERT_LT(g_cPool.GetSeq(602), 0) << "only the first board is connected before the traffic";

    std::atomic<bool> stop{false};
    std::atomic<int> strokes[2] = {{0}, {0}};
    std::thread feedFirst(stream, board.get(), &stop, &strokes[0]);

    // The scan thread connects the second board while the first one reports.
    // Its reads keep their ordinary time-out: the burn dialog's long one
    // (g_nWriteFlashMode) would hold every reader's read too, and on the
    // test clock each time the first board's reader found nothing to read
    // it would move the time 2 s on, so the second board's reader, silent
    // until its strokes start, would soon give it up.
    std::atomic<int> scanResult{-1};
    std::atomic<bool> scanDone{false};
    std::thread scan([&] {
        scanResult = HIDDEV_Scan();
        scanDone = true;
    });

    // The same kind of commands as frames of the TCP server.
    std::atomic<bool> framesOk{true};
    std::thread tcp([&] {
        for (int i = 0; i < kCommandRounds && framesOk; ++i) {
            const auto v = static_cast<unsigned char>(i % 2);
            framesOk = app.write(Frame(0x06, {static_cast<unsigned char>(1 + i % 2)})) && // language
                       app.write(Frame(0x07, {0, 0, v})) &&                               // right, double click
                       app.write(Frame(0x08, {v})) &&                                     // rover
                       app.write(Frame(0x09, {v}));                                       // rover mode
        }
    });

    // This thread is the UI thread, as in the program (it owns the signal
    // hub): it takes the application's window messages and applies the
    // screen settings again.
    auto uiRound = [&](int i) {
        command(250, i % 2);     // touch off and on
        command(247, i % 2);     // rover
        command(248, i % 2);     // who pans in rover mode
        command(220, i % 2);     // double click
        command(221, 0);         // right click
        command(244, i % 2);     // main pen also as a pen message
        command(245, i % 2);     // coordinates of the other pens
        command(249, i % 2);     // multi-touch
        command(234, 1 + i % 2); // single or double pen
        if (i % 50 == 0)
            command(228, i % 100 == 0 ? 0x804 : 0x409); // language, texts reloaded
        if (i % 5 == 0) {
            Pub_FreshScreenInfo(); // a display change
            Pub_SetScreenParm(601, 1920, 1080, 0, 0);
            Pub_SetScreenParm(602, 1920, 1080, 0, 0);
        }
    };
    std::thread feedSecond;
    bool scanJoined = false;
    auto afterScan = [&] {
        scan.join();
        scanJoined = true;
        if (g_cPool.GetSeq(602) >= 0) {
            h.calibrate(602, HalfScaleGrid());
            // The reader puts the board into driver mode before it reads
            // touches; strokes sent earlier would queue ahead of that reply
            // and be taken for stray reports of the handshake.
            if (WaitFor([&] { return second->workMode() == 3 && readerRunning(602); }))
                feedSecond = std::thread(stream, second.get(), &stop, &strokes[1]);
        }
    };
    for (int i = 0; i < kCommandRounds; ++i) {
        if (!scanJoined && scanDone)
            afterScan();
        uiRound(i);
    }
    if (!scanJoined)
        afterScan();
    EXPECT_EQ(scanResult.load(), 0);
    const bool secondUp = feedSecond.joinable();
    EXPECT_TRUE(secondUp) << "the scan did not connect the second board, or its reader did not start";
    // Commands go on while both boards report.
    for (int i = 0; i < kCommandRounds / 3; ++i)
        uiRound(i);
    tcp.join();

    // The last command of each path, still while both boards report: the
    // pipeline settles under them (a pan that the toggles started ends).
    command(250, 1);
    command(247, 0);
    command(248, 1);
    command(249, 0);
    const bool lastFrames = app.write(Frame(0x06, {5})) && app.write(Frame(0x07, {0, 0, 1})) &&
                            app.write(Frame(0x08, {0})) && app.write(Frame(0x09, {1})) && app.roundTrip();
    const int before[2] = {strokes[0].load(), strokes[1].load()};
    EXPECT_TRUE(WaitFor([&] { return strokes[0] > before[0] + 20 && (!secondUp || strokes[1] > before[1] + 20); }));
    stop = true;
    feedFirst.join();
    if (feedSecond.joinable())
        feedSecond.join();
    ASSERT_TRUE(framesOk && lastFrames) << "the TCP server stopped taking frames";

    // The scan switched the two boards into dual mode.
    EXPECT_EQ(g_nDualMode.load(), 1);
    EXPECT_EQ(g_nTotalConnectNum.load(), 2);

    // The last command of each path holds.
    EXPECT_EQ(g_nEnableTouch.load(), 1);
    EXPECT_EQ(g_nEnableMT.load(), 0);
    EXPECT_EQ(g_nLanguage.load(), 5);
    EXPECT_EQ(g_nRightClick.load(), 0);
    EXPECT_EQ(g_nDoubleClick.load(), 1);
    EXPECT_EQ(g_nRover.load(), 0);
    EXPECT_EQ(g_nRoverMode.load(), 1);

    // With touch on, both boards still drive the pointer.
    EXPECT_TRUE(strokeInjected(*board)) << "the first board's stroke was not injected; still connected: "
                                        << (g_cPool.GetSeq(601) >= 0);
    if (secondUp) {
        EXPECT_TRUE(strokeInjected(*second))
            << "the second board's stroke was not injected; still connected: " << (g_cPool.GetSeq(602) >= 0);
    }
}

} // namespace
