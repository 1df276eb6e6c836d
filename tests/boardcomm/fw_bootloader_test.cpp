/*
 * Exercises the flash-package reads and writes made through a fake IR bootloader board: board
 * information, flash state, calibration, the special package and disconnecting. Each test seeds
 * packages with setPackage or erasePackage and then calls an FW_ function on the fixture's opened
 * device. It then checks the filled records and globals, or what the fake recorded as announced,
 * committed or left. Calls whose reply the fake refuses run while a ClockRunner on the fixture
 * clock is in scope, and the expected return code tells which step went unanswered.
 */
#include <cstring>
#include <string>
#include <vector>

#include "boardcomm/hid_flash_info.h"
#include "bootloader_fixture.h"
#include "foundation/board_records.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters without a terminating zero, so a package holds exactly the visible text.
Bytes Text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// SetUp plugs an IR bootloader board, erases its tag package so every test starts without one, and
// opens the device, expecting 64 from openInSlot.
class FwBootloader : public BootloaderTest {
protected:
    void SetUp() override
    {
        BootloaderTest::SetUp();
        board = &plugBoard(boards::kIrBootloader, 3);
        boot = board->fwBootloader();
        ASSERT_NE(boot, nullptr);
        boot->erasePackage(FW_CFG_GENERAL, FW_TAG_PKG);
        ASSERT_EQ(openInSlot(board->path()), 64);
    }

    // A board whose general packages describe a model completely.
    void writeBoardInformation()
    {
        // Subtype and BOM texts are longer than the record keeps: they read back as their first 12
        // and 15 characters.
        boot->setPackage(FW_CFG_GENERAL, FW_TAG_PKG, Text("PZNHID"));
        boot->setPackage(FW_CFG_GENERAL, FW_SUBTYPE_PKG, Text("0082 TOUCHER_EXTRA"));
        boot->setPackage(FW_CFG_GENERAL, FW_BOMNO_PKG, Text("BOM-1234567890-XYZ"));
        // Serial package is 14 characters, a zero, then 0xFF up to 50 bytes, so the reader must
        // stop at the zero rather than at the package end.
        Bytes sn = Text("AB123456789012");
        sn.push_back(0);
        sn.resize(50, 0xFF);
        boot->setPackage(FW_CFG_GENERAL, FW_SN_PKG, sn);
        boot->setPackage(FW_CFG_GENERAL, FW_PARAMS_PKG, {3, 5, 6, 7, 2, 40, 30, 4, 10, 1});
        // Four little-endian 16-bit values: 0x10,0x00 reads as 0x10 and 0xF0,0x7F as 0x7FF0.
        boot->setPackage(FW_CFG_GENERAL, FW_DISPLAY_PKG, {0x10, 0x00, 0x20, 0x00, 0xF0, 0x7F, 0xE0, 0x7F});
        // A support flag, then the little-endian values 0x7000 and 0x7FFF.
        boot->setPackage(FW_CFG_GENERAL, FW_GESTURE_PKG, {1, 0x00, 0x70, 0xFF, 0x7F});
        boot->setPackage(FW_CFG_GENERAL, FW_GAIN_PKG, {7, 7, 0, 3});
    }

    FakeHidBoard *board = nullptr;
    FakeFwBootloader *boot = nullptr;
};

