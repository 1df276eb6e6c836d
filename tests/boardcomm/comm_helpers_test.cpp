/*
 * Checks the small communication helpers against the fake clock and the shared globals:
 * elapsed-time arithmetic, hex dumps, serial port paths by number and by table index, numeric
 * scaling, the position-rate transform, and the screen extent read from a pooled board's
 * calibration points. Tests that change g_com_anValidWBCom, g_afEM2IRPosRate or g_cPool undo their
 * own changes before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "boardcomm/comm_helpers.h"
#include "foundation/config_globals.h"
#include "foundation/ms_clock.h"
#include "support/fake_clock.h"
#include "touch/connect_pool.h"

using tavimo::test::FakeClock;

TEST(CommHelpers, ElapsedMsIsMonotonicAndNeverNegative)
{
    FakeClock clock;
    const int64_t stamp = GetTickMs();
    clock.advance(10);
    EXPECT_EQ(GetElapsedMs(stamp), 10);
    // A negative stamp gives 0.
    EXPECT_EQ(GetElapsedMs(-5), 0);
    // The stamp clock may drop back at midnight; intervals do not follow it.
    clock.setLocalTime({2015, 7, 9, 23, 59, 59, 990});
    const int64_t before = GetTickMs();
    clock.advance(20);
    EXPECT_EQ(GetElapsedMs(before), 20);
}

TEST(CommHelpers, HexDumpRendersAtMost65Bytes)
{
    unsigned char bytes[70];
    for (int i = 0; i < 70; ++i)
        bytes[i] = static_cast<unsigned char>(i * 3);
    // Each byte renders as two hex digits and a space. Of 70 bytes only 65 are shown, the last
    // being byte 64 = 192 = 0xC0, and bytes[28] is 84 = 0x54. A null, zero or negative input gives
    // nullptr.
    const std::string text = HexDump(bytes, 70);
    EXPECT_EQ(text.size(), 65u * 3);
    EXPECT_EQ(text.substr(0, 12), "00 03 06 09 ");
    EXPECT_EQ(text.substr(64 * 3), "C0 ");
    EXPECT_STREQ(HexDump(bytes + 28, 1), "54 ");
    EXPECT_EQ(HexDump(nullptr, 4), nullptr);
    EXPECT_EQ(HexDump(bytes, 0), nullptr);
    EXPECT_EQ(HexDump(bytes, -1), nullptr);
}

TEST(CommHelpers, ComPaths)
{
    char path[COM_PATH_LEN];
    // Numbers map to device names: 5 gives ttyS4, 33 gives ttyUSB0 and 160 gives ttyACM63. 161 and
    // -1 are refused, while 0 returns 0 with an empty path.
    EXPECT_EQ(MakeComPath(5, path), 0);
    EXPECT_STREQ(path, "/dev/ttyS4");
    EXPECT_EQ(MakeComPath(33, path), 0);
    EXPECT_STREQ(path, "/dev/ttyUSB0");
    EXPECT_EQ(MakeComPath(160, path), 0);
    EXPECT_STREQ(path, "/dev/ttyACM63");
    EXPECT_EQ(MakeComPath(161, path), -1);
    EXPECT_EQ(MakeComPath(0, path), 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(MakeComPath(-1, path), -1);
    EXPECT_EQ(MakeComPath(3, nullptr), -1);

    // Every table entry is cleared to -1, then two are set. An entry yields a com number whose
    // path is built as above (12 gives ttyS11), and a -1 entry gives -1 with the path emptied.
    for (int i = 0; i < VALID_WB_COM_NUM; ++i)
        g_com_anValidWBCom[i] = -1;
    g_com_anValidWBCom[0] = 12;
    g_com_anValidWBCom[7] = 3;
    std::strcpy(path, "junk");
    EXPECT_EQ(MakeComPathByIndex(0, path), 12);
    EXPECT_STREQ(path, "/dev/ttyS11");
    EXPECT_EQ(MakeComPathByIndex(7, path), 3);
    EXPECT_STREQ(path, "/dev/ttyS2");
    EXPECT_EQ(MakeComPathByIndex(1, path), -1);
    EXPECT_STREQ(path, "");
    // Indexes outside the table are refused, not read.
    std::strcpy(path, "kept");
    EXPECT_EQ(MakeComPathByIndex(8, path), -1);
    EXPECT_EQ(MakeComPathByIndex(-1, path), -1);
    EXPECT_EQ(MakeComPathByIndex(1000, path), -1);
    EXPECT_STREQ(path, "kept");
    EXPECT_EQ(MakeComPathByIndex(0, nullptr), -1);
    g_com_anValidWBCom[0] = g_com_anValidWBCom[7] = -1;
}

TEST(CommHelpers, NumericConversions)
{
    // The result is a / b times the scale, truncated, so 1/3 of 100 is 33. A zero divisor, or a
    // quotient too large for an int, gives 0.
    EXPECT_EQ(ScaleByRatio(2.5f, 0.0f, 100), 0);
    EXPECT_EQ(ScaleByRatio(1.0f, 3.0f, 100), 33);
    EXPECT_EQ(ScaleByRatio(-1.0f, 3.0f, 100), -33);
    EXPECT_EQ(ScaleByRatio(1e30f, 1e-30f, 100), 0); // no integer to give
    const float f = 2.25f;
    EXPECT_FLOAT_EQ(GetFloatValue(&f), 2.25f);
    EXPECT_FLOAT_EQ(GetFloatValue(nullptr), 0.0f);
}

TEST(CommHelpers, PosRateTransform)
{
    float saved[8];
    std::memcpy(saved, g_afEM2IRPosRate, sizeof saved);
    const float identity[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    std::memcpy(g_afEM2IRPosRate, identity, sizeof identity);
    CALPOINT p{};
    PosRateTransform(1234, 5678, &p);
    EXPECT_EQ(p.x, 1234);
    EXPECT_EQ(p.y, 5678);
    // Each output is r0*x + r1*y + r2*x*y + r3 from its four rates, so x = 50 + 50 + 0.001*20000 +
    // 10 = 130.
    const float rates[8] = {0.5f, 0.25f, 0.001f, 10.0f, -1.0f, 2.0f, 0.0f, -3.7f};
    std::memcpy(g_afEM2IRPosRate, rates, sizeof rates);
    PosRateTransform(100, 200, &p);
    EXPECT_EQ(p.x, 50 + 50 + 20 + 10);
    EXPECT_EQ(p.y, 296); // -100 + 400 - 3.7 = 296.3, truncated
    // A null output point leaves nothing to check; the call only has to return.
    PosRateTransform(1, 1, nullptr);
    std::memcpy(g_afEM2IRPosRate, saved, sizeof saved);
}

TEST(CommHelpers, ScreenExtentNeedsOutsAndABoardInThePool)
{
    int x = 7, y = 7;
    EXPECT_EQ(COM_IRGetRealScreenXY(601, nullptr, &y), -1);
    EXPECT_EQ(COM_IRGetRealScreenXY(601, &x, nullptr), -1);
    EXPECT_EQ(COM_IRGetRealScreenXY(699, &x, &y), -1); // no such connection
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 7);
}

TEST(CommHelpers, ScreenExtentOfACalibratedBoard)
{
    CONNECTINFO ci{};
    ci.comNo = 605;
    ASSERT_EQ(g_cPool.AddToPool(ci, HOTKEYINFO{}, FREQINFO{}), 0);
    {
        // The block ends, releasing the pool lock, before COM_IRGetRealScreenXY runs.
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        CALPOINT *sp = g_cPool.CalInfo[g_cPool.GetSeq(605)].StandardPoints;
        sp[0] = {30000, 2000};
        sp[2] = {1000, 2100}; // a mirrored board: the distance counts
        sp[6] = {30100, 28000};
    }
    // The width is |sp[2].x - sp[0].x| = 29000 and the height is sp[6].y - sp[0].y = 26000.
    int x = 0, y = 0;
    EXPECT_EQ(COM_IRGetRealScreenXY(605, &x, &y), 0);
    EXPECT_EQ(x, 29000);
    EXPECT_EQ(y, 26000);
    g_cPool.RemoveFromPool(605);
    EXPECT_EQ(COM_IRGetRealScreenXY(605, &x, &y), -1);
}
