// Plain-mode injection through XTest in the X session. The injector keeps a
// display connection of its own (calls come from board reader threads, so
// every call is serialised) and opens it at first use; without an X server
// it injects nothing. Each call waits until the server has taken the event,
// so a press that follows a move lands where the move put the cursor.
#include "platform/input_injector.h"

#include <mutex>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/display_probe.h"
#include "platform/virtual_keys.h"

namespace tavimo::platform {

namespace {

class XTestInjector : public InputInjector {
public:
    ~XTestInjector() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    void moveCursor(int x, int y) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!open())
            return;
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
    }

    void mouseButton(MouseButton button, bool down) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!open())
            return;
        XTestFakeButtonEvent(m_display, ButtonNumber(button), down ? True : False, CurrentTime);
        XSync(m_display, False);
    }

    void mouseWheel(int notches) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!open() || notches == 0)
            return;
        // X reports the wheel as buttons 4 (away) and 5 (towards), one
        // press and release per notch.
        const unsigned button = notches > 0 ? 4 : 5;
        const int n = notches > 0 ? notches : -notches;
        for (int i = 0; i < n && i < 100; ++i) {
            XTestFakeButtonEvent(m_display, button, True, CurrentTime);
            XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        }
        XSync(m_display, False);
    }

    void key(int virtualKey, bool down) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!open())
            return;
        const unsigned long sym = VirtualKeyToKeysym(virtualKey);
        if (sym == 0)
            return;
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        if (code == 0)
            return;
        XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
        XSync(m_display, False);
    }

private:
    static unsigned ButtonNumber(MouseButton b)
    {
        switch (b) {
        case MouseButton::Left: return 1;
        case MouseButton::Middle: return 2;
        case MouseButton::Right: return 3;
        }
        return 1;
    }

    bool open()
    {
        if (m_display)
            return true;
        if (m_failed)
            return false;
        m_display = OpenXDisplay(nullptr);
        int ev = 0, err = 0, major = 0, minor = 0;
        if (m_display && !XTestQueryExtension(m_display, &ev, &err, &major, &minor)) {
            XCloseDisplay(m_display);
            m_display = nullptr;
        }
        m_failed = m_display == nullptr;
        return m_display != nullptr;
    }

    std::mutex m_lock;
    Display *m_display = nullptr;
    bool m_failed = false;
};

} // namespace

template <>
InputInjector *linuxService<InputInjector>()
{
    static XTestInjector i;
    return &i;
}

} // namespace tavimo::platform
