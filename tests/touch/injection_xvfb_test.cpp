// Plain-mode injection and the foreground-window check on a real X server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/folders.h"
#include "foundation/platform_services.h"
#include "platform/desktop_windows.h"
#include "platform/input_injector.h"
#include "support/pipeline_harness.h"
#include "touch/connect_pool.h"
#include "touch/input_injection.h"
#include "touch/pipeline_state.h"

// After the project's headers: Xlib defines names they use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using tavimo::platform::MouseButton;
using tavimo::test::PipelineHarness;
using tavimo::test::TestBoard;

// Fixture holding a client connection to the X server named by DISPLAY; a test fails in SetUp when
// none is reachable, and the connection is closed after each test.
class XServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dpy = XOpenDisplay(nullptr);
        ASSERT_NE(m_dpy, nullptr) << "no X server";
    }
    void TearDown() override
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }

    // Override-redirect keeps a window manager from moving or decorating the window, so it sits
    // exactly at (x, y). The event mask selects button and key events for nextEvent, and XSync
    // waits until the map has reached the server before anything is injected.
    Window makeWindow(int x, int y, int w, int h)
    {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
        const Window win = XCreateWindow(m_dpy, DefaultRootWindow(m_dpy), x, y, w, h, 0, CopyFromParent, InputOutput,
                                         CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
        XMapRaised(m_dpy, win);
        XSync(m_dpy, False);
        return win;
    }

    // The next event of the window, waiting up to two seconds.
    bool nextEvent(XEvent *ev)
    {
        // Polls every 5 ms instead of blocking in XNextEvent, so a missing event fails the test
        // after two seconds instead of hanging it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            if (XPending(m_dpy)) {
                XNextEvent(m_dpy, ev);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Pointer position in root-window coordinates; the child window and button mask are discarded.
    void pointer(int *x, int *y)
    {
        Window root = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(m_dpy, DefaultRootWindow(m_dpy), &root, &child, x, y, &wx, &wy, &mask);
    }

    Display *m_dpy = nullptr;
};

// The window spans 200..500 by 100..300, so the pointer at (321, 187) lies over it, and the button
// events go to it with those root coordinates.
TEST_F(XServer, MoveAndClickReachTheServer)
{
    const Window win = makeWindow(200, 100, 300, 200);
    auto &inj = tavimo::platform::injector();
    inj.moveCursor(321, 187);
    int x = 0, y = 0;
    pointer(&x, &y);
    EXPECT_EQ(x, 321);
    EXPECT_EQ(y, 187);

    inj.mouseButton(MouseButton::Left, true);
    inj.mouseButton(MouseButton::Left, false);
    XEvent press{}, release{};
    ASSERT_TRUE(nextEvent(&press));
    ASSERT_TRUE(nextEvent(&release));
    EXPECT_EQ(press.type, ButtonPress);
    EXPECT_EQ(press.xbutton.button, 1u);
    EXPECT_EQ(press.xbutton.x_root, 321);
    EXPECT_EQ(press.xbutton.y_root, 187);
    EXPECT_EQ(release.type, ButtonRelease);

    inj.mouseWheel(-1); // towards the user: button 5
    XEvent wheel{};
    ASSERT_TRUE(nextEvent(&wheel));
    EXPECT_EQ(wheel.type, ButtonPress);
    EXPECT_EQ(wheel.xbutton.button, 5u);
    XDestroyWindow(m_dpy, win);
}

// The double-click emulation as a client on the server receives it: two
// press/release pairs of the left button at one place, the presses closer
// together than a double-click time. A press sent while the button is still
// down never reaches the client.
TEST_F(XServer, EmulatedDoubleClickReachesTheClientAsTwoClicks)
{
    const Screen *s = DefaultScreenOfDisplay(m_dpy);
    const int w = WidthOfScreen(s), hgt = HeightOfScreen(s);
    PipelineHarness h({{0, 0, w, hgt}});
    // The program's own injector (XTest), not the harness's recorder.
    tavimo::platform::ScopedService<tavimo::platform::InputInjector> real(nullptr);
    g_nMTSupport = 0;
    g_nPortable = 0;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    // Makes pen 1 of board 601 the work pen and marks it down, so the double-click is not dropped.
    const int seq = g_cPool.GetSeq(601);
    g_nWorkPenID = MT_AllocPenID(seq, 1);
    g_nPenReleased[seq][1] = 0;
    // A window covering the whole screen receives every click wherever it lands.
    const Window win = makeWindow(0, 0, w, hgt);

    SimulateMouseDClick(1, 601, 16384, 49152);
    std::vector<XButtonEvent> got;
    XEvent ev{};
    // Takes up to four events, then drains anything else the server has queued, so a fifth event
    // still fails the size check.
    while (got.size() < 4 && nextEvent(&ev))
        got.push_back(ev.xbutton);
    XSync(m_dpy, False); // anything more the server sent is queued by now
    while (XPending(m_dpy)) {
        XNextEvent(m_dpy, &ev);
        got.push_back(ev.xbutton);
    }

    // Expected point: 0..65535 scaled onto the screen and truncated. On 1920x1080,
    // 1920*16384/65535 = 480.01 gives 480, and 1080*49152/65535 = 810.02 gives 810.
    const int x = static_cast<int>(w * (16384 / 65535.0)), y = static_cast<int>(hgt * (49152 / 65535.0));
    const int types[4] = {ButtonPress, ButtonRelease, ButtonPress, ButtonRelease};
    ASSERT_EQ(got.size(), 4u) << "the client saw " << got.size() / 2 << " click(s)";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].type, types[i]);
        EXPECT_EQ(got[i].button, 1u);
        EXPECT_EQ(got[i].x_root, x);
        EXPECT_EQ(got[i].y_root, y);
    }
    // Well inside the usual 400 ms double-click time of X toolkits.
    EXPECT_LT(got[2].time - got[0].time, 400u);
    int px = 0, py = 0;
    pointer(&px, &py);
    EXPECT_EQ(px, x);
    EXPECT_EQ(py, y);
    XDestroyWindow(m_dpy, win);
}

