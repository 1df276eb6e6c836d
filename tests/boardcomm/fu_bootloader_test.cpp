#include <atomic>
#include <chrono>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "boardcomm/burn_connect.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/fu_bootloader.h"
#include "boardcomm/hid_connect.h"
#include "foundation/misc_helpers.h"
#include "hid_reader_fixture.h"
#include "hid_test_fixture.h"
#include "support/fake_bootloader.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;
using Fu = FakeFuBootloader;

class ClockRunner {
public:
    explicit ClockRunner(FakeClock &clock)
        : m_thread([this, &clock] {
              while (!m_stop.load()) {
                  clock.advance(50);
                  std::this_thread::sleep_for(std::chrono::microseconds(100));
              }
          })
    {
    }
    ~ClockRunner()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

BoardModel Model2015()
{
    BoardModel m = boards::kIrBootloader;
    m.touchProtocol = TOUCH_PROTOCOL_BOOTLOADER_2015;
    return m;
}

// A sound general configuration as a factory would have burned it.
COMMBOARDINFO GoodRecord()
{
    COMMBOARDINFO c;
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
    c.checkSum = CheckSumOfCommBoardInfo(c);
    return c;
}

Bytes RecordBytes(const COMMBOARDINFO &c)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&c);
    return Bytes(p, p + sizeof c);
}

// A private area with a firmware name, four gains, its length and checksum.
Bytes GoodPrivateArea()
{
    Bytes a(FU_PRIV_AREA_LEN, 0);
    const std::string name = "IRFRAME-86-V2.0-ABCD";
    std::memcpy(a.data() + 23, name.data(), name.size());
    for (int i = 0; i < 4; ++i)
        a[static_cast<size_t>(44 + i)] = static_cast<uint8_t>(3 + i);
    a[100] = 0x5A;
    const int pre = 200;
    std::memcpy(a.data() + FU_PRIV_PRELENGTH_BYTE, &pre, 4);
    const uint32_t sum = std::accumulate(a.begin(), a.begin() + pre, 0u);
    std::memcpy(a.data() + FU_PRIV_CHECKSUM_BYTE, &sum, 4);
    return a;
}

class FuBootloader : public HidBoardTest {
protected:
    void SetUp() override
    {
        HidBoardTest::SetUp();
        g_com_nHidDevIndex = -1;
        g_com_nBootloaderConnected = 0;
        g_hidBurnDev.CloseHID();
        board = std::make_unique<FakeHidBoard>(hid, Model2015(), 4);
        fu = board->fuBootloader();
        ASSERT_NE(fu, nullptr);
        ASSERT_EQ(openInSlot(board->path()), 64);
        unsigned char b = 0;
        char version[32] = {};
        ASSERT_EQ(FW_WB_HandShake(&dev, &b, version, 64), 0);
        ASSERT_EQ(g_com_nGenCfgAreaWord, Fu::kGenArea);
        ASSERT_EQ(g_com_nPrivCfgAreaWord, Fu::kPrivArea);
        ASSERT_EQ(g_com_nAppAreaWord, Fu::kAppArea);
    }
    void TearDown() override
    {
        g_hidBurnDev.CloseHID();
        g_com_nHidDevIndex = -1;
        HidBoardTest::TearDown();
        board.reset();
    }

    std::unique_ptr<FakeHidBoard> board;
    Fu *fu = nullptr;
};

TEST_F(FuBootloader, AnImageIsSentInWholePackagesAndItsTrueSize)
{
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
    EXPECT_EQ(area[64], 0xFF) << "nothing beyond the second package";
}

