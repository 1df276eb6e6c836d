// One touch on a board, all the way to a real X server: the scan connects
// the board, its reader reads the reports, the pipeline maps them through
// the calibration and the program's own injector moves and clicks the X
// pointer, which the test reads back.
#include <gtest/gtest.h>

#include "boardcomm/device_scan.h"
#include "hid_reader_fixture.h"
#include "platform/input_injector.h"
#include "reader_clock_bound.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"
#include "touch/screen_geometry.h"

// After the toolkit's headers: Xlib defines names they use.
#include "support/x_screen_probe.h"

using namespace tavimo::test;

namespace {

class MainRoadX : public HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        ASSERT_NE(x.display(), nullptr) << "no X server";
        // The screen of the private server (tests/with_xvfb.sh).
        m_w = x.width();
        m_h = x.height();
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
    }

    bool pointerAt(int atX, int atY, bool left)
    {
        return WaitFor([&] { return x.pointerAt(atX, atY, left); });
    }
    int px(int rawX, int rawY) { return static_cast<int>(m_w * (PipelineHarness::Map(601, rawX, rawY).x / 65535.0)); }
    int py(int rawX, int rawY) { return static_cast<int>(m_h * (PipelineHarness::Map(601, rawX, rawY).y / 65535.0)); }

    ConfigGlobalsGuard settings;
    TempFolders folders;
    XScreenProbe x;
    int m_w = 0, m_h = 0;
};

TEST_F(MainRoadX, ATouchMovesAndClicksTheXPointer)
{
    // The program's own injector (XTest), not the harness's recorder.
    tavimo::platform::ScopedService<tavimo::platform::InputInjector> real(nullptr);
    plug(boards::kIrBootloader);
    // The board's reader is waited for in real time on the auto clock.
    const auto bound = BoundFromReaderStart(h.clock);
    ASSERT_EQ(DeviceScan_Start(), 1);
    ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(601) >= 0; }, 30000)) << "the scan did not connect the board";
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