TEST_F(XServer, KeysArriveByTheirKeysym)
{
    const Window win = makeWindow(0, 0, 100, 100);
    // Focus goes to the new window so key events reach it; the XSync makes the focus change take
    // effect before the keys are sent.
    XSetInputFocus(m_dpy, win, RevertToParent, CurrentTime);
    XSync(m_dpy, False);
    auto &inj = tavimo::platform::injector();
    inj.key(34, true); // Page Down
    inj.key(34, false);
    XEvent down{}, up{};
    ASSERT_TRUE(nextEvent(&down));
    ASSERT_TRUE(nextEvent(&up));
    EXPECT_EQ(down.type, KeyPress);
    EXPECT_EQ(up.type, KeyRelease);
    EXPECT_EQ(XLookupKeysym(&down.xkey, 0), static_cast<KeySym>(XK_Next));
    inj.key(0, true); // a code without a keysym sends nothing
    XSync(m_dpy, False);
    EXPECT_EQ(XPending(m_dpy), 0);
    XDestroyWindow(m_dpy, win);
}

// The window gets a WM_CLASS whose res_class, not res_name, is the one looked up, plus a UTF-8
// _NET_WM_NAME. findWindow must match both class and title, and activeWindow reads
// _NET_ACTIVE_WINDOW from the root, giving 0 once that property is deleted.
TEST_F(XServer, ActiveWindowAndWindowsByClassAndTitle)
{
    const Window win = makeWindow(0, 0, 10, 10);
    XClassHint hint{};
    char name[] = "tavimo", cls[] = "QuorvaneComm";
    hint.res_name = name;
    hint.res_class = cls;
    XSetClassHint(m_dpy, win, &hint);
    const Atom utf8 = XInternAtom(m_dpy, "UTF8_STRING", False);
    const char title[] = "PZN-Framehost";
    XChangeProperty(m_dpy, win, XInternAtom(m_dpy, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title), sizeof title - 1);
    // What a window manager publishes.
    const unsigned long list[1] = {win};
    XChangeProperty(m_dpy, DefaultRootWindow(m_dpy), XInternAtom(m_dpy, "_NET_CLIENT_LIST", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(list), 1);
    XChangeProperty(m_dpy, DefaultRootWindow(m_dpy), XInternAtom(m_dpy, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(list), 1);
    XSync(m_dpy, False);

    auto &w = tavimo::platform::desktopWindows();
    EXPECT_EQ(w.findWindow("QuorvaneComm", "PZN-Framehost"), win);
    EXPECT_EQ(w.findWindow("QuorvaneComm", "Other"), 0u);
    EXPECT_EQ(w.findWindow("Other", "PZN-Framehost"), 0u);
    EXPECT_EQ(w.activeWindow(), win);
    XDeleteProperty(m_dpy, DefaultRootWindow(m_dpy), XInternAtom(m_dpy, "_NET_ACTIVE_WINDOW", False));
    XSync(m_dpy, False);
    EXPECT_EQ(w.activeWindow(), 0u);
    XDestroyWindow(m_dpy, win);
}

} // namespace
