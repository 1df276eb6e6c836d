/*
 * Drives the 2015-protocol bootloader through a fake board whose area contents, answer codes,
 * silences and restarts can be scripted. The tests cover package-by-package writes to the
 * application, general-configuration and private areas, with retries, a distinct error code for
 * each failure, and switching a board that is still in its application. They also cover rewriting
 * the serial number and gains only when the stored record checks out, package totals for each
 * mask, and connection texts taken from a general record. The fixture plugs one board on hidraw4,
 * opens and handshakes it, and checks the three area words the handshake sets before any test
 * runs. A second fixture checks that a normal connection scan reads the same flash information.
 */
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "boardcomm/fu_bootloader.h"
#include "bootloader_fixture.h"
#include "foundation/board_info.h"
#include "foundation/misc_helpers.h"
#include "hid_reader_fixture.h"
#include "support/hub_spy.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;
using Fu = FakeFuBootloader;

BoardModel Model2015()
{
    // Switching the protocol to the 2015 bootloader is what gives the plugged board a
    // fuBootloader, which SetUp asserts is non-null.
    BoardModel m = boards::kIrBootloader;
    m.touchProtocol = TOUCH_PROTOCOL_BOOTLOADER_2015;
    return m;
}

// A sound general configuration as a factory would have burned it.
COMMBOARDINFO GoodRecord()
{
    COMMBOARDINFO c;
    // Zeroing the whole record, padding included, makes the byte-for-byte comparisons of
    // RecordBytes repeatable.
    std::memset(&c, 0, sizeof c);
    c.BoardType = 0;
    std::strcpy(c.SubType, "0086 WIDE");
    std::strcpy(c.SN, "OLD00000000001");
    std::strcpy(c.BomNo, "BOM-77");
    c.MaxPoints = 10;
    c.points[16][0] = 1234;
    c.kx = c.ky = 4096;
    c.MagicNum = COMMBOARDINFO_MAGIC;
    c.sumLen = COMMBOARDINFO_SUM_LEN;
    // Computed last, once every other field, including the magic number and sumLen, is set.
    c.checkSum = CheckSumOfCommBoardInfo(c);
    return c;
}

Bytes RecordBytes(const COMMBOARDINFO &c)
{
    // Copies the raw bytes, padding included, exactly as they would lie in the general area.
    const auto *p = reinterpret_cast<const uint8_t *>(&c);
    return Bytes(p, p + sizeof c);
}

// A private area with a firmware name, four gains, its length and checksum.
Bytes GoodPrivateArea()
{
    Bytes a(FU_PRIV_AREA_LEN, 0);
    const std::string name = "IRFRAME-86-V2.0-ABCD";
    // The 20-character name occupies bytes 23 to 42, so it crosses the 32-byte package boundary at
    // byte 32.
    std::memcpy(a.data() + 23, name.data(), name.size());
    for (int i = 0; i < 4; ++i)
        a[static_cast<size_t>(44 + i)] = static_cast<uint8_t>(3 + i);
    // A marker inside the summed range; the gain test flips one bit of it to break the checksum.
    a[100] = 0x5A;
    const int pre = 200;
    std::memcpy(a.data() + FU_PRIV_PRELENGTH_BYTE, &pre, 4);
    // The checksum is the plain byte sum of the first 200 bytes, which is the stored length. Both
    // values are copied in host byte order.
    const uint32_t sum = std::accumulate(a.begin(), a.begin() + pre, 0u);
    std::memcpy(a.data() + FU_PRIV_CHECKSUM_BYTE, &sum, 4);
    return a;
}

