// OEM frames on the fake HID board speaking their FE command family.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/oem_board.h"
#include "foundation/config_globals.h"
#include "hid_reader_fixture.h"
#include "touch/cursor_pipeline.h"

using namespace tavimo::test;

namespace {

using Report = FakeHidBoard::Report;

// Copies the characters as bytes with no terminator added; a NUL inside is kept only when the
// string was built with an explicit length.
std::vector<uint8_t> Text(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Each test runs with OEM support on and the user's slow smoothing at 30; TearDown puts back the
// values SetUp saved, after the base teardown, so no test leaks them into another.
class OemBoard : public HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        m_support = g_nSupportOEMBoard;
        m_smooth = g_nSlowSmoothLMD;
        g_nSupportOEMBoard = 1;
        g_nSlowSmoothLMD = 30;
    }
    void TearDown() override
    {
        HidReaderTest::TearDown();
        g_nSupportOEMBoard = m_support;
        g_nSlowSmoothLMD = m_smooth;
    }
    // Plugs the OEM frame, switches the fake board to the FE command family and, when tagged,
    // fills every flash block the reader reads; untagged leaves no tag block, which the scan
    // treats as uninitialised flash.
    FakeHidBoard &plugOem(bool tagged = true)
    {
        plug(boards::kOemFrame);
        board->speakOem();
        if (tagged) {
            board->setOemBlock(OEM_BLOCK_TAG, Text("PZNHID"));
            // Length 19 keeps the NUL: 11 characters of subtype, the NUL, then 7 of BOM number,
            // read back as acSubType and acBomNo.
            board->setOemBlock(OEM_BLOCK_SUBTYPE, Text(std::string("12345 frame\0ZB-0042", 19)));
            board->setOemBlock(OEM_BLOCK_SN, Text("ABC"));
            // The fourth byte, 6, comes back as nBottomHotkeyNum, and the private block's 10 as
            // nParmNum.
            board->setOemBlock(OEM_BLOCK_DEFAULT, {3, 0, 0, 6, 0, 40, 30, 5, 0});
            board->setOemBlock(OEM_BLOCK_PRIVATE, {10});
            board->setOemBlock(OEM_BLOCK_HOTKEY, {});
            // Big-endian points: raw = abs / 2 + 1000 as the half-scale board.
            std::vector<uint8_t> cal(61, 0);
            // The calibration block is 61 bytes: byte 0 stays zero, then 15 points of 4 bytes
            // each, x high, x low, y high, y low, so point 14 ends at index 1 + 4 * 14 + 3 = 60; x
            // = 0x1234 would give cal[1] = 0x12 and cal[2] = 0x34.
            const CalPoints grid = HalfScaleGrid();
            for (int i = 0; i < 15; ++i) {
                cal[1 + 4 * i] = uint8_t(grid[i].x >> 8);
                cal[2 + 4 * i] = uint8_t(grid[i].x);
                cal[3 + 4 * i] = uint8_t(grid[i].y >> 8);
                cal[4 + 4 * i] = uint8_t(grid[i].y);
            }
            board->setOemBlock(OEM_BLOCK_CALIBRATE, cal);
        }
        return *board;
    }
    HIDDevice dev;
    int m_support = 0, m_smooth = 10;
};

TEST_F(OemBoard, HandshakeAndWorkModeAndABoardThatNeverAnswers)
{
    plugOem();
    ASSERT_GT(dev.OpenHID(board->path().c_str()), 0);
    unsigned char id[64] = {};
    // The handshake fills 8 bytes of id, so 8 is the smallest length it accepts.
    ASSERT_EQ(OEM_HandShake(&dev, id, 8), 0);
    EXPECT_EQ(id[0], 0x20);
    EXPECT_EQ(id[7], 0x04);
    EXPECT_EQ(OEM_HandShake(&dev, id, 7), 1); // too short a buffer
    ASSERT_EQ(OEM_SetWorkMode(&dev, 1), 0);
    EXPECT_EQ(board->workModes(), std::vector<int>{1});
    // A board that streams touches instead of answering: the handshake ends.
    board->on(0xFE, 0xA0, [](FakeHidBoard &b, const Report &) {
        for (int i = 0; i < 60; ++i)
            b.send(FakeHidBoard::ContactReport({{7, 0, 1, 1}}));
    });
    EXPECT_EQ(OEM_HandShake(&dev, id, 8), 1);
    board->silence(0xFE, 0xA2);
    const int64_t start = now();
    // With the work-mode command silenced, the call fails only after waiting at least about 10 s
    // on the clock.
    EXPECT_EQ(OEM_SetWorkMode(&dev, 0), 1);
    EXPECT_GE(now() - start, 9999);
    dev.CloseHID();
}

