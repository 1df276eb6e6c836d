/*
 * Tests the board-information burns, hotkey burns, protocol detection and device choice against
 * fake HID boards. Each FakeHidBoard is built on the fixture's hid backend and records the reports
 * the program writes; StepsOf reduces them to the ordered work-mode switches and flash blocks that
 * each test compares as one string. The burn functions share the globals g_com_strlistHidDevName,
 * g_com_mapNewEMIRDevName and g_com_nHidDevIndex with detection. reset clears them before and
 * after every test and between cases, and list fills the device list the way detection does.
 * ClockPusher is used wherever a timeout would be waited out, so the tests need no real delay.
 */
#include "boardcomm/hid_boardinfo_burn.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_flash_info.h"
#include "foundation/board_records.h"
#include "hid_test_fixture.h"
#include "support/clock_pusher.h"
#include "support/config_globals_guard.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;
using Steps = std::vector<std::string>;

// What the program asked of the board, in order: "M<n>" a work mode, a
// two-digit hex number a flash block written.
Steps StepsOf(const FakeHidBoard &b)
{
    // Only reports that start with 0x02 and carry a third byte count; any other report is skipped,
    // and the size check keeps r[2] in range.
    Steps out;
    for (const auto &r : b.written()) {
        if (r.size() < 3 || r[0] != 0x02)
            continue;
        char s[8];
        // For example, {0x02, 0x04, 1} becomes "M1" and {0x02, 0xF0, 0x51} becomes "51".
        if (r[1] == 0x04) {
            std::snprintf(s, sizeof s, "M%d", r[2]);
            out.push_back(s);
        } else if (r[1] == 0xF0) {
            std::snprintf(s, sizeof s, "%02X", r[2]);
            out.push_back(s);
        }
    }
    return out;
}

std::string Join(const Steps &s)
{
    std::string out;
    // A space goes only between entries, so an empty list yields "" and a single step has no
    // leading blank.
    for (const std::string &x : s)
        out += (out.empty() ? "" : " ") + x;
    return out;
}

// Every field is zeroed first so that string fields end in terminators and unset fields carry no
// stray bytes. The gains 3 to 6 and aucParm[0] of 10 are the values the readback test finds in
// blocks 0x44 and 0x40.
BOARDINFO Record(int boardType)
{
    BOARDINFO r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.acSubType, "85-IRM");
    std::strcpy(r.acSerialNum, "SN20261214ABCD");
    std::strcpy(r.acBomNo, "BOM-7741");
    r.nBoardType = boardType;
    r.nExpressKey = 3;
    r.nScrX0 = 100;
    r.nScrY0 = 200;
    r.nScrX1 = 32000;
    r.nScrY1 = 31000;
    r.nParmNum = 2;
    r.aucParm[0] = 10;
    r.aucParm[1] = 1;
    r.anGain[0] = 3;
    r.anGain[1] = 4;
    r.anGain[2] = 5;
    r.anGain[3] = 6;
    return r;
}

// Two keys of the hotkey calibration.
HOTKEYPOSINFO TwoKeys()
{
    // The two keys are 1000 apart in X, spanning 100 to 900 and 1100 to 1900, and share the Y
    // range 50 to 450.
    HOTKEYPOSINFO k;
    std::memset(&k, 0, sizeof k);
    k.nKeyNum = 2;
    for (int i = 0; i < 2; ++i) {
        k.anPresent[i] = 1;
        k.anX0[i] = 100 + 1000 * i;
        k.anX1[i] = 900 + 1000 * i;
        k.anY0[i] = 50;
        k.anY1[i] = 450;
        k.aucK0[i] = static_cast<uint8_t>(0x11 + i);
    }
    return k;
}

// A board model of this class on the flash-block protocol.
BoardModel OfType(int boardType)
{
    // Only the reported type changes from kIrFlash, so differences between step strings come from
    // the board type alone.
    BoardModel m = boards::kIrFlash;
    m.boardType = boardType;
    return m;
}

