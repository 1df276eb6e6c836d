/*
 * Checks HID enumeration. It covers which vendor, product, interface and collection combinations
 * are accepted, and that the found list is sorted and free of duplicates. It covers how
 * HID_ScanDevToList fills the slots of g_com_astHidDevList over repeated passes, and how the index
 * scan, the other-vendor watch and a sysfs-backed service behave. The fixture keeps each fake
 * board in plugged so that it stays present until TearDown. It clears the per-path sighting counts
 * in g_com_mapHidDevUsedTimes at both ends, because every scan pass adds to them.
 */
#include <QString>
#include <algorithm>
#include <memory>

#include "boardcomm/device_requests.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_enum.h"
#include "foundation/config_globals.h"
#include "hid_test_fixture.h"
#include "platform/hid_linux.h"
#include "support/config_globals_guard.h"
#include "support/fake_sysfs.h"
#include "support/hid_descriptors.h"
#include "touch/connect_pool.h"
#include "touch/pub_com_class.h"

using namespace tavimo::test;

namespace {

class HidEnum : public HidBoardTest {
protected:
    void SetUp() override
    {
        HidBoardTest::SetUp();
        g_com_mapHidDevUsedTimes.clear();
        g_com_strlistHidDevName.clear();
    }
    void TearDown() override
    {
        plugged.clear();
        g_com_mapHidDevUsedTimes.clear();
        HidBoardTest::TearDown();
    }
    FakeHidBoard &add(const std::string &path)
    {
        plugged.push_back(std::make_unique<FakeHidBoard>(hid, path));
        return *plugged.back();
    }
    FakeHidBoard &add(const BoardModel &model, int node)
    {
        plugged.push_back(std::make_unique<FakeHidBoard>(hid, model, node));
        return *plugged.back();
    }
    std::vector<std::unique_ptr<FakeHidBoard>> plugged;
    ConfigGlobalsGuard settings;
};

} // namespace

TEST_F(HidEnum, AcceptedInterfacesByVendorProductAndInterface)
{
    const struct {
        uint16_t vid, pid;
        int iface, col;
        bool accepted;
    } cases[] = {
        {0x1CBE, 0x0114, 1, 0, true},  {0x1CBE, 0x0117, 1, 0, true},  {0x4623, 0x0117, 1, 0, true},
        {0x4623, 0x011A, 1, 0, true},  {0x1477, 0x1223, 1, 0, true},  {0x1477, 0x1124, 1, 0, true},
        {0x2757, 0x0100, 1, 0, true},  {0x2757, 0x0101, 1, 1, true},  {0x2757, 0x0101, 1, 2, false},
        {0x2757, 0x0101, 1, 0, false}, {0x4623, 0x011A, 0, 0, false}, {0x1CBE, 0x0114, 2, 0, false},
        {0x1CBE, 0x0115, 1, 0, false}, {0x2309, 0x1001, 1, 1, false}, {0x046D, 0xC077, -1, 0, false},
    };
    // node advances so that each path is distinct. expected is sorted because the found list comes
    // back sorted.
    int node = 0;
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        const std::string path = FakeHidBoard::PathOf(node++, c.vid, c.pid, c.iface, c.col);
        add(path);
        if (c.accepted)
            expected.push_back(path);
    }
    std::sort(expected.begin(), expected.end());
    const QStringList found = HID_FindAllDevice();
    std::vector<std::string> got;
    for (const QString &p : found)
        got.push_back(p.toStdString());
    EXPECT_EQ(got, expected);
}

TEST_F(HidEnum, ListIsSortedAndFreeOfDuplicates)
{
    add(boards::kSecondVendorBootloader, 7);
    add(boards::kTmccd32, 2);
    // The same model at the same node gives the same path, which must appear only once. The TMCCD
    // path at node 2 sorts first.
    add(boards::kSecondVendorBootloader, 7); // reported twice
    const QStringList found = HID_FindAllDevice();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].toStdString(), boards::kTmccd32.path(2));
    EXPECT_EQ(found[1].toStdString(), boards::kSecondVendorBootloader.path(7));
}

