/*
 * Drives whole burns, connections and serial-number burns through FW_BurnToDevice,
 * FW_ConnectDevice and FW_BurnSNToDevice against fake bootloader boards, and checks what each
 * config type ends up storing. The helpers build the inputs: Image gives a patterned application
 * image, GeneralRecord and SpecialRecord fill BOARDINFO records and Keys fills HOTKEYPOSINFO.
 * KeyEntry and Padded build the bytes a correct burn must store. The burn mask selects the parts,
 * and the cases show bit 1 for application packages, bit 2 for the 17 general packages and bit 4
 * for the special packages. Loops over cases reset the runner, the burn state and the plugged
 * boards first, so each burn starts unconnected.
 */
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bootloader_fixture.h"
#include "foundation/board_records.h"
#include "support/hub_spy.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;
using Pkg = std::pair<int, int>;

Bytes Text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// A 100-byte image is expected as 57 bytes plus the last 43, so each stored package is compared at
// 57 bytes unless n says otherwise.
Bytes Padded(Bytes b, size_t n = FakeFwBootloader::kPayload)
{
    b.resize(n, 0);
    return b;
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Byte i is i*7+3 cut to 8 bits (byte 0 is 3, byte 1 is 10), so a shifted package boundary shows
// up in the comparisons.
Bytes Image(int bytes)
{
    Bytes b(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// The record holds more than the burn keeps: subtype and BOM texts are longer than packages 4 and
// 5 store, and aucExtraGenParm has six bytes while nExtraGenParmNum is five, so package 16 must
// get only {9,8,7,6,5}.
BOARDINFO GeneralRecord()
{
    BOARDINFO r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.acSubType, "0082 TOUCHER_EXTRA");
    std::strcpy(r.acSerialNum, "AB123456789012");
    std::strcpy(r.acBomNo, "BOM-1234567890-XY");
    r.nExpressKey = 3;
    r.nLeftHotkeyNum = 5;
    r.nRightHotkeyNum = 6;
    r.nBottomHotkeyNum = 7;
    r.nHardkeyNum = 2;
    r.nHotkeyWidth = 40;
    r.nHotkeyHeight = 30;
    r.nHotkeyInterval = 4;
    r.nMaxPoints = 10;
    r.nMirroring = 1;
    r.nScrX0 = 0x10;
    r.nScrY0 = 0x20;
    r.nScrX1 = 0x7FF0;
    r.nScrY1 = 0x7FE0;
    r.nSupportGes = 1;
    r.nGesStartY = 0x7000;
    r.nGesEndY = 0x7FFF;
    r.nExtraGenParmNum = 5;
    const uint8_t extra[] = {9, 8, 7, 6, 5, 99};
    std::memcpy(r.aucExtraGenParm, extra, sizeof extra);
    return r;
}

// n special packages: 50 bytes each of the private block.
BOARDINFO SpecialRecord(int n)
{
    BOARDINFO r;
    std::memset(&r, 0, sizeof r);
    r.nSpecCfgPkgNum = n;
    uint8_t *block = &r.aucSpecCfgPkg[0][0];
    // The fill stops at 8000 bytes, the block size, so counts above 160 can still be built; i%251
    // keeps neighbouring packages different.
    for (int i = 0; i < n * 50 && i < 8000; ++i)
        block[i] = static_cast<uint8_t>(i % 251);
    return r;
}

Bytes SpecialPackage(const BOARDINFO &r, int k)
{
    const uint8_t *block = &r.aucSpecCfgPkg[0][0];
    return Bytes(block + 50 * k, block + 50 * k + 50);
}

// `present` keys in every other slot from slot 2, corners given right to
// left so the entries must order them.
HOTKEYPOSINFO Keys(int present)
{
    HOTKEYPOSINFO k;
    std::memset(&k, 0, sizeof k);
    k.nKeyNum = present;
    for (int j = 0; j < present; ++j) {
        const int i = 2 + 2 * j;
        k.anPresent[i] = 1;
        // X0 lies 50 to the right of X1, so KeyEntry expects left from X1 and right from X0.
        k.anX0[i] = 1000 + 100 * j + 50;
        k.anX1[i] = 1000 + 100 * j;
        k.anY0[i] = 500;
        k.anY1[i] = 600 + j;
        k.aucK0[i] = static_cast<uint8_t>(0x10 + j);
        k.aucK1[i] = static_cast<uint8_t>(0x20 + j);
        k.aucK3[i] = static_cast<uint8_t>(0x30 + j);
    }
    return k;
}

// Key j of Keys() as entry `entry` of a hotkey package.
Bytes KeyEntry(int entry, int j, int keyNum)
{
    // A 13-byte entry: index, then left, top, right and bottom as little-endian 16-bit pairs,
    // three key bytes and the key count; three entries fill 39 of a package's 50 bytes.
    const int left = 1000 + 100 * j, top = 500, right = left + 50, bottom = 600 + j;
    auto lo = [](int v) { return static_cast<uint8_t>(v); };
    auto hi = [](int v) { return static_cast<uint8_t>(v >> 8); };
    return {lo(entry),  lo(left),   hi(left),     lo(top),      hi(top),      lo(right), hi(right),
            lo(bottom), hi(bottom), lo(0x10 + j), lo(0x20 + j), lo(0x30 + j), lo(keyNum)};
}

class FwBurn : public BootloaderTest {
protected:
    void SetUp() override
    {
        BootloaderTest::SetUp();
        board = &plugBoard(boards::kIrBootloader, 3);
        boot = board->fwBootloader();
        ASSERT_NE(boot, nullptr);
        // The board comes back from a restart on hidraw20, which the connection test checks; the
        // failure cases change the second value to -1 or 40000 to make it never return or return
        // too late.
        boot->setRestart(20, 1500);
    }

    // Last total announced through SignalFwStartWritePkg, or -1 when nothing was announced.
    int announced() const
    {
        const auto events = hub.events("SignalFwStartWritePkg");
        return events.empty() ? -1 : events.back().args.at(0).toInt();
    }

    FakeHidBoard *board = nullptr;
    FakeFwBootloader *boot = nullptr;
    HubSpy hub;
};

TEST_F(FwBurn, AFullBurnSwitchesTheBoardAndLeavesEveryPackageInItsStore)
{
    boot->setPackage(FW_CFG_GENERAL, FW_CAL1_PKG, {1, 2, 3, 4});
    boot->setPackage(FW_CFG_GENERAL, FW_GAIN_PKG, {7, 7, 0, 3});
    const Bytes image = Image(100);
    const BOARDINFO general = GeneralRecord();
    const BOARDINFO special = SpecialRecord(3);
    const HOTKEYPOSINFO keys = Keys(5);

    // Mask 7 with 100 image bytes gives 2 application packages (57 + 43), 17 general and 3
    // special: 22, both the announced total and the final progress.
    ASSERT_EQ(FW_BurnToDevice(7, image.data(), 100, &general, &special, &keys), 0);
    EXPECT_EQ(FW_GetBurnStatus(), 0);
    EXPECT_EQ(announced(), 2 + 17 + 3);
    EXPECT_EQ(FW_GetBurnedPkgNum(), 22);

    // Into the bootloader (a new node, its handshake E5) and out again.
    EXPECT_EQ(boot->restarts(), 2);
    EXPECT_EQ(board->writtenCount(0x02, 0xE5), 1);
    EXPECT_EQ(boot->leaves(), std::vector<int>{1});
    EXPECT_FALSE(boot->inBootloader());
    EXPECT_EQ(g_com_nBootloaderConnected.load(), 0);

    // Each announcement pairs a config type with its count: type 1 two packages, type 2 seventeen,
    // type 3 three.
    EXPECT_EQ(boot->announcements(), (std::vector<Pkg>{{1, 2}, {2, 17}, {3, 3}}));
    EXPECT_EQ(boot->package(FW_CFG_APP, 0), Bytes(image.begin(), image.begin() + 57));
    EXPECT_EQ(boot->package(FW_CFG_APP, 1), Padded(Bytes(image.begin() + 57, image.end())))
        << "the last 43 image bytes, then zeros";
    // Any general package not in this list, the calibration and gain packages among them, keeps
    // what it held before.
    EXPECT_EQ(boot->committed(), (std::vector<Pkg>{{2, 3},
                                                   {2, 4},
                                                   {2, 5},
                                                   {2, 6},
                                                   {2, 7},
                                                   {2, 8},
                                                   {2, 12},
                                                   {2, 14},
                                                   {2, 15},
                                                   {2, 16},
                                                   {3, 0},
                                                   {3, 1},
                                                   {3, 2}}));
    struct Golden {
        int pkg;
        Bytes payload;
    };
    // Subtype keeps 12 characters and the BOM 15, the serial has no zero, and five keys split
    // three and two across packages 14 and 15.
    const Golden golden[] = {
        {3, Text("PZNHID")},
        {4, Text("0082 TOUCHER")},
        {5, Text("BOM-1234567890-")},
        {6, Text("AB123456789012")},
        {7, {3, 5, 6, 7, 2, 40, 30, 4, 10, 1}},
        {8, {0x10, 0x00, 0x20, 0x00, 0xF0, 0x7F, 0xE0, 0x7F}},
        {12, {1, 0x00, 0x70, 0xFF, 0x7F}},
        {14, KeyEntry(0, 0, 5) + KeyEntry(1, 1, 5) + KeyEntry(2, 2, 5)},
        {15, KeyEntry(0, 3, 5) + KeyEntry(1, 4, 5)},
        {16, {9, 8, 7, 6, 5}},
        // Calibration and side gains belong to the board: left alone.
        {FW_CAL1_PKG, {1, 2, 3, 4}},
        {FW_GAIN_PKG, {7, 7, 0, 3}},
    };
    for (const Golden &g : golden)
        EXPECT_EQ(boot->package(FW_CFG_GENERAL, g.pkg), Padded(g.payload)) << "package " << g.pkg;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(boot->package(FW_CFG_SPECIAL, k), Padded(SpecialPackage(special, k))) << "special " << k;
}

TEST_F(FwBurn, AConfigurationBurnStaysInTheApplication)
{
    const BOARDINFO general = GeneralRecord();
    const HOTKEYPOSINFO keys = Keys(0);
    // Mask 2 alone writes the general packages with no E0 report and no restart, commits ten of
    // the seventeen announced, and still sends one leave request.
    ASSERT_EQ(FW_BurnToDevice(2, nullptr, 0, &general, nullptr, &keys), 0);
    EXPECT_EQ(board->writtenCount(0x02, 0xE0), 0);
    EXPECT_EQ(boot->restarts(), 0);
    EXPECT_EQ(boot->announcements(), (std::vector<Pkg>{{2, 17}}));
    EXPECT_EQ(boot->committed().size(), 10u);
    EXPECT_EQ(boot->leaves(), std::vector<int>{1});
    EXPECT_EQ(boot->package(FW_CFG_GENERAL, 14), Padded({})) << "no keys: an empty hotkey package";
    EXPECT_EQ(announced(), 17);
}

TEST_F(FwBurn, ProgressCountsEachPartAfterThoseBefore)
{
    struct Case {
        int mask;
        int imageBytes;
        int special;
        int packagesAnswered; // then package writes go unanswered
        int total;
        int progress;
    };
    // Progress is the packages of earlier parts plus those done in the failing part. Case 1: 570
    // bytes give 10 application packages, then special 0 is answered: 11 of 13. Case 2: the total
    // is 10+17+3 = 30; general 0..2 are skipped but counted, so the eleventh answered write is
    // general 3 and progress is 10+4 = 14. Case 3: 3 of 10.
    const Case cases[] = {
        {5, 570, 3, 11, 13, 11}, // 10 application packages, then special package 0
        {7, 570, 3, 11, 30, 14}, // general packages 0..2 are not written: 3 is the eleventh
        {1, 570, 0, 3, 10, 3},
    };
    for (const Case &c : cases) {
        runner.reset();
        ResetBurnState();
        boards.clear();
        FakeHidBoard &b = plugBoard(boards::kIrBootloader, 3);
        b.fwBootloader()->setRestart(20, 1500);
        // The first packagesAnswered package writes are answered, then E4 goes unanswered, so
        // every case ends with code 7.
        b.fwBootloader()->refuse(0xE4, c.packagesAnswered);
        b.fwBootloader()->onRefusal(clockOnSilence());
        const Bytes image = Image(c.imageBytes);
        const BOARDINFO general = GeneralRecord();
        const BOARDINFO special = SpecialRecord(c.special);
        const HOTKEYPOSINFO keys = Keys(2);
        EXPECT_EQ(FW_BurnToDevice(c.mask, image.data(), c.imageBytes, &general, &special, &keys), 7) << c.mask;
        EXPECT_EQ(announced(), c.total) << c.mask;
        EXPECT_EQ(FW_GetBurnedPkgNum(), c.progress) << c.mask;
        EXPECT_EQ(FW_GetBurnStatus(), 7);
        EXPECT_EQ(g_com_nBootloaderConnected.load(), 0) << "the next burn connects again";
    }
}

TEST_F(FwBurn, EachFailedStepIsReportedByItsCode)
{
    // The board answers E0, sets byte 2 of its WB handshake reply to 0xFF, applies the case's
    // change and restarts as node 30, so the failure comes after it is back.
    auto answerE0Then = [](std::function<void(FakeHidBoard &)> change) {
        return [change](FakeHidBoard &b, FakeFwBootloader &) {
            b.on(0x02, 0xE0, [change](FakeHidBoard &bb, const FakeHidBoard::Report &) {
                bb.send({0x02, 0xE0, 0x08, 0x00, 0x00});
                bb.setWBReplyByte(2, 0xFF);
                change(bb);
                bb.restartAs(30, 1500);
            });
        };
    };
    struct Case {
        const char *name;
        std::function<void(FakeHidBoard &, FakeFwBootloader &)> arrange;
        int code;
        bool connecting;
    };
    // The cases marked connecting fail while connecting, so the connect status must carry the same
    // code as the burn status.
    const Case cases[] = {
        {"E0 unanswered", [](FakeHidBoard &, FakeFwBootloader &f) { f.refuse(0xE0); }, 3, true},
        {"never back", [](FakeHidBoard &, FakeFwBootloader &f) { f.setRestart(20, -1); }, 9, true},
        {"back too late", [](FakeHidBoard &, FakeFwBootloader &f) { f.setRestart(20, 40000); }, 9, true},
        {"back without its bootloader", [](FakeHidBoard &, FakeFwBootloader &f) { f.setSwitchFails(true); }, 8, true},
        {"back but silent", answerE0Then([](FakeHidBoard &b) { b.silence(0x04, 0x01); }), 1, true},
        {"back without WB handshake", answerE0Then([](FakeHidBoard &b) { b.silence(0x02, 0x01); }), 2, true},
        {"E5 unanswered", [](FakeHidBoard &, FakeFwBootloader &f) { f.refuse(0xE5); }, 5, true},
        {"E2 unanswered", [](FakeHidBoard &, FakeFwBootloader &f) { f.refuse(0xE2); }, 6, false},
        {"E4 unanswered", [](FakeHidBoard &, FakeFwBootloader &f) { f.refuse(0xE4); }, 7, false},
        {"EE unanswered", [](FakeHidBoard &, FakeFwBootloader &f) { f.refuse(0xEE); }, 11, false},
        {"E1 unanswered", [](FakeHidBoard &, FakeFwBootloader &f) { f.refuse(0xE1); }, 4, false},
    };
    const Bytes image = Image(120);
    const BOARDINFO general = GeneralRecord();
    const BOARDINFO special = SpecialRecord(2);
    const HOTKEYPOSINFO keys = Keys(1);
    for (const Case &c : cases) {
        runner.reset();
        ResetBurnState();
        boards.clear();
        FakeHidBoard &b = plugBoard(boards::kIrBootloader, 3);
        b.fwBootloader()->setRestart(20, 1500);
        c.arrange(b, *b.fwBootloader());
        b.fwBootloader()->onRefusal(clockOnSilence());
        EXPECT_EQ(FW_BurnToDevice(7, image.data(), 120, &general, &special, &keys), c.code) << c.name;
        EXPECT_EQ(FW_GetBurnStatus(), c.code) << c.name;
        if (c.connecting) {
            EXPECT_EQ(FW_GetConnectStatus(), c.code) << c.name;
        }
        // Every failure leaves the flag cleared, so the next burn connects again.
        EXPECT_EQ(g_com_nBootloaderConnected.load(), 0) << c.name;
    }
}

TEST_F(FwBurn, ConnectingReadsTheConfigurationOfTheBoardInItsBootloader)
{
    boot->setPackage(FW_CFG_GENERAL, FW_SUBTYPE_PKG, Text("0082 TOUCHER"));
    Bytes sn = Text("AB123456789012");
    sn.push_back(0);
    sn.resize(50, 0xFF);
    boot->setPackage(FW_CFG_GENERAL, FW_SN_PKG, sn);
    boot->setPackage(FW_CFG_GENERAL, FW_PARAMS_PKG, {3, 5, 6, 7, 2, 40, 30, 4, 10, 1});
    char version[32] = "stale";
    BOARDINFO info;
    // Filling with 0x5A shows the record is cleared: nScrX1 reads back 0 because no display
    // package was seeded.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(FW_ConnectDevice(version, &info), 0);
    EXPECT_EQ(FW_GetConnectStatus(), 0);
    EXPECT_EQ(g_com_nBootloaderConnected.load(), 1);
    EXPECT_TRUE(boot->inBootloader());
    EXPECT_EQ(board->writtenCount(0x02, 0xE5), 1);
    EXPECT_NE(board->path().find("/dev/hidraw20#"), std::string::npos);
    EXPECT_EQ(std::string(g_com_astHidDevList[0].szDevName), board->path());
    // Version bytes 3..10 of the handshake reply of the bootloader.
    const auto wb = board->wbReply();
    char expected[32];
    // Eight bytes as two hex digits joined by dots: 23 characters and a zero, within 32.
    std::snprintf(expected, sizeof expected, "%02X.%02X.%02X.%02X.%02X.%02X.%02X.%02X", wb[3], wb[4], wb[5], wb[6],
                  wb[7], wb[8], wb[9], wb[10]);
    EXPECT_STREQ(version, expected);
    EXPECT_STREQ(info.acSubType, "0082 TOUCHER");
    EXPECT_STREQ(info.acSerialNum, "AB123456789012");
    EXPECT_EQ(info.nHotkeyInterval, 4);
    EXPECT_EQ(info.nScrX1, 0) << "the record is cleared before it is read";
    // All 17 general packages and 3 special ones, then the record's own reads.
    EXPECT_EQ(board->writtenCount(0x02, 0xE3), 17 + 3 + 7);

    // A board in its bootloader already is connected as it is.
    ResetBurnState();
    boards.clear();
    FakeHidBoard &b = plugBoard(boards::kIrBootloader, 5);
    // A board already in its bootloader gets no E0, no E5 and no restart.
    b.fwBootloader()->startInBootloader();
    ASSERT_EQ(FW_ConnectDevice(version, &info), 0);
    EXPECT_EQ(b.writtenCount(0x02, 0xE0), 0);
    EXPECT_EQ(b.writtenCount(0x02, 0xE5), 0);
    EXPECT_EQ(b.fwBootloader()->restarts(), 0);
}

TEST_F(FwBurn, ABurnAfterTheToolConnectedUsesThatConnection)
{
    char version[32] = {};
    BOARDINFO info{};
    ASSERT_EQ(FW_ConnectDevice(version, &info), 0);
    // The count of 0x01 handshakes must not grow during the burn.
    const int handshakes = board->writtenCount(0x02, 0x01);
    const BOARDINFO general = GeneralRecord();
    const HOTKEYPOSINFO keys = Keys(0);
    ASSERT_EQ(FW_BurnToDevice(2, nullptr, 0, &general, nullptr, &keys), 0);
    EXPECT_EQ(board->writtenCount(0x02, 0x01), handshakes) << "no second connection";
    EXPECT_EQ(board->writtenCount(0x02, 0xE0), 1);
    EXPECT_EQ(boot->restarts(), 2) << "into the bootloader by the connection, out by the burn";
    EXPECT_EQ(boot->package(FW_CFG_GENERAL, FW_SN_PKG), Padded(Text("AB123456789012")));
    EXPECT_EQ(FW_GetBurnStatus(), 0);
    EXPECT_EQ(FW_GetConnectStatus(), 0);
    EXPECT_EQ(FW_GetDisconnectStatus(), 0);
}

TEST_F(FwBurn, ConnectingFailsWhenAPackageCannotBeRead)
{
    boot->startInBootloader();
    char version[32] = {};
    BOARDINFO info{};
    boot->onRefusal(clockOnSilence());
    // With 5 reads answered or none, connecting returns 1 and the connect status is 10.
    for (int answered : {5, 0}) {
        runner.reset(); // the handshakes run on the plain clock again
        boot->refuse(0xE3, answered);
        EXPECT_EQ(FW_ConnectDevice(version, &info), 1) << answered;
        EXPECT_EQ(FW_GetConnectStatus(), 10) << answered;
    }
    // A null version buffer is refused with 12.
    EXPECT_EQ(FW_ConnectDevice(nullptr, &info), 12);
    EXPECT_EQ(FW_GetConnectStatus(), 12);
}

TEST_F(FwBurn, SerialNumberBurnWritesPackageSixAlone)
{
    // The serial burn stays in the application: one announcement of one package, a commit of
    // general package 6, and one leave request.
    ASSERT_EQ(FW_BurnSNToDevice("ZX987654321098"), 0);
    EXPECT_EQ(FW_GetBurnStatus(), 0);
    EXPECT_EQ(board->writtenCount(0x02, 0xE0), 0) << "no switch to the bootloader";
    EXPECT_EQ(boot->announcements(), (std::vector<Pkg>{{2, 1}}));
    EXPECT_EQ(boot->committed(), (std::vector<Pkg>{{2, 6}}));
    EXPECT_EQ(boot->package(FW_CFG_GENERAL, FW_SN_PKG), Padded(Text("ZX987654321098")));
    EXPECT_EQ(boot->leaves(), std::vector<int>{1});

    // Only 14-character numbers are taken: 13, 15, empty and null return 1 before anything is
    // sent, even with the flag cleared so a connection would be needed.
    for (const char *sn : {"ZX98765432109", "ZX9876543210987", "", static_cast<const char *>(nullptr)}) {
        board->clearWritten();
        g_com_nBootloaderConnected = 0;
        EXPECT_EQ(FW_BurnSNToDevice(sn), 1) << (sn ? sn : "null");
        EXPECT_EQ(FW_GetBurnStatus(), 1);
        EXPECT_TRUE(board->written().empty()) << "nothing reaches the board";
    }

    // A configuration burn with a short number writes everything else.
    BOARDINFO general = GeneralRecord();
    // A 13-character serial in a configuration burn skips package 6 and still writes the other
    // general packages.
    std::strcpy(general.acSerialNum, "AB12345678901");
    const HOTKEYPOSINFO keys = Keys(0);
    boot->erasePackage(FW_CFG_GENERAL, FW_SN_PKG);
    ASSERT_EQ(FW_BurnToDevice(2, nullptr, 0, &general, nullptr, &keys), 0);
    EXPECT_TRUE(boot->package(FW_CFG_GENERAL, FW_SN_PKG).empty());
    EXPECT_EQ(boot->package(FW_CFG_GENERAL, FW_BOMNO_PKG), Padded(Text("BOM-1234567890-")));
}

TEST_F(FwBurn, BadBurnInputsAreRefusedBeforeTheBoardIsTouched)
{
    const Bytes image = Image(10);
    const BOARDINFO general = GeneralRecord();
    BOARDINFO tooMany = SpecialRecord(0);
    // 161 packages need 8050 bytes, more than the 8000-byte block.
    tooMany.nSpecCfgPkgNum = 161; // 50-byte packages beyond the 8000-byte block
    BOARDINFO negative = SpecialRecord(0);
    negative.nSpecCfgPkgNum = -1;
    const HOTKEYPOSINFO keys = Keys(0);
    struct Case {
        const char *name;
        int mask;
        const unsigned char *image;
        int imageBytes;
        const BOARDINFO *general;
        const BOARDINFO *special;
    };
    // Each case lacks what its mask bit needs, so each returns 12 and no report reaches the board.
    const Case cases[] = {
        {"special beyond the block", 4, nullptr, 0, nullptr, &tooMany},
        {"negative special count", 4, nullptr, 0, nullptr, &negative},
        {"no special record", 4, nullptr, 0, nullptr, nullptr},
        {"no image", 1, nullptr, 100, nullptr, nullptr},
        {"empty image", 1, image.data(), 0, nullptr, nullptr},
        {"no general record", 2, nullptr, 0, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FW_BurnToDevice(c.mask, c.image, c.imageBytes, c.general, c.special, &keys), 12) << c.name;
        EXPECT_EQ(FW_GetBurnStatus(), 12) << c.name;
    }
    EXPECT_TRUE(board->written().empty());
    // 160 packages are the most the block holds.
    BOARDINFO full = SpecialRecord(160);
    // 160 packages fill exactly 8000 bytes; the last, 159, must be stored.
    ASSERT_EQ(FW_BurnToDevice(4, nullptr, 0, &general, &full, &keys), 0);
    EXPECT_EQ(boot->package(FW_CFG_SPECIAL, 159), Padded(SpecialPackage(full, 159)));
}

TEST_F(FwBurn, PackageTotalsFollowTheMask)
{
    struct Case {
        int mask;
        int imageBytes;
        int special;
        int result;
        int total;
    };
    // Mask 5 with 570 bytes is 10 + 3 = 13, mask 7 with 100 bytes is 2 + 17 + 3 = 22, 57 bytes
    // make one application package and 58 make two, and mask 0 is 0. In these cases the return
    // equals the special count only when bit 4 is set.
    const Case cases[] = {
        {5, 570, 3, 3, 13}, {7, 100, 3, 3, 22}, {2, 100, 3, 0, 17}, {1, 57, 9, 0, 1},
        {1, 58, 9, 0, 2},   {4, 58, 9, 9, 9},   {0, 58, 9, 0, 0},
    };
    for (const Case &c : cases) {
        const BOARDINFO special = SpecialRecord(c.special);
        EXPECT_EQ(FW_GetTotalPkgNum(c.mask, c.imageBytes, &special), c.result) << c.mask << "/" << c.imageBytes;
        EXPECT_EQ(g_com_nBurnTotalPkgNum, c.total) << c.mask << "/" << c.imageBytes;
    }
}

TEST_F(FwBurn, HotkeyPackagesCarryThreeEntriesEach)
{
    BOARDINFO record = GeneralRecord();
    struct Case {
        const char *name;
        int present;
        int boardType;
        int keyNum;
        Bytes pkg14;
        Bytes pkg15;
    };
    // The key count limits the entries: count 2 puts two entries in package 14 and none in 15;
    // count 0 writes none on an IR board, but on a multi-IR board the present keys are still
    // written with count 0.
    const Case cases[] = {
        {"five keys", 5, BOARD_TYPE_IR, 5, KeyEntry(0, 0, 5) + KeyEntry(1, 1, 5) + KeyEntry(2, 2, 5),
         KeyEntry(0, 3, 5) + KeyEntry(1, 4, 5)},
        {"two keys", 2, BOARD_TYPE_IR, 2, KeyEntry(0, 0, 2) + KeyEntry(1, 1, 2), {}},
        {"no key count", 2, BOARD_TYPE_IR, 0, {}, {}},
        {"no key count, a frame", 2, BOARD_TYPE_MULTI_IR, 0, KeyEntry(0, 0, 0) + KeyEntry(1, 1, 0), {}},
    };
    for (const Case &c : cases) {
        HOTKEYPOSINFO keys = Keys(c.present);
        keys.nKeyNum = c.keyNum;
        record.nBoardType = c.boardType;
        // Starting with 0xAB checks that the packages are appended; each call adds 50 bytes, 1 +
        // 50 + 50 = 101.
        std::vector<unsigned char> out = {0xAB};
        ASSERT_EQ(FW_SetHotkeyInfo(14, &out, &record, &keys), 0);
        ASSERT_EQ(FW_SetHotkeyInfo(15, &out, &record, &keys), 0);
        ASSERT_EQ(out.size(), 101u) << c.name;
        EXPECT_EQ(out[0], 0xAB) << "appended";
        EXPECT_EQ(Bytes(out.begin() + 1, out.begin() + 51), Padded(c.pkg14, 50)) << c.name;
        EXPECT_EQ(Bytes(out.begin() + 51, out.end()), Padded(c.pkg15, 50)) << c.name;
    }
}

TEST_F(FwBurn, WithSeveralBoardsTheChosenOneIsBurnedThoughItsNodeChanges)
{
    // The fixture's board sits on hidraw3; the chosen one on hidraw1 sorts
    // first, comes back from its restart on hidraw7 behind the other, and out
    // of its bootloader again on hidraw0.
    FakeHidBoard &chosen = plugBoard(boards::kIrBootloader, 1);
    FakeFwBootloader &cb = *chosen.fwBootloader();
    cb.setRestartNodes({7, 0});
    // Index 0 selects the chosen board, first in sorted order.
    g_com_nHidDevIndex = 0;

    const Bytes image = Image(60);
    const BOARDINFO general = GeneralRecord();
    const HOTKEYPOSINFO keys = Keys(0);
    // Mask 3 with 60 bytes: the second application package holds bytes 57..59.
    ASSERT_EQ(FW_BurnToDevice(3, image.data(), 60, &general, nullptr, &keys), 0);
    EXPECT_EQ(cb.package(FW_CFG_APP, 1), Padded({image[57], image[58], image[59]}));
    EXPECT_EQ(cb.package(FW_CFG_GENERAL, FW_SN_PKG), Padded(Text("AB123456789012")));
    EXPECT_EQ(cb.leaves(), std::vector<int>{1});
    // The other board receives none of the burn's reports.
    EXPECT_EQ(board->writtenCount(0x02, 0xE0), 0);
    EXPECT_EQ(board->writtenCount(0x02, 0xE4), 0);
    EXPECT_EQ(board->writtenCount(0x02, 0xE1), 0);

    // The next operation, once the board is back from leaving its
    // bootloader, goes to it again.
    clock.advance(2000);
    // The serial burn finds the chosen board on hidraw0, first in the device list again, and sends
    // nothing to the other board.
    ASSERT_EQ(FW_BurnSNToDevice("ZX987654321098"), 0);
    EXPECT_EQ(cb.package(FW_CFG_GENERAL, FW_SN_PKG), Padded(Text("ZX987654321098")));
    EXPECT_EQ(board->writtenCount(0x02, 0xE2), 0);
    EXPECT_NE(chosen.path().find("/dev/hidraw0#"), std::string::npos);
    EXPECT_EQ(std::string(g_com_astHidDevList[0].szDevName), chosen.path());
}

TEST_F(FwBurn, ABoardNotBackIsNotReplacedByAnother)
{
    FakeHidBoard &chosen = plugBoard(boards::kIrBootloader, 1);
    chosen.fwBootloader()->setRestartNodes({7, 0});
    g_com_nHidDevIndex = 0;
    const BOARDINFO general = GeneralRecord();
    const HOTKEYPOSINFO keys = Keys(0);
    const Bytes image = Image(60);
    ASSERT_EQ(FW_BurnToDevice(1, image.data(), 60, &general, nullptr, &keys), 0);
    // Straight after the burn the board is still starting its application.
    EXPECT_EQ(FW_BurnSNToDevice("ZX987654321098"), 9);
    EXPECT_EQ(board->writtenCount(0x02, 0xE2), 0);
    EXPECT_EQ(board->writtenCount(0x04, 0x01), 0);
}

} // namespace
