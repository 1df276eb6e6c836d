// The resident program's own start-up and event loop, in this process, with a
// board on the in-process HID service: the scan the start-up begins connects
// the board, a touch on it moves and clicks the pointer of a real X server,
// and quitting from the main window ends the loop with 0 and saves the
// settings.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/gui_globals.h"
#include "app/quit_save.h"
#include "app/quorvane_comm.h"
#include "app/startup.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_reader_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/ini_file.h"
#include "platform/clock.h"
#include "platform/input_injector.h"
#include "platform/instance_lock.h"
#include "resident_program.h"
#include "support/config_globals_guard.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"

// Last: Xlib defines short macro names.
#include "support/x_screen_probe.h"
#undef None
#undef Bool
#undef Status

using namespace tavimo::test;

namespace {

// Steps run on the event loop: each waits (bounded) until its condition holds,
// then acts. The first that waits too long is named in failed().
class Script {
public:
    struct Step {
        const char *name;
        std::function<bool()> ready;
        std::function<void()> act;
        int timeoutMs = 30000;
    };

    Script(std::vector<Step> steps, std::function<void()> finally)
        : m_steps(std::move(steps)), m_finally(std::move(finally))
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    }
    void start()
    {
        m_since.start();
        m_timer.start();
    }
    const std::string &failed() const { return m_failed; }

private:
    void poll()
    {
        if (m_next < m_steps.size()) {
            Step &s = m_steps[m_next];
            if (!s.ready()) {
                if (m_since.elapsed() <= s.timeoutMs)
                    return;
                m_failed = s.name;
                m_next = m_steps.size();
            } else {
                if (s.act)
                    s.act();
                ++m_next;
                m_since.restart();
                return;
            }
        }
        m_timer.stop();
        m_finally();
    }

    std::vector<Step> m_steps;
    std::function<void()> m_finally;
    size_t m_next = 0;
    QTimer m_timer;
    QElapsedTimer m_since;
    std::string m_failed;
};

class ResidentTouchX : public HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        m_dpy = x.display();
        ASSERT_NE(m_dpy, nullptr) << "no X server";
        m_w = x.width();
        m_h = x.height();
        h.display.setScreens({{0, 0, m_w, m_h}});
        // A window over the whole screen that takes the pointer's buttons and
        // motion, so the test reads what the server delivered from the event
        // queue rather than catching a momentary pointer state.
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        m_win = XCreateWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, unsigned(m_w), unsigned(m_h), 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
        XMapRaised(m_dpy, m_win);
        // Away from every point the touch goes to.
        XWarpPointer(m_dpy, 0, DefaultRootWindow(m_dpy), 0, 0, 0, 0, m_w - 1, m_h - 1);
        XSync(m_dpy, False);

        // The shipped settings, as far as this board needs them: one board
        // scanned for, one finger, no press-and-hold (on a loaded machine a
        // starved reader could see a tap as a long hold).
        for (const char *kv :
             {"totalconnect=1", "rover=0", "rightclick=0", "needconnect=1", "multiirtest=0", "debuglevel=0"})
            SetShipped(kv);
        DeviceScan_SetSteps(&kHidOnlyScan);
    }
    void TearDown() override
    {
        if (g_gui_pMainWindow) {
            g_gui_pMainWindow->DealWithQuit();
            delete g_gui_pMainWindow;
            g_gui_pMainWindow = nullptr;
        }
        DeviceScan_Stop();
        DeviceScan_SetSteps(nullptr);
        // The program holds its single-instance lock to the end of the
        // process; the test's runtime folder goes before that.
        tavimo::platform::service<tavimo::platform::InstanceLock>().release();
        HidReaderTest::TearDown();
        if (m_dpy && m_win)
            XDestroyWindow(m_dpy, m_win);
    }

    void SetShipped(const QByteArray &entry) { ASSERT_TRUE(SetShippedCommon(folders.programConfig(), entry)); }

    bool pointerAt(int atX, int atY, bool left) { return x.pointerAt(atX, atY, left); }
    // The next pointer event on the test's window, if any.
    bool nextEvent(XEvent *e)
    {
        return XCheckWindowEvent(m_dpy, m_win, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, e);
    }
    int px(int rawX, int rawY) { return static_cast<int>(m_w * (PipelineHarness::Map(601, rawX, rawY).x / 65535.0)); }
    int py(int rawX, int rawY) { return static_cast<int>(m_h * (PipelineHarness::Map(601, rawX, rawY).y / 65535.0)); }

    ConfigGlobalsGuard settings;
    TempFolders folders{true};
    RecordingMessageBoxes boxes;
    XScreenProbe x;
    Display *m_dpy = nullptr;
    Window m_win = 0;
    int m_w = 0, m_h = 0;
};