TEST_F(FwBootloader, BoardInformationIsReadFromTheGeneralPackages)
{
    writeBoardInformation();
    // Byte 1 of the special package (177) is expected in both g_com_nCapLMD and
    // g_com_nCapLMDFlash.
    boot->setPackage(FW_CFG_SPECIAL, 0, {0, 177});
    EXPECT_EQ(FW_GetFlashState(&dev), 7);
    BOARDINFO info;
    std::memset(&info, 0, sizeof info);
    // A capacitive board type makes FW_GetFlashInfo read the special package as well.
    info.nBoardType = BOARD_TYPE_CAPACITIVE;
    ASSERT_EQ(FW_GetFlashInfo(&dev, &info), 0);
    EXPECT_STREQ(info.acSubType, "0082 TOUCHER");
    EXPECT_STREQ(info.acBomNo, "BOM-1234567890-");
    // 14 characters, their zero, then erased bytes.
    EXPECT_STREQ(info.acSerialNum, "AB123456789012");
    // The tenth parameter byte was written as 1, yet this capacitive record expects nMirroring 0.
    EXPECT_EQ((std::vector<int>{info.nExpressKey, info.nLeftHotkeyNum, info.nRightHotkeyNum, info.nBottomHotkeyNum,
                                info.nHardkeyNum, info.nHotkeyWidth, info.nHotkeyHeight, info.nHotkeyInterval,
                                info.nMaxPoints, info.nMirroring}),
              (std::vector<int>{3, 5, 6, 7, 2, 40, 30, 4, 10, 0}));
    EXPECT_EQ((std::vector<int>{info.nScrX0, info.nScrY0, info.nScrX1, info.nScrY1}),
              (std::vector<int>{0x10, 0x20, 0x7FF0, 0x7FE0}));
    EXPECT_EQ((std::vector<int>{info.nSupportGes, info.nGesStartY, info.nGesEndY}),
              (std::vector<int>{1, 0x7000, 0x7FFF}));
    // The gain package {7,7,0,3} lands in the global gain array as {0,0,7,4}, not in the record.
    EXPECT_EQ((std::vector<int>(g_com_stIncrInfo.nGain, g_com_stIncrInfo.nGain + 4)), (std::vector<int>{0, 0, 7, 4}));
    EXPECT_EQ(g_com_nCapLMD, 177);
    EXPECT_EQ(g_com_nCapLMDFlash, 177);
}

TEST_F(FwBootloader, EmptyPackagesLeaveTheirFieldsAlone)
{
    writeBoardInformation();
    // Emptying these four packages must leave the fields they feed untouched, while the packages
    // still present overwrite theirs.
    for (int pkg : {FW_SUBTYPE_PKG, FW_SN_PKG, FW_DISPLAY_PKG, FW_GAIN_PKG})
        boot->erasePackage(FW_CFG_GENERAL, pkg);
    BOARDINFO info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.acSubType, "KEEP");
    std::strcpy(info.acSerialNum, "KEEPSN");
    info.nScrX1 = 99;
    g_com_stIncrInfo.nGain[2] = 5;
    info.nBoardType = BOARD_TYPE_CAPACITIVE; // its special package is empty too
    ASSERT_EQ(FW_GetFlashInfo(&dev, &info), 0);
    EXPECT_STREQ(info.acSubType, "KEEP");
    EXPECT_STREQ(info.acSerialNum, "KEEPSN");
    EXPECT_EQ(info.nScrX1, 99);
    EXPECT_EQ(g_com_stIncrInfo.nGain[2], 5);
    // Comes from the untouched parameter package, so it changes from 0 to 40.
    EXPECT_EQ(info.nHotkeyWidth, 40);
}

TEST_F(FwBootloader, FlashStateTellsTagFromNoTagFromNoAnswer)
{
    EXPECT_EQ(FW_GetFlashState(&dev), 1) << "an empty tag package is a failed read";
    boot->setPackage(FW_CFG_GENERAL, FW_TAG_PKG, Text("PZNHIX"));
    EXPECT_EQ(FW_GetFlashState(&dev), 4);
    boot->setPackage(FW_CFG_GENERAL, FW_TAG_PKG, Text("PZNHID"));
    EXPECT_EQ(FW_GetFlashState(&dev), 7);
    EXPECT_EQ(FW_GetFlashState(nullptr), 1);
    // With E3 refused the read gets no reply, and the state falls back to 1 once the wait ends.
    boot->refuse(0xE3);
    ClockRunner run(clock);
    EXPECT_EQ(FW_GetFlashState(&dev), 1);
}

TEST_F(FwBootloader, ReadSkipsRepliesOfAnotherConfigType)
{
    writeBoardInformation();
    // A 64-byte reply shaped like a read answer but carrying FW_CFG_SPECIAL at byte 5; three
    // arrive before the real answer.
    Bytes otherType(64, 0);
    otherType[0] = 0x02;
    otherType[1] = 0xE3;
    otherType[2] = 0x08;
    otherType[5] = FW_CFG_SPECIAL;
    board->setNoiseBeforeAnswer(3, otherType);
    int gains[4] = {};
    // Gains still come from the general gain package, so the three foreign replies must be
    // skipped.
    ASSERT_EQ(FW_GetSideGainFromFlash(&dev, gains), 0);
    EXPECT_EQ((std::vector<int>(gains, gains + 4)), (std::vector<int>{0, 0, 7, 4}));
}

