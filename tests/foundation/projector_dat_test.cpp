// projector.dat into the projector table: complete entries counted from 1
// without gaps, the serial slot and the code slots, the texts kept, names in
// the local code page.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextCodec>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/projector_dat.h"
#include "foundation/text_codec.h"
#include "support/temp_folders.h"

using namespace tavimo::test;
using Bytes = std::vector<unsigned char>;

namespace {

// Builds section n with a name, three serial keys, a baud rate and two power codes, with any extra
// keys at the end. A null baud drops the Baudrate line; "" leaves it empty.
std::string Entry(int n, const std::string &name, const std::string &extra = "", const char *baud = "9600")
{
    const std::string s = "[" + std::to_string(n) + "]\n";
    std::string e = s + "Name=" + name + "\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\n";
    if (baud)
        e += std::string("Baudrate=") + baud + "\n";
    return e + "PowerOn=02 50 4F 4E 0D\nPowerOff=02 50 4F 46 0D\n" + extra;
}

// Byte 0 of a slot holds the number of code bytes (PowerOn's five codes give cmd[0] == 5), and the
// codes follow it; this returns just the codes.
Bytes Slot(const unsigned char *slot)
{
    return Bytes(slot + 1, slot + 1 + ProjectorSlot_Count(slot));
}

class ProjectorDat : public ::testing::Test {
protected:
    void SetUp() override { folders.useConfigFolder(); }
    void write(const std::string &text) { folders.write("cfg/projector.dat", text); }
    int read()
    {
        // Preset to -7 so that a read which never touches the count can be seen.
        count = -7;
        return ReadProjectorDat(table, &count);
    }
    TempFolders folders;
    PROJECTORINFO table[PROJECTOR_MAX_NUM];
    int count = 0;
};

TEST_F(ProjectorDat, EntriesEndAtTheFirstIncompleteSection)
{
    struct Case {
        const char *name;
        std::string file;
        int result, count;
    } cases[] = {
        {"three entries", Entry(1, "A") + Entry(2, "B") + Entry(3, "C"), -1, 3},
        {"a gap: section 4 is never read", Entry(1, "A") + Entry(2, "B") + Entry(4, "D"), -1, 2},
        {"no Baudrate ends the table", Entry(1, "A") + Entry(2, "B", "", nullptr) + Entry(3, "C"), -1, 1},
        {"an empty Baudrate too", Entry(1, "A", "", "") + Entry(2, "B"), -1, 0},
        {"an empty StopBit", "[1]\nName=A\nCheckBit=0x00\nLenBit=0x00\nStopBit=\nBaudrate=9600\n", -1, 0},
        {"a name of blanks", Entry(1, "   ") + Entry(2, "B"), -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.file);
        EXPECT_EQ(read(), c.result);
        EXPECT_EQ(count, c.count);
    }
    std::string all;
    // 33 complete sections fill 32 entries and return 0, with "M32" in the last one.
    for (int n = 1; n <= 33; ++n)
        all += Entry(n, "M" + std::to_string(n));
    write(all);
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(count, 32);
    EXPECT_STREQ(table[31].name, "M32");
}

TEST_F(ProjectorDat, MissingFileLeavesTheCount)
{
    // Without a file the read fails and leaves the count as it was.
    EXPECT_EQ(read(), -1);
    EXPECT_EQ(count, -7);
}

TEST_F(ProjectorDat, SerialSlotCodesAndTexts)
{
    // Worked serial bytes: after the leading 6, the slot holds CheckBit, LenBit and StopBit, then
    // the baud rate low byte first. 115200 is 0x01C200, so the last three bytes are 00 C2 01. In
    // entry 2, 9600 gives 80 25 00, and "0xC0 / even", "08" and "0x1" become C0, 08 and 01.
    write(Entry(1, "Hall / left wall", "RGBInput=01  02\nHDMInput=  aa 0x0B zz  \nStandbyNormal=\n", "115200 / fast") +
          "[2]\nName=B\nCheckBit=0xC0 / even\nLenBit=08\nStopBit=0x1\nBaudrate=9600\n");
    read();
    ASSERT_EQ(count, 2);
    const PROJECTORINFO &a = table[0];
    EXPECT_STREQ(a.name, "Hall") << "the name is cut at its comment";
    EXPECT_EQ(Bytes(a.serial, a.serial + 7), (Bytes{6, 0x00, 0x00, 0x00, 0x00, 0xC2, 0x01}));
    EXPECT_EQ(a.text[PJT_TEXT_BAUDRATE], "115200");
    EXPECT_EQ(Slot(a.cmd[PJT_POWER_ON]), (Bytes{0x02, 0x50, 0x4F, 0x4E, 0x0D}));
    EXPECT_EQ(a.cmd[PJT_POWER_ON][0], 5);
    EXPECT_EQ(Slot(a.cmd[PJT_RGB_INPUT]), (Bytes{0x01, 0x00, 0x02})) << "two blanks hold a 0";
    // The code text is trimmed; "0x0B" is accepted with its prefix, and "zz" becomes 0.
    EXPECT_EQ(Slot(a.cmd[PJT_HDM_INPUT]), (Bytes{0xAA, 0x0B, 0x00}));
    EXPECT_EQ(a.text[PJT_TEXT_HDM_INPUT], "aa 0x0B zz") << "the code text as stored";
    // An empty code leaves a slot with a count of 0.
    EXPECT_EQ(a.cmd[PJT_STANDBY_NORMAL][0], 0);

    const PROJECTORINFO &b = table[1];
    EXPECT_EQ(Bytes(b.serial, b.serial + 7), (Bytes{6, 0xC0, 0x08, 0x01, 0x80, 0x25, 0x00}));
    EXPECT_EQ(b.text[PJT_TEXT_CHECK_BIT], "0xC0");
    EXPECT_EQ(b.text[PJT_TEXT_LEN_BIT], "08");
    EXPECT_EQ(b.text[PJT_TEXT_BAUDRATE], "9600");
}

TEST_F(ProjectorDat, AnEmptyCodeEmptiesTheSlotOfAnEarlierRead)
{
    write(Entry(1, "A", "ECOECO=11 22 33\n"));
    read();
    ASSERT_EQ(Slot(table[0].cmd[PJT_ECO_ECO]), (Bytes{0x11, 0x22, 0x33}));
    write(Entry(1, "B", "ECOECO=\n"));
    read();
    EXPECT_EQ(count, 1);
    // The whole slot, count and code bytes alike, is zeroed, so no code from the earlier read is
    // left behind.
    EXPECT_EQ(Bytes(table[0].cmd[PJT_ECO_ECO], table[0].cmd[PJT_ECO_ECO] + PROJECTOR_SLOT_LEN),
              Bytes(PROJECTOR_SLOT_LEN, 0));
}

TEST_F(ProjectorDat, NamesInTheLocalCodePage)
{
    const QString cjk = QString::fromUtf8("教室投影机 甲");
    // 21 three-byte characters: 63 bytes fit; 22 are cut whole, never mid-character.
    const QString long21 = QString(21, QChar(0x6295));
    const QString long22 = QString(22, QChar(0x6295));
    write(Entry(1, SystemCodec()->fromUnicode(cjk).toStdString()) +
          Entry(2, SystemCodec()->fromUnicode(long21).toStdString()) +
          Entry(3, SystemCodec()->fromUnicode(long22).toStdString()));
    read();
    ASSERT_EQ(count, 3);
    EXPECT_EQ(ProjectorName_Get(table[0]), cjk);
    EXPECT_EQ(ProjectorName_Get(table[1]), long21);
    EXPECT_EQ(ProjectorName_Get(table[2]), long21);
    // 63 bytes hold 21 whole characters; the 22nd would need three more bytes, so it is dropped
    // whole.
    EXPECT_EQ(std::strlen(table[2].name), 63u);
}

TEST_F(ProjectorDat, AFileFromAChineseCodePageReadsInIt)
{
    // 106 is the MIB of UTF-8.
    if (SystemCodec()->mibEnum() != 106)
        GTEST_SKIP() << "the local code page is not UTF-8";
    const std::string gbk = "\xCD\xB6\xD3\xB0\xBB\xFA"; // 投影机
    struct Case {
        const char *name;
        std::string file;
        const char *codec;
        const char *first, *second;
    } cases[] = {
        {"UTF-8 names", Entry(1, "投影机") + Entry(2, "Hall"), "UTF-8", "投影机", "Hall"},
        {"a GBK name makes the whole file GBK", Entry(1, "Hall") + Entry(2, gbk + " A"), "GBK", "Hall", "投影机 A"},
        {"ASCII only", Entry(1, "Hall") + Entry(2, "Lab"), "UTF-8", "Hall", "Lab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The codec is chosen for the whole file, so a single GBK name makes every name read as
        // GBK, and a file of plain ASCII reads as UTF-8.
        EXPECT_EQ(ProjectorDatCodec(QByteArray::fromStdString(c.file))->name(), QByteArray(c.codec));
        write(c.file);
        read();
        ASSERT_EQ(count, 2);
        EXPECT_EQ(ProjectorName_Get(table[0]), QString::fromUtf8(c.first));
        EXPECT_EQ(ProjectorName_Get(table[1]), QString::fromUtf8(c.second));
        // The record holds the name in the local code page, for the module.
        EXPECT_STREQ(table[1].name, c.second);
    }
}

TEST_F(ProjectorDat, ShippedDefaultFileHoldsCompleteModels)
{
    // The default file from the build folder; each of its models must come with power-on and
    // power-off codes.
    QFile shipped(QStringLiteral(TAVIMO_BUILD_DIR "/Config/projector.dat"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    write(shipped.readAll().toStdString());
    read();
    EXPECT_GE(count, 1);
    for (int i = 0; i < count; ++i) {
        EXPECT_GT(ProjectorSlot_Count(table[i].cmd[PJT_POWER_ON]), 0) << i;
        EXPECT_GT(ProjectorSlot_Count(table[i].cmd[PJT_POWER_OFF]), 0) << i;
    }
}

} // namespace
