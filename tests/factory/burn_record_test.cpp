/*
 * Checks how a board-model file becomes the burn record, comparing each byte with a golden record
 * laid out by hand; it also covers putting a serial number in that record, files refused as
 * unreadable, incomplete or out of range, the general configuration's key entries, the
 * board-information listing, private configuration packages and the conversion between key-table
 * forms. Each fixture test first writes the key tables to a temporary folder and loads them with
 * LoadFactoryTables, then resets them afterwards. The golden record is compared with the raw bytes
 * of the record, so any change to the record's layout or to the reader shows up as the first
 * offset that differs.
 */
#include "factory/burn_record.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "factory/board_tables.h"
#include "factory/factory_files.h"
#include "foundation/misc_helpers.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes &b, size_t at, int32_t v)
{
    // Copies the value in host byte order, the same order as the record's ints in memory.
    std::memcpy(&b[at], &v, 4);
}

void PutText(Bytes &b, size_t at, const char *s)
{
    // No terminator is copied; the zeros already in the buffer end the text.
    std::memcpy(&b[at], s, std::strlen(s));
}

class BurnRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        WriteKeyTables(dir.path());
        LoadFactoryTables(dir.path());
    }
    void TearDown() override { ResetFactoryTables(); }

    // Writing under the same name replaces the earlier file.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.path() + "/" + name;
        WriteFile(path, bytes);
        return path;
    }

    QTemporaryDir dir;
};

// The record the board-model file above must give, laid out byte by byte
// from the offsets the bootloaders read: board information, key table,
// general configuration with its length and checksum.
Bytes GoldenRecord()
{
    // 12636 bytes is sizeof BURNRECORD, as the size check in the first test confirms.
    Bytes r(12636, 0);
    // Board information (0).
    PutText(r, 0, "0086 WIDE");
    Put32(r, 20, 0);
    PutText(r, 24, "ABCDEFGH000001");
    PutText(r, 54, "BOM-1234");
    // 34 ints from offset 72 end at 72 + 4 * 34 = 208, where the port bytes begin.
    const int32_t ints[] = {4, 3, 0, 0, 200, 100, 50, 2, 0, 100,   200,   30000, 31000, 1000, 2000, 1000, 2300,
                            0, 0, 0, 0, 0,   0,   0,  0, 1, 28000, 32000, 10,    1,     4000, 4096, 0,    0};
    for (size_t i = 0; i < sizeof ints / 4; ++i)
        Put32(r, 72 + 4 * i, ints[i]);
    const uint8_t pins[] = {0x42, 5, 1, 0x42, 6, 0x42, 7, 1};
    std::memcpy(&r[208], pins, sizeof pins);
    Put32(r, 216, 28000);
    Put32(r, 220, 32000);
    const uint8_t pen[] = {0x43, 12, 0x43, 11, 0x42, 2, 1, 0xFF};
    std::memcpy(&r[224], pen, sizeof pen);
    // An extra-parameter count of 3 at 232, followed by the three one-byte values 9, 8 and 7.
    Put32(r, 232, 3);
    r[236] = 9;
    r[237] = 8;
    r[238] = 7;
    for (int g = 0; g < 4; ++g)
        Put32(r, 8308 + 4 * g, -1); // no gains in the file
    // Key table (8376): layout 4, three left keys of 200 x 100, 150 apart.
    const size_t k = 8376;
    Put32(r, k + 0, 4);
    Put32(r, k + 4, 3);
    Put32(r, k + 8, 3);
    const uint8_t codes[3][3] = {{0x1B, 0x2C, 0x3D}, {0x11, 0x22, 0x33}, {0x0A, 0x0B, 0x0C}};
    for (int j = 0; j < 3; ++j) {
        Put32(r, k + 20 + 4 * j, j + 1);
        Put32(r, k + 620 + 4 * j, 900);
        Put32(r, k + 1220 + 4 * j, 1100);
        Put32(r, k + 1820 + 4 * j, 1950 + 150 * j);
        Put32(r, k + 2420 + 4 * j, 2050 + 150 * j);
        r[k + 3020 + j] = codes[j][0];
        r[k + 3170 + j] = codes[j][1];
        r[k + 3320 + j] = codes[j][2];
    }
    // General configuration (11848).
    const size_t g = 11848;
    PutText(r, g + 4, "0086 WIDE");
    PutText(r, g + 24, "ABCDEFGH000001");
    PutText(r, g + 54, "BO"); // the two bytes after the 30 of the serial number
    PutText(r, g + 56, "BOM-1234");
    // Only the first 25 of the 34 board ints are repeated in the general configuration.
    for (size_t i = 0; i < 25; ++i)
        Put32(r, g + 72 + 4 * i, ints[i]);
    Put32(r, g + 312, 10);
    Put32(r, g + 316, 1);
    for (int j = 0; j < 3; ++j) {
        // Each key entry takes 28 bytes: its number counted from 0, one corner, the opposite
        // corner, three codes and the key count 3.
        const size_t e = g + 320 + 28 * j;
        Put32(r, e, j);
        Put32(r, e + 4, 900);
        Put32(r, e + 8, 1950 + 150 * j);
        Put32(r, e + 12, 1100);
        Put32(r, e + 16, 2050 + 150 * j);
        r[e + 20] = codes[j][0];
        r[e + 21] = codes[j][1];
        r[e + 22] = codes[j][2];
        Put32(r, e + 24, 3);
    }
    Put32(r, g + 488, 4000);
    Put32(r, g + 492, 4096);
    std::memcpy(&r[g + 504], pins, sizeof pins);
    Put32(r, g + 512, 28000);
    Put32(r, g + 516, 32000);
    std::memcpy(&r[g + 520], pen, sizeof pen);
    // The magic number at g + 528 lies within the 780 summed bytes, so it is part of the checksum;
    // the length at g + 780 and the sum at g + 784 are not.
    Put32(r, g + 528, 0xABCD);
    Put32(r, g + 780, 780);
    uint32_t sum = 0;
    for (size_t i = 0; i < 780; ++i)
        sum += r[g + i];
    Put32(r, g + 784, static_cast<int32_t>(sum));
    return r;
}