class HidBoardInfoBurn : public HidBoardTest {
protected:
    void SetUp() override
    {
        HidBoardTest::SetUp();
        reset();
    }
    void TearDown() override
    {
        // Every FakeHidBoard was made with hid, so they are destroyed before the base fixture's
        // teardown runs.
        plugged.clear();
        reset();
        HidBoardTest::TearDown();
    }
    void reset()
    {
        // These globals outlive a test, and a stale list or index would send a later burn to a
        // board that no longer exists.
        g_com_strlistHidDevName.clear();
        g_com_mapNewEMIRDevName.clear();
        g_com_nHidDevIndex = -1;
    }
    FakeHidBoard &add(const BoardModel &model, int node)
    {
        plugged.push_back(std::make_unique<FakeHidBoard>(hid, model, node));
        return *plugged.back();
    }
    // A listed device that answers nothing.
    FakeHidBoard &addSilent(int node)
    {
        // Silencing 0x04/0x01 and 0x02/0x01 makes the board fail both handshakes, as the detection
        // test below shows with one silence each.
        FakeHidBoard &b = add(boards::kIrFlash, node);
        b.silence(0x04, 0x01);
        b.silence(0x02, 0x01);
        return b;
    }
    // Lists the devices as the dialog's detection does.
    void list() { g_com_strlistHidDevName = HID_FindAllDevice(); }

    // unique_ptr keeps every board at a fixed address, so references returned by add stay valid as
    // more boards are pushed.
    std::vector<std::unique_ptr<FakeHidBoard>> plugged;
    ConfigGlobalsGuard settings;
};

} // namespace

TEST_F(HidBoardInfoBurn, BoardInformationBurnStepsByBoardType)
{
    const struct {
        int type;
        const char *steps;
    } cases[] = {
        {BOARD_TYPE_IR, "M1 51 20 21 23 24 31 40 41 42 50 M2"},
        {BOARD_TYPE_EM, "M1 20 21 22 23 24 31 40 41 42 51 50 M2"},
        {BOARD_TYPE_CCD, "M1 20 21 22 23 24 31 40 41 42 51 50 M2"},
        {BOARD_TYPE_EMIR, "M1 51 20 21 22 23 34 35 31 40 41 42 50 M2"},
        {BOARD_TYPE_MULTI_IR, "M1 20 21 22 23 24 31 40 41 42 50 M2"},
        {BOARD_TYPE_EMIR_IR, "M1 51 20 21 22 23 24 31 40 41 42 50 M2"},
        {BOARD_TYPE_MULTI_IR_BULK, "M1 51 20 21 22 23 24 31 40 41 42 44 50 M2"},
        {BOARD_TYPE_CAPACITIVE, "M1 51 20 21 22 23 24 31 40 41 42 50 M2"},
    };
    // Each case unplugs its board, so the list holds one device at index 0. The board-information
    // burn leaves out block 22 for IR, puts 51 after 42 for EM and CCD, omits 51 for MULTI_IR,
    // uses 34 and 35 in place of 24 for EMIR and adds 44 for MULTI_IR_BULK.
    for (const auto &c : cases) {
        FakeHidBoard &b = add(OfType(c.type), 0);
        list();
        const BOARDINFO r = Record(c.type);
        EXPECT_EQ(WriteBoardInfoToHidFlash_Start(&r), OK_HID_FLASH) << c.type;
        EXPECT_EQ(Join(StepsOf(b)), c.steps) << "board type " << c.type;
        EXPECT_EQ(b.workMode(), HID_WORKMODE_NO_DRIVER) << c.type;
        plugged.clear();
    }
}