class FuBootloader : public BootloaderTest {
protected:
    void SetUp() override
    {
        BootloaderTest::SetUp();
        board = &plugBoard(Model2015(), 4);
        fu = board->fuBootloader();
        ASSERT_NE(fu, nullptr);
        ASSERT_EQ(openInSlot(board->path()), 64);
        unsigned char b = 0;
        char version[32] = {};
        // The ASSERTs here end a test before its body runs if the handshake or the area words are
        // wrong.
        ASSERT_EQ(FW_WB_HandShake(&dev, &b, version, 64), 0);
        ASSERT_EQ(g_com_nGenCfgAreaWord, Fu::kGenArea);
        ASSERT_EQ(g_com_nPrivCfgAreaWord, Fu::kPrivArea);
        ASSERT_EQ(g_com_nAppAreaWord, Fu::kAppArea);
    }
    FakeHidBoard *board = nullptr;
    Fu *fu = nullptr;
};

TEST_F(FuBootloader, AnImageIsSentInWholePackagesAndItsTrueSize)
{
    // 33 bytes need two 32-byte packages. The start report carries the true size, 33, not the
    // padded 64.
    Bytes image(33);
    std::iota(image.begin(), image.end(), 1);
    dev.CloseHID();
    char version[32] = {};
    BOARDINFO info{};
    ASSERT_EQ(FU_ConnectDevice(version, &info), 0);
    EXPECT_EQ(g_com_nBurnConnStatus.load(), 0);
    ASSERT_EQ(FU_WriteAppToDevice(image.data(), 33), 0);
    EXPECT_EQ(fu->dataIndexes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(fu->starts(), (std::vector<std::pair<uint32_t, int>>{{Fu::kAppArea, 33}}));
    Bytes expected = image;
    expected.resize(64, 0);
    const Bytes area = fu->area(Fu::kAppArea);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 64), expected);
    // The second package is zero-padded to 32 bytes, and the area byte after it stays in its
    // erased 0xFF state.
    EXPECT_EQ(area[64], 0xFF) << "nothing beyond the second package";
}

TEST_F(FuBootloader, APackageIsTriedFiveTimes)
{
    struct Case {
        std::initializer_list<int> codes;
        int result;
        int tries;
    };
    // Each scripted code answers one try of package 0, and a nonzero code is a failure. Four
    // failures followed by a fifth try still succeed, while five failures give up with code 16.
    for (const Case &c : {Case{{1, 2, 1, 3}, 0, 5}, Case{{1, 1, 1, 1, 1}, 16, 5}}) {
        fu->scriptCodes(Fu::Data, c.codes);
        const int before = static_cast<int>(fu->dataIndexes().size());
        const Bytes data(64, 0x11);
        g_com_nBurnStatus = -1;
        EXPECT_EQ(FU_BurnData(&dev, data.data(), Fu::kPrivArea, 64, 2), c.result);
        const auto idx = fu->dataIndexes();
        // Counted only from `before`, so packages sent by earlier cases are not included.
        EXPECT_EQ(std::count(idx.begin() + before, idx.end(), 0), c.tries);
        if (c.result)
            EXPECT_EQ(g_com_nBurnStatus.load(), c.result);
        else
            EXPECT_EQ(fu->area(Fu::kPrivArea)[40], 0x11) << "the transfer went on to package 1";
    }
}

TEST_F(FuBootloader, UnansweredReportsHaveTheirCodes)
{
    const Bytes data(32, 0);
    struct Case {
        Fu::Kind kind;
        int code;
    };
    // A silenced end, data package or start report gives 17, 15 or 13. ClockRunner moves the fake
    // clock forward so each wait times out.
    for (const Case &c : {Case{Fu::End, 17}, Case{Fu::Data, 15}, Case{Fu::Start, 13}}) {
        fu->silence(c.kind);
        ClockRunner run(clock);
        EXPECT_EQ(FU_BurnData(&dev, data.data(), Fu::kPrivArea, 32, 1), c.code);
    }
    fu->scriptCodes(Fu::End, {});
}

TEST_F(FuBootloader, AnEndRefusedIsItsOwnCode)
{
    const Bytes data(32, 0);
    fu->scriptCodes(Fu::End, {4});
    // An end answered with code 4 gives 18, which is different from the 17 for an end never
    // answered.
    EXPECT_EQ(FU_BurnData(&dev, data.data(), Fu::kPrivArea, 32, 1), 18);
}

