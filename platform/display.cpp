/*
 * Qt-backed Display service. screens() lists each QScreen's geometry with the primary one first,
 * and the free functions below rely on that order: PrimaryScreen takes the front entry,
 * largestMode takes its size, and ScreenAt prefers the earlier screen where monitors overlap.
 */
#include "platform/display.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

namespace tavimo::platform {

namespace {

ScreenRect FromQRect(const QRect &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

class QtDisplay : public Display {
public:
    std::vector<ScreenRect> screens() override
    {
        std::vector<ScreenRect> out;
        // Without a QGuiApplication (none yet, or only a core application) there are no screens to
        // ask, so the list stays empty.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
            return out;
        QScreen *primary = QGuiApplication::primaryScreen();
        if (primary)
            out.push_back(FromQRect(primary->geometry()));
        for (QScreen *s : QGuiApplication::screens())
            if (s != primary)
                out.push_back(FromQRect(s->geometry()));
        return out;
    }

    // QScreen offers no mode list; the primary monitor's current size is the
    // largest mode the desktop runs at.
    ScreenRect largestMode() override
    {
        const auto all = screens();
        if (all.empty())
            return {};
        return {0, 0, all.front().width, all.front().height};
    }
};

} // namespace

template <>
Display *linuxService<Display>()
{
    // Built on the first call and kept for the rest of the process.
    static QtDisplay d;
    return &d;
}

ScreenRect PrimaryScreen(Display &d)
{
    const auto all = d.screens();
    return all.empty() ? ScreenRect{} : all.front();
}

ScreenRect VirtualDesktop(Display &d)
{
    const auto all = d.screens();
    if (all.empty())
        return {};
    // Example: screens at 0,0 1920x1080 and 1920,-200 1280x1024 give left 0, top -200, right 3200
    // and bottom 1080, so the result is 0,-200 3200x1280.
    int l = all.front().x, t = all.front().y, r = l + all.front().width, b = t + all.front().height;
    for (const ScreenRect &s : all) {
        l = std::min(l, s.x);
        t = std::min(t, s.y);
        r = std::max(r, s.x + s.width);
        b = std::max(b, s.y + s.height);
    }
    return {l, t, r - l, b - t};
}

int ScreenAt(Display &d, int x, int y)
{
    const auto all = d.screens();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].contains(x, y))
            return static_cast<int>(i);
    return -1;
}

} // namespace tavimo::platform
