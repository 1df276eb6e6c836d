/*
 * Tests a set of unrelated helpers: a board-info checksum, the MD5 of a byte array, HTML
 * colouring, hex and text appends, line-edit parsing, copying a file into a folder, the light test
 * data log, and sensor place texts. The sensor tests fill the global g_stMultiIRInfo with four
 * sides. They also write a temporary lang.dat whose texts are short markers, so each part of an
 * expected string shows which id produced it. The SensorSide fixture resets the layout and
 * mirroring globals it touches in TearDown.
 */
#include "foundation/misc_helpers.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/multi_ir_info.h"
#include "support/temp_folders.h"

using tavimo::test::TempFolders;

namespace {

// Returns "<missing>" when the file cannot be opened, so a missing file fails the comparison with
// a readable value.
QString Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
}

TEST(CheckSum, SumsTheFirst780Bytes)
{
    COMMBOARDINFO info;
    memset(&info, 0, sizeof info);
    EXPECT_EQ(CheckSumOfCommBoardInfo(info), 0);
    memset(&info, 0xFF, sizeof info);
    // 780 bytes of 0xFF sum to 780 * 255 = 198900. The length and checksum words after them are
    // left out.
    EXPECT_EQ(CheckSumOfCommBoardInfo(info), 198900) << "length and checksum words are not summed";
    memset(&info, 0, sizeof info);
    info.BoardType = 0x0102;
    info.MagicNum = 0xABCD;
    // Both 16-bit fields are summed byte by byte, not as words: 0x01 + 0x02 + 0xAB + 0xCD.
    EXPECT_EQ(CheckSumOfCommBoardInfo(info), 1 + 2 + 0xAB + 0xCD);
}