TEST_F(HidEnum, APathIsReadyOnItsSecondSighting)
{
    const std::string a = boards::kSecondVendorBootloader.path(1);
    const std::string b = boards::kIrFlash.path(3);
    add(a);
    // The return value is the number of accepted paths found. A path is saved to a slot with flag
    // -2 only on its second sighting, and a slot without a saved path keeps -1.
    EXPECT_EQ(HID_ScanDevToList(), 1);
    EXPECT_EQ(g_com_astHidDevList[0].nFlag.load(), -1); // first sighting: not saved
    EXPECT_EQ(g_com_mapHidDevUsedTimes.value(QString::fromStdString(a)), 1);

    add(b);
    EXPECT_EQ(HID_ScanDevToList(), 2);
    EXPECT_EQ(g_com_astHidDevList[0].nFlag.load(), -2);
    EXPECT_STREQ(g_com_astHidDevList[0].szDevName, a.c_str());
    EXPECT_EQ(g_com_astHidDevList[1].nFlag.load(), -1); // b was seen once only

    // A board waiting in the list keeps its one slot on the next pass.
    EXPECT_EQ(HID_ScanDevToList(), 2);
    EXPECT_STREQ(g_com_astHidDevList[0].szDevName, a.c_str());
    EXPECT_STREQ(g_com_astHidDevList[1].szDevName, b.c_str());
    EXPECT_EQ(g_com_astHidDevList[1].nFlag.load(), -2);
    EXPECT_EQ(g_com_astHidDevList[2].nFlag.load(), -1) << "a board listed twice could connect twice";

    // Opened but not yet in the pool: still not listed again; a closed slot is free.
    g_com_astHidDevList[0].nFlag = 1;
    g_com_astHidDevList[1].nFlag = 0;
    EXPECT_EQ(HID_ScanDevToList(), 2);
    EXPECT_STREQ(g_com_astHidDevList[1].szDevName, b.c_str()); // b takes the closed slot again
    EXPECT_EQ(g_com_astHidDevList[1].nFlag.load(), -2);
    EXPECT_EQ(g_com_astHidDevList[2].nFlag.load(), -1);

    // A board unplugged and plugged in again is ready at once.
    HID_ResetDevList();
    EXPECT_EQ(HID_ScanDevToList(), 2);
    EXPECT_STREQ(g_com_astHidDevList[0].szDevName, a.c_str());
    EXPECT_STREQ(g_com_astHidDevList[1].szDevName, b.c_str());
}

TEST_F(HidEnum, NoBoardsAndAFullList)
{
    EXPECT_EQ(HID_ScanDevToList(), 0);
    EXPECT_TRUE(g_com_strlistHidDevName.isEmpty());
    const std::string a = boards::kSecondVendorBootloader.path(1);
    add(a);
    // With every slot flagged 1 there is no room, so the board is counted but no flag changes,
    // even on its second sighting.
    for (auto &slot : g_com_astHidDevList)
        slot.nFlag = 1;
    HID_ScanDevToList();
    EXPECT_EQ(HID_ScanDevToList(), 1);
    for (auto &slot : g_com_astHidDevList)
        EXPECT_EQ(slot.nFlag.load(), 1);
}

TEST_F(HidEnum, OtherVendorsBoardIsFoundByItsPattern)
{
    // 1 means not found and 0 means found; a null pattern is refused with 1.
    EXPECT_EQ(HID_FindDeviceByVPID("#vid_2309&pid_1001&col0"), 1);
    add(boards::kOtherVendor, 4); // a single-interface device
    EXPECT_EQ(HID_FindDeviceByVPID("#vid_2309&pid_1001&col0"), 0);
    EXPECT_EQ(HID_FindDeviceByVPID(nullptr), 1);
}

