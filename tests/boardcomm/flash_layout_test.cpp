/*
 * Checks the byte layout of a single flash data block: calibration points split over three blocks,
 * private bytes with their count and gesture fields, key rectangles, side gains, tube gains, and
 * the serial-number block. Each pack function writes into a FLASH_DATA_LEN buffer, and the
 * matching unpack function reads it back. The AutoCalibrate fixture covers deriving scale factors
 * and offsets from four corner points, which depends on the global g_nNoDriverMultipleValue, so it
 * saves and restores that global.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "boardcomm/flash_layout.h"
#include "foundation/config_globals.h"

namespace {

using Block = std::vector<uint8_t>;

Block NewBlock(uint8_t fill = 0xEE)
{
    // Filled with 0xEE, so a byte the packer writes as zero can be told apart from one it never
    // touched.
    return Block(FLASH_DATA_LEN, fill);
}

TEST(FlashLayout, CalibrationPointsAreBigEndianAndSplitOverThreeBlocks)
{
    CALPOINT pts[17];
    // Each point gets different bytes. Point 5's x is 0x1234 + 0x505 = 0x1739, so block 0x41 must
    // start 0x17, 0x39. Point 11's y is 0x0A16.
    for (int i = 0; i < 17; ++i)
        pts[i] = {0x1234 + i * 0x101, 0x0A0B + i};
    Block b0 = NewBlock(), b1 = NewBlock(), b2 = NewBlock();
    // The same 17-point array is passed each time; the group number (0, 1 or 2) picks which points
    // go into that block.
    FlashPackCalGroup(0, 42, pts, b0.data());
    FlashPackCalGroup(1, 42, pts, b1.data());
    FlashPackCalGroup(2, 42, pts, b2.data());

    // Block 0 holds the count in byte 0, then points 0 to 4 at four bytes each (bytes 1 to 20): x
    // high, x low, y high, y low.
    EXPECT_EQ(b0[0], 42); // the flash write count
    EXPECT_EQ(b0[1], 0x12);
    EXPECT_EQ(b0[2], 0x34);
    EXPECT_EQ(b0[3], 0x0A);
    EXPECT_EQ(b0[4], 0x0B);
    // Point 5 opens block 0x41 at d0; point 11 opens block 0x42.
    EXPECT_EQ(b1[0], (0x1234 + 5 * 0x101) >> 8);
    EXPECT_EQ(b1[1], (0x1234 + 5 * 0x101) & 0xFF);
    EXPECT_EQ(b2[2], (0x0A0B + 11) >> 8);
    EXPECT_EQ(b2[3], (0x0A0B + 11) & 0xFF);
    // Nothing after the group's points.
    EXPECT_EQ(b0[21], 0);
    // Block 1 holds the six points 5 to 10 in bytes 0 to 23.
    EXPECT_EQ(b1[24], 0);

    CALPOINT back[17] = {};
    FlashUnpackCalGroup(0, b0.data(), back);
    FlashUnpackCalGroup(1, b1.data(), back);
    // Each block unpacks into its own slots of the same array, so a full round trip restores all
    // 17 points.
    FlashUnpackCalGroup(2, b2.data(), back);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(back[i].x, pts[i].x) << i;
        EXPECT_EQ(back[i].y, pts[i].y) << i;
    }
}

TEST(FlashLayout, PrivateBytesAreOverwrittenByCountAndGestureFields)
{
    BOARDINFO info = {};
    info.nParmNum = 30;
    for (int i = 0; i < BOARDINFO_PARM_NUM; ++i)
        info.aucParm[i] = static_cast<uint8_t>(0x80 + i);
    info.nSupportGes = 1;
    info.nGesStartY = 0x1122;
    info.nGesEndY = 0x3344;
    Block d = NewBlock();
    // With a count of 30, bytes 0 to 29 are private bytes except byte 26, which holds the count.
    // Byte 31 holds the gesture flag, and bytes 32 to 35 hold the gesture start and end, low byte
    // first (0x1122 becomes 0x22, 0x11). The calibration points above are high byte first.
    FlashPackPrivate(info.aucParm, info.nParmNum, info, d.data());
    EXPECT_EQ(d[0], 0x80);
    EXPECT_EQ(d[25], 0x80 + 25);
    EXPECT_EQ(d[26], 30); // the count, not private byte 26
    EXPECT_EQ(d[29], 0x80 + 29);
    EXPECT_EQ(d[30], 0); // beyond the 30 bytes
    EXPECT_EQ(d[31], 1);
    EXPECT_EQ(d[32], 0x22);
    EXPECT_EQ(d[33], 0x11);
    EXPECT_EQ(d[34], 0x44);
    EXPECT_EQ(d[35], 0x33);
}

TEST(FlashLayout, PrivateCountIsClampedToTheRecordsArray)
{
    // A count the record cannot hold must not copy the fields after aucParm.
    BOARDINFO info = {};
    std::memset(info.aucParm, 0x55, sizeof info.aucParm);
    info.anGain[0] = 0x7A7A7A7A;
    Block d = NewBlock();
    // The count of 60 is over the limit, so it is stored as BOARDINFO_PARM_NUM. Bytes 36 onward
    // stay zero, which shows none of anGain's 0x7A bytes were copied.
    FlashPackPrivate(info.aucParm, 60, info, d.data());
    EXPECT_EQ(d[26], BOARDINFO_PARM_NUM);
    for (int i = 36; i < FLASH_DATA_LEN; ++i)
        EXPECT_EQ(d[i], 0) << i;
    // A negative count is stored as 0, and no private bytes are copied.
    FlashPackPrivate(info.aucParm, -5, info, d.data());
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[26], 0);
}

TEST(FlashLayout, KeyRectangleIsNormalised)
{
    Block d = NewBlock();
    // The corners come in as (900, 700) and (100, 50) and are stored as the smaller x and y first,
    // then the larger. The count 0x1FE keeps only its low byte.
    FlashPackKey(3, 900, 700, 100, 50, 0x11, 0x22, 0x33, 0x1FE, d.data());
    EXPECT_EQ(d[0], 3);
    EXPECT_EQ(FlashGet16(d.data(), 1), 100);
    EXPECT_EQ(FlashGet16(d.data(), 3), 50);
    EXPECT_EQ(FlashGet16(d.data(), 5), 900);
    EXPECT_EQ(FlashGet16(d.data(), 7), 700);
    EXPECT_EQ(d[9], 0x11);
    EXPECT_EQ(d[10], 0x22);
    EXPECT_EQ(d[11], 0x33);
    EXPECT_EQ(d[12], 0xFE); // low byte of the count
}

TEST(FlashLayout, GainsOutsideZeroToSevenAreRefused)
{
    struct Case {
        int gains[4];
        bool ok;
    } cases[] = {
        {{0, 3, 5, 7}, true},
        {{0, 0, 0, 8}, false},
        {{-1, 0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        Block d = NewBlock();
        // Every gain must be in 0 to 7; 8 or -1 makes the call return false.
        EXPECT_EQ(FlashPackIncr(c.gains, d.data()), c.ok);
        if (!c.ok) {
            // A refused record leaves all 0xEE filler bytes in place.
            EXPECT_EQ(d, NewBlock()) << "a refused record packs nothing";
            continue;
        }
        EXPECT_EQ(d[0], 7);
        EXPECT_EQ(d[3], 0);
        int back[4];
        // An accepted record unpacks to the same four gains in the same order.
        FlashUnpackIncr(d.data(), back);
        EXPECT_EQ(std::vector<int>(back, back + 4), std::vector<int>(c.gains, c.gains + 4));
    }
}

TEST(FlashLayout, TubeGainOfErasedBlockIsOne)
{
    Block d(FLASH_DATA_LEN, 0xFF);
    float g[4];
    // An erased block reads as 0xFF in every byte, which is not a usable gain, so each gain comes
    // back as 1.0.
    FlashUnpackTubeGain(d.data(), g);
    for (float f : g)
        EXPECT_FLOAT_EQ(f, 1.0f);
    const float stored[4] = {0.5f, 1.25f, 2.0f, -3.0f};
    std::memcpy(d.data(), stored, sizeof stored); // little-endian like the board
    FlashUnpackTubeGain(d.data(), g);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(g[i], stored[i]);
}

TEST(FlashLayout, SerialNumberStopsAtFirstFF)
{
    struct Case {
        std::vector<uint8_t> data;
        std::string sn;
    } cases[] = {
        {std::vector<uint8_t>(FLASH_DATA_LEN, 0xFF), ""},                  // erased block
        {{'A', 'B', 'C', 'D', 0xFF, 'X'}, "ABCD"},                         // ends at an FF
        {{'S', 'N', '1', 0, 0, 0}, "SN1"},                                 // zero-padded field
        {std::vector<uint8_t>(FLASH_DATA_LEN, 'Z'), std::string(29, 'Z')}, // full field
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> d = c.data;
        d.resize(FLASH_DATA_LEN, 0);
        BOARDINFO info = {};
        // The '?' fill shows the result is always terminated, whether the text ends at 0xFF, at a
        // zero, or at the field's limit.
        std::memset(info.acSerialNum, '?', sizeof info.acSerialNum);
        FlashUnpackSn(d.data(), &info);
        // A block with no 0xFF and no zero gives at most 29 characters.
        EXPECT_EQ(std::string(info.acSerialNum), c.sn);
    }
}

TEST(FlashLayout, SnBlockCarriesTheFieldsAfterTheSerialNumber)
{
    BOARDINFO info = {};
    std::strcpy(info.acSerialNum, "SN-0001");
    std::strcpy(info.acBomNo, "BOM42");
    info.nExpressKey = 0x01020304;
    Block d = NewBlock();
    // The serial number starts at byte 0 and the BOM number at byte 30. nExpressKey starts at byte
    // 48, low byte first, so d[48] is 0x04.
    FlashPackSn(info, d.data());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(d.data())), "SN-0001");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(d.data() + 30)), "BOM42");
    EXPECT_EQ(d[48], 0x04); // nExpressKey follows the 18-byte BOM field
}

class AutoCalibrate : public ::testing::Test {
protected:
    // Each test changes the global scale value, so it is saved and restored.
    void SetUp() override { m_saved = g_nNoDriverMultipleValue; }
    void TearDown() override { g_nNoDriverMultipleValue = m_saved; }
    int m_saved = 0;

    // Points 1, 3, 5 and 7 span the board; the others must not matter.
    static void Fill(CALPOINT *p)
    {
        // Far-off values in the unused points would throw the results off if any of them were
        // read.
        for (int i = 0; i < 17; ++i)
            p[i] = {99999, -99999};
        p[1] = {1000, 2000};
        p[3] = {31001, 2001};
        p[5] = {31000, 20000};
        p[7] = {1002, 20003};
    }
};

// The factors grow with g_nNoDriverMultipleValue: 4096 gives kx 4194, and 1000 gives kx 1024. The
// y span (18001) is narrower than the x span (29999), so ky comes out larger than kx.
TEST_F(AutoCalibrate, FactorsAndOffsetsFromTheFourCorners)
{
    CALPOINT p[17];
    Fill(p);
    g_nNoDriverMultipleValue = 4096;
    AUTOCALIPARAM out = {};
    CalcAutoCalibrateParams(p, &out);
    // xs1 1001, xs2 31000, ys1 2000, ys2 20001.
    EXPECT_EQ(out.kx, 4194);
    EXPECT_EQ(out.ky, 6990);
    // The offsets are stored as magnitudes, truncated toward zero.
    EXPECT_EQ(out.xoffset, 1);    // |trunc(-1.52)|
    EXPECT_EQ(out.yoffset, 2389); // |trunc(-2389.5)|

    g_nNoDriverMultipleValue = 1000;
    CalcAutoCalibrateParams(p, &out);
    EXPECT_EQ(out.kx, 1024);
}

// When all four corners coincide the span is zero. Both factors then come out 0 rather than
// dividing by zero, and both offsets come out 1023.
TEST_F(AutoCalibrate, EqualSidesGiveZeroFactor)
{
    CALPOINT p[17] = {};
    p[1] = p[3] = p[5] = p[7] = {500, 500};
    // Starting every field at -1 shows that all four are written.
    AUTOCALIPARAM out = {-1, -1, -1, -1};
    CalcAutoCalibrateParams(p, &out);
    EXPECT_EQ(out.kx, 0);
    EXPECT_EQ(out.ky, 0);
    EXPECT_EQ(out.xoffset, 1023);
    EXPECT_EQ(out.yoffset, 1023);
}

} // namespace