TEST_F(FuBootloader, ABoardInItsApplicationIsSwitchedAndTheTransferStartsAgain)
{
    const Bytes data(64, 0x22);
    // A start answered with 1 means the board is in its application. The burner switches it to the
    // bootloader and sends the start again, so two starts precede one set of data packages.
    fu->scriptCodes(Fu::Start, {1});
    ASSERT_EQ(FU_BurnData(&dev, data.data(), Fu::kGenArea, 64, 2), 0);
    EXPECT_TRUE(fu->inBootloader());
    EXPECT_EQ(g_com_nBootloaderConnected.load(), 1);
    EXPECT_EQ(fu->starts().size(), 2u);
    EXPECT_EQ(fu->dataIndexes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(fu->area(Fu::kGenArea)[63], 0x22);

    // If the board answers 1 again after the switch, the burn gives up with 14.
    fu->scriptCodes(Fu::Start, {1, 1});
    EXPECT_EQ(FU_BurnData(&dev, data.data(), Fu::kGenArea, 64, 2), 14);
}

TEST_F(FuBootloader, GeneralConfigurationIsWrittenWithItsTrueChecksum)
{
    COMMBOARDINFO c = GoodRecord();
    // The zeroed checksum shows the write stores the recomputed checksum rather than the caller's.
    c.checkSum = 0;
    ASSERT_EQ(FU_WriteGeneralConfigToDevice(&dev, c), 0);
    const Bytes area = fu->area(Fu::kGenArea);
    COMMBOARDINFO back;
    std::memcpy(&back, area.data(), sizeof back);
    EXPECT_EQ(back.checkSum, CheckSumOfCommBoardInfo(c));
    // The 788-byte record is sent as 25 packages, 800 bytes in all, and the last 12 bytes are
    // zero.
    EXPECT_EQ(Bytes(area.begin() + 788, area.begin() + 800), Bytes(12, 0));
    EXPECT_EQ(fu->starts().back(), (std::pair<uint32_t, int>{Fu::kGenArea, 800}));

    COMMBOARDINFO read;
    ASSERT_EQ(FU_GetCommCfgInfoFromFlash(&dev, &read), 0);
    EXPECT_EQ(RecordBytes(read), RecordBytes(back));
}

TEST_F(FuBootloader, AReadRefusedByTheBoardFailsInsteadOfReadingZeros)
{
    fu->setArea(Fu::kGenArea, RecordBytes(GoodRecord()));
    // The fourth read package is refused with 5, so the first call returns 1. The next call reads
    // every package and gets the whole record, not the zeros it started with.
    fu->scriptCodes(Fu::Read, {0, 0, 0, 5});
    COMMBOARDINFO read;
    std::memset(&read, 0, sizeof read);
    EXPECT_EQ(FU_GetCommCfgInfoFromFlash(&dev, &read), 1);
    EXPECT_EQ(FU_GetCommCfgInfoFromFlash(&dev, &read), 0);
    EXPECT_EQ(RecordBytes(read), RecordBytes(GoodRecord()));
}

TEST_F(FuBootloader, SerialNumberBurnKeepsTheRestAndRefusesWhatDoesNotCheckOut)
{
    // The last two bytes of the serial field are the first two of the BOM
    // number: a new serial leaves them alone.
    COMMBOARDINFO good = GoodRecord();
    // Fills the field far enough that a wrong clearing length would show up in the comparison.
    std::memcpy(good.SN, "OLD-SERIAL-NUMBER-0123456789", 28);
    good.SN[30] = 'B';
    good.SN[31] = 'O';
    good.checkSum = CheckSumOfCommBoardInfo(good);
    fu->setArea(Fu::kGenArea, RecordBytes(good));
    ASSERT_EQ(FU_BurnSNToDevice("NEW12345678901"), 0);
    EXPECT_EQ(g_com_nBurnStatus.load(), 0);
    COMMBOARDINFO back;
    std::memcpy(&back, fu->area(Fu::kGenArea).data(), sizeof back);
    COMMBOARDINFO expected = good;
    // Only BOARDINFO_SN_LEN bytes are cleared before the new number is copied in, so bytes 30 and
    // 31 keep 'B' and 'O'.
    std::memset(expected.SN, 0, BOARDINFO_SN_LEN);
    std::strcpy(expected.SN, "NEW12345678901");
    expected.checkSum = CheckSumOfCommBoardInfo(expected);
    EXPECT_EQ(RecordBytes(back), RecordBytes(expected));

    struct Case {
        const char *name;
        COMMBOARDINFO record;
        const char *sn;
    };
    COMMBOARDINFO badSum = good;
    // A wrong checksum, a zeroed magic number, a 7-character number and a 15-character number are
    // each refused with 1. No end report is sent and the area is unchanged; 14 characters is the
    // length that is accepted.
    badSum.checkSum += 1;
    COMMBOARDINFO badMagic = good;
    badMagic.MagicNum = 0;
    badMagic.checkSum = CheckSumOfCommBoardInfo(badMagic);
    for (const Case &c : {Case{"checksum", badSum, "NEW12345678901"}, Case{"magic", badMagic, "NEW12345678901"},
                          Case{"short number", good, "NEW1234"}, Case{"long number", good, "NEW123456789012"}}) {
        fu->setArea(Fu::kGenArea, RecordBytes(c.record));
        const int ends = fu->ends();
        // Closed so that each call starts from a closed burn handle.
        g_hidBurnDev.CloseHID();
        EXPECT_EQ(FU_BurnSNToDevice(c.sn), 1) << c.name;
        EXPECT_EQ(fu->ends(), ends) << c.name << ": nothing written";
        const Bytes area = fu->area(Fu::kGenArea);
        EXPECT_EQ(Bytes(area.begin(), area.begin() + 788), RecordBytes(c.record)) << c.name;
    }
}

TEST_F(FuBootloader, GainRewriteChangesFourBytesAndTheChecksum)
{
    const Bytes good = GoodPrivateArea();
    fu->setArea(Fu::kPrivArea, good);
    int gains[4] = {};
    // Reads bytes 44 to 47 of the private area.
    ASSERT_EQ(FU_IRMULT_GetSideGain(&dev, gains), 0);
    EXPECT_EQ((std::vector<int>(gains, gains + 4)), (std::vector<int>{3, 4, 5, 6}));
    const int fresh[4] = {7, 0, 1, 2};
    ASSERT_EQ(FU_BurnGainToFlash(&dev, fresh), 0);
    Bytes expected = good;
    for (int i = 0; i < 4; ++i)
        expected[static_cast<size_t>(44 + i)] = static_cast<uint8_t>(fresh[i]);
    const uint32_t sum = std::accumulate(expected.begin(), expected.begin() + 200, 0u);
    std::memcpy(expected.data() + FU_PRIV_CHECKSUM_BYTE, &sum, 4);
    const Bytes area = fu->area(Fu::kPrivArea);
    // Only the four gain bytes and the checksum over the first 200 bytes differ from the stored
    // area.
    EXPECT_EQ(Bytes(area.begin(), area.begin() + FU_PRIV_AREA_LEN), expected);

    Bytes corrupt = good;
    corrupt[100] ^= 1;
    fu->setArea(Fu::kPrivArea, corrupt);
    const int ends = fu->ends();
    // With byte 100 flipped, the stored checksum no longer matches, so the call returns 1 and
    // writes nothing.
    EXPECT_EQ(FU_BurnGainToFlash(&dev, fresh), 1);
    EXPECT_EQ(fu->ends(), ends);
}

TEST_F(FuBootloader, FirmwareNameSpansTwoPackages)
{
    CONNECTINFO conn{};
    // An erased private area has no name and gives -2.
    EXPECT_EQ(FU_IRMULT_GetFirmwareName(&dev, &conn), -2) << "an erased area";
    fu->setArea(Fu::kPrivArea, GoodPrivateArea());
    ASSERT_EQ(FU_IRMULT_GetFirmwareName(&dev, &conn), 0);
    // The name is placed at offset 16 of BomText.
    EXPECT_EQ(std::string(conn.BomText + 16, 20), "IRFRAME-86-V2.0-ABCD");
}

Bytes Image(int bytes)
{
    Bytes b(static_cast<size_t>(bytes));
    // The values 1, 2, 3 and so on, stored as bytes, so they wrap after 255.
    std::iota(b.begin(), b.end(), 1);
    return b;
}

BOARDINFO PrivateRecord(int packages)
{
    BOARDINFO r;
    std::memset(&r, 0, sizeof r);
    r.nSpecCfgPkgNum = packages;
    uint8_t *block = &r.aucSpecCfgPkg[0][0];
    for (int i = 0; i < packages * 32; ++i)
        block[i] = static_cast<uint8_t>(200 - i % 200);
    return r;
}

TEST_F(FuBootloader, AWholeBurnSwitchesTheBoardAndFillsAllThreeAreas)
{
    dev.CloseHID();
    HubSpy hub;
    // The restarted board comes back as hidraw40, after the 1500 passed to setRestart.
    fu->setRestart(40, 1500);
    fu->scriptCodes(Fu::Start, {1}); // a board in its application restarts
    const Bytes image = Image(33);
    COMMBOARDINFO record = GoodRecord();
    record.checkSum = 0;
    const BOARDINFO priv = PrivateRecord(3);
    // Mask 7 burns all three areas. The record's zero checksum is replaced, so the general area
    // ends up equal to GoodRecord.
    ASSERT_EQ(FU_BurnToDevice(7, image.data(), 33, &record, &priv), 0);
    EXPECT_EQ(FW_GetBurnStatus(), 0);
    EXPECT_EQ(g_com_nBootloaderConnected.load(), 1) << "the tool disconnects on its own";
    EXPECT_EQ(board->writtenCount(0x02, 0xE1), 0);
    ASSERT_EQ(hub.count("SignalFwStartWritePkg"), 1);
    // The total announced up front is 2 application packages, 25 general packages and 3 private
    // packages.
    EXPECT_EQ(hub.events("SignalFwStartWritePkg")[0].args.at(0).toInt(), 2 + 25 + 3);
    EXPECT_EQ(FW_GetBurnedPkgNum(), 30);
    EXPECT_EQ(fu->restarts(), 1);
    EXPECT_NE(board->path().find("/dev/hidraw40#"), std::string::npos);
    // The first application start is refused with 1, which triggers the restart, and the
    // application start is repeated before the general and private areas. The private start
    // carries 3 × 32 = 96 bytes.
    EXPECT_EQ(fu->starts(), (std::vector<std::pair<uint32_t, int>>{
                                {Fu::kAppArea, 33}, {Fu::kAppArea, 33}, {Fu::kGenArea, 800}, {Fu::kPrivArea, 96}}));

    Bytes app = image;
    app.resize(64, 0);
    app.resize(65, 0xFF);
    const Bytes appArea = fu->area(Fu::kAppArea);
    EXPECT_EQ(Bytes(appArea.begin(), appArea.begin() + 65), app);
    COMMBOARDINFO expected = GoodRecord();
    const Bytes gen = fu->area(Fu::kGenArea);
    EXPECT_EQ(Bytes(gen.begin(), gen.begin() + 788), RecordBytes(expected));
    const uint8_t *block = &priv.aucSpecCfgPkg[0][0];
    const Bytes area = fu->area(Fu::kPrivArea);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 96), Bytes(block, block + 96));
    EXPECT_EQ(area[96], 0xFF);
}