Bytes BytesOf(const BURNRECORD &rec)
{
    // The copy includes any padding, so the reader must fill every byte for the comparison to
    // match.
    const auto *p = reinterpret_cast<const uint8_t *>(&rec);
    return Bytes(p, p + sizeof rec);
}

TEST_F(BurnRecordTest, ABoardModelFileGivesTheGoldenBurnRecord)
{
    BURNRECORD rec;
    ASSERT_EQ(ReadBoardConfigFile(write("com_86.dat", BoardModelFile()), &rec), BURN_FILE_OK);
    const Bytes golden = GoldenRecord();
    const Bytes got = BytesOf(rec);
    ASSERT_EQ(got.size(), golden.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], golden[i]) << "first difference at byte " << i;

    BURNRECORD fromBytes;
    // Reading the same bytes without a file gives the same record.
    EXPECT_EQ(ReadBoardConfigBytes(BoardModelFile(), &fromBytes), BURN_FILE_OK);
    EXPECT_EQ(BytesOf(fromBytes), golden);
}

// The golden record with another serial number: its 30 bytes in the board
// information and in the general configuration, whose checksum follows.
Bytes GoldenWithSerial(const std::string &serial)
{
    Bytes r = GoldenRecord();
    const size_t g = 11848;
    // Both 30-byte serial fields are cleared before the copy, so a shorter serial leaves no trace
    // of the old one.
    for (size_t at : {size_t(24), g + 24}) {
        std::fill(r.begin() + static_cast<long>(at), r.begin() + static_cast<long>(at) + 30, 0);
        std::memcpy(&r[at], serial.data(), serial.size());
    }
    // The serial at g + 24 lies within the summed 780 bytes, so the checksum is computed again.
    uint32_t sum = 0;
    for (size_t i = 0; i < 780; ++i)
        sum += r[g + i];
    Put32(r, g + 784, static_cast<int32_t>(sum));
    return r;
}

