// Plain-mode injection and the foreground-window check on a real X server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/desktop_windows.h"
#include "platform/input_injector.h"

namespace {

using tavimo::platform::MouseButton;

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

    void pointer(int *x, int *y)
    {
        Window root = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(m_dpy, DefaultRootWindow(m_dpy), &root, &child, x, y, &wx, &wy, &mask);
    }

    Display *m_dpy = nullptr;
};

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

    inj.mouseWheel(-1);   // towards the user: button 5
    XEvent wheel{};
    ASSERT_TRUE(nextEvent(&wheel));
    EXPECT_EQ(wheel.type, ButtonPress);
    EXPECT_EQ(wheel.xbutton.button, 5u);
    XDestroyWindow(m_dpy, win);
}

TEST_F(XServer, KeysArriveByTheirKeysym)
{
    const Window win = makeWindow(0, 0, 100, 100);
    XSetInputFocus(m_dpy, win, RevertToParent, CurrentTime);
    XSync(m_dpy, False);
    auto &inj = tavimo::platform::injector();
    inj.key(34, true);   // Page Down
    inj.key(34, false);
    XEvent down{}, up{};
    ASSERT_TRUE(nextEvent(&down));
    ASSERT_TRUE(nextEvent(&up));
    EXPECT_EQ(down.type, KeyPress);
    EXPECT_EQ(up.type, KeyRelease);
    EXPECT_EQ(XLookupKeysym(&down.xkey, 0), static_cast<KeySym>(XK_Next));
    inj.key(0, true);    // a code without a keysym sends nothing
    XSync(m_dpy, False);
    EXPECT_EQ(XPending(m_dpy), 0);
    XDestroyWindow(m_dpy, win);
}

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