TEST_F(OemBoard, FlashTextsAsTheBoardKeepsThem)
{
    plugOem();
    ASSERT_GT(dev.OpenHID(board->path().c_str()), 0);
    const struct {
        const char *name;
        std::vector<uint8_t> block;
        std::string serial;
    } cases[] = {
        {"erased", std::vector<uint8_t>(61, 0xFF), ""},
        {"erased after 8", {'S', 'N', '0', '0', '0', '0', '0', '9', 0xFF}, "SN00000"},
        {"zero padded", Text("ABC"), "ABC"},
        {"all 30 written", Text(std::string(30, 'Q')), std::string(29, 'Q')},
    };
    for (const auto &c : cases) {
        board->setOemBlock(OEM_BLOCK_SN, c.block);
        BOARDINFO info;
        // Filling with 0x55 shows any byte the call writes outside the fields it should fill.
        std::memset(&info, 0x55, sizeof info);
        HOTKEYPOSINFO keys{};
        ASSERT_EQ(OEM_GetFlashInfo(&dev, &info, &keys), 0) << c.name;
        // strnlen bounds the length by the field, so a serial with no terminator still compares; a
        // fully written 30-byte field yields 29 characters.
        EXPECT_EQ(std::string(info.acSerialNum, strnlen(info.acSerialNum, BOARDINFO_SN_LEN)), c.serial) << c.name;
        EXPECT_EQ(info.nBoardType, 0x55555555) << c.name; // nothing outside its fields
        EXPECT_STREQ(info.acSubType, "12345 frame");
        EXPECT_STREQ(info.acBomNo, "ZB-0042");
        EXPECT_EQ(info.nBottomHotkeyNum, 6);
        EXPECT_EQ(info.nParmNum, 10);
    }
    dev.CloseHID();
}

TEST_F(OemBoard, UpToTwentyNineKeysAreWritten)
{
    plugOem();
    ASSERT_GT(dev.OpenHID(board->path().c_str()), 0);
    BOARDINFO info{};
    // 29 keys succeed and 30 fail, yet both write one block per key.
    for (const int n : {29, 30}) {
        HOTKEYPOSINFO keys{};
        keys.nKeyNum = n;
        for (int i = 0; i < n; ++i) {
            keys.anPresent[i] = 1;
            keys.anX0[i] = 500 + i;
            keys.anX1[i] = 100;
            keys.anY0[i] = 20;
            keys.anY1[i] = 40;
        }
        // Counting the writes made before lets the check look only at this call's writes.
        const size_t before = board->oemWrites().size();
        EXPECT_EQ(OEM_SetHotkeyInfo(&keys, &dev, &info), n == 29 ? 0 : 1) << n;
        const auto writes = board->oemWrites();
        EXPECT_EQ(writes.size() - before, size_t(n)) << n;
        const auto &first = writes[before];
        EXPECT_EQ(first[0], OEM_BLOCK_HOTKEY);
        EXPECT_EQ(first[1 + 0], 0);                       // index
        // Each key's write puts the smaller x first (100, though it was given as anX1) and the
        // larger five bytes on, whatever the order they came in.
        EXPECT_EQ(first[1 + 1] | first[1 + 2] << 8, 100); // smaller x first
        EXPECT_EQ(first[1 + 5] | first[1 + 6] << 8, 500); // then the larger
        EXPECT_EQ(first[1 + 12], n);                      // key count
    }
    // Special zones: left and bottom present, right absent.
    info.nHotLX0 = 10, info.nHotLX1 = 5, info.nHotLY0 = 1, info.nHotLY1 = 2;
    info.nHotBX0 = 30, info.nHotBX1 = 60, info.nHotBY0 = 9, info.nHotBY1 = 3;
    info.aucSpecialKey[6] = 0x11;
    // The check reads the last write with its block id dropped: the left zone starts at byte 0,
    // the absent right zone is the 12 zero bytes from 13, and the bottom zone starts at 25; bytes
    // 12 and 36 read 2 for the present zones.
    ASSERT_EQ(OEM_SetSpecialHotkeyInfo(&info, &dev), 0);
    const std::vector<uint8_t> last = board->oemWrites().back();
    const std::vector<uint8_t> d(last.begin() + 1, last.end());
    EXPECT_EQ(d[12], 2);
    EXPECT_EQ(d[36], 2);
    EXPECT_EQ(d[1] | d[2] << 8, 5);
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + 13, d.begin() + 25), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(d[25 + 6] | d[25 + 7] << 8, 9);
    EXPECT_EQ(d[25 + 8], 0x11);
    dev.CloseHID();
}