TEST_F(ResidentTouchX, ATouchThroughTheRunningProgramMovesAndClicksTheXPointer)
{
    // The program's own injector (XTest), not the harness's recorder.
    tavimo::platform::ScopedService<tavimo::platform::InputInjector> real(nullptr);
    // And the real clock: on the fake one the scan, which keeps running,
    // would skip its 8000 ms period at once on every pass and move time on
    // under the reader, whose silence checks would then drop the board. The
    // board is connected on the scan's second pass (the first only notes it),
    // one real period after start.
    tavimo::platform::ScopedService<tavimo::platform::Clock> realTime(nullptr);
    plug(boards::kIrBootloader);

    QElapsedTimer run;
    run.start();
    int code = -2;
    ASSERT_TRUE(TavimoStart(*qApp, &code)) << code;
    ASSERT_NE(g_gui_pMainWindow, nullptr);
    EXPECT_EQ(g_gui_nIsScanning.load(), 1);
    const QString cfg = QString::fromLocal8Bit(g_szConfigPath) + "/serverconfig.dat";
    ASSERT_TRUE(cfg.startsWith(QString::fromStdString(folders.root())));

    const int y = 9000;
    int ax = -1, ay = -1, bx = -1, by = -1; // where the touch's two points land
    int pressX = -1, pressY = -1, releaseX = -1, releaseY = -1;
    // A board reports a held contact again and again; one that falls silent
    // has been left, and the reader lifts the pen after its pen-up time. So
    // the board repeats the current contact while a step waits for it, as
    // one streams at its report rate.
    int heldRawX = -1;
    QElapsedTimer sinceReport;
    auto stream = [&] {
        if (heldRawX >= 0 && (!sinceReport.isValid() || sinceReport.elapsed() >= 8)) {
            board->send(NewTouchReport({{7, 0, heldRawX, y}}));
            sinceReport.restart();
        }
    };
    // Whether an event with button 1 down arrived at (atX, atY); events before
    // it are passed over (a repeat starved past the pen-up time on a loaded
    // machine is a lift and a new press, as it would be on a board).
    auto heldAt = [&](int atX, int atY) {
        XEvent e;
        while (nextEvent(&e)) {
            if (e.type == ButtonPress && e.xbutton.button == Button1 && e.xbutton.x_root == atX &&
                e.xbutton.y_root == atY) {
                if (pressX < 0) {
                    pressX = e.xbutton.x_root;
                    pressY = e.xbutton.y_root;
                }
                return true;
            }
            if (e.type == MotionNotify && (e.xmotion.state & Button1Mask) && e.xmotion.x_root == atX &&
                e.xmotion.y_root == atY)
                return true;
            if (e.type == ButtonPress && e.xbutton.button == Button1 && pressX < 0) {
                pressX = e.xbutton.x_root;
                pressY = e.xbutton.y_root;
            }
        }
        return false;
    };
    Script script(
        {
            // One real scan period, with room for the passes themselves.
            {"the scan connects the board", [&] { return g_cPool.GetSeq(601) >= 0; },
             [&] { std::printf("start to board connected: %lld ms\n", static_cast<long long>(run.elapsed())); },
             DEVICE_SCAN_INTERVAL_MS + 7000},
            // The board is in the pool before the scan has applied the
            // board's own calibration and started its reader: the test's
            // calibration goes in once the reader runs, which comes last.
            {"the reader puts the board into driver mode", [&] { return board->workMode() == 3 && readerRunning(); },
             [&] {
                 h.calibrate(601, HalfScaleGrid());
                 ax = px(17384, y);
                 ay = py(17384, y);
                 bx = px(21000, y);
                 by = py(21000, y);
                 heldRawX = 17384;
             }},
            // The first press the window sees is where the touch came down.
            {"press",
             [&] {
                 stream();
                 return heldAt(ax, ay);
             },
             [&] { heldRawX = 21000; }},
            {"move",
             [&] {
                 stream();
                 return heldAt(bx, by);
             },
             [&] {
                 heldRawX = -1;
                 board->send(NewTouchReport({{4, 0, 21000, y}}));
             }},
            {"release",
             [&] {
                 XEvent e;
                 while (nextEvent(&e))
                     if (e.type == ButtonRelease && e.xbutton.button == Button1) {
                         releaseX = e.xbutton.x_root;
                         releaseY = e.xbutton.y_root;
                     }
                 return releaseX >= 0 && pointerAt(bx, by, false);
             },
             [&] { QFile::remove(cfg); }},
        },
        // Quit as the tray's Quit entry does.
        [&] {
            std::printf("start to touch done: %lld ms\n", static_cast<long long>(run.elapsed()));
            g_gui_pMainWindow->DealWithQuit();
        });
    script.start();
    EXPECT_EQ(qApp->exec(), 0);
    std::printf("start to quit done: %lld ms\n", static_cast<long long>(run.elapsed()));
    EXPECT_EQ(script.failed(), "");

    EXPECT_NEAR(ax, m_w / 2, 1);
    EXPECT_GT(bx, ax);
    EXPECT_EQ(pressX, ax);
    EXPECT_EQ(pressY, ay);
    EXPECT_EQ(releaseX, bx);
    EXPECT_EQ(releaseY, by);
    // Quitting stopped the scan (waiting out the rest of its real period)
    // and saved the quit keys into the file removed before.
    EXPECT_EQ(g_com_nDeviceScanState.load(), 0);
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    const IniFile ini(cfg);
    ASSERT_TRUE(ini.existed());
    for (const QString &key : QuitConfigKeys())
        EXPECT_TRUE(ini.contains(key)) << key.toStdString();
    EXPECT_EQ(ini.value("MT/enableMT"), "0");
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
