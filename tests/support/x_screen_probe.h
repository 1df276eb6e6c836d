// The private X server of an Xvfb test as the test sees it: its screen size
// and where the pointer is. Include after the toolkit's headers: Xlib defines
// names they use.
#pragma once

#include <X11/Xlib.h>

namespace tavimo::test {

class XScreenProbe {
public:
    XScreenProbe() : m_dpy(XOpenDisplay(nullptr))
    {
        if (!m_dpy)
            return;
        const Screen *s = DefaultScreenOfDisplay(m_dpy);
        m_w = WidthOfScreen(s);
        m_h = HeightOfScreen(s);
    }
    ~XScreenProbe()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    XScreenProbe(const XScreenProbe &) = delete;
    XScreenProbe &operator=(const XScreenProbe &) = delete;

    Display *display() const { return m_dpy; }
    int width() const { return m_w; }
    int height() const { return m_h; }

    // Whether the server has the pointer at (x, y) with the left button as given.
    bool pointerAt(int x, int y, bool left) const
    {
        Window root = 0, child = 0;
        int px = -1, py = -1, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(m_dpy, DefaultRootWindow(m_dpy), &root, &child, &px, &py, &wx, &wy, &mask);
        return px == x && py == y && ((mask & Button1Mask) != 0) == left;
    }

private:
    Display *m_dpy = nullptr;
    int m_w = 0, m_h = 0;
};

} // namespace tavimo::test