TEST_F(FuBootloader, APackageIsTriedFiveTimes)
{
    struct Case {
        std::initializer_list<int> codes;
        int result;
        int tries;
    };
    for (const Case &c : {Case{{1, 2, 1, 3}, 0, 5}, Case{{1, 1, 1, 1, 1}, 16, 5}}) {
        fu->scriptCodes(Fu::Data, c.codes);
        const int before = static_cast<int>(fu->dataIndexes().size());
        const Bytes data(64, 0x11);
        g_com_nBurnStatus = -1;
        EXPECT_EQ(FU_BurnData(&dev, data.data(), Fu::kPrivArea, 64, 2), c.result);
        const auto idx = fu->dataIndexes();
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
    EXPECT_EQ(FU_BurnData(&dev, data.data(), Fu::kPrivArea, 32, 1), 18);
}

TEST_F(FuBootloader, ABoardInItsApplicationIsSwitchedAndTheTransferStartsAgain)
{
    const Bytes data(64, 0x22);
    fu->scriptCodes(Fu::Start, {1});
    ASSERT_EQ(FU_BurnData(&dev, data.data(), Fu::kGenArea, 64, 2), 0);
    EXPECT_TRUE(fu->inBootloader());
    EXPECT_EQ(g_com_nBootloaderConnected.load(), 1);
    EXPECT_EQ(fu->starts().size(), 2u);
    EXPECT_EQ(fu->dataIndexes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(fu->area(Fu::kGenArea)[63], 0x22);

    fu->scriptCodes(Fu::Start, {1, 1});
    EXPECT_EQ(FU_BurnData(&dev, data.data(), Fu::kGenArea, 64, 2), 14);
}

TEST_F(FuBootloader, GeneralConfigurationIsWrittenWithItsTrueChecksum)
{
    COMMBOARDINFO c = GoodRecord();
    c.checkSum = 0;
    ASSERT_EQ(FU_WriteGeneralConfigToDevice(&dev, c), 0);
    const Bytes area = fu->area(Fu::kGenArea);
    COMMBOARDINFO back;
    std::memcpy(&back, area.data(), sizeof back);
    EXPECT_EQ(back.checkSum, CheckSumOfCommBoardInfo(c));
    EXPECT_EQ(Bytes(area.begin() + 788, area.begin() + 800), Bytes(12, 0));
    EXPECT_EQ(fu->starts().back(), (std::pair<uint32_t, int>{Fu::kGenArea, 800}));

    COMMBOARDINFO read;
    ASSERT_EQ(FU_GetCommCfgInfoFromFlash(&dev, &read), 0);
    EXPECT_EQ(RecordBytes(read), RecordBytes(back));
}

TEST_F(FuBootloader, AReadRefusedByTheBoardFailsInsteadOfReadingZeros)
{
    fu->setArea(Fu::kGenArea, RecordBytes(GoodRecord()));
    fu->scriptCodes(Fu::Read, {0, 0, 0, 5});
    COMMBOARDINFO read;
    std::memset(&read, 0, sizeof read);
    EXPECT_EQ(FU_GetCommCfgInfoFromFlash(&dev, &read), 1);
    EXPECT_EQ(FU_GetCommCfgInfoFromFlash(&dev, &read), 0);
    EXPECT_EQ(RecordBytes(read), RecordBytes(GoodRecord()));
}

TEST_F(FuBootloader, SerialNumberBurnKeepsTheRestAndRefusesWhatDoesNotCheckOut)
{
    const COMMBOARDINFO good = GoodRecord();
    fu->setArea(Fu::kGenArea, RecordBytes(good));
    ASSERT_EQ(FU_BurnSNToDevice("NEW12345678901"), 0);
    EXPECT_EQ(g_com_nBurnStatus.load(), 0);
    COMMBOARDINFO back;
    std::memcpy(&back, fu->area(Fu::kGenArea).data(), sizeof back);
    COMMBOARDINFO expected = good;
    std::memset(expected.SN, 0, sizeof expected.SN);
    std::strcpy(expected.SN, "NEW12345678901");
    expected.checkSum = CheckSumOfCommBoardInfo(expected);
    EXPECT_EQ(RecordBytes(back), RecordBytes(expected));

    struct Case {
        const char *name;
        COMMBOARDINFO record;
        const char *sn;
    };
    COMMBOARDINFO badSum = good;
    badSum.checkSum += 1;
    COMMBOARDINFO badMagic = good;
    badMagic.MagicNum = 0;
    badMagic.checkSum = CheckSumOfCommBoardInfo(badMagic);
    for (const Case &c : {Case{"checksum", badSum, "NEW12345678901"}, Case{"magic", badMagic, "NEW12345678901"},
                          Case{"short number", good, "NEW1234"}, Case{"long number", good, "NEW123456789012"}}) {
        fu->setArea(Fu::kGenArea, RecordBytes(c.record));
        const int ends = fu->ends();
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
    EXPECT_EQ(Bytes(area.begin(), area.begin() + FU_PRIV_AREA_LEN), expected);

    Bytes corrupt = good;
    corrupt[100] ^= 1;
    fu->setArea(Fu::kPrivArea, corrupt);
    const int ends = fu->ends();
    EXPECT_EQ(FU_BurnGainToFlash(&dev, fresh), 1);
    EXPECT_EQ(fu->ends(), ends);
}

TEST_F(FuBootloader, FirmwareNameSpansTwoPackages)
{
    CONNECTINFO conn{};
    EXPECT_EQ(FU_IRMULT_GetFirmwareName(&dev, &conn), -2) << "an erased area";
    fu->setArea(Fu::kPrivArea, GoodPrivateArea());
    ASSERT_EQ(FU_IRMULT_GetFirmwareName(&dev, &conn), 0);
    EXPECT_EQ(std::string(conn.BomText + 16, 20), "IRFRAME-86-V2.0-ABCD");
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
    EXPECT_EQ(std::string(conn.SN, strnlen(conn.SN, sizeof conn.SN)), std::string(20, 'S') + "-" + std::string(8, 'N'));
    EXPECT_EQ(std::string(conn.BomText, 16), std::string(16, 'B'));
    EXPECT_EQ(keys.CheckKey, 1);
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
    EXPECT_STREQ(g_cPool.ConInfo[s].SN, "0086-OLD00000000001");
    EXPECT_EQ(g_cPool.ConInfo[s].subType, 86);
    EXPECT_EQ((std::vector<int>(g_com_stIncrInfo.nGain, g_com_stIncrInfo.nGain + 4)), (std::vector<int>{3, 4, 5, 6}));
}

} // namespace