// The connection serial is the subtype up to its first blank, a dash, then the flash serial; the
// subtype's leading number also becomes subType.
TEST(OemConnInfo, SerialTextIsSubtypeUpToItsBlankAndEndsWithinItsField)
{
    BOARDINFO info{};
    std::memcpy(info.acSubType, "12345 frame 65", 14);
    std::memcpy(info.acSerialNum, "ABC", 3);
    std::memcpy(info.acBomNo, "BOM-1", 5);
    info.nBottomHotkeyNum = 4;
    CONNECTINFO conn{};
    HOTKEYINFO hotkey{};
    OEM_BoardInfoToConnInfo(&hotkey, &info, &conn);
    EXPECT_STREQ(conn.SN, "12345-ABC");
    EXPECT_EQ(conn.subType, 12345);
    EXPECT_STREQ(conn.BomText, "BOM-1");
    EXPECT_EQ(hotkey.CheckKey, 1);
    EXPECT_EQ(hotkey.nHasLevelKey, 4);
    // A text of 30 characters or more stops within the field.
    std::memset(info.acSerialNum, 'S', sizeof info.acSerialNum);
    OEM_BoardInfoToConnInfo(&hotkey, &info, &conn);
    EXPECT_EQ(std::string(conn.SN), "12345-" + std::string(23, 'S'));
    EXPECT_STREQ(conn.BomText, "BOM-1");
}

TEST(OemParse, ContactsAndTheRecordsThatCount)
{
    // Both are static so the sink's captureless lambdas can reach the list and the sink outlives
    // the call that installs it.
    static std::vector<CURSORDATA> seen;
    static const HidReportSink sink = {[](CURSORDATA d) { seen.push_back(d); }, [](int, int, int) {}};
    HID_SetReportSink(&sink);
    // A hand-built report with entry 5 at offset 31 carrying id 2, which the parser must not
    // count.
    Report entry5id2(64, 0);
    entry5id2[0] = 1;
    entry5id2[1 + 30] = 7;
    entry5id2[2 + 30] = 2;
    const struct {
        const char *name;
        Report report;
        int result;
        size_t points;
    } cases[] = {
        {"two contacts", FakeHidBoard::ContactReport({{7, 0, 1, 1}, {7, 1, 2, 2}}), 1, 2},
        {"id 10", FakeHidBoard::ContactReport({{7, 10, 1, 1}}), 1, 0},
        {"entry 5 with id 2", entry5id2, 1, 0},
        {"releases only", FakeHidBoard::ContactReport({{4, 0, 1, 1}, {4, 1, 2, 2}}), 3, 2},
        {"heartbeat", {0xFE, 0xA5}, 10, 0},
        {"other FE", {0xFE, 0xA3, 1}, 0, 0},
        {"other id", {0x02, 0x03}, -1, 0},
    };
    for (const auto &c : cases) {
        seen.clear();
        Report r = c.report;
        // The parser reads a full 64-byte report; 601 is the board number the pool looks up.
        r.resize(64);
        // Results traced: a report with any pressed contact returns 1, one with only releases
        // returns 3, the FE A5 heartbeat 10, other FE commands 0 and any other report id -1.
        EXPECT_EQ(OEMIRM_PressXYPos(r.data(), 601), c.result) << c.name;
        EXPECT_EQ(seen.size(), c.points) << c.name;
    }
    HID_SetReportSink(nullptr);
}