TEST_F(FwBootloader, CalibrationWrittenToFlashReadsBack)
{
    CALPOINT points[17];
    // Largest x is 25000 and smallest y 2800, both within 16 bits.
    for (int i = 0; i < 17; ++i)
        points[i] = {1000 + 1500 * i, 30000 - 1700 * i};
    ASSERT_EQ(FW_SetFlashCalibrateInfo(&dev, points), 0);
    // One announcement of two general packages, then commits of both calibration packages in
    // order.
    EXPECT_EQ(boot->announcements(), (std::vector<std::pair<int, int>>{{FW_CFG_GENERAL, 2}}));
    EXPECT_EQ(boot->committed(),
              (std::vector<std::pair<int, int>>{{FW_CFG_GENERAL, FW_CAL1_PKG}, {FW_CFG_GENERAL, FW_CAL2_PKG}}));
    // Offset 16 of the second package holds point 16's x and offset 20 is zero, so the points end
    // before byte 20 of that package.
    EXPECT_EQ(boot->u16(FW_CFG_GENERAL, FW_CAL2_PKG, 16), points[16].x);
    EXPECT_EQ(boot->u16(FW_CFG_GENERAL, FW_CAL2_PKG, 20), 0) << "nothing after point 16";

    CONNECTINFO conn{};
    CALPOINT back[17] = {};
    ASSERT_EQ(FW_SetConnCaliInfo(&dev, &conn, back), 0);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(back[i].x, points[i].x) << i;
        EXPECT_EQ(back[i].y, points[i].y) << i;
    }
    boot->erasePackage(FW_CFG_GENERAL, FW_CAL2_PKG);
    // Once the second calibration package is gone the read-back returns -2.
    EXPECT_EQ(FW_SetConnCaliInfo(&dev, &conn, back), -2);
}

TEST_F(FwBootloader, EachUnansweredStepOfAWriteHasItsCode)
{
    const CALPOINT points[17] = {};
    EXPECT_EQ(FW_SetFlashCalibrateInfo(nullptr, points), 12);
    EXPECT_EQ(FW_SetFlashCalibrateInfo(&dev, nullptr), 12);
    struct Case {
        uint8_t refused;
        int code;
    };
    // Each case refuses one report code; the return code tells which step of the write went
    // unanswered.
    for (const Case &c : {Case{0xEE, 11}, Case{0xE4, 7}, Case{0xE2, 6}}) {
        boot->refuse(c.refused);
        ClockRunner run(clock);
        EXPECT_EQ(FW_SetFlashCalibrateInfo(&dev, points), c.code) << std::hex << int(c.refused);
    }
}

TEST_F(FwBootloader, SensitivityRewritesOneByteOfTheSpecialPackage)
{
    // Bytes 0x40..0x71 make each position distinguishable, so a wrong index would show in the
    // comparison.
    Bytes special(50);
    for (int i = 0; i < 50; ++i)
        special[i] = static_cast<uint8_t>(0x40 + i);
    boot->setPackage(FW_CFG_SPECIAL, 0, special);

    // Mode 1 is refused with -1 before anything reaches the board, as are a null device and a
    // negative index.
    EXPECT_EQ(FW_WriteFlashCapLMD(&dev, 0, 1, 90), -1) << "apply-only is refused";
    EXPECT_EQ(board->written().size(), 0u);
    EXPECT_EQ(FW_WriteFlashCapLMD(nullptr, 0, 2, 90), -1);
    EXPECT_EQ(FW_WriteFlashCapLMD(&dev, -1, 2, 90), -1);

    // Mode 2 rewrites byte 1 with 90, sets g_com_nCapLMD and commits the package padded from 50 to
    // 57 bytes with zeros.
    ASSERT_EQ(FW_WriteFlashCapLMD(&dev, 0, 2, 90), 0);
    EXPECT_EQ(g_com_nCapLMD, 90);
    Bytes expected = special;
    expected[1] = 90;
    expected.resize(57, 0);
    EXPECT_EQ(boot->package(FW_CFG_SPECIAL, 0), expected);
    EXPECT_EQ(boot->announcements(), (std::vector<std::pair<int, int>>{{FW_CFG_SPECIAL, 1}}));
    EXPECT_EQ(boot->committed(), (std::vector<std::pair<int, int>>{{FW_CFG_SPECIAL, 0}}));

    // Byte 44 changes while the earlier byte 1 value stays, so each write starts from the stored
    // package.
    ASSERT_EQ(FW_WriteFlashIRGain(&dev, 0, 5), 0);
    EXPECT_EQ(boot->package(FW_CFG_SPECIAL, 0)[44], 5);
    EXPECT_EQ(boot->package(FW_CFG_SPECIAL, 0)[1], 90);
}