TEST_F(BurnRecordTest, ATypedSerialNumberReplacesOnlyTheSerialBytesOfTheGoldenRecord)
{
    // 29 characters plus the terminator fill the 30-byte field exactly.
    const std::string longest(29, 'S');
    for (const std::string &serial : {std::string("ABCDEFGH654321"), std::string("SHORT"), longest}) {
        BURNRECORD rec;
        ASSERT_EQ(ReadBoardConfigFile(write("com_86.dat", BoardModelFile()), &rec), BURN_FILE_OK);
        ASSERT_TRUE(PutSerialIntoRecord(&rec, QString::fromStdString(serial))) << serial;
        const Bytes want = GoldenWithSerial(serial);
        const Bytes got = BytesOf(rec);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << serial << ": first difference at byte " << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&got[11848 + 54]), 2), "BO")
            << "the BOM number's bytes behind the serial number stay";
    }

    // One byte more leaves no room for the end of the text: refused, the
    // record as it was.
    BURNRECORD rec;
    ASSERT_EQ(ReadBoardConfigFile(write("com_86.dat", BoardModelFile()), &rec), BURN_FILE_OK);
    EXPECT_FALSE(PutSerialIntoRecord(&rec, QString(30, 'S')));
    EXPECT_FALSE(PutSerialIntoRecord(&rec, QString::fromUtf8("序列号序列号序列号序列号") + "AB"))
        << "14 characters, but 38 bytes of the local code page";
    // Both refusals leave the record byte for byte as it was read.
    EXPECT_EQ(BytesOf(rec), GoldenRecord());
}

TEST_F(BurnRecordTest, AFileThatCannotBeUsedIsSaidSoAndStillGivesASoundGeneralConfiguration)
{
    QByteArray noStrip = BoardModelFile();
    noStrip.replace("hotLY1=2300\n", "");
    struct Case {
        const char *name;
        QString path;
        int result;
    };
    const Case cases[] = {
        {"no path", QString(), BURN_FILE_UNREADABLE},
        {"missing file", dir.path() + "/none.dat", BURN_FILE_UNREADABLE},
        {"a folder", dir.path(), BURN_FILE_UNREADABLE},
        {"a required key missing", write("com_short.dat", noStrip), BURN_FILE_INCOMPLETE},
    };
    for (const Case &c : cases) {
        BURNRECORD rec;
        // Even a failed read leaves a general configuration with its magic number, a length of 780
        // and a matching checksum.
        EXPECT_EQ(ReadBoardConfigFile(c.path, &rec), c.result) << c.name;
        EXPECT_EQ(rec.general.MagicNum, 0xABCD) << c.name;
        EXPECT_EQ(rec.general.sumLen, 780) << c.name;
        EXPECT_EQ(rec.general.checkSum, CheckSumOfCommBoardInfo(rec.general)) << c.name;
    }
    BURNRECORD empty;
    ReadBoardConfigFile(QString(), &empty);
    EXPECT_EQ(empty.general.checkSum, 376) << "0xCD + 0xAB over an otherwise empty configuration";
}

