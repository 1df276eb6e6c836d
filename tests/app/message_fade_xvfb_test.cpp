// The pop-up's fade on a real X server, read from a second connection to
// the server as a compositor reads it: each step of the fade, and the
// return to full opacity under the pointer, is on the display as soon as it
// is made, without waiting for anything else to wake the program.
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <vector>

#include "app/message_widget.h"
#include "support/popup_reading.h"
#include "support/ran_on_x.h"
// After the toolkit's headers: Xlib defines names they use.
#include "support/x_screen_probe.h"
#include <X11/Xatom.h>

namespace {

using namespace tavimo::test;

// The window's opacity as the display holds it, 0..1; -1 when it holds none.
double OpacityOnDisplay(Display *dpy, unsigned long window)
{
    const Atom atom = XInternAtom(dpy, "_NET_WM_WINDOW_OPACITY", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    const int got =
        XGetWindowProperty(dpy, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data);
    double opacity = -1;
    // A 32-bit property arrives as a long per item.
    if (got == Success && data && format == 32 && items == 1)
        opacity = double(*reinterpret_cast<unsigned long *>(data) & 0xFFFFFFFFul) / 0xFFFFFFFFul;
    if (data)
        XFree(data);
    return opacity;
}

// Waits, without handling any of the program's events, until the display
// holds the opacity (a request sent is read by the server in its own time,
// after another client's perhaps): each change of the window's properties
// is told to this connection, which waits for the next one, within a
// generous deadline. Returns what the display holds last.
double OpacityReaches(Display *dpy, unsigned long window, double want)
{
    XSelectInput(dpy, window, PropertyChangeMask);
    QDeadlineTimer deadline(30000);
    double seen = OpacityOnDisplay(dpy, window);
    while (std::abs(seen - want) > 0.001 && !deadline.hasExpired()) {
        if (XPending(dpy) == 0) {
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            if (poll(&fd, 1, int(deadline.remainingTime())) <= 0)
                continue;
        }
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
        }
        seen = OpacityOnDisplay(dpy, window);
    }
    return seen;
}

TEST(MessageFadeOnX, EachFadeStepAndTheReturnToFullReachTheDisplayAsMade)
{
    if (RanOnX())
        return;
    XScreenProbe probe;
    ASSERT_NE(probe.display(), nullptr);
    MessageWidget w;
    w.ShowMessage("Warning", "NFC Is Not Working!");
    const unsigned long window = w.winId();
    TimerDriver d = Driver(w);
    d.runWhile(w.moveTimer());
    d.runWhile(w.stayTimer());
    ASSERT_EQ(d.active(), w.closeTimer());

    // No event is handled between a step and its reading: only what the
    // step itself sent can reach the display.
    std::vector<double> seen;
    for (int step = 1; step <= 60; ++step) {
        d.tick();
        seen.push_back(OpacityReaches(probe.display(), window, 1.0 - 0.01 * step));
        ASSERT_NEAR(seen.back(), 1.0 - 0.01 * step, 0.001) << "step " << step;
    }
    std::printf("opacity on the display after fade steps 1, 10, 20, ... 60:");
    for (size_t i = 0; i < seen.size(); i += (i == 0 ? 9 : 10))
        std::printf(" %.3f", seen[i]);
    std::printf("\n");

    // The pointer on it: back to full on the display at once.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&w, &enter);
    EXPECT_EQ(w.opacity(), 1.0f);
    EXPECT_NEAR(OpacityReaches(probe.display(), window, 1.0), 1.0, 1e-9);
}

} // namespace