TEST_F(FwBootloader, AnEmptyOrUnreadableSpecialPackageIsNeverWrittenBack)
{
    board->clearWritten();
    // With no special package the write returns 1 and no E4 report is sent.
    EXPECT_EQ(FW_WriteFlashCapLMD(&dev, 0, 2, 90), 1);
    EXPECT_EQ(board->writtenCount(0x02, 0xE4), 0);
    EXPECT_TRUE(boot->package(FW_CFG_SPECIAL, 0).empty());

    boot->setPackage(FW_CFG_SPECIAL, 0, {1, 2, 3});
    unsigned char buf[FW_READ_LEN] = {};
    // Positions outside 0..49 return 1; 49, the last byte of a 50-byte package, is accepted.
    for (int position : {-1, 50, 1000})
        EXPECT_EQ(FW_OrganizeConfigDataByByteIndexOfPkg(&dev, FW_CFG_SPECIAL, 0, position, 9, buf), 1) << position;
    EXPECT_EQ(FW_OrganizeConfigDataByByteIndexOfPkg(&dev, FW_CFG_SPECIAL, 0, 49, 9, buf), 0);
    EXPECT_EQ(buf[49], 9);
    EXPECT_EQ(buf[2], 3);

    boot->refuse(0xE3);
    ClockRunner run(clock);
    // An unanswered read returns 10, and again nothing is written.
    EXPECT_EQ(FW_OrganizeConfigDataByByteIndexOfPkg(&dev, FW_CFG_SPECIAL, 0, 1, 9, buf), 10);
    EXPECT_EQ(board->writtenCount(0x02, 0xE4), 0);
}

TEST_F(FwBootloader, FirmwareNameGoesToTheConnectionsNameText)
{
    CONNECTINFO conn{};
    EXPECT_EQ(FW_IRMULT_GetFirmwareName(&dev, &conn), 0) << "an empty package is not a failure";
    EXPECT_EQ(conn.BomText[16], 0);
    Bytes special(50, 0);
    const std::string name = "IRFRAME-86-V2.0-ABCD";
    // Twenty name bytes at offset 23 of the special package go to BomText from offset 16.
    std::memcpy(special.data() + 23, name.data(), 20);
    boot->setPackage(FW_CFG_SPECIAL, 0, special);
    ASSERT_EQ(FW_IRMULT_GetFirmwareName(&dev, &conn), 0);
    EXPECT_EQ(std::string(conn.BomText + 16, 20), name);
}

TEST_F(FwBootloader, DisconnectLeavesTheBootloaderAndClosesTheBurnDevice)
{
    // Burn device opened and connected flag set by hand, as after a connection.
    ASSERT_EQ(g_hidBurnDev.OpenHID(board->path().c_str()), 64);
    g_com_nBootloaderConnected = 1;
    ASSERT_EQ(FW_DisConnectDevice(), 0);
    EXPECT_EQ(FW_GetDisconnectStatus(), 0);
    EXPECT_EQ(g_com_nBootloaderConnected.load(), 0);
    EXPECT_FALSE(g_hidBurnDev.IsOpenHID());
    EXPECT_EQ(boot->leaves(), (std::vector<int>{0}));

    ASSERT_EQ(g_hidBurnDev.OpenHID(board->path().c_str()), 64);
    // With E1 refused the burn device stays open; it is closed by hand at the end so later tests
    // start clean.
    boot->refuse(0xE1);
    {
        ClockRunner run(clock);
        EXPECT_EQ(FW_BootloaderDisconnect(1), 4);
    }
    EXPECT_EQ(FW_GetDisconnectStatus(), 4);
    EXPECT_TRUE(g_hidBurnDev.IsOpenHID()) << "the board stays in its bootloader";
    g_hidBurnDev.CloseHID();
}

} // namespace
