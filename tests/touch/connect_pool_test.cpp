/*
 * Tests the global board pool g_cPool, which holds up to eight boards in numbered slots found by
 * COM number. The first group covers adding and removing boards, slot reuse and counting, and the
 * per-thread ReportSlot scope that pins a board to a slot while a report runs. The SetCalInfo
 * group checks how seventeen calibration points become standard points, direction flags, slopes
 * and left-strip hotkey geometry, and when a board stays not calibrated. The last group checks the
 * board code, firmware and serial texts that GetBoardDesc builds from a board's connection info
 * and the global force-key settings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/config_globals.h"
#include "support/pipeline_harness.h"
#include "touch/connect_pool.h"

using tavimo::test::CalPoints;
using tavimo::test::PipelineHarness;

namespace {

// Builds a zeroed CONNECTINFO with only the COM number, board type and connection type set. The
// default connection type 2 is the one the board codes below render as HID.
CONNECTINFO Conn(int comNo, int boardType = 0, int connectType = 2)
{
    CONNECTINFO ci{};
    ci.comNo = comNo;
    ci.boardType = boardType;
    ci.connectType = connectType;
    return ci;
}

// Pool tests work on g_cPool directly; the harness keeps the rest quiet and
// frees the slots afterwards.
class PoolTest : public ::testing::Test {
protected:
    // Returns AddToPool's result: 0 when the board gets a slot and -1 when it is refused. The
    // board is added with empty hotkey and frequency settings.
    int Add(int comNo, int boardType = 0, int connectType = 2)
    {
        return g_cPool.AddToPool(Conn(comNo, boardType, connectType), HOTKEYINFO{}, FREQINFO{});
    }
    PipelineHarness h;
};

TEST_F(PoolTest, NinthBoardIsRefusedAndChangesNothing)
{
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(Add(601 + i), 0);
    // Snapshots the first eight slot entries so the refused add can be checked byte for byte.
    int slotsBefore[8];
    std::memcpy(slotsBefore, g_cPool.Slot, sizeof(slotsBefore));
    EXPECT_EQ(Add(700), -1);
    EXPECT_EQ(g_cPool.m_nTotalNum, 8);
    EXPECT_EQ(std::memcmp(slotsBefore, g_cPool.Slot, sizeof(slotsBefore)), 0);
    EXPECT_EQ(g_cPool.GetSeq(700), -1);
}

// A ReportSlot binds a COM number to a slot, and optionally to a ReportBoard copy, for the current
// thread until it is destroyed. Lookups of other boards still go through the pool.
TEST_F(PoolTest, AReportsSlotAnswersForItsBoardOnlyOnItsThreadAndOnlyWhileItLasts)
{
    ASSERT_EQ(Add(601), 0);
    ASSERT_EQ(Add(602), 0);
    CConnectPool::ReportBoard copy{};
    copy.actScreenX = 1234;
    {
        // Pins board 601 to slot 0 with the local copy. CurrentBoard then returns that copy for
        // 601 and null for any other board.
        const CConnectPool::ReportSlot report(601, 0, &copy);
        EXPECT_EQ(CConnectPool::CurrentBoard(601), &copy);
        EXPECT_EQ(CConnectPool::CurrentBoard(602), nullptr);
        // The slot found at admission serves the report, even when the board
        // has gone from the pool meanwhile.
        ASSERT_EQ(g_cPool.RemoveFromPool(601), 0);
        EXPECT_EQ(g_cPool.GetSeq(601), 0);
        EXPECT_EQ(g_cPool.GetSeq(602), 1); // other boards are looked up
        {
            // The nested binding for 602 replaces the outer one. The removed board 601 is then
            // looked up in the pool and no longer found.
            const CConnectPool::ReportSlot nested(602, 1);
            EXPECT_EQ(g_cPool.GetSeq(602), 1);
            EXPECT_EQ(g_cPool.GetSeq(601), -1);
        }
        // Once the nested scope ends, the outer binding of 601 to slot 0 applies again.
        EXPECT_EQ(g_cPool.GetSeq(601), 0);
        int elsewhere = 0;
        const CConnectPool::ReportBoard *elsewhereBoard = &copy;
        // A second thread sees none of this thread's binding, so the removed board is not found
        // there.
        std::thread([&] {
            elsewhere = g_cPool.GetSeq(601);
            elsewhereBoard = CConnectPool::CurrentBoard(601);
        }).join();
        EXPECT_EQ(elsewhere, -1);
        EXPECT_EQ(elsewhereBoard, nullptr);
        EXPECT_EQ(CConnectPool::CurrentBoard(601), &copy) << "a nested report restores the outer one";
    }
    // Once the scope ends, the removed board is no longer found on this thread either.
    EXPECT_EQ(g_cPool.GetSeq(601), -1);
    EXPECT_EQ(CConnectPool::CurrentBoard(601), nullptr);
}

// After 601 leaves slot 0, the next board takes that freed slot. GetValidSeq(n) gives the slot of
// the n-th occupied slot counted in slot order.
TEST_F(PoolTest, FreedSlotIsReusedAndValidSeqCountsInSlotOrder)
{
    ASSERT_EQ(Add(601), 0);
    ASSERT_EQ(Add(602), 0);
    ASSERT_EQ(g_cPool.RemoveFromPool(601), 0);
    // Slot 0 is free and 602 sits in slot 1, so the first occupied slot (index 0) is slot 1.
    EXPECT_EQ(g_cPool.GetValidSeq(0), 1);
    EXPECT_EQ(g_cPool.GetFirstSeq(), 1);
    ASSERT_EQ(Add(603), 0);
    EXPECT_EQ(g_cPool.GetSeq(603), 0);
    EXPECT_EQ(g_cPool.GetValidSeq(0), 0);
    EXPECT_EQ(g_cPool.GetValidSeq(1), 1);
    EXPECT_EQ(g_cPool.GetValidSeq(2), -1);
    // Removing an unknown COM number returns -1 and leaves the count unchanged.
    EXPECT_EQ(g_cPool.RemoveFromPool(999), -1);
    EXPECT_EQ(g_cPool.m_nTotalNum, 2);
}

// Four threads each add and remove their own COM number 2000 times. At the end no slot may be left
// marked in use and m_nTotalNum must be zero, so the count and the slot table must stay in step.
TEST_F(PoolTest, CountMatchesSlotsUnderConcurrentAddAndRemove)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                const int comNo = 601 + t;
                if (g_cPool.AddToPool(Conn(comNo), HOTKEYINFO{}, FREQINFO{}) == 0)
                    g_cPool.RemoveFromPool(comNo);
            }
        });
    for (auto &t : threads)
        t.join();
    int used = 0;
    // A slot entry of -1 marks a free slot.
    for (int s : g_cPool.Slot)
        used += s != -1;
    EXPECT_EQ(used, 0);
    EXPECT_EQ(g_cPool.m_nTotalNum, 0);
}

// Only slot numbers 0 to 7 are accepted. GetBoardDesc also refuses a valid slot number that holds
// no board.
TEST_F(PoolTest, BadSlotNumbersAreRefused)
{
    CalPoints p = PipelineHarness::GridPoints();
    for (int seq : {-1, 8, 100})
        EXPECT_EQ(g_cPool.SetCalInfo(seq, 17, p.data()), -1) << seq;
    char a[64], b[64], c[64], d[64];
    EXPECT_EQ(g_cPool.GetBoardDesc(-1, a, b, c, d), -1);
    EXPECT_EQ(g_cPool.GetBoardDesc(8, a, b, c, d), -1);
    EXPECT_EQ(g_cPool.GetBoardDesc(0, a, b, c, d), -1); // free slot
}

// ---- SetCalInfo ------------------------------------------------------------

class SetCalInfoTest : public PoolTest {
protected:
    // Every SetCalInfo test starts with one board, 601, whose slot is stored in seq.
    void SetUp() override
    {
        ASSERT_EQ(Add(601), 0);
        seq = g_cPool.GetSeq(601);
    }
    const CALIBRATEINFO &cal() const { return g_cPool.CalInfo[seq]; }
    int seq = -1;
};

// Outer points lie 900 from the centre (1000,1000). Each standard point extends its raw point
// outward by a fifteenth of the offset from the centre, with integer division truncating toward
// zero.
TEST_F(SetCalInfoTest, GoldenStandardPointsAndSlopes)
{
    CalPoints p = PipelineHarness::GridPoints();
    p[0] = {1000, 1000};
    p[2] = {1000, 100}; // straight up: R1 = 0
    p[8] = {100, 1000};
    p[6] = {1000, 1900};
    p[4] = {1029, 1000}; // 29 is not a multiple of 15
    p[1] = {100, 100};
    p[3] = {1900, 100};
    p[5] = {1900, 1900};
    p[7] = {100, 1900};
    ASSERT_EQ(g_cPool.SetCalInfo(seq, 17, p.data()), 0);
    EXPECT_EQ(cal().IsCalibrateOK, 1);
    // nUDFlag is 1 because the top centre (y 100) lies above the centre. nRLFlag is 1 because the
    // left middle (x 100) lies left of it.
    EXPECT_EQ(cal().nUDFlag, 1);
    EXPECT_EQ(cal().nRLFlag, 1);
    EXPECT_DOUBLE_EQ(cal().R1, 0.0);
    EXPECT_EQ(cal().StandardPoints[2].y, 40); // 100 + (-900)/15
    EXPECT_EQ(cal().StandardPoints[2].x, 1000);
    EXPECT_EQ(cal().StandardPoints[4].x, 1030); // 1029 + 29/15
    EXPECT_EQ(cal().StandardPoints[8].x, 40);
    // The top-left corner is offset -900 in both axes, so each coordinate moves by -60 to 40.
    EXPECT_EQ(cal().StandardPoints[1].x, 100 + (100 - 1000) / 15);
    EXPECT_EQ(cal().StandardPoints[1].y, 100 + (100 - 1000) / 15);
    EXPECT_EQ(cal().Points[16].x, 0);

    // -29 moves the other way by one.
    p[4] = {971, 1000};
    // Putting the left middle point right of the centre marks the board as mirrored, so nRLFlag
    // drops to 0.
    p[8] = {1900, 1000}; // mirrored board
    ASSERT_EQ(g_cPool.SetCalInfo(seq, 17, p.data()), 0);
    // -29/15 truncates to -1, so 971 becomes 970.
    EXPECT_EQ(cal().StandardPoints[4].x, 971 - 1);
    EXPECT_EQ(cal().nRLFlag, 0);
}

// A centre point at (0,0) or (65535,65535) leaves the board not calibrated. A centre with only one
// coordinate at either value is accepted.
TEST_F(SetCalInfoTest, NotCalibratedSentinelsAndPointCount)
{
    CalPoints p = PipelineHarness::GridPoints();
    ASSERT_EQ(g_cPool.SetCalInfo(seq, 17, p.data()), 0);
    ASSERT_EQ(cal().IsCalibrateOK, 1);

    // A call with 16 points is refused with -1 and keeps the earlier calibration.
    EXPECT_EQ(g_cPool.SetCalInfo(seq, 16, p.data()), -1);
    EXPECT_EQ(cal().IsCalibrateOK, 1);

    struct Row {
        CALPOINT p0;
        int ok;
    } rows[] = {{{0, 0}, 0}, {{65535, 65535}, 0}, {{0, 5}, 1}, {{65535, 0}, 1}};
    for (const Row &r : rows) {
        CalPoints q = PipelineHarness::GridPoints();
        // Keep the centre lines sound around the new centre.
        q[0] = r.p0;
        // The other eight points sit 3000 around each trial centre, so only the centre's value
        // decides the result.
        q[2] = {r.p0.x, r.p0.y - 3000};
        q[6] = {r.p0.x, r.p0.y + 3000};
        q[8] = {r.p0.x - 3000, r.p0.y};
        q[4] = {r.p0.x + 3000, r.p0.y};
        q[1] = {r.p0.x - 3000, r.p0.y - 3000};
        q[3] = {r.p0.x + 3000, r.p0.y - 3000};
        q[5] = {r.p0.x + 3000, r.p0.y + 3000};
        q[7] = {r.p0.x - 3000, r.p0.y + 3000};
        ASSERT_EQ(g_cPool.SetCalInfo(seq, 17, q.data()), 0);
        EXPECT_EQ(cal().IsCalibrateOK, r.ok) << r.p0.x << "," << r.p0.y;
    }
}

// Each row spoils one point so that a centre line has no usable slope or a point lies out of
// range. SetCalInfo still returns 0, but the board stays not calibrated and the harness maps a
// point to x -1.
TEST_F(SetCalInfoTest, DegeneratePointsLeaveTheBoardNotCalibrated)
{
    struct Row {
        const char *what;
        int index;
        CALPOINT value;
    } rows[] = {
        {"top centre level with the centre", 2, {66535, 66535}},
        {"left middle on the centre column", 8, {66535, 30000}},
        {"bottom centre level with the centre", 6, {70000, 66535}},
        {"right middle on the centre column", 4, {66535, 70000}},
        {"top left on the top centre", 1, {66535, 5096}},
        {"a point beyond any board", 5, {2147483647, 2147483647}},
    };
    for (const Row &r : rows) {
        CalPoints p = PipelineHarness::GridPoints();
        p[r.index] = r.value;
        ASSERT_EQ(g_cPool.SetCalInfo(seq, 17, p.data()), 0) << r.what;
        EXPECT_EQ(cal().IsCalibrateOK, 0) << r.what;
        CALPOINT out{-7, -7};
        EXPECT_EQ(PipelineHarness::Map(601, 1000, 1000).x, -1) << r.what;
        (void)out;
    }
}

// Board type 3 also uses points 15 and 16 as quarter points. A quarter point level with the
// quarter line's centre leaves the board not calibrated.
TEST_F(SetCalInfoTest, FourColumnBoardNeedsSoundQuarterPoints)
{
    g_cPool.ConInfo[seq].boardType = 3;
    CalPoints p = PipelineHarness::GridPoints();
    p[15] = {33768, 66535}; // level with the quarter line's centre: no slope
    p[16] = {99302, 5096};
    ASSERT_EQ(g_cPool.SetCalInfo(seq, 17, p.data()), 0);
    EXPECT_EQ(cal().IsCalibrateOK, 0);
    // p[15] now sits straight above the quarter line's centre, which gives a slope of zero for R5.
    p[15] = {33768, 5096};
    ASSERT_EQ(g_cPool.SetCalInfo(seq, 17, p.data()), 0);
    EXPECT_EQ(cal().IsCalibrateOK, 1);
    EXPECT_EQ(cal().StandardPoints[10].x, (66535 + 1001) / 2);
    // The quarter standard point extends y 5096 by a fifteenth of its offset from 66535, as the
    // outer points do.
    EXPECT_EQ(cal().StandardPoints[9].y, 5096 + (5096 - 66535) / 15);
    EXPECT_DOUBLE_EQ(cal().R5, 0.0);
}

// One left-strip setup: key count, key height, width and interval, and whether calibration is
// expected to build the strip geometry.
struct StripCase {
    const char *what;
    int keys;
    int height, width, interval;
    bool built;
};

// googletest calls this to name each parameter in the test output.
void PrintTo(const StripCase &c, std::ostream *os)
{
    *os << c.what;
}

class StripTest : public SetCalInfoTest, public ::testing::WithParamInterface<StripCase> {};

// The strip runs from p[9] (500,1000) to p[10] (520,3000). Calibration scales the configured key
// sizes from these end points and stores them, together with the strip rectangle, in the slot's
// HOTKEYINFO.
TEST_P(StripTest, LeftStripGeometry)
{
    const StripCase &c = GetParam();
    g_strForceKey.hotkeyFlag = 1;
    HOTKEYINFO &hk = g_cPool.HotInfo[seq];
    // The reset zeroes the rectangle and offset, so an unbuilt strip reads 0.
    hk = HOTKEYINFO{};
    hk.expressKey = 1;
    hk.CheckKey = 1;
    hk.nHasLeftKey = c.keys;
    hk.nHeight = c.height;
    hk.nWidth = c.width;
    hk.nInterval = c.interval;
    CalPoints p = PipelineHarness::GridPoints();
    p[9] = {500, 1000};
    p[10] = {520, 3000};
    ASSERT_EQ(g_cPool.SetCalInfo(seq, 17, p.data()), 0);
    EXPECT_EQ(cal().IsCalibrateOK, 1);
    if (!c.built) {
        EXPECT_EQ(hk.LeftRect.left, 0) << c.what;
        EXPECT_EQ(hk.LeftOff, 0) << c.what;
        return;
    }
    // rate = 2000 / 4 / 15; h = 333, w = 666, interval 166.
    EXPECT_EQ(hk.LeftKeySize.height, 333);
    EXPECT_EQ(hk.LeftKeySize.width, 666);
    EXPECT_EQ(hk.LeftKeySize.interval, 166);
    // The rectangle starts one interval above the first end point's y and one key height left of
    // its x.
    EXPECT_EQ(hk.LeftRect.top, 1000 - 166);
    EXPECT_EQ(hk.LeftRect.bottom, 1000 - 166 + 333);
    EXPECT_EQ(hk.LeftRect.left, 500 - 333);
    EXPECT_EQ(hk.LeftRect.right, 500 - 333 + 666);
    EXPECT_EQ(hk.LeftOff, 5);
}

INSTANTIATE_TEST_SUITE_P(Strips, StripTest,
                         ::testing::Values(StripCase{"five keys", 5, 10, 20, 5, true},
                                           StripCase{"one key", 1, 10, 20, 5, false},
                                           StripCase{"zero-sized keys", 5, 0, 0, 0, false},
                                           StripCase{"no keys", 0, 10, 20, 5, false}));

// ---- GetBoardDesc ------------------------------------------------------------

struct DescCase {
    // Board type, connection type, first bytes of firmware type, baud rate and touch count feed
    // the board code.
    int boardType;
    int connectType;
    int fw1; // second firmware-type byte
    int baudrate;
    int touchNum;
    // Copied into g_strForceKey before the board is added. Its first member is hotkeyFlag.
    FORCEKEYINFO force;
    HOTKEYINFO hk;
    // The expected code text, with the two trailing spaces GetBoardDesc produces.
    const char *code;
};

// Builds hotkey settings with only the left, right and level key counts and the key type and count
// set.
HOTKEYINFO Keys(int left, int right, int level, int keyType = 0, int keyNum = 0)
{
    HOTKEYINFO h{};
    h.nHasLeftKey = left;
    h.nHasRightKey = right;
    h.nHasLevelKey = level;
    h.nKeyType = keyType;
    h.nKeyNum = keyNum;
    return h;
}

void PrintTo(const DescCase &c, std::ostream *os)
{
    *os << c.code;
}

class BoardDescTest : public PoolTest, public ::testing::WithParamInterface<DescCase> {};

// The rows cover each board-family prefix and connection kind. Board type 16 and connection type 5
// print X placeholders. With hotkeyFlag 1, Keys(7,0,2) gives the suffix 0L02V107, and hotkeyFlag 2
// starts the suffix with X instead of 0.
TEST_P(BoardDescTest, BoardCode)
{
    const DescCase &c = GetParam();
    g_strForceKey = c.force;
    CONNECTINFO ci = Conn(601, c.boardType, c.connectType);
    ci.firmwareType[1] = static_cast<std::uint8_t>(c.fw1);
    ci.baudrate = c.baudrate;
    ci.nTouchNum = c.touchNum;
    ASSERT_EQ(g_cPool.AddToPool(ci, c.hk, FREQINFO{}), 0);
    // Each output buffer is sized by the matching BOARD_DESC_* length.
    char ver[BOARD_DESC_VER_LEN], fw[BOARD_DESC_FW_LEN], code[BOARD_DESC_CODE_LEN], sn[BOARD_DESC_SERIAL_LEN];
    ASSERT_EQ(g_cPool.GetBoardDesc(g_cPool.GetSeq(601), ver, fw, code, sn), 0);
    EXPECT_STREQ(code, c.code);
}

const FORCEKEYINFO kFlag0{0, 0, 0, 0, 0, 0, 0, 0};
const FORCEKEYINFO kFlag1{1, 0, 0, 0, 0, 0, 0, 0};
const FORCEKEYINFO kFlag2{2, 0, 0, 0, 0, 0, 0, 0};
const FORCEKEYINFO kFlag3{3, 5, 2, 4, 0, 10, 10, 2};

INSTANTIATE_TEST_SUITE_P(Codes, BoardDescTest,
                         ::testing::Values(DescCase{1, 2, 37, 0, 0, kFlag0, Keys(0, 0, 0), "EM-HID-D-00000  "},
                                           DescCase{1, 0, 5, 0, 0, kFlag0, Keys(0, 0, 0), "EM-COM-S-00000  "},
                                           DescCase{0, 2, 0, 0, 0, kFlag0, Keys(0, 0, 0), "IR-HID-D-00000  "},
                                           DescCase{0, 0, 0, 0, 0, kFlag0, Keys(0, 0, 0), "IR-COM-S-00000  "},
                                           DescCase{8, 1, 0, 254, 10, kFlag0, Keys(0, 0, 0), "IRT10-USB-M-00000  "},
                                           DescCase{13, 2, 0, 0, 20, kFlag0, Keys(0, 0, 0), "IR20-HID-M-00000  "},
                                           DescCase{3, 3, 0, 0, 0, kFlag0, Keys(0, 0, 0), "CCD-WCOM-D-00000  "},
                                           DescCase{15, 4, 0, 0, 0, kFlag0, Keys(0, 0, 0), "CAP-WHID-M-00000  "},
                                           DescCase{10, 7, 41, 0, 0, kFlag0, Keys(0, 0, 0), "EM-LAN-D-00000  "},
                                           DescCase{16, 5, 0, 0, 0, kFlag0, Keys(0, 0, 0), "XX-XXX-S-00000  "},
                                           DescCase{0, 2, 0, 0, 0, kFlag1, Keys(0, 0, 0), "IR-HID-D-0L00V000  "},
                                           DescCase{0, 2, 0, 0, 0, kFlag1, Keys(0, 0, 13), "IR-HID-D-0L13V000  "},
                                           DescCase{0, 2, 0, 0, 0, kFlag2, Keys(0, 0, 4), "IR-HID-D-XL04V000  "},
                                           DescCase{0, 2, 0, 0, 0, kFlag1, Keys(6, 6, 0), "IR-HID-D-0L00V306  "},
                                           DescCase{0, 2, 0, 0, 0, kFlag1, Keys(7, 0, 2), "IR-HID-D-0L02V107  "},
                                           DescCase{0, 2, 0, 0, 0, kFlag1, Keys(0, 0, 0, 1, 12), "IR-HID-D-K0012  "},
                                           DescCase{0, 2, 0, 0, 0, kFlag3, Keys(0, 0, 0), "IR-HID-D-0L00V304  "}));

// Firmware bytes print as two uppercase hex digits joined by dots. The serial text is the 30 SN
// characters, a dash and the first 16 BomText characters, even though the SN field has no
// terminator.
TEST_F(PoolTest, BoardDescFirmwareAndSerialTexts)
{
    CONNECTINFO ci = Conn(601);
    const std::uint8_t v[8] = {0x01, 0x2A, 0xFF, 0, 9, 0x10, 0x20, 0x30};
    std::memcpy(ci.firmwareVersion, v, 8);
    std::memset(ci.SN, 'S', CONNECT_SN_LEN); // a full field without a terminator
    std::memcpy(ci.BomText, "BOM1234567890123456", 19);
    ASSERT_EQ(g_cPool.AddToPool(ci, HOTKEYINFO{}, FREQINFO{}), 0);
    char ver[BOARD_DESC_VER_LEN], fw[BOARD_DESC_FW_LEN], code[BOARD_DESC_CODE_LEN], sn[BOARD_DESC_SERIAL_LEN];
    ASSERT_EQ(g_cPool.GetBoardDesc(g_cPool.GetSeq(601), ver, fw, code, sn), 0);
    EXPECT_STREQ(fw, "01.2A.FF.00.09.10.20.30");
    EXPECT_EQ(std::string(sn), std::string(30, 'S') + "-BOM1234567890123");
    EXPECT_EQ(std::strlen(ver), 8u);
}

} // namespace