TEST(Md5, DigestAsLowerCaseHex)
{
    EXPECT_EQ(GetFileMD5(QByteArray()), QString("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(GetFileMD5(QByteArray("abc")), QString("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(HtmlText, RedAndGreen)
{
    EXPECT_EQ(GetHtmlGreenText("OK"), QString("<h2><font color='green'>OK</font></h2>"));
    EXPECT_EQ(GetHtmlRedText("Failed"), QString("<h2><font color='red'>Failed</font></h2>"));
}

TEST(TextHelpers, HexCharsAndMaximum)
{
    QString hex = "ab";
    BytesToHexText(QByteArray("\x0A\xFF", 2), &hex);
    // The hex of the new bytes is appended with spaces and a closing newline. The text already
    // present is expected in upper case as well.
    EXPECT_EQ(hex, QString("AB 0A FF\n"));

    QString text = "x";
    // Appending stops at the first zero byte, so "def" is dropped.
    CharArrayToQString(&text, QByteArray("abc\0def", 7));
    EXPECT_EQ(text, QString("xabc"));
    CharArrayToQString(&text, QByteArray("gh"));
    EXPECT_EQ(text, QString("xabcgh"));

    // The result never goes below -1: an all-negative list and an empty list both give -1.
    EXPECT_EQ(GetMaxOfIntList({-5, -3}), -1);
    EXPECT_EQ(GetMaxOfIntList({}), -1);
    EXPECT_EQ(GetMaxOfIntList({4, 9, 2}), 9);
}

TEST(LineEditValue, DecimalOrMinus99)
{
    QLineEdit edit;
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"12", 12}, {"-7", -7}, {"1.5", -99}, {"", -99}, {"0x10", -99}, {"99999999999", -99},
    };
    for (const auto &c : cases) {
        edit.setText(c.text);
        EXPECT_EQ(GetLineEditValue(&edit), c.value) << c.text;
    }
    EXPECT_EQ(GetLineEditValue(nullptr), -99);
}

class CopyFile : public ::testing::Test {
protected:
    QString dir(const char *name) const { return QString::fromStdString(folders.root()) + "/" + name; }
    TempFolders folders;
};

TEST_F(CopyFile, CopiesAndReplaces)
{
    folders.write("src/debug_gui.txt", "new");
    folders.write("dst/debug_gui.txt", "old");
    EXPECT_EQ(CopyFileToDir(dir("dst"), dir("src"), "debug_gui.txt"), 0);
    EXPECT_EQ(Read(dir("dst") + "/debug_gui.txt"), QString("new"));
    EXPECT_EQ(CopyFileToDir(dir("fresh"), dir("src"), "debug_gui.txt"), 0) << "the target folder is made";
    EXPECT_EQ(Read(dir("fresh") + "/debug_gui.txt"), QString("new"));
}

TEST_F(CopyFile, Failures)
{
    folders.write("src/a.txt", "a");
    // The error codes differ by cause: -1 for a missing source folder, -3 for a missing file or a
    // name that leads out of the source folder.
    EXPECT_EQ(CopyFileToDir(dir("dst"), dir("nosuch"), "a.txt"), -1);
    EXPECT_EQ(CopyFileToDir(dir("dst"), dir("src"), "missing.txt"), -3);
    EXPECT_EQ(CopyFileToDir(dir("dst"), dir("src"), "../src/a.txt"), -3);
    EXPECT_EQ(CopyFileToDir(dir("dst"), dir("src"), ".."), -3);
    // The names that lead outside must not place anything in the parent of the source folder.
    EXPECT_FALSE(QFile::exists(dir("a.txt")));
}

TEST(LightTestData, AppendsValuesWithBlanks)
{
    TempFolders folders;
    const std::string cfg = folders.root() + "/cfg";
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", cfg.c_str());
    WriteLightTestData("%d", 1); // folder missing: nothing written, tried again later
    QDir().mkpath(QString::fromStdString(cfg));
    WriteLightTestData("%d", 12);
    WriteLightTestData("%d", -3);
    // Each value is written followed by a blank. Nothing from the first call, made before the
    // folder existed, appears.
    EXPECT_EQ(Read(QString::fromStdString(cfg + "/lighttestdata.txt")), QString("12 -3 "));
    // Called at the end so that whatever the writes keep between calls does not outlast the test.
    CloseLightTestData();
}

class SensorSide : public ::testing::Test {
protected:
    void SetUp() override
    {
        snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s/cfg", folders.root().c_str());
        folders.write("cfg/lang.dat", "[STRID_554]\nLANG_ENG=S\n[STRID_555]\nLANG_ENG=B\n[STRID_556]\nLANG_ENG=R\n"
                                      "[STRID_557]\nLANG_ENG=T\n[STRID_558]\nLANG_ENG=L\n[STRID_559]\nLANG_ENG=_\n"
                                      "[STRID_560]\nLANG_ENG=Rx\n[STRID_576]\nLANG_ENG=@\n[STRID_579]\nLANG_ENG=.\n");
        g_strLangCode = "ENG";
        MULTIIRINFO &m = g_stMultiIRInfo;
        // The sides cover sensors 0-19, 20-29, 30-49 and 50-59. Each side starts with a single PCB
        // that spans the whole side.
        const int starts[4] = {0, 20, 30, 50}, ends[4] = {19, 29, 49, 59};
        for (int s = 0; s < 4; ++s) {
            m.sideStart[s] = starts[s];
            m.sideEnd[s] = ends[s];
            m.sidePcbNum[s] = 1;
            m.pcbStart[s][0] = starts[s];
            m.pcbEnd[s][0] = ends[s];
        }
        m.sidePcbNum[0] = 2; // bottom: PCBs 0..9 and 12..19; 10 and 11 on none
        m.pcbEnd[0][0] = 9;
        m.pcbStart[0][1] = 12;
        m.pcbEnd[0][1] = 19;
    }
    void TearDown() override
    {
        // Restores the globals so that later tests see an empty layout and no mirroring.
        g_stMultiIRInfo = MULTIIRINFO{};
        g_nMultiIRMirroring = 0;
    }
    TempFolders folders;
};

TEST_F(SensorSide, PlaceTexts)
{
    QString out;
    GetSensorSideInfo(14, &out);
    // Sensor 14 is on side 0 (marker B), on its second PCB (12..19), at place 14 - 12 + 1 = 3.
    EXPECT_EQ(out, QString("B2_PCB@3_."));
    GetSensorSideInfo(45, &out);
    // Sensor 45 is on side 2 (marker T), at place 45 - 30 + 1 = 16.
    EXPECT_EQ(out, QString("T1_PCB@16_."));
    GetSensorSideInfo(10, &out);
    EXPECT_EQ(out, QString("B-1_PCB@-1_.")) << "inside the side, on no PCB";
    out = "unchanged";
    GetSensorSideInfo(60, &out);
    // A sensor beyond every side leaves the text untouched.
    EXPECT_EQ(out, QString("unchanged"));
}

TEST_F(SensorSide, FaultLineFollowsMirroring)
{
    QString out;
    GetSensorSideInfoEx(3, 7, 812, false, &out);
    // The line joins the receiver number (Rx), the sensor number (S), the place text and the value
    // (AD).
    EXPECT_EQ(out, QString("Rx:7, S:3, B1_PCB@4_., AD:812"));
    g_nMultiIRMirroring = 2;
    GetSensorSideInfoEx(25, 7, 5, false, &out);
    // Mirroring 2 swaps the bottom and top names, so sensor 3 reads T while side 1 stays R.
    EXPECT_EQ(out, QString("Rx:7, S: 25, R1_PCB@6_., AD:5"));
    GetSensorSideInfoEx(3, 7, 5, false, &out);
    EXPECT_EQ(out, QString("Rx:7, S:3, T1_PCB@4_., AD:5"));
    g_nMultiIRMirroring = 1;
    // Mirroring 1 swaps left and right, so sensor 55 on side 3 (marker L) reads R, at place 55 -
    // 50 + 1 = 6.
    GetSensorSideInfoEx(55, 1, 0, false, &out);
    EXPECT_EQ(out, QString("Rx:1, S: 55, R1_PCB@6_., AD:0"));
}

int g_listed[3] = {11, 22, 33};
// Gives a listed value for numbers 0 to 2 and false for any other number, so the caller keeps the
// value it passed in.
bool Listed(int number, int *value)
{
    if (number < 0 || number >= 3)
        return false;
    *value = g_listed[number];
    return true;
}

TEST_F(SensorSide, FaultLineTakesTheListedValueWhenAsked)
{
    QString out;
    SetSensorListValueSource(&Listed);
    const struct {
        int number;
        bool fromList;
        const char *ad;
    } cases[] = {
        {1, true, "AD:22"}, {1, false, "AD:812"}, {2, true, "AD:33"}, {7, true, "AD:812"}, {-1, true, "AD:812"}};
    for (const auto &c : cases) {
        GetSensorSideInfoEx(3, c.number, 812, c.fromList, &out);
        EXPECT_TRUE(out.endsWith(QString::fromLatin1(c.ad))) << out.toStdString();
    }
    // A null source turns the list lookup off, as the next check confirms.
    SetSensorListValueSource(nullptr);
    GetSensorSideInfoEx(3, 1, 812, true, &out);
    EXPECT_TRUE(out.endsWith(QStringLiteral("AD:812")));
}

} // namespace