TEST_F(HidBoardInfoBurn, BurnedBlocksReadBack)
{
    FakeHidBoard &b = add(boards::kMultiIrBulkFrame, 0);
    list();
    const BOARDINFO r = Record(BOARD_TYPE_MULTI_IR_BULK);
    // The read afterwards follows the detected index, 0 here, which is also the only listed
    // device.
    ASSERT_EQ(HID_SetFlashInfo(&r), OK_HID_FLASH);
    // With anGain[0] of 3, the first byte of block 0x44 is 7 - 3 = 4.
    EXPECT_EQ(b.flashBlock(0x44)[0], 7 - 3) << "side gains are stored as 7 minus the gain";
    const Bytes cal = b.flashBlock(0x40);
    EXPECT_EQ(cal[0], 10) << "the initial calibration carries the write count 10";

    BOARDINFO back;
    std::memset(&back, 0, sizeof back);
    // An impossible type is preset so the check proves the read overwrote it with what the board
    // reports.
    back.nBoardType = -5;
    HOTKEYPOSINFO keys;
    std::memset(&keys, 0, sizeof keys);
    ASSERT_EQ(ReadHidFlashInfo_Start(&back, &keys), 0);
    EXPECT_EQ(back.nBoardType, BOARD_TYPE_MULTI_IR_BULK) << "the type is the one the board reports";
    EXPECT_STREQ(back.acSubType, r.acSubType);
    EXPECT_STREQ(back.acSerialNum, r.acSerialNum);
    EXPECT_EQ(back.nScrX1, r.nScrX1);
    EXPECT_EQ(back.nScrY1, r.nScrY1);
    EXPECT_EQ(g_com_nHidDevIndex.load(), 0);
}

TEST_F(HidBoardInfoBurn, FirstFailedStepGivesItsCode)
{
    ClockPusher push(clock); // unacknowledged writes are waited for 10 s
    const struct {
        int failBlock;
        int code;
        const char *steps; // up to the failure; the board stays in configuration mode
    } cases[] = {
        {0x51, ERR_HID_BEGIN, "M1 51"},
        {0x20, ERR_HID_INIT, "M1 51 20"},
        {0x22, ERR_HID_SN, "M1 51 20 21 22"},
        {0x31, ERR_HID_DISPLAY, "M1 51 20 21 22 23 24 31"},
        {0x40, OK_HID_FLASH, "M1 51 20 21 22 23 24 31 40 44 50 M2"}, // the calibration only logs
        {0x44, ERR_HID_HOTKEY, "M1 51 20 21 22 23 24 31 40 41 42 44"},
        {0x50, ERR_HID_END, "M1 51 20 21 22 23 24 31 40 41 42 44 50"},
    };
    for (const auto &c : cases) {
        FakeHidBoard &b = add(boards::kMultiIrBulkFrame, 0);
        // Status 1 makes the board acknowledge that block as failed. Most failures stop the burn
        // at the failed block and leave the board in mode 1. A failed 0x40 is only logged: blocks
        // 41 and 42 are skipped, 44 and 50 still follow, and the result is OK.
        b.setFlashBlockAckStatus(c.failBlock, 1);
        list();
        const BOARDINFO r = Record(BOARD_TYPE_MULTI_IR_BULK);
        EXPECT_EQ(HID_SetFlashInfo(&r), c.code) << std::hex << c.failBlock;
        EXPECT_EQ(Join(StepsOf(b)), c.steps) << std::hex << c.failBlock;
        plugged.clear();
    }

    // A gain the increment block cannot hold fails that step before it is written.
    FakeHidBoard &b = add(boards::kMultiIrBulkFrame, 0);
    list();
    BOARDINFO r = Record(BOARD_TYPE_MULTI_IR_BULK);
    // A gain of -1 cannot be stored in block 0x44, so the burn stops after 42 without writing 44.
    r.anGain[1] = -1; // as a board-information file without that gain gives it
    EXPECT_EQ(HID_SetFlashInfo(&r), ERR_HID_HOTKEY);
    EXPECT_EQ(Join(StepsOf(b)), "M1 51 20 21 22 23 24 31 40 41 42");
}