TEST_F(FuBootloader, AFailedBurnStepIsReportedAndNeedsANewConnection)
{
    dev.CloseHID();
    const Bytes image = Image(40);
    const COMMBOARDINFO record = GoodRecord();
    const BOARDINFO priv = PrivateRecord(2);
    struct Case {
        const char *name;
        std::function<void(Fu &)> arrange;
        int code;
    };
    const Case cases[] = {
        {"never back from its restart",
         [](Fu &f) {
             f.setRestart(40, -1);
             f.scriptCodes(Fu::Start, {1});
         },
         9},
        {"a package never answered", [](Fu &f) { f.silence(Fu::Data); }, 15},
        {"the end refused",
         [](Fu &f) {
             f.scriptCodes(Fu::End, {0, 0, 6});
         },
         18},
        {"a bad private count", [](Fu &) {}, 12},
    };
    for (const Case &c : cases) {
        // Each case starts from a reset runner, cleared burn state and a freshly plugged board, so
        // nothing from an earlier case carries over.
        runner.reset();
        ResetBurnState();
        boards.clear();
        FakeHidBoard &b = plugBoard(Model2015(), 4);
        c.arrange(*b.fuBootloader());
        b.fuBootloader()->onSilence(clockOnSilence());
        BOARDINFO p = priv;
        if (c.code == 12)
            p.nSpecCfgPkgNum = BOARDINFO_SPEC_CFG_PKG_NUM + 1;
        EXPECT_EQ(FU_BurnToDevice(7, image.data(), 40, &record, &p), c.code) << c.name;
        EXPECT_EQ(FW_GetBurnStatus(), c.code) << c.name;
        // After any failure the bootloader is reported as disconnected, so another burn needs a
        // new connection.
        EXPECT_EQ(g_com_nBootloaderConnected.load(), 0) << c.name;
    }
}