TEST_F(BurnRecordTest, AStripBeyondTheBoardIsRefusedBeforeItsKeysAreComputed)
{
    // A key one unit high without a gap, touched two billion units apart,
    // scales the nominal key past any int.
    QByteArray huge = BoardModelFile();
    huge.replace("hotkeyheight=100\n", "hotkeyheight=1\n");
    huge.replace("hotkeyinterval=50\n", "hotkeyinterval=0\n");
    huge.replace("hotLY1=2300\n", "hotLY1=2000000000\n");
    huge.replace("hotRX0=0\n", "hotRX0=2147483000\n");
    BURNRECORD rec;
    QString refused;
    EXPECT_EQ(ReadBoardConfigBytes(huge, &rec, &refused), BURN_FILE_OUT_OF_RANGE);
    EXPECT_EQ(refused, "hotLY1=2000000000");
    // Neither the refused value nor the later hotRX0 line reaches the record.
    EXPECT_EQ(rec.board.nHotLY1, 0);
    EXPECT_EQ(rec.board.nHotRX0, 0);
    EXPECT_EQ(rec.general.checkSum, CheckSumOfCommBoardInfo(rec.general));

    // The largest values the reader takes keep every key within an int: a
    // key of the widest nominal size, one unit high, scaled over the whole
    // board.
    QByteArray widest = BoardModelFile();
    widest.replace("lefthotkeynum=3\n", "lefthotkeynum=2\n");
    widest.replace("hotkeywidth=200\n", "hotkeywidth=32767\n");
    widest.replace("hotkeyheight=100\n", "hotkeyheight=1\n");
    widest.replace("hotkeyinterval=50\n", "hotkeyinterval=0\n");
    widest.replace("hotLX0=1000\nhotLY0=2000\nhotLX1=1000\nhotLY1=2300\n",
                   "hotLX0=65535\nhotLY0=0\nhotLX1=65535\nhotLY1=65535\n");
    ASSERT_EQ(ReadBoardConfigBytes(widest, &rec), BURN_FILE_OK);
    // 32767 * 65535 = 2147385345 is below INT_MAX, and half of it is 1073692672, so X1 =
    // 1073758207 still fits in an int.
    const int halfWidth = 32767 * 65535 / 2;
    EXPECT_EQ(rec.keys.X0[0], halfWidth - 65535);
    EXPECT_EQ(rec.keys.X1[0], 65535 + halfWidth);
    EXPECT_EQ(rec.keys.Y0[1], 32767 + 65535) << "half a key below the first touch, one key further on";
    EXPECT_EQ(rec.general.hotkeys[0].right, 65535 + halfWidth);
}

TEST_F(BurnRecordTest, TheKeyAreaHoldsSixKeysInSlotOrderWithCornersOrdered)
{
    struct Case {
        const char *name;
        int keys;
        int boardType;
        int entries;
    };
    // Ten keys fill only six entries; keys on a board of type 8 are checked as well as on IR.
    for (const Case &c : {Case{"ten keys", 10, 0, 6}, Case{"two keys", 2, 0, 2}, Case{"no keys, IR", 0, 0, 0},
                          Case{"no keys, frame", 0, 8, 0}}) {
        BURNRECORD rec;
        std::memset(&rec, 0, sizeof rec);
        rec.board.nBoardType = c.boardType;
        rec.keys.nTotalNum = c.keys;
        for (int j = 0; j < c.keys; ++j) {
            // With ten keys the slots are 3, 10, ..., 66, all within the 150 of the table.
            const int slot = 3 + 7 * j; // spread over the strips
            rec.keys.nSeqNo[slot] = j + 1;
            // The corners are given reversed, and FillGeneralConfig orders them so left is below
            // right and top is below bottom.
            rec.keys.X0[slot] = 500 + j; // right to left and bottom to top
            rec.keys.X1[slot] = 100 + j;
            rec.keys.Y0[slot] = 900;
            rec.keys.Y1[slot] = 300;
            rec.keys.K0[slot] = static_cast<uint8_t>(j);
        }
        FillGeneralConfig(&rec);
        for (int e = 0; e < 6; ++e) {
            const COMMHOTKEYENTRY &h = rec.general.hotkeys[e];
            if (e >= c.entries) {
                // Entries past the filled ones keep a key count of 0, while the filled ones carry
                // the full total, 10, even though only six fit.
                EXPECT_EQ(h.keyCount, 0) << c.name << " entry " << e;
                continue;
            }
            EXPECT_EQ(h.no, e) << c.name;
            EXPECT_EQ(h.left, 100 + e) << c.name;
            EXPECT_EQ(h.right, 500 + e) << c.name;
            EXPECT_EQ(h.top, 300) << c.name;
            EXPECT_EQ(h.bottom, 900) << c.name;
            EXPECT_EQ(h.K0, e) << c.name;
            EXPECT_EQ(h.keyCount, c.keys) << c.name;
        }
    }
}

