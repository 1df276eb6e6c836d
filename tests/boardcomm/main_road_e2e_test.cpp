// One touch on a board, all the way: the scan finds the board, connects it,
// its reader reads the touch reports, the pipeline maps them through the
// board's calibration and the injector and a TUIO receiver see the result.
#include <gtest/gtest.h>

#include <vector>

#include "boardcomm/device_scan.h"
#include "hid_reader_fixture.h"
#include "qtuio/qtuio_server.h"
#include "reader_clock_bound.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"
#include "support/tuio_receiver.h"

using namespace tavimo::test;

namespace {

// Pixel of an absolute position on the harness's 1920 x 1080 screen.
int Px(int abs)
{
    return static_cast<int>(1920 * (abs / 65535.0));
}
int Py(int abs)
{
    return static_cast<int>(1080 * (abs / 65535.0));
}
// Absolute position of a raw position of the half-scale board.
int Abs(int raw)
{
    return (raw - 1000) * 2;
}

class MainRoad : public HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        folders.useConfigFolder();
        g_nScanCom = g_nScanUsb = g_nScanHID = 1;
        g_nSpecialCom = -1;
        g_nCom12 = 0;
        g_stLanParam.enableLan = 0;
    }
    void TearDown() override
    {
        DeviceScan_Stop();
        g_cTuioServer.stop();
        HidReaderTest::TearDown();
    }
    ConfigGlobalsGuard settings;
    TempFolders folders;
};

TEST_F(MainRoad, ATouchReachesTheInjectorAndTuio)
{
    plug(boards::kIrBootloader);
    // The board's reader is waited for in real time on the auto clock.
    const auto bound = BoundFromReaderStart(h.clock);
    ASSERT_EQ(DeviceScan_Start(), 1);
    ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(601) >= 0; }, 30000)) << "the scan did not connect the board";
    DeviceScan_Stop();
    // The pass notes the connection after the reader has started; the stop
    // gives up after 8 s on the clock, which its own polls can spend before
    // the starved scan thread gets there.
    ASSERT_TRUE(WaitFor([] { return g_com_nDeviceScanState.load() == 0; })) << "the scan did not end";
    h.calibrate(601, HalfScaleGrid());
    ASSERT_TRUE(WaitFor([&] { return board->workMode() == 3 && readerRunning(); }));
    EXPECT_EQ(g_stLastConnInfo.connType, 2);
    EXPECT_EQ(g_stLastConnInfo.port, 0);

    // (a) A stroke: press, two moves, release.
    h.injector.clear();
    const int y = 17384;
    board->send(NewTouchReport({{7, 0, 17384, y}}));
    board->send(NewTouchReport({{7, 0, 18384, y}}));
    board->send(NewTouchReport({{7, 0, 19384, y}}));
    board->send(NewTouchReport({{4, 0, 19384, y}}));
    ASSERT_TRUE(WaitFor([&] {
        for (const InjectedEvent &e : h.injector.events())
            if (e.kind == InjectedEvent::ButtonUp)
                return true;
        return false;
    }));
    // Positions through the board's calibration; the ideal board puts them
    // within a unit of raw / 2 - 1000 (the press at the screen's middle).
    auto at = [](int rawX, int rawY, InjectedEvent::Kind kind = InjectedEvent::Move) {
        const CALPOINT a = PipelineHarness::Map(601, rawX, rawY);
        EXPECT_NEAR(a.x, Abs(rawX), 1);
        EXPECT_NEAR(a.y, Abs(rawY), 1);
        return InjectedEvent{kind, Px(a.x), Py(a.y)};
    };
    const std::vector<InjectedEvent> expected = {
        at(17384, y), {InjectedEvent::ButtonDown, 0}, at(18384, y), at(19384, y), {InjectedEvent::ButtonUp, 0},
    };
    // A move to where the pointer already is changes nothing on the screen.
    std::vector<InjectedEvent> seen;
    for (const InjectedEvent &e : h.injector.events())
        if (seen.empty() || !(e.kind == InjectedEvent::Move && seen.back() == e))
            seen.push_back(e);
    EXPECT_EQ(ToString(seen), ToString(expected));
    EXPECT_NEAR(expected[0].a, 960, 1);
    EXPECT_NEAR(expected[0].b, 540, 1);

    // (b) The same board with TUIO on: bundles reach a receiver on loopback.
    TuioReceiver rx;
    g_cTuioServer.stop();
    g_cTuioServer.start("127.0.0.1", rx.port());
    rx.drain();
    g_nEnableTUIO = 1;
    h.injector.clear();
    board->send(NewTouchReport({{7, 0, 17384, y}, {7, 1, 25000, 9000}}));
    auto first = rx.next("/tuio/2Dcur");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->error, "");
    EXPECT_EQ(first->alive, (std::vector<int>{0, 1}));
    ASSERT_TRUE(first->hasSet(0) && first->hasSet(1));
    EXPECT_NEAR(first->set(0)->x, Abs(17384) / 65535.0, 1e-3);
    EXPECT_NEAR(first->set(0)->y, Abs(y) / 65535.0, 1e-3);
    EXPECT_NEAR(first->set(1)->x, Abs(25000) / 65535.0, 1e-3);
    EXPECT_NEAR(first->set(1)->y, Abs(9000) / 65535.0, 1e-3);

    h.advance(20); // TUIO frames are told apart by their time
    board->send(NewTouchReport({{7, 0, 19384, y}, {7, 1, 25000, 9000}}));
    auto moved = rx.next("/tuio/2Dcur");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->alive, (std::vector<int>{0, 1}));
    ASSERT_TRUE(moved->hasSet(0));
    EXPECT_FALSE(moved->hasSet(1)); // it did not move
    EXPECT_NEAR(moved->set(0)->x, Abs(19384) / 65535.0, 1e-3);

    h.advance(20); // TUIO frames are told apart by their time
    board->send(NewTouchReport({{4, 0, 19384, y}, {7, 1, 25000, 9000}}));
    auto lifted = rx.next("/tuio/2Dcur");
    ASSERT_TRUE(lifted);
    EXPECT_EQ(lifted->alive, (std::vector<int>{1}));

    h.advance(20); // TUIO frames are told apart by their time
    board->send(NewTouchReport({{4, 1, 25000, 9000}}));
    auto empty = rx.next("/tuio/2Dcur");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->alive.empty());
    EXPECT_EQ(empty->error, "");
    // The touches went to TUIO only.
    EXPECT_TRUE(h.injector.events().empty()) << ToString(h.injector.events());
}

} // namespace
