/*
 * Tests the functions that derive a board's hotkey layout, hardware flags, serial prefix and
 * frequency window from a CONNECTINFO. Board builds a zeroed CONNECTINFO that differs only in type
 * and subtype. Prepared fills a HOTKEYINFO with 0x5A bytes, so a field still reading 0x5A5A5A5A
 * was left alone and a zero was cleared. The hotkey checks read HOTKEYINFO as consecutive ints, so
 * they rely on its first 34 fields being int-sized. The IR case also depends on the globals
 * g_com_nIRXCount and g_com_nIRYCount, which each test sets before the call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "boardcomm/hid_board_class.h"
#include "boardcomm/hid_commands.h"

namespace {

HOTKEYINFO Prepared()
{
    HOTKEYINFO h;
    std::memset(&h, 0x5A, sizeof h); // fields the rules leave must keep this
    return h;
}

// Value-initialised, so every field other than the two set here starts at zero and cannot steer
// the call.
CONNECTINFO Board(int type, int subType)
{
    CONNECTINFO c{};
    c.boardType = type;
    c.subType = subType;
    return c;
}

} // namespace

TEST(HidBoardClass, IRHotkeyLayoutBySubType)
{
    g_com_nIRXCount = 160;
    g_com_nIRYCount = 90; // r = 1.777..: r x 82 = 145.8, r x 7 = 12.44
    const struct {
        int subType;
        int v[10];
    } rows[] = {
        {0x3175, {104, 1, 0, 13, 13, 13, 11, 145, 67, 0}}, {0x3282, {2, 1, 0, 12, 12, 12, 0, 145, 67, 0}},
        {0x3283, {6, 1, 0, 15, 15, 15, 0, 12, 7, 0}},      {0x3284, {4, 1, 0, 23, 23, 23, 0, 12, 7, 0}},
        {0x3285, {3, 1, 0, 25, 25, 25, 0, 12, 7, 0}},      {0x3296, {2, 1, 0, 12, 12, 0, 0, 50, 30, 0}},
        {0x3297, {6, 1, 0, 15, 15, 0, 0, 12, 7, 0}},       {0x3298, {4, 1, 0, 23, 25, 0, 0, 12, 7, 0}},
        {0x3299, {3, 1, 0, 25, 25, 0, 0, 12, 7, 0}},       {0x3125, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Each row fixes fields 1 to 10 exactly, expects fields 11 to 25 zeroed and fields 26 to 34
    // kept. Subtype 0x3125 expects zeros throughout its first ten, so the call clears that record
    // rather than leaving the fill.
    for (const auto &row : rows) {
        CONNECTINFO c = Board(BOARD_TYPE_IR, row.subType);
        HOTKEYINFO h = Prepared();
        HID_SetHotkeyInfo(&c, &h);
        // Indexing the record as an int array is what lets one loop address fields by number; it
        // holds only while the leading fields stay int-sized.
        const int *f = reinterpret_cast<const int *>(&h);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(f[i], row.v[i]) << std::hex << row.subType << " field " << std::dec << i + 1;
        for (int i = 10; i < 25; ++i)
            EXPECT_EQ(f[i], 0) << "field " << i + 1 << " is cleared";
        for (int i = 25; i < 34; ++i)
            EXPECT_EQ(f[i], 0x5A5A5A5A) << "field " << i + 1 << " is carried";
    }
}

TEST(HidBoardClass, NoTubeCountsLeavesTheIRLayoutAlone)
{
    g_com_nIRXCount = 160;
    // With a zero Y count there is no ratio to scale by, and the record must stay exactly as
    // Prepared filled it.
    g_com_nIRYCount = 0;
    CONNECTINFO c = Board(BOARD_TYPE_IR, 0x3175);
    HOTKEYINFO h = Prepared();
    HID_SetHotkeyInfo(&c, &h);
    EXPECT_EQ(h.expressKey, 0x5A5A5A5A);
}

TEST(HidBoardClass, TMCCDLayoutAndOtherTypes)
{
    CONNECTINFO c = Board(BOARD_TYPE_TMCCD, 0x1234);
    HOTKEYINFO h = Prepared();
    HID_SetHotkeyInfo(&c, &h);
    // The TMCCD layout is fixed and ignores the subtype; memcmp covers only the first ten ints, 40
    // bytes with 4-byte ints.
    const int want[10] = {6, 1, 0, 15, 15, 15, 0, 100, 100, 10};
    EXPECT_EQ(0, std::memcmp(&h, want, sizeof want));
    EXPECT_EQ(h.LevelOff, 0);

    // Type 3 and these named types take no branch, so even the first field keeps the fill.
    const int others[] = {3, BOARD_TYPE_MULTI_IR, BOARD_TYPE_TMCCD2, BOARD_TYPE_CAPACITIVE, BOARD_TYPE_OEM};
    for (int type : others) {
        CONNECTINFO other = Board(type, 0);
        HOTKEYINFO untouched = Prepared();
        HID_SetHotkeyInfo(&other, &untouched);
        EXPECT_EQ(untouched.expressKey, 0x5A5A5A5A) << type;
    }
    // Either pointer may be null; these calls pass only if they return without touching memory.
    HID_SetHotkeyInfo(nullptr, &h);
    HID_SetHotkeyInfo(&c, nullptr);
}

TEST(HidBoardClass, HardwareInfoFlagsAndSerialPrefix)
{
    const struct {
        int type, subType;
        const char *oldSN;
        int calibrateFlag, family;
        const char *sn;
    } rows[] = {
        {BOARD_TYPE_IR, 0x3175, "ABCDEFGHIJKL", 1, 256, "3175-ABCDEFGHI"},
        {BOARD_TYPE_IR, 0x3283, "12", 1, 256, "3283-12"},
        {BOARD_TYPE_IR, 0x3299, "", 1, 256, "3299-"},
        {BOARD_TYPE_IR, 0x3125, "SN0001", 0, 0, "3125-SN0001"},
        {BOARD_TYPE_IR, 0x3286, "X", 0, 0, "3286-X"},
        {BOARD_TYPE_EM, 0xab, "ABCDEFGHIJKL", 7, 9, "AB-ABCDEFGHI"}, // EM: only the serial changes
    };
    // For IR, the listed subtypes get calibrateFlag 1 and family 256, while 0x3125 and 0x3286 get
    // 0 and 0. Every serial becomes the subtype in upper-case hex, a hyphen and at most nine old
    // characters, so "ABCDEFGHIJKL" under 0x3175 gives "3175-ABCDEFGHI". EM keeps the preset 7 and
    // 9.
    for (const auto &r : rows) {
        CONNECTINFO c = Board(r.type, r.subType);
        c.calibrateFlag = 7;
        c.nFamilyParam = 9;
        std::snprintf(c.SN, sizeof c.SN, "%s", r.oldSN);
        HID_SetHardwareInfo(&c);
        EXPECT_EQ(c.calibrateFlag, r.calibrateFlag) << r.sn;
        EXPECT_EQ(c.nFamilyParam, r.family) << r.sn;
        EXPECT_STREQ(c.SN, r.sn);
    }
    // A serial filling the whole field without a terminator is read safely.
    CONNECTINFO c = Board(BOARD_TYPE_IR, 0x3175);
    // SN holds no terminator here, so the nine characters must come from a bounded read of the
    // field; BomText is filled as well so that any change to it would show.
    std::memset(c.SN, 'Z', sizeof c.SN);
    std::memset(c.BomText, 'B', sizeof c.BomText);
    HID_SetHardwareInfo(&c);
    EXPECT_STREQ(c.SN, "3175-ZZZZZZZZZ");
    EXPECT_EQ(c.BomText[0], 'B');
}

TEST(HidBoardClass, FrequencyWindowsOnlyForEMBoards)
{
    // For EMIR the call both sets the EM pen kind in firmwareType[1] and fills the frequency
    // window; for IR it must change neither.
    CONNECTINFO c = Board(BOARD_TYPE_EMIR, 0);
    FREQINFO f;
    std::memset(&f, 0x11, sizeof f);
    HID_SetFREQInfo(&c, &f);
    EXPECT_EQ(c.firmwareType[1], 41); // the composite board's EM pen kind
    EXPECT_EQ(f.nFREQ_PENUP_MIN, 23422);

    std::memset(&f, 0x11, sizeof f);
    CONNECTINFO ir = Board(BOARD_TYPE_IR, 0);
    ir.firmwareType[1] = 3;
    HID_SetFREQInfo(&ir, &f);
    EXPECT_EQ(ir.firmwareType[1], 3);
    EXPECT_EQ(f.nFREQ_PENUP_MIN, 0x11111111);
    // Null inputs must be ignored without a fault.
    HID_SetFREQInfo(nullptr, &f);
    HID_SetFREQInfo(&c, nullptr);
}