TEST_F(HidBoardInfoBurn, WorkModeFailures)
{
    ClockPusher push(clock); // unanswered switches are waited for 10 s
    // No device, or one that refuses the configuration mode, or the final mode.
    const BOARDINFO r = Record(BOARD_TYPE_IR);
    // No devices are listed yet, so there is no board to open, and a null record is refused with
    // the same code.
    EXPECT_EQ(HID_SetFlashInfo(&r), ERR_HID_OPEN) << "the empty list names no device";
    EXPECT_EQ(HID_SetFlashInfo(nullptr), ERR_HID_OPEN);
    EXPECT_EQ(WriteBoardInfoToHidFlash_Start(nullptr), ERR_HID_OPEN);

    FakeHidBoard &b = add(boards::kIrFlash, 0);
    list();
    // With mode switches unanswered the configuration mode is never confirmed, and no flash block
    // may be written.
    b.silence(0x02, 0x04);
    EXPECT_EQ(HID_SetFlashInfo(&r), ERR_HID_OPEN);
    EXPECT_EQ(b.writtenCount(0x02, 0xF0), 0);

    // Only the configuration mode is answered.
    b.on(0x02, 0x04, [](FakeHidBoard &board, const FakeHidBoard::Report &q) {
        if (q[2] == HID_WORKMODE_CONFIG)
            board.send({0x02, 0x04, q[2]});
    });
    b.clearWritten();
    // This burn also requires the switch to mode 2 to be confirmed, so an unanswered last switch
    // fails it.
    EXPECT_EQ(HID_SetFlashInfo(&r), ERR_HID_OPEN) << "the board information burn checks its last switch";
    b.clearWritten();
    EXPECT_EQ(HID_SetIROnlySnFlashInfo(&r), OK_HID_FLASH) << "the serial-number burn does not";
    EXPECT_EQ(Join(StepsOf(b)), "M1 51 22 50 M2");
    b.clearWritten();
    const HOTKEYPOSINFO keys = TwoKeys();
    EXPECT_EQ(HID_SetEasyFlashInfo(&r, &keys), OK_HID_FLASH) << "nor does the easy burn";
}

TEST_F(HidBoardInfoBurn, EasyBurnStepsByRecord)
{
    const struct {
        int type;
        int left;       // keys on the left strip
        int specialKey; // 1: the three special zones
        bool zoneLeft;  // a left special zone is set
        const char *sn; // serial number of the record
        const char *steps;
    } cases[] = {
        // A board with keys on a strip gets one block 0x30 per key.
        {BOARD_TYPE_EM, 2, 0, false, "SN1", "M1 51 20 21 22 23 24 31 30 30 50 M2"},
        // No strip: no keys.
        {BOARD_TYPE_EM, 0, 0, false, "SN1", "M1 51 20 21 22 23 24 31 50 M2"},
        // Frames of class 8 and above always get their keys.
        {BOARD_TYPE_MULTI_IR, 0, 0, false, "SN1", "M1 51 20 21 22 23 24 31 30 30 50 M2"},
        {BOARD_TYPE_EMIR_IR, 2, 0, false, "SN1", "M1 51 20 21 22 23 24 31 30 30 33 50 M2"},
        {BOARD_TYPE_MULTI_IR_BULK, 0, 0, false, "SN1", "M1 51 20 21 22 23 24 31 30 30 44 50 M2"},
        // Special zones in place of the keys: one block per present zone.
        {BOARD_TYPE_EM, 2, 1, true, "SN1", "M1 51 20 21 22 23 24 31 30 50 M2"},
        // An IR board with a serial number gets only that number.
        {BOARD_TYPE_IR, 2, 0, false, "SN1", "M1 51 22 50 M2"},
        // Without one it gets the easy burn.
        {BOARD_TYPE_IR, 2, 0, false, "", "M1 51 20 21 23 24 31 30 30 50 M2"},
    };
    // The same two keys serve every case, so the number of 0x30 blocks comes from the record and
    // board type alone.
    const HOTKEYPOSINFO keys = TwoKeys();
    for (const auto &c : cases) {
        FakeHidBoard &b = add(OfType(c.type), 0);
        list();
        BOARDINFO r = Record(c.type);
        r.nLeftHotkeyNum = c.left;
        r.nSpecialKey = c.specialKey;
        // The left zone has nonzero bounds, so it counts as present and gives exactly one 0x30
        // block.
        if (c.zoneLeft) {
            r.nHotLX0 = 10;
            r.nHotLX1 = 900;
            r.nHotLY1 = 4000;
        }
        std::strcpy(r.acSerialNum, c.sn);
        EXPECT_EQ(WriteEasyInfoToHidFlash_Start(&r, &keys), OK_HID_FLASH) << c.steps;
        EXPECT_EQ(Join(StepsOf(b)), c.steps);
        plugged.clear();
    }

    ClockPusher push(clock);
    FakeHidBoard &b = add(OfType(BOARD_TYPE_EM), 0);
    list();
    // A failed 0x30 block gives ERR_HID_HOTKEY, and a null key record is refused before any device
    // is opened.
    b.setFlashBlockAckStatus(0x30, 1);
    BOARDINFO r = Record(BOARD_TYPE_EM);
    r.nLeftHotkeyNum = 2;
    EXPECT_EQ(HID_SetEasyFlashInfo(&r, &keys), ERR_HID_HOTKEY);
    EXPECT_EQ(WriteEasyInfoToHidFlash_Start(&r, nullptr), ERR_HID_OPEN);
}

