// Display double: a fixed list of screens (the primary one first), installed
// for the lifetime of the object.
#pragma once

#include <vector>

#include "platform/display.h"

namespace tavimo::test {

class FakeDisplay : public platform::Display {
public:
    explicit FakeDisplay(std::vector<platform::ScreenRect> screens = {{0, 0, 1920, 1080}})
        : m_screens(std::move(screens)), m_guard(this)
    {
    }
    std::vector<platform::ScreenRect> screens() override { return m_screens; }
    platform::ScreenRect largestMode() override
    {
        return m_screens.empty() ? platform::ScreenRect{}
                                 : platform::ScreenRect{0, 0, m_screens[0].width, m_screens[0].height};
    }
    void setScreens(std::vector<platform::ScreenRect> screens) { m_screens = std::move(screens); }

private:
    std::vector<platform::ScreenRect> m_screens;
    platform::ScopedService<platform::Display> m_guard;
};

} // namespace tavimo::test