TEST_F(FuBootloader, PackageTotalsFollowTheMask)
{
    struct Case {
        int mask;
        int imageBytes;
        int priv;
        int result;
        int total;
    };
    // Bit 1 adds the application's 32-byte packages (32 bytes gives 1, 33 gives 2), bit 2 adds the
    // 25 general packages, and bit 4 adds the private count. The return value is the private count
    // when bit 4 is set and 0 otherwise.
    const Case cases[] = {
        {7, 33, 3, 3, 30}, {1, 32, 3, 0, 1},       {1, 33, 3, 0, 2},
        {2, 33, 3, 0, 25}, {4, 33, 244, 244, 244}, {6, 0, 1, 1, 26},
    };
    for (const Case &c : cases) {
        const BOARDINFO priv = PrivateRecord(c.priv);
        EXPECT_EQ(FU_GetTotalPkgNum(c.mask, c.imageBytes, &priv), c.result) << c.mask << "/" << c.imageBytes;
        EXPECT_EQ(g_com_nBurnTotalPkgNum, c.total) << c.mask << "/" << c.imageBytes;
    }
}

TEST_F(FuBootloader, WithSeveralBoardsTheChosenOneIsBurnedAfterItsRestart)
{
    dev.CloseHID();
    // The fixture's board sits on hidraw4; the chosen one on hidraw2 sorts
    // first and comes back from its restart on hidraw9, behind the other.
    FakeHidBoard &chosen = plugBoard(Model2015(), 2);
    // The chosen board sorts first as hidraw2 and restarts as hidraw9, after the other board on
    // hidraw4, so its index moves from 0 to 1.
    Fu &cf = *chosen.fuBootloader();
    cf.setRestart(9, 1500);
    cf.scriptCodes(Fu::Start, {1});
    g_com_nHidDevIndex = 0;
    const Bytes image = Image(64);
    // Mask 1 burns only the application, so null general and private records are accepted.
    ASSERT_EQ(FU_BurnToDevice(1, image.data(), 64, nullptr, nullptr), 0);
    const Bytes appArea = cf.area(Fu::kAppArea);
    EXPECT_EQ(Bytes(appArea.begin(), appArea.begin() + 64), image);
    EXPECT_EQ(board->writtenCount(0x80, 0xFF), 0);
    // The other board's application area is still erased.
    EXPECT_EQ(fu->area(Fu::kAppArea)[0], 0xFF);
    EXPECT_EQ(g_com_nHidDevIndex.load(), 1);
}