TEST_F(HidBoardInfoBurn, EasyBurnOfAnOemBoardSpeaksItsDialect)
{
    FakeHidBoard &b = add(boards::kOemFrame, 0);
    b.speakOem();
    list();
    BOARDINFO r = Record(BOARD_TYPE_OEM);
    const HOTKEYPOSINFO keys = TwoKeys();
    EXPECT_EQ(WriteEasyInfoToHidFlash_Start(&r, &keys), OK_HID_FLASH);
    // An OEM board is written through its own reports; no 0x02/0xF0 flash block may appear.
    EXPECT_FALSE(b.oemWrites().empty());
    EXPECT_EQ(b.writtenCount(0x02, 0xF0), 0);
}

TEST_F(HidBoardInfoBurn, HotkeyLayoutStepsByBoardType)
{
    const struct {
        int type;
        const char *steps;
    } cases[] = {
        {BOARD_TYPE_IR, "M1 51 30 30 50 M2"},
        {BOARD_TYPE_EMIR, "M1 51 30 30 33 33 50 M2"}, // its rates take two blocks
        {BOARD_TYPE_EMIR_IR, "M1 51 30 30 33 50 M2"},
        {BOARD_TYPE_MULTI_IR, "M1 30 30 M1 50 M2"},
    };
    const HOTKEYPOSINFO keys = TwoKeys();
    for (const auto &c : cases) {
        FakeHidBoard &b = add(OfType(c.type), 0);
        int type = -1;
        // Detection stores the device index that the hotkey burn uses, and clearWritten then drops
        // the detection traffic so only the burn's steps are compared.
        ASSERT_EQ(DetectHidDevice_Start(&type), 0);
        ASSERT_EQ(type, c.type);
        b.clearWritten();
        const BOARDINFO r = Record(c.type);
        EXPECT_EQ(WriteHotkeyToHidFlash_Start(&keys, &r), OK_HID_FLASH) << c.type;
        EXPECT_EQ(Join(StepsOf(b)), c.steps) << c.type;
        // One key block per present key: TwoKeys sets nKeyNum 2.
        EXPECT_EQ(b.flashKeys().size(), 2u);
        plugged.clear();
    }

    // Without a chosen board, or one the list no longer holds, nothing is written.
    FakeHidBoard &b = add(boards::kIrFlash, 0);
    list();
    const BOARDINFO r = Record(BOARD_TYPE_IR);
    // With one listed device, -1 names no choice while 1 and 7 lie past the end of the list, and
    // each must be refused without a write.
    for (const int index : {-1, 1, 7}) {
        g_com_nHidDevIndex = index;
        EXPECT_EQ(WriteHotkeyToHidFlash_Start(&keys, &r), ERR_HID_HOTKEY) << index;
    }
    g_com_nHidDevIndex = 0;
    EXPECT_EQ(WriteHotkeyToHidFlash_Start(nullptr, &r), ERR_HID_HOTKEY);
    EXPECT_TRUE(b.written().empty());
}

