// One touch on a board, all the way to a real X server: the scan connects
// the board, its reader reads the reports, the pipeline maps them through
// the calibration and the program's own injector moves and clicks the X
// pointer, which the test reads back.
#include <gtest/gtest.h>

#include "boardcomm/device_scan.h"
#include "hid_reader_fixture.h"
#include "platform/input_injector.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"
#include "touch/screen_geometry.h"

// After the toolkit's headers: Xlib defines names they use.
#include <X11/Xlib.h>

using namespace tavimo::test;

namespace {

class MainRoadX : public HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        m_dpy = XOpenDisplay(nullptr);
        ASSERT_NE(m_dpy, nullptr) << "no X server";
        // The screen of the private server (tests/with_xvfb.sh).
        const Screen *s = DefaultScreenOfDisplay(m_dpy);
        m_w = WidthOfScreen(s);
        m_h = HeightOfScreen(s);
        h.display.setScreens({{0, 0, m_w, m_h}});
        Pub_FreshScreenInfo();
        folders.useConfigFolder();
        g_nScanCom = g_nScanUsb = 0;
        g_nScanHID = 1;
        g_nSpecialCom = -1;
        g_nCom12 = 0;
    }
    void TearDown() override
    {
        DeviceScan_Stop();
        HidReaderTest::TearDown();
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }

    // Pointer position and whether the left button is down, as the server has them.
    void pointer(int *x, int *y, bool *left)
    {
        Window root = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(m_dpy, DefaultRootWindow(m_dpy), &root, &child, x, y, &wx, &wy, &mask);
        *left = (mask & Button1Mask) != 0;
    }
    bool pointerAt(int x, int y, bool left)
    {
        return WaitFor([&] {
            int px = -1, py = -1;
            bool down = false;
            pointer(&px, &py, &down);
            return px == x && py == y && down == left;
        });
    }
    int px(int rawX, int rawY) { return static_cast<int>(m_w * (PipelineHarness::Map(601, rawX, rawY).x / 65535.0)); }
    int py(int rawX, int rawY) { return static_cast<int>(m_h * (PipelineHarness::Map(601, rawX, rawY).y / 65535.0)); }

    ConfigGlobalsGuard settings;
    TempFolders folders;
    Display *m_dpy = nullptr;
    int m_w = 0, m_h = 0;
};

TEST_F(MainRoadX, ATouchMovesAndClicksTheXPointer)
{
    // The program's own injector (XTest), not the harness's recorder.
    tavimo::platform::ScopedService<tavimo::platform::InputInjector> real(nullptr);
    plug(boards::kIrBootloader);
    ASSERT_EQ(DeviceScan_Start(), 1);
    ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(601) >= 0; }, 15000)) << "the scan did not connect the board";
    DeviceScan_Stop();
    h.calibrate(601, HalfScaleGrid());
    ASSERT_TRUE(WaitFor([&] { return board->workMode() == 3 && readerRunning(); }));

    const int y = 9000;
    board->send(NewTouchReport({{7, 0, 17384, y}}));
    EXPECT_TRUE(pointerAt(px(17384, y), py(17384, y), true)) << "press";
    EXPECT_NEAR(px(17384, y), m_w / 2, 1);
    board->send(NewTouchReport({{7, 0, 21000, y}}));
    EXPECT_TRUE(pointerAt(px(21000, y), py(21000, y), true)) << "move";
    board->send(NewTouchReport({{4, 0, 21000, y}}));
    EXPECT_TRUE(pointerAt(px(21000, y), py(21000, y), false)) << "release";
}

} // namespace
