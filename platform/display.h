// Display service: the monitors of the desktop in virtual-desktop pixels.
#pragma once

#include <vector>

#include "platform/service_registry.h"

namespace tavimo::platform {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
};

class Display {
public:
    virtual ~Display() = default;
    // Every monitor; the primary one first. Empty when there is no display.
    virtual std::vector<ScreenRect> screens() = 0;
    // The largest display mode the primary monitor offers (x and y are 0).
    virtual ScreenRect largestMode() = 0;
};

template <>
Display *linuxService<Display>();

inline Display &display()
{
    return service<Display>();
}

// The primary screen, or an empty rectangle.
ScreenRect PrimaryScreen(Display &d);
// The bounding rectangle of all screens.
ScreenRect VirtualDesktop(Display &d);
// Index of the monitor holding the pixel, or -1.
int ScreenAt(Display &d, int x, int y);

} // namespace tavimo::platform