TEST_F(HidBoardInfoBurn, ProtocolFromTheHandshake)
{
    const struct {
        std::vector<std::pair<int, uint8_t>> bytes; // reply byte, value
        int protocol;
    } cases[] = {
        {{}, BURN_PROTOCOL_FLASH},
        {{{17, 1}}, BURN_PROTOCOL_BOOTLOADER_FIRST},
        {{{17, 1}, {25, 3}}, BURN_PROTOCOL_BOOTLOADER_2015},
        {{{17, 1}, {29, 1}}, BURN_PROTOCOL_BOOTLOADER_2015},
        {{{17, 1}, {30, 1}}, BURN_PROTOCOL_BOOTLOADER_FIRST}, // past the area words
        {{{17, 2}}, BURN_PROTOCOL_BOOTLOADER_2015},
        {{{17, 5}, {20, 1}}, BURN_PROTOCOL_FLASH},
    };
    for (const auto &c : cases) {
        FakeHidBoard &b = add(boards::kIrFlash, 0);
        // setWBReplyByte sets one byte of the reply to the 0x02/0x01 handshake. Byte 17 at 1 gives
        // the first bootloader protocol unless byte 25 or 29 is nonzero, which gives the 2015 one;
        // byte 30 has no effect. Byte 17 at 2 gives 2015, and 5 with byte 20 set gives flash
        // blocks.
        for (const auto &[at, v] : c.bytes)
            b.setWBReplyByte(at, v);
        int protocol = -1;
        EXPECT_EQ(DetectNewFlashProtocol_Start(&protocol), 0);
        EXPECT_EQ(protocol, c.protocol) << (c.bytes.empty() ? -1 : c.bytes.back().first);
        plugged.clear();
    }

    // A board that answers only the OEM handshake burns through flash blocks.
    FakeHidBoard &oem = add(boards::kOemFrame, 0);
    oem.speakOem();
    int protocol = -1;
    EXPECT_EQ(DetectNewFlashProtocol_Start(&protocol), 0);
    EXPECT_EQ(protocol, BURN_PROTOCOL_FLASH);
    plugged.clear();

    addSilent(0);
    protocol = -1;
    // Detection returns 1 and leaves protocol unchanged when nothing answers or no device is
    // attached.
    EXPECT_EQ(DetectNewFlashProtocol_Start(&protocol), 1);
    EXPECT_EQ(protocol, -1);
    plugged.clear();
    EXPECT_EQ(DetectNewFlashProtocol_Start(&protocol), 1) << "no device";
}

TEST_F(HidBoardInfoBurn, DeviceDetectStaysInsideTheList)
{
    add(boards::kMultiIrBulkFrame, 0);
    FakeHidBoard &noHandshake = add(boards::kIrFlash, 1);
    noHandshake.silence(0x04, 0x01);
    FakeHidBoard &noWB = add(boards::kIrFlash, 2);
    noWB.silence(0x02, 0x01);
    list();
    const struct {
        int index;
        int result;
        int type;
    } cases[] = {
        {0, HID_DETECT_OK, BOARD_TYPE_MULTI_IR_BULK},
        {1, HID_DETECT_HANDSHAKE_FAILED, -9},
        {2, HID_DETECT_WB_HANDSHAKE_FAILED, -9},
        {3, HID_DETECT_OPEN_FAILED, -9},
        {-1, HID_DETECT_OPEN_FAILED, -9},
        {100, HID_DETECT_OPEN_FAILED, -9},
    };
    // An index outside 0 to 2 fails to open, and every failure leaves the type at its preset -9.
    for (const auto &c : cases) {
        int type = -9;
        EXPECT_EQ(HID_DeviceDetect(c.index, &type), c.result) << c.index;
        EXPECT_EQ(type, c.type) << c.index;
    }
}