TEST_F(BurnRecordTest, AListingShowsTheStripCornersOnlyWhenAsked)
{
    BURNRECORD rec;
    ASSERT_EQ(ReadBoardConfigFile(write("com_86.dat", BoardModelFile()), &rec), BURN_FILE_OK);
    const QStringList withCorners = BoardInfoListing(rec.board, true);
    const QStringList without = BoardInfoListing(rec.board, false);
    // The corner lines add exactly 12 lines to the listing.
    EXPECT_EQ(withCorners.size(), without.size() + 12);
    EXPECT_TRUE(withCorners.contains("hotLY1=2300"));
    EXPECT_FALSE(without.contains("hotLY1=2300"));
    for (const QStringList &l : {withCorners, without}) {
        EXPECT_EQ(l.first(), "boardtype=0");
        EXPECT_EQ(l.at(1), "subtype=0086 WIDE");
        // The byte 0x42 of the golden record is listed as 66.
        EXPECT_TRUE(l.contains("nlport=66")) << "port letters as their codes";
        EXPECT_EQ(l.mid(l.size() - 4), (QStringList{"extranum=3", "P0=9", "P1=8", "P2=7"}));
    }
    BOARDINFO full;
    // Filling every byte with 'X' leaves no text field terminated, and a count of 1000 goes beyond
    // the extra parameters the record holds.
    std::memset(&full, 'X', sizeof full);
    full.nExtraGenParmNum = 1000;
    const QStringList l = BoardInfoListing(full, false);
    EXPECT_EQ(l.at(1), "subtype=" + QString(20, 'X')) << "a full text stops at its field";
    // 3 extra-parameter lines are replaced by 32, the most the record lists.
    EXPECT_EQ(l.size(), without.size() - 3 + 32) << "no more extra parameters than the record holds";
}