namespace {
std::vector<int> g_connected;
// A connect callback for HID_ScanByIndex that records each list index it is given and reports
// success.
int RecordConnect(int index)
{
    g_connected.push_back(index);
    return 0;
}
} // namespace

TEST_F(HidEnum, ScanByIndexSwitchesDualModeForTwoBoards)
{
    add(boards::kSecondVendorBootloader, 1);
    add(boards::kSecondVendorOther, 2);
    // Two boards with one allowed: the scan must switch to dual mode, raise the allowed count to 2
    // and connect indices 0 and 1. It must also leave port 1, baud -1 and connection type 2 as the
    // last connection info.
    g_nTotalConnectNum = 1;
    g_nDualMode = 0;
    g_connected.clear();
    EXPECT_EQ(HID_ScanByIndex("HIDDEV_Scan", &RecordConnect), 0);
    EXPECT_EQ(g_nDualMode, 1);
    EXPECT_EQ(g_nTotalConnectNum, 2);
    EXPECT_EQ(g_connected, (std::vector<int>{0, 1}));
    EXPECT_EQ(g_stLastConnInfo.port, 1);
    EXPECT_EQ(g_stLastConnInfo.baud, -1);
    EXPECT_EQ(g_stLastConnInfo.connType, 2);
}

TEST_F(HidEnum, ScanByIndexNeverGoesBeyondTheDeviceList)
{
    for (int i = 0; i < 10; ++i)
        add(boards::kSecondVendorBootloader, i);
    g_nTotalConnectNum = 12; // a configured count larger than the list
    g_connected.clear();
    EXPECT_EQ(HID_ScanByIndex("OEMDEV_Scan", &RecordConnect), 0);
    ASSERT_FALSE(g_connected.empty());
    // Every index passed to the callback stays below HID_DEV_LIST_NUM. A null scan name returns
    // -1.
    EXPECT_LT(*std::max_element(g_connected.begin(), g_connected.end()), HID_DEV_LIST_NUM);
    EXPECT_EQ(HID_ScanByIndex(nullptr, &RecordConnect), -1);
}

// The hidraw enumeration over a sysfs tree with two boards and a keyboard:
// the boards are listed with their paths and report lengths.
TEST_F(HidEnum, TwoBoardsInASysfsTreeAreListedWithPathsAndReportLengths)
{
    FakeSysfs sys;
    // hidraw3 has a two-collection descriptor and is listed with col01, and hidraw5 is a 32-byte
    // board. hidraw6 shares hidraw5's vendor and product but is on interface 0, and hidraw7 is a
    // keyboard, so neither is listed. Vendor and product appear in lowercase in the path.
    sys.addHidraw(3, 0x2757, 0x0101, 1, 2, TouchBoardTwoCollectionDescriptor(), 1);
    sys.addHidraw(5, 0x1CBE, 0x0114, 1, 2, TouchBoard32Descriptor(), 2);
    sys.addHidraw(6, 0x1CBE, 0x0114, 0, 2, KeyboardConsumerDescriptor(), 2); // interface 0: not a board
    sys.addHidraw(7, 0x046D, 0xC077, 0, 1, KeyboardConsumerDescriptor(), 3);
    tavimo::platform::LinuxHidService linuxHid(sys.sysRoot(), sys.devRoot());
    tavimo::platform::ScopedService<tavimo::platform::HidService> use(&linuxHid);

    const QStringList found = HID_FindAllDevice();
    ASSERT_EQ(found.size(), 2);
    const std::string first = sys.devRoot() + "/hidraw3#vid_2757&pid_0101&mi_01&col01";
    const std::string second = sys.devRoot() + "/hidraw5#vid_1cbe&pid_0114&mi_01";
    EXPECT_EQ(found[0].toStdString(), first);
    EXPECT_EQ(found[1].toStdString(), second);
    EXPECT_EQ(HID_ReportLenOfPath(found[0].toLocal8Bit().constData()), 64);
    EXPECT_EQ(HID_ReportLenOfPath(found[1].toLocal8Bit().constData()), 32);
    for (const QString &p : found)
        std::printf("  %s  report length %d\n", p.toLocal8Bit().constData(),
                    HID_ReportLenOfPath(p.toLocal8Bit().constData()));

    // The first pass is each path's first sighting, so the second pass saves them to slots 0 and
    // 1.
    HID_ScanDevToList();
    EXPECT_EQ(HID_ScanDevToList(), 2);
    EXPECT_STREQ(g_com_astHidDevList[0].szDevName, first.c_str());
    EXPECT_STREQ(g_com_astHidDevList[1].szDevName, second.c_str());
}