TEST_F(HidBoardInfoBurn, ChoosingAmongSeveralDevices)
{
    BoardModel irHalf = boards::kCompositeIrHalf;
    BoardModel emHalf = boards::kCompositeEmHalf;
    const std::string irPath = irHalf.path(1);
    const std::string emPath = emHalf.path(0);

    // The EM half first: it is remembered, the IR half is chosen.
    add(emHalf, 0);
    add(irHalf, 1);
    int type = -1;
    // The EM half is listed first but the IR half at index 1 is chosen. The EM half's path is
    // stored under key 1, and the IR path lands in g_com_astHidDevList[0].
    ASSERT_EQ(DetectHidDevice_Start(&type), 0);
    EXPECT_EQ(type, BOARD_TYPE_EMIR_IR);
    EXPECT_EQ(g_com_nHidDevIndex.load(), 1);
    EXPECT_EQ(g_com_mapNewEMIRDevName.value(1).toStdString(), emPath);
    EXPECT_STREQ(g_com_astHidDevList[0].szDevName, irPath.c_str());
    plugged.clear();
    reset();

    // The IR half first: the next listed device is taken for its EM half.
    add(irHalf, 0);
    add(emHalf, 1);
    // With the IR half at index 0, the device listed after it, at index 1, is taken as its EM
    // half.
    ASSERT_EQ(DetectHidDevice_Start(&type), 0);
    EXPECT_EQ(g_com_nHidDevIndex.load(), 0);
    EXPECT_EQ(g_com_mapNewEMIRDevName.value(1).toStdString(), emHalf.path(1));
    plugged.clear();
    reset();

    // The IR half last, its EM half absent: there is no next device to take.
    addSilent(0);
    add(irHalf, 1);
    ASSERT_EQ(DetectHidDevice_Start(&type), 0);
    EXPECT_EQ(g_com_nHidDevIndex.load(), 1);
    EXPECT_EQ(type, BOARD_TYPE_EMIR_IR);
    // No device follows the last listed IR half, so no EM path is stored and the composite type is
    // still reported.
    EXPECT_FALSE(g_com_mapNewEMIRDevName.contains(1));
    plugged.clear();
    reset();

    // The chosen board is neither first nor a half: its own type comes back,
    // not that of the first listed device.
    addSilent(0);
    add(boards::kMultiIrBulkFrame, 1);
    type = -7;
    ASSERT_EQ(DetectHidDevice_Start(&type), 0);
    EXPECT_EQ(type, BOARD_TYPE_MULTI_IR_BULK);
    EXPECT_EQ(g_com_nHidDevIndex.load(), 1);
    plugged.clear();
    reset();

    // Nobody answers.
    addSilent(0);
    addSilent(1);
    type = -7;
    EXPECT_EQ(DetectHidDevice_Start(&type), 1);
    EXPECT_EQ(g_com_nHidDevIndex.load(), -1);
}

