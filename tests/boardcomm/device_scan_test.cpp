#include <gtest/gtest.h>

#include <chrono>

#include <mutex>
#include <string>
#include <vector>

#include "boardcomm/device_scan.h"
#include "foundation/folders.h"
#include "hid_reader_fixture.h"
#include "platform/clock.h"
#include "support/config_globals_guard.h"

using namespace tavimo::test;

namespace {

// ---- order of the transports and the room check ---------------------------

std::vector<std::string> g_order;
std::string g_connectsAt; // the step that connects a board
std::mutex g_orderLock;   // the scan thread records while the test looks

bool Recorded()
{
    std::lock_guard<std::mutex> g(g_orderLock);
    return !g_order.empty();
}

void Step(const char *name)
{
    {
        std::lock_guard<std::mutex> g(g_orderLock);
        g_order.push_back(name);
    }
    if (g_connectsAt == name) {
        CONNECTINFO ci{};
        ci.comNo = 7;
        g_cPool.AddToPool(ci, HOTKEYINFO{}, FREQINFO{});
    }
}

const DeviceScanSteps kRecorder = {
    [] { Step("pre"); },
    [] {
        Step("lan");
        return 0;
    },
    [] {
        Step("special");
        return 0;
    },
    [] {
        Step("com");
        return 0;
    },
    [] {
        Step("ttys");
        return 0;
    },
    [] {
        Step("usb");
        return 0;
    },
    [] {
        Step("hid");
        return 0;
    },
    [] { Step("other"); },
    [] {
        Step("oem");
        return 0;
    },
};

struct PassCase {
    const char *name;
    int lan, special, com12, portable, apnfc, poolFull;
    const char *connectsAt;
    std::vector<std::string> order;
};

class DeviceScanPass : public ::testing::Test {
protected:
    void SetUp() override { DeviceScan_SetSteps(&kRecorder); }
    void TearDown() override
    {
        DeviceScan_SetSteps(nullptr);
        g_cPool.RemoveFromPool(7);
        g_cPool.RemoveFromPool(8);
    }
    ConfigGlobalsGuard settings;
    FakeClock clock;
};

TEST_F(DeviceScanPass, TransportsInOrderWhileThereIsRoom)
{
    const PassCase cases[] = {
        {"defaults", 0, -1, 0, 0, 0, 0, "", {"pre", "com", "usb", "hid", "other", "oem"}},
        {"every transport",
         1,
         3,
         1,
         0,
         0,
         0,
         "",
         {"pre", "lan", "special", "com", "ttys", "usb", "hid", "other", "oem"}},
        {"serial board connects", 1, 3, 1, 0, 0, 0, "com", {"pre", "lan", "special", "com", "other", "oem"}},
        {"LAN board connects", 1, 3, 1, 0, 0, 0, "lan", {"pre", "lan", "other", "oem"}},
        {"portable", 1, 3, 1, 1, 0, 0, "", {"pre", "lan", "hid", "other", "oem"}},
        {"pool full", 1, 3, 1, 0, 0, 1, "", {"other", "oem"}},
        {"pool full, access point on", 1, 3, 1, 0, 1, 1, "", {"com", "other", "oem"}},
    };
    for (const PassCase &c : cases) {
        g_nTotalConnectNum = 1;
        g_nScanCom = g_nScanUsb = g_nScanHID = 1;
        g_stLanParam.enableLan = c.lan;
        g_nSpecialCom = c.special;
        g_nCom12 = c.com12;
        g_nPortable = c.portable;
        g_nIsAPNFC = c.apnfc;
        if (c.poolFull) {
            CONNECTINFO ci{};
            ci.comNo = 8;
            ASSERT_EQ(g_cPool.AddToPool(ci, HOTKEYINFO{}, FREQINFO{}), 0);
        }
        g_order.clear();
        g_connectsAt = c.connectsAt;
        DeviceScan_OnePass();
        EXPECT_EQ(g_order, c.order) << c.name;
        g_cPool.RemoveFromPool(7);
        g_cPool.RemoveFromPool(8);
    }
}

TEST_F(DeviceScanPass, ThePlaceOfTheOtherVendorsBoardCountsAgainstTheRoom)
{
    g_nTotalConnectNum = 1;
    g_nScanCom = g_nScanUsb = g_nScanHID = 1;
    g_nSpecialCom = -1;
    g_nPortable = 0;
    g_nIsAPNFC = 0;
    g_com_nOtherBrdReserved = 1;
    g_order.clear();
    g_connectsAt.clear();
    DeviceScan_OnePass();
    g_com_nOtherBrdReserved = 0;
    EXPECT_EQ(g_order, (std::vector<std::string>{"other", "oem"}));
}

TEST_F(DeviceScanPass, StartsOnceAndStopsWithinTheBound)
{
    // The real clock: the stop's bound is 8000 ms of it, which a test clock
    // hurried by the stop's own sleeps would spend before a scan thread held
    // back by a busy machine could end.
    tavimo::platform::ScopedService<tavimo::platform::Clock> realTime(nullptr);
    g_order.clear();
    g_connectsAt.clear();
    ASSERT_EQ(DeviceScan_Start(), 1);
    EXPECT_EQ(DeviceScan_Start(), 0); // already running
    ASSERT_TRUE(WaitFor(Recorded));
    EXPECT_EQ(DeviceScan_Stop(), 0);
    EXPECT_EQ(g_com_nDeviceScanState.load(), 0);
    // Stopped: it may start again.
    EXPECT_EQ(DeviceScan_Start(), 1);
    DeviceScan_Stop();
    EXPECT_EQ(g_com_nDeviceScanState.load(), 0);
}

// Real time: a stop while the scan pauses between passes ends the pause at
// once instead of waiting out the rest of the 8000 ms period.
TEST(DeviceScanRealTime, AStopCutsThePauseBetweenPassesShort)
{
    ConfigGlobalsGuard settings;
    DeviceScan_SetSteps(&kRecorder);
    g_order.clear();
    g_connectsAt.clear();
    ASSERT_EQ(DeviceScan_Start(), 1);
    ASSERT_TRUE(WaitFor(Recorded));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(DeviceScan_Stop(), 0);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_EQ(g_com_nDeviceScanState.load(), 0);
    EXPECT_LT(waited, 6000) << "the stop waited out the pause";
    DeviceScan_SetSteps(nullptr);
}

// ---- the HID pass and the pre-connection on real boards --------------------

class DeviceScanHid : public HidReaderTest {
protected:
    void TearDown() override
    {
        HidReaderTest::TearDown();
        second.reset();
    }
    ConfigGlobalsGuard settings;
    std::unique_ptr<FakeHidBoard> second;
};

TEST_F(DeviceScanHid, TwoBoardsSwitchDualModeOnAndConnectAs601And602)
{
    plug();
    second = std::make_unique<FakeHidBoard>(hid, boards::kSecondVendorBootloader, 1);
    g_nDualMode = 0;
    listDevices();
    // The first board's reader runs on the auto-advancing test clock while
    // the second is handshaken: give the replies the burn dialog's long wait.
    g_nWriteFlashMode = 1;
    EXPECT_EQ(HIDDEV_Scan(), 0);
    g_nWriteFlashMode = 0;
    EXPECT_EQ(g_nDualMode, 1);
    EXPECT_EQ(g_nTotalConnectNum, 2);
    EXPECT_GE(g_cPool.GetSeq(601), 0);
    EXPECT_GE(g_cPool.GetSeq(602), 0);
    EXPECT_EQ(g_stLastConnInfo.port, 1);
    EXPECT_EQ(g_stLastConnInfo.connType, 2);
    EXPECT_TRUE(WaitFor([&] { return board->workMode() == 3 && second->workMode() == 3; }));
}

TEST_F(DeviceScanHid, PreConnectionOnlyWhenEverySetFlagNamesTheLastTransport)
{
    plug();
    listDevices();
    g_stLastConnInfo = {0, -1, 0, 2};
    g_nScanCom = g_nScanUsb = g_nScanHID = 1;
    DevicePreConnScan();
    EXPECT_LT(g_cPool.GetSeq(601), 0) << "all three flags set: nothing is pre-connected";

    g_stLastConnInfo.port = 99; // a stored port beyond the device list
    g_nScanCom = g_nScanUsb = 0;
    DevicePreConnScan();
    EXPECT_EQ(g_cPool.m_nTotalNum, 0);

    // Only the HID flag set: the stored slot is tried. An empty slot connects
    // nothing; the slot the waiting board holds connects it.
    g_stLastConnInfo.port = 1;
    DevicePreConnScan();
    EXPECT_EQ(g_cPool.m_nTotalNum, 0);
    g_stLastConnInfo.port = 0;
    DevicePreConnScan();
    EXPECT_GE(g_cPool.GetSeq(601), 0);
}

TEST_F(DeviceScanHid, ThreadsStopEndsEveryReaderWithNoDriverMode)
{
    plug();
    ASSERT_EQ(connect(false), 0);
    Threads_Stop();
    EXPECT_TRUE(WaitFor([&] { return readerEnded(); }));
    EXPECT_EQ(g_cPool.m_nTotalNum, 0);
    EXPECT_EQ(board->workMode(), 2);
}

} // namespace