TEST(PrivateConfig, LinesBecomePackagesAndAnUnsoundLineRefusesTheFile)
{
    // "01 " repeated 31 times plus "FF" gives 32 values; repeated 32 times it gives 33, one too
    // many for a line.
    const QByteArray thirtyTwo = "k=" + QByteArray("01 ").repeated(31) + "FF";
    const QByteArray thirtyThree = "k=" + QByteArray("01 ").repeated(32) + "FF";
    struct Case {
        const char *name;
        QByteArray text;
        int limit;
        int result;
        int badLine;
        int packages;
        std::vector<uint8_t> first;
    };
    const Case cases[] = {
        {"two values", "a=1 2\n", 250, BURN_FILE_OK, 0, 1, {1, 2, 0}},
        {"hex values, CR LF, lines without =",
         "# note\r\nx=1A 2 ff\r\n\r\ny= 7F \r\n",
         250,
         BURN_FILE_OK,
         0,
         2,
         {0x1A, 0x02, 0xFF, 0}},
        {"32 values", thirtyTwo, 250, BURN_FILE_OK, 0, 1, {1, 1}},
        {"33 values", "a=1\n" + thirtyThree, 250, BURN_FILE_BAD_LINE, 2, 0, {}},
        {"two spaces in a row", "a=1  2\n", 250, BURN_FILE_BAD_LINE, 1, 0, {}},
        {"not hexadecimal", "a=1\n\nb=1 zz\n", 250, BURN_FILE_BAD_LINE, 3, 0, {}},
        {"more than a byte", "a=1FF\n", 250, BURN_FILE_BAD_LINE, 1, 0, {}},
        {"nothing after =", "a=\n", 250, BURN_FILE_BAD_LINE, 1, 0, {}},
        {"more packages than the area", "a=1\nb=2\nc=3\n", 2, BURN_FILE_TOO_MANY, 3, 0, {}},
        {"no lines", "", 250, BURN_FILE_OK, 0, 0, {}},
    };
    for (const Case &c : cases) {
        BOARDINFO rec;
        // The 0x55 fill shows that the reader clears the whole record first: nBoardType comes back
        // as 0.
        std::memset(&rec, 0x55, sizeof rec);
        int line = -1;
        EXPECT_EQ(ReadPrivateConfigBytes(c.text, c.limit, &rec, &line), c.result) << c.name;
        EXPECT_EQ(line, c.badLine) << c.name;
        EXPECT_EQ(rec.nSpecCfgPkgNum, c.packages) << c.name;
        EXPECT_EQ(rec.nBoardType, 0) << c.name << ": nothing else is filled";
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(rec.aucSpecCfgPkg[0][i], c.first[i]) << c.name << " byte " << i;
    }
    BOARDINFO rec;
    int line = 0;
    // Each line becomes its own package, so "b=2" becomes package 1.
    EXPECT_EQ(ReadPrivateConfigBytes("a=1\nb=2\n", 1000, &rec, &line), BURN_FILE_OK);
    EXPECT_EQ(rec.aucSpecCfgPkg[1][0], 2);
    EXPECT_EQ(PrivatePackageLimit(2), 244) << "the 2015 generation's private area";
    EXPECT_EQ(PrivatePackageLimit(1), 160) << "the special block in packages of 50 bytes";
}

TEST(KeyTables, TheBoardLayersRecordCarriesTheSameKeys)
{
    KEYINFO t;
    std::memset(&t, 0, sizeof t);
    t.nLayout = 9;
    t.nTotalNum = 2;
    t.nLeftNum = 2;
    // Slots 0 and 149 are the first and last of the table's 150.
    for (int i : {0, 149}) {
        t.nSeqNo[i] = i + 1;
        t.X0[i] = 10 + i;
        t.X1[i] = 20 + i;
        t.Y0[i] = 30 + i;
        t.Y1[i] = 40 + i;
        t.K0[i] = 1;
        t.K1[i] = 2;
        t.K3[i] = 3;
    }
    // The sequence numbers become anPresent, so slot 149 holds 150, and anY1[149] is 40 + 149 =
    // 189.
    const HOTKEYPOSINFO k = KeyInfoToHotkeyPos(t);
    EXPECT_EQ(k.nKeyNum, 2);
    EXPECT_EQ(k.anPresent[149], 150);
    EXPECT_EQ(k.anY1[149], 189);
    EXPECT_EQ(k.aucK3[0], 3);
    KEYINFO back = HotkeyPosToKeyInfo(k);
    back.nLayout = t.nLayout;
    back.nLeftNum = t.nLeftNum;
    // The count of keys comes back through nKeyNum, so only the layout and the left count are
    // restored by hand before comparing.
    EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0) << "only the layout id and strip counts stay behind";
}

TEST_F(BurnRecordTest, TheFirstKeyTableOfALayoutApplies)
{
    // Layout 4's first table begins with 0x1B, the first key's code in the golden record; layout 6
    // has no table.
    const KEYINFO *k = FindDefaultKeyTable(4);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->K0[0], 0x1B);
    EXPECT_EQ(FindDefaultKeyTable(6), nullptr);
    // Subtype table lookup maps type 12 to the same table as type 1 and type 16 to that of type 8,
    // and gives -1 for type 4.
    EXPECT_EQ(SubTypeTableOf(12), SubTypeTableOf(1));
    EXPECT_EQ(SubTypeTableOf(16), SubTypeTableOf(8));
    EXPECT_EQ(SubTypeTableOf(4), -1);
}

} // namespace