TEST_F(HidBoardInfoBurn, SingleDeviceIdentity)
{
    const struct {
        const char *what;
        std::function<void(FakeHidBoard &)> setUp;
        int type;
    } cases[] = {
        {"answers", [](FakeHidBoard &) {}, BOARD_TYPE_MULTI_IR_BULK},
        {"OEM", [](FakeHidBoard &b) { b.speakOem(); }, BOARD_TYPE_OEM},
        {"silent",
         [](FakeHidBoard &b) {
             b.silence(0x04, 0x01);
             b.silence(0x02, 0x01);
             b.silence(0xFE, 0xA0);
         },
         -7},
    };
    // A lone device is chosen at index 0 and detection reports success even when it answers
    // nothing; the type then stays at its preset -7.
    for (const auto &c : cases) {
        c.setUp(add(boards::kMultiIrBulkFrame, 0));
        int type = -7;
        EXPECT_EQ(DetectHidDevice_Start(&type), 0) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(g_com_nHidDevIndex.load(), 0);
        plugged.clear();
        reset();
    }
    int type = -7;
    // With no device at all, detection fails with 1.
    EXPECT_EQ(DetectHidDevice_Start(&type), 1) << "no device";
}

TEST_F(HidBoardInfoBurn, BurnsGoToTheChosenDevice)
{
    // Two boards attached; the first does not answer, so the dialog chooses the second.
    FakeHidBoard &first = addSilent(0);
    FakeHidBoard &second = add(OfType(BOARD_TYPE_MULTI_IR), 1);
    int type = -1;
    ASSERT_EQ(DetectHidDevice_Start(&type), 0);
    ASSERT_EQ(g_com_nHidDevIndex.load(), 1);
    first.clearWritten();
    second.clearWritten();

    const BOARDINFO r = Record(BOARD_TYPE_MULTI_IR);
    const HOTKEYPOSINFO keys = TwoKeys();
    EXPECT_EQ(WriteBoardInfoToHidFlash_Start(&r), OK_HID_FLASH);
    EXPECT_EQ(HID_SetEasyFlashInfo(&r, &keys), OK_HID_FLASH);
    BOARDINFO sn = Record(BOARD_TYPE_IR);
    EXPECT_EQ(HID_SetIROnlySnFlashInfo(&sn), OK_HID_FLASH);
    EXPECT_EQ(WriteHotkeyToHidFlash_Start(&keys, &r), OK_HID_FLASH);
    EXPECT_TRUE(first.written().empty()) << Join(StepsOf(first));
    // All four burns follow g_com_nHidDevIndex 1 and leave the silent first board untouched; each
    // burn's sequence is the same one it gives on a board of this type alone.
    EXPECT_EQ(Join(StepsOf(second)), "M1 20 21 22 23 24 31 40 41 42 50 M2 " // board information
                                     "M1 51 20 21 22 23 24 31 30 30 50 M2 " // easy burn
                                     "M1 51 22 50 M2 "                      // serial number
                                     "M1 30 30 M1 50 M2");                  // hotkey layout
    const Bytes snBlock = second.flashBlock(0x22);
    // The serial block holds the record's serial as its first 14 bytes.
    EXPECT_EQ(std::string(snBlock.begin(), snBlock.begin() + 14), "SN20261214ABCD");
}

TEST_F(HidBoardInfoBurn, WithoutAChoiceTheBoardInformationGoesToABurnProduct)
{
    // Listed by node: the TMCCD board first, then the product the burn prefers.
    FakeHidBoard &tmccd = add(boards::kTmccd32, 0);
    FakeHidBoard &ir = add(boards::kIrFlash, 1);
    list();
    const BOARDINFO r = Record(BOARD_TYPE_IR);
    // No detection has chosen a device, so the board-information burn picks the kIrFlash board
    // over the kTmccd32 one listed before it.
    EXPECT_EQ(HID_SetFlashInfo(&r), OK_HID_FLASH);
    EXPECT_TRUE(tmccd.written().empty());
    EXPECT_FALSE(ir.written().empty());

    // The serial-number burn takes the first listed device.
    ir.clearWritten();
    // The serial-number burn makes no such choice and writes to index 0, the TMCCD board.
    EXPECT_EQ(HID_SetIROnlySnFlashInfo(&r), OK_HID_FLASH);
    EXPECT_FALSE(tmccd.written().empty());
    EXPECT_TRUE(ir.written().empty());
}
