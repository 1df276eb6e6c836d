// Display-mode changes on a real X server.
#include <gtest/gtest.h>

#include "platform/system_info.h"

using namespace tavimo::platform;

namespace {

TEST(XRandRResolution, KnownAndUnknownModes)
{
    DisplayService &d = service<DisplayService>();
    // The unknown mode first: right after a mode set the server may still be
    // busy answering the screen query.
    EXPECT_EQ(d.changeResolution(1234, 567), DISP_CHANGE_BADMODE);
    EXPECT_EQ(d.changeResolution(1280, 1024), DISP_CHANGE_SUCCESSFUL); // the server's own size
}

} // namespace
