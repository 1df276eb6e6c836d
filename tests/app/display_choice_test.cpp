// The platform the program starts on, from the displays the environment
// names and whether they open.
#include <gtest/gtest.h>

#include "app/display_choice.h"

namespace {

TEST(DisplayChoice, ADisplayThatDoesNotOpenFallsBackToNoneAndSaysWhy)
{
    // Rows whose environment already names a platform that opens, or offscreen, expect an empty
    // platform, which leaves the choice as it stands.
    struct Case {
        const char *name;
        DisplayEnvironment env;
        const char *platform;
        // A failure notice must hold this fragment.
        const char *noticeHolds; // nullptr: no notice
        bool wayland;
    } cases[] = {
        {"nothing named", {}, "offscreen", nullptr, false},
        {"X opens", {":0", "", "", "x11", true, false}, "xcb", nullptr, false},
        {"stale X", {":7", "", "", "", false, false}, "offscreen", "cannot open the X display \":7\"", false},
        {"Wayland with Xwayland", {":0", "wayland-0", "", "wayland", true, true}, "xcb", nullptr, true},
        {"Wayland without Xwayland",
         {"", "wayland-0", "", "wayland", false, true},
         "offscreen",
         "without an X display",
         true},
        {"stale Wayland",
         {"", "wayland-9", "", "", false, false},
         "offscreen",
         "cannot open the Wayland display \"wayland-9\"",
         true},
        {"user's xcb, X opens", {":0", "", "xcb", "", true, false}, "", nullptr, false},
        {"user's xcb, stale X", {":7", "", "xcb", "", false, false}, "offscreen", "cannot open the X display", false},
        {"user's wayland, stale", {"", "w", "wayland", "", false, false}, "offscreen", "cannot open the Wayland", true},
        {"user's offscreen", {":7", "", "offscreen", "", false, false}, "", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayChoice d = ChooseDisplay(c.env);
        EXPECT_EQ(d.platform, c.platform);
        // Every fallback notice also holds the common "running without a display" phrase, whatever
        // the cause.
        if (c.noticeHolds) {
            EXPECT_NE(d.notice.find(c.noticeHolds), std::string::npos) << d.notice;
            EXPECT_NE(d.notice.find("running without a display"), std::string::npos) << d.notice;
        } else {
            EXPECT_EQ(d.notice, "");
        }
        EXPECT_EQ(d.waylandSession, c.wayland);
    }
}

TEST(DisplayChoice, OnAWaylandSessionTheProgramSaysWhatItsInputReaches)
{
    // Either of the first two arguments false gives no notice; the second call's message says the
    // headless notice covers that case.
    EXPECT_EQ(WaylandSessionNotice(false, true, true), "");
    EXPECT_EQ(WaylandSessionNotice(true, false, true), "") << "without a display the headless notice says it";
    // The third argument chooses between the writable /dev/uinput wording and the "not writable"
    // one.
    const std::string writable = WaylandSessionNotice(true, true, true);
    EXPECT_NE(writable.find("Xwayland only, not native Wayland programs"), std::string::npos) << writable;
    EXPECT_NE(writable.find("/dev/uinput reaches both"), std::string::npos) << writable;
    const std::string closed = WaylandSessionNotice(true, true, false);
    EXPECT_NE(closed.find("not writable"), std::string::npos) << closed;
}

} // namespace