TEST(FuRecord, ConnectionTextsComeFromTheRecordWithinTheirFields)
{
    struct Case {
        const char *subType;
        const char *sn;
        const char *connSn;
        int subTypeNumber;
    };
    const Case cases[] = {
        {"0086 WIDE", "AB123456789012", "0086-AB123456789012", 86},
        {"WIDE 86", "AB123456789012", "WIDE-AB123456789012", 0},
        {"0086", "", "0086-", 86},
    };
    for (const Case &c : cases) {
        COMMBOARDINFO rec = GoodRecord();
        std::strcpy(rec.SubType, c.subType);
        std::strcpy(rec.SN, c.sn);
        CONNECTINFO conn{};
        HOTKEYINFO keys{};
        // The connection serial is the sub-type text up to its first space, a dash, and then the
        // record's serial. The numeric sub-type comes from the leading digits, and "WIDE 86" gives
        // 0.
        FU_CommBoardInfoToConnInfo(&rec, &conn, &keys);
        EXPECT_STREQ(conn.SN, c.connSn);
        EXPECT_EQ(conn.subType, c.subTypeNumber);
        EXPECT_STREQ(conn.BomText, "BOM-77");
    }
    // Fields filled to the last byte without a terminator stay within 30 characters.
    COMMBOARDINFO full = GoodRecord();
    std::memset(full.SubType, 'S', sizeof full.SubType);
    std::memset(full.SN, 'N', sizeof full.SN);
    std::memset(full.BomNo, 'B', sizeof full.BomNo);
    full.LeftHotkeyNum = 4;
    CONNECTINFO conn{};
    HOTKEYINFO keys{};
    FU_CommBoardInfoToConnInfo(&full, &conn, &keys);
    // With no terminators in the record, the serial is cut to 20 sub-type characters, a dash and 8
    // serial characters, and BomText to 16 characters.
    EXPECT_EQ(std::string(conn.SN, strnlen(conn.SN, sizeof conn.SN)), std::string(20, 'S') + "-" + std::string(8, 'N'));
    EXPECT_EQ(std::string(conn.BomText, 16), std::string(16, 'B'));
    EXPECT_EQ(keys.CheckKey, 1);
    // The record's left hotkey count becomes nHasLeftKey, and CheckKey is set to 1.
    EXPECT_EQ(keys.nHasLeftKey, 4);
}

} // namespace

namespace {

class Protocol2015Connect : public HidReaderTest {};

TEST_F(Protocol2015Connect, ABoardConnectsThroughTheScanWithItsFlashInformation)
{
    // Area words a burn connection left behind must not be read.
    g_com_nGenCfgAreaWord = 0;
    g_com_nPrivCfgAreaWord = 0;
    g_com_stIncrInfo = INCRINFO{};
    FakeHidBoard &b = plug(Model2015());
    b.fuBootloader()->setArea(Fu::kGenArea, RecordBytes(GoodRecord()));
    b.fuBootloader()->setArea(Fu::kPrivArea, GoodPrivateArea());
    ASSERT_EQ(connect(), 0);
    const int s = seq();
    ASSERT_GE(s, 0);
    // The connection takes its serial and sub-type from the general area, and its four gains from
    // bytes 44 to 47 of the private area.
    EXPECT_STREQ(g_cPool.ConInfo[s].SN, "0086-OLD00000000001");
    EXPECT_EQ(g_cPool.ConInfo[s].subType, 86);
    EXPECT_EQ((std::vector<int>(g_com_stIncrInfo.nGain, g_com_stIncrInfo.nGain + 4)), (std::vector<int>{3, 4, 5, 6}));
}

} // namespace
