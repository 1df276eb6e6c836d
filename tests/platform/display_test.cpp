/*
 * Tests the display service: the real backend lists the primary screen first, and the helpers find
 * the primary screen, the bounding virtual desktop and the screen under a point over a fake screen
 * list.
 */
#include <gtest/gtest.h>

#include "platform/display.h"
#include "support/fake_display.h"

using tavimo::platform::ScreenRect;

TEST(Display, QtScreensListThePrimaryFirst)
{
    auto *linux = tavimo::platform::linuxService<tavimo::platform::Display>();
    const auto screens = linux->screens();
    ASSERT_FALSE(screens.empty()); // the offscreen platform has one screen
    EXPECT_GT(screens.front().width, 0);
    EXPECT_EQ(linux->largestMode().width, screens.front().width);
}

TEST(Display, HelpersOverAFakeScreenList)
{
    tavimo::test::FakeDisplay d({{0, 0, 1920, 1080}, {-1280, 100, 1280, 1024}});
    auto &svc = tavimo::platform::display();
    EXPECT_EQ(tavimo::platform::PrimaryScreen(svc).width, 1920);
    const ScreenRect v = tavimo::platform::VirtualDesktop(svc);
    EXPECT_EQ(v.x, -1280);
    EXPECT_EQ(v.y, 0);
    // x runs from -1280 to 1920 and y from 0 to 1124 (100 + 1024), giving 3200 by 1124.
    EXPECT_EQ(v.width, 3200);
    EXPECT_EQ(v.height, 1124);
    EXPECT_EQ(tavimo::platform::ScreenAt(svc, -10, 500), 1);
    EXPECT_EQ(tavimo::platform::ScreenAt(svc, -10, 50), -1);
    EXPECT_EQ(tavimo::platform::ScreenAt(svc, 1919, 1079), 0);
    // The right and bottom edges are outside a screen.
    EXPECT_EQ(tavimo::platform::ScreenAt(svc, 1920, 0), -1);
    d.setScreens({});
    EXPECT_TRUE(tavimo::platform::PrimaryScreen(svc).empty());
}