TEST_F(OemBoard, TheScanConnectsItsReaderReadsAndKeepsTheUsersSmoothing)
{
    plugOem();
    listDevices();
    ASSERT_EQ(OEMDEV_Scan(), 0);
    // The reader drops reports until the board takes work mode 1, so nothing is sent before both
    // hold.
    ASSERT_TRUE(WaitFor([&] { return readerRunning() && board->workMode() == 1; }));
    const int s = seq();
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        const CONNECTINFO &c = g_cPool.ConInfo[s];
        EXPECT_EQ(c.boardType, BOARD_TYPE_MULTI_IR);
        EXPECT_EQ(c.baudrate, 254);
        EXPECT_EQ(c.FlashUsedTimes, 1);
        EXPECT_STREQ(c.SN, "12345-ABC");
        EXPECT_EQ(c.nTouchNum, 10);
        EXPECT_EQ(c.firmwareVersion[0], 0x20);
        EXPECT_EQ(g_cPool.CalInfo[s].IsCalibrateOK, 1);
    }
    // The frame's smoothing is the pipeline's while it is here; the user's
    // setting stays for saving.
    EXPECT_EQ(Pub_SlowSmoothLMD(), 0);
    EXPECT_EQ(g_nSlowSmoothLMD, 30);

    board->clearWritten();
    // A heartbeat from the board is answered with exactly one FE A4 write.
    board->send({0xFE, 0xA5});
    EXPECT_TRUE(WaitFor([&] { return board->writtenCount(0xFE, 0xA4) == 1; }));

    h.injector.clear();
    // No release report is sent; the ButtonUp waited for comes from the reader lifting the pen by
    // itself.
    board->send(FakeHidBoard::ContactReport({{7, 0, 17384, 17384}}));
    board->send(FakeHidBoard::ContactReport({{7, 0, 18384, 17384}}));
    ASSERT_TRUE(WaitFor([&] {
        for (const InjectedEvent &e : h.injector.events())
            if (e.kind == InjectedEvent::ButtonUp)
                return true;
        return false;
    }));
    // Stopping the reader returns the board to work mode 0 and hands the user's smoothing of 30
    // back to the pipeline.
    stopReaders();
    EXPECT_EQ(board->workMode(), 0);
    EXPECT_EQ(Pub_SlowSmoothLMD(), 30);
}

TEST_F(OemBoard, ThePenLiftsAndASilentFrameIsGivenUpAtTheirTimesNotBefore)
{
    plugOem();
    listDevices();
    ASSERT_EQ(OEMDEV_Scan(), 0);
    ASSERT_TRUE(WaitFor([&] { return readerRunning() && board->workMode() == 1; }));
    // Checks the pen lift at 80 ms after the last contact and the silent board given up at 6000
    // ms, neither a millisecond early.
    expectTimes(
        {&boards::kOemFrame, 80, 6000, true, FakeHidBoard::ContactReport({{7, 0, 17384, 17384}}), {0xFE, 0xA5}, 1});
}

TEST_F(OemBoard, AnUninitialisedFlashStillConnectsWithoutCalibration)
{
    // Without the tag block the board still connects, with serial "none" and FlashUsedTimes 0.
    plugOem(false);
    listDevices();
    ASSERT_EQ(OEMDEV_Scan(), 0);
    ASSERT_TRUE(WaitFor([&] { return readerRunning(); }));
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    EXPECT_STREQ(g_cPool.ConInfo[seq()].SN, "none");
    EXPECT_EQ(g_cPool.ConInfo[seq()].FlashUsedTimes, 0);
}

TEST_F(OemBoard, NotLookedForUnlessAccepted)
{
    // Support is turned off before the scan, so the scan still returns 0 but gives 601 no pool
    // slot and sends the board nothing.
    g_nSupportOEMBoard = 0;
    plugOem();
    listDevices();
    EXPECT_EQ(OEMDEV_Scan(), 0);
    EXPECT_LT(g_cPool.GetSeq(601), 0);
    EXPECT_TRUE(board->written().empty());
}

} // namespace
