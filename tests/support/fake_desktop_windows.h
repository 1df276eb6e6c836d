// Desktop-window double: a list of top-level windows and which is active.
// Installed for the lifetime of the object.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop_windows.h"

namespace tavimo::test {

// activeWindow returns whatever a test stores in `active`, which need not be one of the added
// windows.
class FakeDesktopWindows : public platform::DesktopWindows {
public:
    FakeDesktopWindows() : m_guard(this) {}
    platform::DesktopWindowId add(const std::string &cls, const std::string &title)
    {
        // Ids count up from 0x200001, one per add; a repeated class and title gets a new id, but
        // findWindow still returns the first.
        m_windows.push_back({++m_next, cls, title});
        return m_next;
    }
    platform::DesktopWindowId activeWindow() override { return active; }
    platform::DesktopWindowId findWindow(const std::string &cls, const std::string &title) override
    {
        // Counted on every call, found or not.
        ++finds;
        for (const auto &w : m_windows)
            if (w.cls == cls && w.title == title)
                return w.id;
        // 0 when no window matches both class and title exactly.
        return 0;
    }
    platform::DesktopWindowId active = 0;
    int finds = 0;

private:
    struct Window {
        platform::DesktopWindowId id;
        std::string cls, title;
    };
    std::vector<Window> m_windows;
    platform::DesktopWindowId m_next = 0x200000;
    platform::ScopedService<platform::DesktopWindows> m_guard;
};

} // namespace tavimo::test