TEST_F(HidEnum, APathOfAConnectedBoardIsNeverSaved)
{
    const std::string a = boards::kSecondVendorBootloader.path(1);
    const std::string b = boards::kSecondVendorOther.path(2);
    add(a);
    add(b);
    CONNECTINFO ci{};
    ci.comNo = 601;
    std::strcpy(ci.sDeviceName, a.c_str());
    // a is in the pool as 601, so it never takes a slot even though it is counted. b, on its
    // second sighting, takes slot 0.
    ASSERT_EQ(g_cPool.AddToPool(ci, HOTKEYINFO{}, FREQINFO{}), 0);
    HID_ScanDevToList();
    EXPECT_EQ(HID_ScanDevToList(), 2); // both are counted
    EXPECT_STREQ(g_com_astHidDevList[0].szDevName, b.c_str());
    EXPECT_EQ(g_com_astHidDevList[1].nFlag.load(), -1);
    g_cPool.RemoveFromPool(601);
}

TEST_F(HidEnum, OtherVendorsBoardHoldsAPlaceWhilePresent)
{
    g_nSupportOtherBrd = 1;
    g_nOtherBrdType = 0;
    g_nTotalConnectNum = 2;
    // refreshes counts RefreshMenu signals, so that each change of presence can be checked.
    int refreshes = 0;
    const auto conn = QObject::connect(&g_cPubComClass, &PUBComClass::RefreshMenu, [&] { ++refreshes; });
    // One of our own boards is connected all along: its count is the pool's.
    CONNECTINFO own{};
    own.comNo = 602;
    ASSERT_EQ(g_cPool.AddToPool(own, HOTKEYINFO{}, FREQINFO{}), 0);

    HIDOTHERDEV_Scan(); // not there: nothing changes
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(DeviceScan_HasRoom());
    auto other = std::make_unique<FakeHidBoard>(hid, boards::kOtherVendor, 9);
    // Once present, the other-vendor board sets g_nOtherBrdType to 1. It counts toward
    // DeviceScan_ConnectedCount without entering the pool, which fills the allowed two and leaves
    // no room.
    HIDOTHERDEV_Scan();
    EXPECT_EQ(g_nOtherBrdType, 1);
    EXPECT_EQ(g_cPool.m_nTotalNum, 1);
    EXPECT_EQ(DeviceScan_ConnectedCount(), 2);
    EXPECT_FALSE(DeviceScan_HasRoom());
    EXPECT_EQ(refreshes, 1);
    HIDOTHERDEV_Scan(); // still there: no second refresh
    EXPECT_EQ(refreshes, 1);
    other.reset();
    // Unplugging clears the type and frees the board's place, which emits one more refresh.
    HIDOTHERDEV_Scan();
    EXPECT_EQ(g_nOtherBrdType, 0);
    EXPECT_EQ(g_cPool.m_nTotalNum, 1); // our board is still counted
    EXPECT_EQ(DeviceScan_ConnectedCount(), 1);
    EXPECT_EQ(refreshes, 2);
    g_cPool.RemoveFromPool(602);

    g_nSupportOtherBrd = 0; // the watch is off
    add(boards::kOtherVendor, 9);
    // A present board then changes neither the type nor the refresh count.
    HIDOTHERDEV_Scan();
    EXPECT_EQ(g_nOtherBrdType, 0);
    EXPECT_EQ(refreshes, 2);

    QObject::disconnect(conn);
}
