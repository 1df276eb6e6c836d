/*
 * Checks how a HID board becomes a connection. It covers which reader thread is picked from a
 * board's class, touch protocol and bulk flag. It covers how board information fills connection
 * and hotkey fields, and what scanning, the burn dialog's choice, composite-board pairing and the
 * flash-only record do to the pool and globals. The HidConnect fixture plugs fake boards, lists
 * them and stops their readers. Tests that change shared globals such as g_com_nHidDevIndex or the
 * composite map set them back before returning.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "boardcomm/device_requests.h"
#include "boardcomm/flash_layout.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/libusb_device.h"
#include "hid_reader_fixture.h"

using namespace tavimo::test;

namespace {

TEST(HidReaderChoice, ByClassTouchProtocolAndBulkFlag)
{
    struct Row {
        int boardType, protocol, bulk;
        const char *reader;
    };
    // Class, touch protocol and bulk flag as the handshake gives them.
    constexpr int flash = TOUCH_PROTOCOL_FLASH, boot1 = TOUCH_PROTOCOL_BOOTLOADER_FIRST,
                  boot2015 = TOUCH_PROTOCOL_BOOTLOADER_2015, bulk = kBulkOffered;
    // In this table, under the flash protocol the reader follows the board class. Under the
    // bootloader protocols the reader is NEWTOUCHHID_ThreadFn, with one exception: a MULTI_IR_BULK
    // board with the first bootloader protocol and the bulk flag takes IRMCtrlBulk_ThreadFn. Only
    // kBulkOffered selects the multi-point control reader.
    const Row rows[] = {
        {BOARD_TYPE_IR, flash, 0, "IRHID_ThreadFn"},
        {BOARD_TYPE_IR, boot1, 0, "NEWTOUCHHID_ThreadFn"},
        {BOARD_TYPE_IR, boot2015, bulk, "NEWTOUCHHID_ThreadFn"},
        {BOARD_TYPE_EMIR, flash, 0, "EMIRHID_ThreadFn"},
        {BOARD_TYPE_EMIR, boot2015, 0, "NEWTOUCHHID_ThreadFn"},
        {BOARD_TYPE_MULTI_IR, flash, bulk, "IRMULTCtrlHID_ThreadFn"},
        {BOARD_TYPE_MULTI_IR, flash, 0, "IRMULTHID_ThreadFn"},
        {BOARD_TYPE_MULTI_IR_BULK, flash, bulk, "IRMULTCtrlHID_ThreadFn"},
        {BOARD_TYPE_MULTI_IR_BULK, flash, 0x55, "IRMULTHID_ThreadFn"}, // any other flag is no bulk
        {BOARD_TYPE_MULTI_IR, boot1, bulk, "NEWTOUCHHID_ThreadFn"},
        {BOARD_TYPE_MULTI_IR_BULK, boot1, bulk, "IRMCtrlBulk_ThreadFn"},
        {BOARD_TYPE_MULTI_IR_BULK, boot2015, 0, "NEWTOUCHHID_ThreadFn"},
        {BOARD_TYPE_TMCCD, flash, 0, "TMCCDHID_ThreadFn"},
        {BOARD_TYPE_TMCCD2, flash, 0, "TMCCDHID_ThreadFn"},
        {BOARD_TYPE_TMCCD2, boot1, 0, "NEWTOUCHHID_ThreadFn"},
        {BOARD_TYPE_EMIR_IR, flash, 0, "NEWEMIRHID_ThreadFn"},
        {BOARD_TYPE_EMIR_EM, flash, 0, "NEWEMIRHID_ThreadFn"},
        {BOARD_TYPE_EMIR_EM, boot2015, 0, "NEWTOUCHHID_ThreadFn"},
        {BOARD_TYPE_CAPACITIVE, flash, 0, "CAPHID_ThreadFn"},
        {BOARD_TYPE_CAPACITIVE, boot1, 0, "NEWTOUCHHID_ThreadFn"},
        {BOARD_TYPE_EM, flash, 0, "EMHID_ThreadFn"},
        {BOARD_TYPE_EM2, flash, 0, "EMHID_ThreadFn"},
        {BOARD_TYPE_OEM, flash, 0, "EMHID_ThreadFn"},
        {3, boot1, 0, "NEWTOUCHHID_ThreadFn"}, // a class without a name of its own
    };
    for (const Row &r : rows) {
        const HIDREADERTHREAD t = HID_ChooseReaderThread(r.boardType, r.protocol, r.bulk);
        EXPECT_STREQ(t.name, r.reader) << r.boardType << "/" << r.protocol << "/" << r.bulk;
        // Every reader of the table can be started.
        EXPECT_NE(t.fn, nullptr) << r.reader;
    }
}

TEST(HidFillConn, SerialTextIsSubTypeUpToItsBlankAndTheSerialWithinThirty)
{
    BOARDINFO info;
    std::memset(&info, 0, sizeof info);
    // The subtype text has a blank after 3125, so subType is the number before the blank, and SN
    // joins that text, a dash and the serial. acBomNo is filled to its size with no terminator,
    // and BomText takes its first 16 characters.
    std::memcpy(info.acSubType, "3125 IR 65 inch", 15);
    std::memcpy(info.acSerialNum, "SN0001", 6);
    std::memcpy(info.acBomNo, "BOM-1234567890ABCDEF", sizeof info.acBomNo); // not terminated
    // With no left hotkeys and six bottom ones, CheckKey comes out 1 and nHasLevelKey takes the
    // bottom count of 6.
    info.nLeftHotkeyNum = 0;
    info.nBottomHotkeyNum = 6;
    info.nHotkeyWidth = 40;
    CONNECTINFO conn{};
    HOTKEYINFO hk{};
    HID_FillConnFromBoardInfo(&info, &conn, &hk);
    EXPECT_EQ(conn.subType, 3125);
    EXPECT_STREQ(conn.SN, "3125-SN0001");
    EXPECT_EQ(std::string(conn.BomText, 16), "BOM-1234567890AB");
    EXPECT_EQ(hk.CheckKey, 1);
    EXPECT_EQ(hk.nHasLevelKey, 6);
    EXPECT_EQ(hk.nWidth, 40);

    // Fields filled to their ends: the text stops at 30 characters.
    std::memset(info.acSubType, '7', sizeof info.acSubType);
    std::memset(info.acSerialNum, 'S', sizeof info.acSerialNum);
    CONNECTINFO full{};
    HID_FillConnFromBoardInfo(&info, &full, &hk);
    // 20 subtype characters, the dash and 9 serial characters make 30, so the serial is cut and
    // the subtype is kept whole.
    EXPECT_EQ(std::string(full.SN, CONNECT_SN_LEN), std::string(20, '7') + "-" + std::string(9, 'S'));
    EXPECT_EQ(full.BomText[0], 'B'); // the text that follows is the BOM's, not the serial's overflow
}

class HidConnect : public HidReaderTest {};

TEST_F(HidConnect, EveryFlashProtocolClassConnectsWithItsReaderAndItsWorkModes)
{
    // Work modes the board receives from its reader at the start and, after
    // a stop, at the end. The TMCCD boards here carry firmware too old for
    // work-mode commands.
    const struct {
        const BoardModel &model;
        std::vector<int> start, end;
    } rows[] = {
        {boards::kIrHid, {3}, {3, 2}},        {boards::kEmHid, {2, 0}, {2, 0, 2}},
        {boards::kEmHid2, {0}, {0, 2}},       {boards::kCompositeOneInterface, {0}, {0, 2}},
        {boards::kMultiIrFrame, {3}, {3, 2}}, {boards::kTmccd, {}, {}},
        {boards::kTmccd32, {}, {}},           {boards::kCapacitive, {3}, {3, 2}},
    };
    // Each row plugs one model, scans, waits for its reader and then stops it. Every model that
    // takes work modes gets mode 2 appended at the stop, and the board must then have left the
    // pool as 601. Clearing the board and the device list lets the next row start empty.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.model.name);
        plug(row.model);
        listDevices();
        ASSERT_EQ(HID_Scan(0), 0);
        ASSERT_TRUE(WaitFor([&] { return readerRunning(); }));
        EXPECT_EQ(board->workModes(), row.start);
        stopReaders();
        EXPECT_EQ(board->workModes(), row.end);
        EXPECT_LT(g_cPool.GetSeq(601), 0);
        board.reset();
        HID_ResetDevList();
    }
}

TEST_F(HidConnect, ABoardThePoolRefusesIsReportedNotConnected)
{
    // Eight boards of other transports fill every slot while the allowed
    // count still leaves room: the pool's own refusal decides.
    g_nTotalConnectNum = 9;
    // comNo 1 to POOL_SLOT_NUM fill the pool and are removed by the same numbers at the end.
    for (int i = 0; i < POOL_SLOT_NUM; ++i) {
        CONNECTINFO ci{};
        ci.comNo = 1 + i;
        ASSERT_EQ(g_cPool.AddToPool(ci, HOTKEYINFO{}, FREQINFO{}), 0);
    }
    plug();
    listDevices();
    // The scan reports 1, no 601 entry appears, and the reader thread has ended instead of running
    // without a pool slot.
    EXPECT_EQ(HID_Scan(0), 1);
    EXPECT_LT(g_cPool.GetSeq(601), 0);
    EXPECT_TRUE(readerEnded());
    for (int i = 0; i < POOL_SLOT_NUM; ++i)
        g_cPool.RemoveFromPool(1 + i);
}

TEST_F(HidConnect, ConnectsAs601WithTheHidDefaults)
{
    plug(boards::kIrBootloader);
    ASSERT_EQ(connect(false), 0);
    // The 601 entry carries the HID defaults: connection type 2, baud 0, and calibration values
    // 50, 500 and 1200, with the board's path as its name and a started thread.
    const CONNECTINFO &c = g_cPool.ConInfo[seq()];
    EXPECT_EQ(c.connectType, 2);
    EXPECT_EQ(c.baudrate, 0);
    EXPECT_EQ(c.CalibratePoints, 50);
    EXPECT_EQ(c.CalibrateOffset, 500);
    EXPECT_EQ(c.CalibrateJump, 1200);
    EXPECT_STREQ(c.sDeviceName, board->path().c_str());
    EXPECT_NE(c.hThread, 0u);
    // A second attempt while the pool is full is refused before the device is opened.
    EXPECT_EQ(HID_Scan(0), 1);
}

TEST_F(HidConnect, TheBurnDialogsChoiceIsCheckedAgainstTheListItHas)
{
    plug();
    listDevices();
    ASSERT_EQ(g_com_strlistHidDevName.size(), 1);
    // The name is wiped first so the loop can see whether an out-of-range index wrote into slot 0.
    // -1, 1 and 7 all lie outside a list of one.
    std::memset(g_com_astHidDevList[0].szDevName, 0, HID_DEV_NAME_LEN);
    for (int index : {-1, 1, 7}) {
        g_com_nHidDevIndex = index;
        EXPECT_EQ(ConnectHidDevice_Start(), 1) << index;
        EXPECT_EQ(g_com_astHidDevList[0].szDevName[0], '\0') << index;
    }
    g_com_nHidDevIndex = 0;
    EXPECT_EQ(ConnectHidDevice_Start(), 0);
    EXPECT_GE(g_cPool.GetSeq(601), 0);
    // The index is global, so it is put back to -1 for later tests.
    g_com_nHidDevIndex = -1;
}

TEST_F(HidConnect, CompositeHalvesPairUp)
{
    const QString ir = QString::fromStdString(boards::kCompositeIrHalf.path(3));
    const QString em = QString::fromStdString(boards::kCompositeEmHalf.path(4));
    struct Row {
        const char *name;
        int cls;
        QStringList listed;
        int running;
        int result;
        QString key0, key1;
    };
    // With both halves listed, the IR half records both paths and returns 0, while the EM half
    // returns 1 with the same keys. Either half alone records only its own path and leaves the
    // other key empty. With two threads already running, the call returns 1 and the '-'
    // placeholders stay. In every row the flag ends at 1 and the total count at 2.
    const Row rows[] = {
        {"IR half, both listed", BOARD_TYPE_EMIR_IR, {ir, em}, 0, 0, ir, em},
        {"EM half, both listed", BOARD_TYPE_EMIR_EM, {ir, em}, 0, 1, ir, em},
        {"EM half alone", BOARD_TYPE_EMIR_EM, {em}, 0, 0, "", em},
        {"IR half alone", BOARD_TYPE_EMIR_IR, {ir}, 0, 0, ir, ""},
        {"both halves run", BOARD_TYPE_EMIR_IR, {ir, em}, 2, 1, "-", "-"},
    };
    for (const Row &r : rows) {
        g_com_mapNewEMIRDevName.clear();
        // The '-' entries show whether the call wrote a key.
        g_com_mapNewEMIRDevName[0] = "-";
        g_com_mapNewEMIRDevName[1] = "-";
        g_com_strlistHidDevName = r.listed;
        g_com_nEMIRThreadNum = r.running;
        const QString self = r.cls == BOARD_TYPE_EMIR_IR ? ir : em;
        EXPECT_EQ(HID_SetNewEMIRConnConfig(r.cls, self.toLocal8Bit().constData()), r.result) << r.name;
        EXPECT_EQ(g_com_mapNewEMIRDevName.value(0), r.key0) << r.name;
        EXPECT_EQ(g_com_mapNewEMIRDevName.value(1), r.key1) << r.name;
        EXPECT_EQ(g_com_nNewEMIRFlag.load(), 1) << r.name;
        EXPECT_EQ(g_nTotalConnectNum, 2) << r.name;
    }
    EXPECT_EQ(HID_SetNewEMIRConnConfig(BOARD_TYPE_EMIR_IR, nullptr), 1);
    g_com_nEMIRThreadNum = 0;
    g_com_nNewEMIRFlag = 0;
    g_com_mapNewEMIRDevName.clear();
}

} // namespace

namespace {

// A board whose flash holds board information and a calibration.
void BurnFlash(FakeHidBoard &board, int writeCount)
{
    // Writes the init tag, then the subtype, serial and default blocks packed from one BOARDINFO,
    // then three calibration groups of a half-scale grid. Each group is packed with writeCount.
    std::vector<uint8_t> tag(FLASH_INIT_TAG, FLASH_INIT_TAG + FLASH_INIT_TAG_LEN);
    board.setFlashBlock(FLASH_BLOCK_INIT, tag);
    BOARDINFO info;
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.acSubType, "4101 frame", 10);
    std::memcpy(info.acSerialNum, "A0001", 5);
    std::memcpy(info.acBomNo, "BOM77", 5);
    uint8_t d[FLASH_DATA_LEN];
    std::memset(d, 0, sizeof d);
    FlashPackSubtype(info, d);
    board.setFlashBlock(FLASH_BLOCK_SUBTYPE, std::vector<uint8_t>(d, d + FLASH_DATA_LEN));
    std::memset(d, 0, sizeof d);
    FlashPackSn(info, d);
    board.setFlashBlock(FLASH_BLOCK_SN, std::vector<uint8_t>(d, d + FLASH_DATA_LEN));
    std::memset(d, 0, sizeof d);
    FlashPackDefaults(info, d);
    board.setFlashBlock(FLASH_BLOCK_DEFAULT, std::vector<uint8_t>(d, d + FLASH_DATA_LEN));
    const CalPoints points = HalfScaleGrid();
    for (int g = 0; g < 3; ++g) {
        std::memset(d, 0, sizeof d);
        FlashPackCalGroup(g, writeCount, points.data(), d);
        board.setFlashBlock(FLASH_BLOCK_CAL0 + g, std::vector<uint8_t>(d, d + FLASH_DATA_LEN));
    }
}

TEST_F(HidConnect, BasicRecordFromFlashWithoutConnecting)
{
    plug(boards::kIrFlash);
    BurnFlash(*board, 12);
    CONNECTINFO conn{};
    // The record is read from flash alone. subType and SN come from the packed blocks and
    // FlashUsedTimes from the burned count of 12. After the call the pool is still empty and the
    // device has no open connection.
    EXPECT_EQ(HID_GetBasicConnInfo(board->path().c_str(), &conn), 0);
    EXPECT_EQ(conn.comNo, 601);
    EXPECT_EQ(conn.connectType, 2);
    EXPECT_EQ(conn.subType, 4101);
    EXPECT_STREQ(conn.SN, "4101-A0001");
    EXPECT_EQ(conn.FlashUsedTimes, 12);
    EXPECT_EQ(conn.CalibrateJump, 1200);
    EXPECT_EQ(g_cPool.m_nTotalNum, 0);
    EXPECT_EQ(hid.device(board->path())->openConnections(), 0);

    // A multi-point IR frame: only the handshake's fields.
    board->setBoardType(boards::kMultiIrFrame.boardType);
    CONNECTINFO frame{};
    EXPECT_EQ(HID_GetBasicConnInfo(board->path().c_str(), &frame), 0);
    EXPECT_EQ(frame.boardType, BOARD_TYPE_MULTI_IR);
    // For this class, comNo stays 0 and SN stays empty; a null path returns -1.
    EXPECT_EQ(frame.comNo, 0);
    EXPECT_EQ(frame.SN[0], '\0');
    EXPECT_EQ(HID_GetBasicConnInfo(nullptr, &frame), -1);
}

} // namespace
