// The X session's view: _NET_ACTIVE_WINDOW for the active window and
// _NET_CLIENT_LIST with WM_CLASS and _NET_WM_NAME (or WM_NAME) to find one.
#include "platform/desktop_windows.h"
#include "platform/display_probe.h"

#include <cstring>
#include <mutex>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tavimo::platform {

namespace {

class XDesktopWindows : public DesktopWindows {
public:
    // The display is open only if open() once succeeded.
    ~XDesktopWindows() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    DesktopWindowId activeWindow() override
    {
        // One lock serialises every use of the single Display connection shared by both queries.
        std::lock_guard<std::mutex> g(m_lock);
        if (!open())
            return 0;
        unsigned long n = 0;
        unsigned char *data = property(DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", XA_WINDOW, &n);
        DesktopWindowId w = 0;
        // property returns data only for type WINDOW in 32-bit format, which Xlib hands back as an
        // array of long, hence the unsigned long read.
        if (data && n >= 1)
            w = reinterpret_cast<unsigned long *>(data)[0];
        if (data)
            XFree(data);
        return w;
    }

    DesktopWindowId findWindow(const std::string &cls, const std::string &title) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!open())
            return 0;
        unsigned long n = 0;
        unsigned char *data = property(DefaultRootWindow(m_display), "_NET_CLIENT_LIST", XA_WINDOW, &n);
        DesktopWindowId found = 0;
        // Stops at the first match in _NET_CLIENT_LIST order.
        for (unsigned long i = 0; data && i < n && found == 0; ++i) {
            const Window w = reinterpret_cast<unsigned long *>(data)[i];
            if (matches(w, cls, title))
                found = w;
        }
        if (data)
            XFree(data);
        return found;
    }

private:
    bool open()
    {
        // Only one attempt: after a failed open, m_failed makes every later call return 0 without
        // trying again.
        if (!m_display && !m_failed) {
            m_display = OpenXDisplay(nullptr);
            m_failed = m_display == nullptr;
        }
        return m_display != nullptr;
    }

    unsigned char *property(Window w, const char *name, Atom type, unsigned long *count)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        // With only_if_exists set, an atom the server does not know yields 0 and so no data,
        // rather than creating the atom; at most 4096 items are read.
        const Atom atom = XInternAtom(m_display, name, True);
        if (atom == 0 || XGetWindowProperty(m_display, w, atom, 0, 4096, False, type, &actual, &format, count, &after,
                                            &data) != Success) {
            *count = 0;
            return nullptr;
        }
        // Data of another type is dropped, so callers can rely on its layout.
        if (data && (actual != type || (type == XA_WINDOW && format != 32))) {
            XFree(data);
            *count = 0;
            return nullptr;
        }
        return data;
    }

    bool matches(Window w, const std::string &cls, const std::string &title)
    {
        // An empty cls matches any class; otherwise either res_class or res_name may equal it.
        if (!cls.empty()) {
            XClassHint hint{};
            if (!XGetClassHint(m_display, w, &hint))
                return false;
            const bool same = (hint.res_class && cls == hint.res_class) || (hint.res_name && cls == hint.res_name);
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
            if (!same)
                return false;
        }
        if (title.empty())
            return true;
        unsigned long n = 0;
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        // _NET_WM_NAME is not NUL-terminated, so the string is built from its count; when present
        // its answer is final, and WM_NAME via XFetchName is used only when it is absent.
        unsigned char *name = property(w, "_NET_WM_NAME", utf8, &n);
        bool same = false;
        if (name) {
            same = title == std::string(reinterpret_cast<char *>(name), n);
            XFree(name);
            return same;
        }
        char *plain = nullptr;
        if (XFetchName(m_display, w, &plain) && plain) {
            same = title == plain;
            XFree(plain);
        }
        return same;
    }

    std::mutex m_lock;
    ::Display *m_display = nullptr;
    bool m_failed = false;
};

} // namespace

template <>
DesktopWindows *linuxService<DesktopWindows>()
{
    static XDesktopWindows w;
    return &w;
}

} // namespace tavimo::platform
