// Top-level windows of the desktop session: which one is active, and finding
// one by its class and title.
#pragma once

#include <cstdint>
#include <string>

#include "platform/service_registry.h"

namespace tavimo::platform {

using DesktopWindowId = std::uint64_t; // 0: none

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;
    // The window the window manager reports as active, or 0.
    virtual DesktopWindowId activeWindow() = 0;
    // The first top-level window with this class and title, or 0.
    virtual DesktopWindowId findWindow(const std::string &windowClass, const std::string &title) = 0;
};

template <>
DesktopWindows *linuxService<DesktopWindows>();

inline DesktopWindows &desktopWindows()
{
    return service<DesktopWindows>();
}

} // namespace tavimo::platform
