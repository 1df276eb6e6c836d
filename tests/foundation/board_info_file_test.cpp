/*
 * Tests GetBoardCommonInfo, which fills a BOARDINFO record from one numbered group of a
 * board-information file, and the single-value readers it builds on, checking the result code, the
 * record's bytes and the debug-log lines each function writes. Model builds group 0 with every
 * required key, optionally without one and with extra lines appended; GoldenRecord turns a golden
 * text file into the bytes a full read must produce. Each test writes its file into the fixture's
 * temp folders and reads through read(), which zeroes the record first so untouched fields show as
 * zero. SetUp raises the debug level so refusals and missing keys reach the log that logOf reads
 * back, and TearDown lowers it again.
 */
#include "foundation/board_info_file.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "foundation/debug_log.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;

// A multi-group model file: group 0 matches the golden file, group 1 is read by
// ReadsTheGroupAsked, and it has no group 2.
const std::string kModelFile = std::string(TAVIMO_TEST_DIR) + "/foundation/data/boardinfo_model.dat";

// The record bytes a golden file describes: zero but for its lines.
Bytes GoldenRecord(const std::string &name, bool extended)
{
    // Starting from all zeros, a golden file only needs to list the bytes that are not zero; every
    // byte it leaves out must also come out of the reader as zero.
    Bytes out(sizeof(BOARDINFO), 0);
    const QByteArray text = ReadWholeFile(std::string(TAVIMO_TEST_DIR) + "/foundation/data/" + name);
    EXPECT_FALSE(text.isEmpty()) << name;
    // Each data line is a decimal offset, a colon and hex bytes laid down at consecutive offsets;
    // blank lines and lines starting with '#' are skipped.
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // A line prefixed "x " holds bytes only the extended read sets, so a common read skips it
        // and expects those bytes to stay zero.
        if (line.startsWith("x ")) {
            if (!extended)
                continue;
            line = line.mid(2);
        }
        const int colon = line.indexOf(':');
        // For example "12: 01 ff" sets out[12] to 1 and out[13] to 255; out.at throws on an offset
        // past sizeof(BOARDINFO), so a golden line that overruns the record fails the test.
        size_t at = line.left(colon).toUInt();
        for (const QByteArray &hex : line.mid(colon + 1).simplified().split(' '))
            out.at(at++) = static_cast<uint8_t>(hex.toUInt(nullptr, 16));
    }
    return out;
}

Bytes RecordBytes(const BOARDINFO &r)
{
    // Copies the record's whole object representation, padding included; the byte comparison only
    // holds because read() zeroes the record before the reader fills it.
    const auto *p = reinterpret_cast<const uint8_t *>(&r);
    return Bytes(p, p + sizeof r);
}

// Offsets where two records differ, for a readable failure.
std::string Differences(const Bytes &got, const Bytes &want)
{
    std::string out;
    // Indexes want with got's range, so both vectors must have the same size, as both callers give
    // sizeof(BOARDINFO) bytes; the text stops growing past 400 characters to keep a failure
    // message short.
    for (size_t i = 0; i < got.size() && out.size() < 400; ++i) {
        if (got[i] != want[i])
            out += std::to_string(i) + ":" + std::to_string(got[i]) + "!=" + std::to_string(want[i]) + " ";
    }
    return out;
}

// Group 0 of a model that has every required key, plus extra lines.
std::string Model(const std::string &boardType, const std::string &extra, const std::string &drop = "")
{
    // The keys a type 0 board must have, in file order; a test drops one by naming the key before
    // its '='.
    static const char *const required[] = {
        "subtype=7-EM",     "serialnum=EM01",    "bomno=B1",      "expresskey=1",   "lefthotkeynum=0",
        "righthotkeynum=0", "bottomhotkeynum=0", "hotkeywidth=0", "hotkeyheight=0", "hotkeyinterval=0",
        "hardkeynum=0",     "keytype=0",         "SCRX0=1",       "SCRY0=2",        "SCRX1=3",
        "SCRY1=4",          "hotLX0=0",          "hotLY0=0",      "hotLX1=0",       "hotLY1=0",
        "hotRX0=0",         "hotRY0=0",          "hotRX1=0",      "hotRY1=0",       "hotBX0=0",
        "hotBY0=0",         "hotBX1=0",          "hotBY1=0",      "parmnum=2",
    };
    std::string text = "[0]\nboardtype=" + boardType + "\n";
    for (const char *line : required) {
        // The prefix test includes '=', so only the line whose key equals drop is left out; an
        // empty drop keeps every line, and extra lines go after the required block.
        if (drop.empty() || std::string(line).rfind(drop + "=", 0) != 0)
            text += std::string(line) + "\n";
    }
    return text + extra;
}

class BoardInfoFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLogRun();
        // Level 6 makes the reader write the lines the tests compare; TearDown sets it back to 0
        // so later tests log nothing.
        g_nDebugLevel = 6;
    }
    void TearDown() override
    {
        g_nDebugLevel = 0;
        CloseLogFiles();
        ResetLogRun();
    }

    std::string file(const std::string &content) { return folders.write("model.dat", content); }

    // The record is zeroed before the read so a test can tell the fields the reader left alone
    // from the ones it set.
    BOARDINFO read(const std::string &path, bool extended, int *result, int group = 0)
    {
        BOARDINFO r;
        std::memset(&r, 0, sizeof r);
        *result = GetBoardCommonInfo(group, &r, path.c_str(), extended);
        return r;
    }

    std::vector<std::string> logOf(const char *function)
    {
        // The log files are closed before LogBodies reads debug_gui.txt, so the file holds every
        // line written so far.
        CloseLogFiles();
        return LogBodies(folders.userConfig() + "/debug_gui.txt", function);
    }

    ConfigGlobalsGuard guard;
    TempFolders folders;
};

} // namespace

// Reads group 0 in both modes and compares the whole record with the golden bytes; the extended
// pass also expects the "x " lines.
TEST_F(BoardInfoFile, ModelFileFillsTheRecordByteForByte)
{
    for (const bool extended : {false, true}) {
        int result = 99;
        const BOARDINFO r = read(kModelFile, extended, &result);
        EXPECT_EQ(result, BOARDINFO_FILE_OK) << extended;
        const Bytes want = GoldenRecord("boardinfo_model_group0.golden", extended);
        EXPECT_EQ(RecordBytes(r), want) << (extended ? "extended: " : "common: ") << Differences(RecordBytes(r), want);
    }
}

TEST_F(BoardInfoFile, ReadsTheGroupAsked)
{
    int result = 99;
    // Group 1 has no gain keys, so each of the four gains holds the -1 an absent number reads as.
    const BOARDINFO r = read(kModelFile, false, &result, 1);
    EXPECT_EQ(result, BOARDINFO_FILE_OK);
    EXPECT_STREQ(r.acSubType, "12-IR");
    EXPECT_STREQ(r.acSerialNum, "IR0000000001");
    EXPECT_EQ(r.nScrX1, 4095);
    EXPECT_EQ(r.nSpecialKey, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.anGain[i], -1) << "a missing gain reads -1";

    // With no group 2 the board type itself is absent, so the read ends with KEY_MISSING.
    const BOARDINFO none = read(kModelFile, false, &result, 2);
    EXPECT_EQ(result, BOARDINFO_FILE_KEY_MISSING) << "a group the file lacks has no board type";
    EXPECT_STREQ(none.acSubType, "-1") << "a missing text reads as \"-1\"";
}

TEST_F(BoardInfoFile, MissingRequiredKeyEndsTheReadUnlessTheBoardSkipsIt)
{
    // Type 0 without hotLY1: the read stops at that key, so SCRY1 listed before it keeps 4, the
    // gains after it keep the zero read() set, and CfgBoardInfoError logs one "group/key not found
    // in path" line.
    const std::string path = file(Model("0", "", "hotLY1"));
    int result = 99;
    BOARDINFO r = read(path, false, &result);
    EXPECT_EQ(result, BOARDINFO_FILE_KEY_MISSING);
    EXPECT_EQ(r.nHotLX1, 0);
    EXPECT_EQ(r.nScrY1, 4) << "the fields read before the missing key stay";
    EXPECT_EQ(r.anGain[0], 0) << "nothing after the missing key is read";
    EXPECT_EQ(logOf("CfgBoardInfoError"), std::vector<std::string>{"0/hotLY1 not found in " + path});

    // The composite board of the first design has no screen or zone keys.
    const std::string emir = file(Model("7", "parmnum2=3\n", "hotLY1"));
    // Board type 7 skips the screen and zone keys, so the same missing hotLY1 is no error, the two
    // counts are read and SCRX0 stays 0.
    r = read(emir, false, &result);
    EXPECT_EQ(result, BOARDINFO_FILE_OK);
    EXPECT_EQ(r.nParmNum, 2);
    EXPECT_EQ(r.nParmNum2, 3);
    EXPECT_EQ(r.nScrX0, 0) << "screen keys are not read for board type 7";
}

TEST_F(BoardInfoFile, LayoutValuesOutOfTheirRangeAreRefusedAndNamed)
{
    // Each case drops its key from the required lines and appends it with the tested value
    // followed by topGain=2; topGain lands in anGain[2], so anGain[2] equal to 2 proves the read
    // went past the tested key.
    const struct {
        const char *key;
        const char *value;
        const char *boardType;
        int result;
        const char *range; // of the refusal's log line
    } cases[] = {
        {"hotLY1", "2000000000", "0", BOARDINFO_FILE_OUT_OF_RANGE, "0..65535"},
        {"hotRX0", "2147483000", "0", BOARDINFO_FILE_OUT_OF_RANGE, "0..65535"},
        {"SCRX1", "65536", "0", BOARDINFO_FILE_OUT_OF_RANGE, "0..65535"},
        {"SCRX1", "65535", "0", BOARDINFO_FILE_OK, nullptr},
        {"hotBY0", "-5", "0", BOARDINFO_FILE_OUT_OF_RANGE, "0..65535"},
        {"hotkeywidth", "32768", "0", BOARDINFO_FILE_OUT_OF_RANGE, "0..32767"},
        {"hotkeyheight", "32767", "0", BOARDINFO_FILE_OK, nullptr},
        {"hotkeyinterval", "-3", "0", BOARDINFO_FILE_OUT_OF_RANGE, "0..32767"},
        {"lefthotkeynum", "51", "0", BOARDINFO_FILE_OUT_OF_RANGE, "0..50"},
        {"bottomhotkeynum", "50", "0", BOARDINFO_FILE_OK, nullptr},
        {"hardkeynum", "100000", "0", BOARDINFO_FILE_OK, nullptr}, // not a layout value
        {"hotLY1", "2000000000", "7", BOARDINFO_FILE_OK, nullptr}, // not read for this board
    };
    for (const auto &c : cases) {
        // Reset per case so the log holds only this case's lines.
        ResetLogRun();
        const std::string line = std::string(c.key) + "=" + c.value;
        const std::string path = file(Model(c.boardType, line + "\ntopGain=2\n", c.key));
        BOARDINFO r;
        std::memset(&r, 0, sizeof r);
        QString refused;
        // The fifth argument receives the refused "key=value" text and stays empty when nothing is
        // refused.
        const int result = GetBoardCommonInfo(0, &r, path.c_str(), false, &refused);
        EXPECT_EQ(result, c.result) << line;
        const std::vector<std::string> log = logOf("GetBoardCommonInfo");
        if (c.result == BOARDINFO_FILE_OK) {
            EXPECT_TRUE(refused.isEmpty()) << line;
            EXPECT_EQ(r.anGain[2], 2) << line;
            continue;
        }
        EXPECT_EQ(refused.toStdString(), line);
        // The refusal line reads "group/key=value out of range in path, refused"; for example
        // hotkeywidth=32768 is named against 0..32767.
        EXPECT_EQ(log, std::vector<std::string>{"0/" + line + " out of " + c.range + " in " + path + ", refused"});
        // nBoardType 0 and nExpressKey 1 come from required lines before the layout keys, so these
        // show the read stopped only at the refused key.
        EXPECT_EQ(r.nBoardType, 0) << line;
        EXPECT_EQ(r.nExpressKey, 1) << line << ": the fields before the refused one stay";
        EXPECT_EQ(r.anGain[2], 0) << line << ": nothing after it is read";
    }
    // The refused value is not stored.
    int result = 99;
    // A refused value is not stored: hotLY1 keeps the 0 read() set while SCRY1, read before it,
    // keeps 4.
    const BOARDINFO r = read(file(Model("0", "hotLY1=2000000000\n", "hotLY1")), false, &result);
    EXPECT_EQ(result, BOARDINFO_FILE_OUT_OF_RANGE);
    EXPECT_EQ(r.nHotLY1, 0);
    EXPECT_EQ(r.nScrY1, 4);
}

TEST_F(BoardInfoFile, CountsMissingAreLoggedAndTheReadGoesOn)
{
    // Unlike a missing layout key, a missing parmnum on a type 7 board is logged once for each
    // count and the read goes on, leaving both counts at 0 and reading topGain after them.
    const std::string path = file(Model("7", "topGain=2\n", "parmnum"));
    int result = 99;
    const BOARDINFO r = read(path, false, &result);
    EXPECT_EQ(result, BOARDINFO_FILE_OK);
    EXPECT_EQ(r.nParmNum, 0);
    EXPECT_EQ(r.nParmNum2, 0);
    EXPECT_EQ(r.anGain[2], 2) << "the keys after the counts are read";
    EXPECT_EQ(logOf("CfgBoardInfoError"),
              (std::vector<std::string>{"0/parmnum not found in " + path, "0/parmnum2 not found in " + path}));
}

TEST_F(BoardInfoFile, SpecialKeyBytes)
{
    // The leading hex token of leftk0 is read: "0d / enter" gives 0x0D, "1FF" ends as 0xFF, while
    // "zz" and "-1" do not parse, leave the byte 0 and log one toUShort() error line.
    const struct {
        const char *leftk0;
        uint8_t byte;
        bool toUShortLine;
    } cases[] = {
        {"1B", 0x1B, false}, {"0d / enter", 0x0D, false}, {"1FF", 0xFF, false},
        {"zz", 0x00, true},  {"-1", 0x00, true}, // what a missing key reads as
    };
    for (const auto &c : cases) {
        ResetLogRun();
        // specialkey=1 turns the key codes on; leftk1 fills index 1 and bottomk2 lands at index 8
        // of aucSpecialKey.
        const std::string path =
            file(Model("0", std::string("specialkey=1\nleftk0=") + c.leftk0 + "\nleftk1=20\nbottomk2=7E\n"));
        int result = 99;
        const BOARDINFO r = read(path, false, &result);
        EXPECT_EQ(result, BOARDINFO_FILE_OK) << c.leftk0;
        EXPECT_EQ(r.aucSpecialKey[0], c.byte) << c.leftk0;
        EXPECT_EQ(r.aucSpecialKey[1], 0x20) << "the read goes on after " << c.leftk0;
        EXPECT_EQ(r.aucSpecialKey[8], 0x7E) << c.leftk0;
        const std::vector<std::string> lines = logOf("GetBoardInfoCfgCharHex");
        const std::string line = std::string("(Num:0)(leftk0)  ") + c.leftk0 + " toUShort() error";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), c.toUShortLine ? 1 : 0) << c.leftk0;
    }

    // Without specialkey 1 the codes are not read.
    const std::string off = file(Model("0", "leftk0=1B\n"));
    int result = 99;
    EXPECT_EQ(read(off, false, &result).aucSpecialKey[0], 0);
}

TEST_F(BoardInfoFile, TextsEndInsideTheirFields)
{
    const std::string sub25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    const std::string sn40 = "0123456789012345678901234567890123456789";
    const std::string bom20 = "BBBBBBBBBBBBBBBBBBBB";
    std::string text = Model("0", "");
    // The replace lengths 12, 14 and 8 are exactly the lengths of the original "key=value" texts,
    // so each replace swaps one whole line for an over-long value.
    text.replace(text.find("subtype=7-EM"), 12, "subtype=" + sub25);
    text.replace(text.find("serialnum=EM01"), 14, "serialnum=" + sn40);
    text.replace(text.find("bomno=B1"), 8, "bomno=" + bom20);
    int result = 99;
    const BOARDINFO r = read(file(text), false, &result);
    ASSERT_EQ(result, BOARDINFO_FILE_OK);
    // Each text is cut to its field's size minus one with a terminator, so a 25-character subtype
    // never reaches nBoardType after it.
    EXPECT_EQ(std::string(r.acSubType), sub25.substr(0, sizeof r.acSubType - 1));
    EXPECT_EQ(std::string(r.acSerialNum), sn40.substr(0, sizeof r.acSerialNum - 1));
    EXPECT_EQ(std::string(r.acBomNo), bom20.substr(0, sizeof r.acBomNo - 1));
    EXPECT_EQ(r.nBoardType, 0) << "the sub-type does not run into the next field";
    EXPECT_EQ(r.nExpressKey, 1);
}

TEST_F(BoardInfoFile, ExtendedSetDefaults)
{
    int result = 99;
    // An extended read of a file with only gesture keys set shows the defaults of the other
    // extended fields; gesstartY and gesendy fill nGesStartY2 and nGesEndY2.
    const BOARDINFO r = read(file(Model("0", "supportges=1\ngesstartY=300\ngesendy=400\n")), true, &result);
    ASSERT_EQ(result, BOARDINFO_FILE_OK);
    EXPECT_EQ(r.nMaxPoints, 0);
    EXPECT_EQ(r.nMirroring, 0);
    EXPECT_EQ(r.nNoDriverKx, 4096);
    EXPECT_EQ(r.nNoDriverKy, 4096);
    EXPECT_EQ(r.nNoDriverXOff, 0);
    EXPECT_EQ(r.nNoDriverYOff, 0);
    // The range from ucNlPort to ucSdaPin is taken as raw bytes, so the expectation lists every
    // byte field between them in record order.
    const Bytes pins(&r.ucNlPort, &r.ucSdaPin + 1);
    EXPECT_EQ(pins, (Bytes{0x42, 5, 1, 0x42, 6, 0x42, 7}));
    EXPECT_EQ(r.ucGesSupport, 1);
    EXPECT_EQ(r.nGesStartY2, 300);
    EXPECT_EQ(r.nGesEndY2, 400);
    const Bytes ports(&r.ucSinPort, &r.ucPenReserve + 1);
    EXPECT_EQ(ports, (Bytes{0x43, 10, 0x43, 11, 0x42, 2, 1, 255}));
    EXPECT_EQ(r.nExtraGenParmNum, 0);

    // maxpointsnum is read when maxpoints is absent.
    const BOARDINFO alt = read(file(Model("0", "maxpointsnum=6\n")), true, &result);
    EXPECT_EQ(alt.nMaxPoints, 6) << "maxpointsnum stands in for a missing maxpoints";
}

TEST_F(BoardInfoFile, ExtraParameterBytesStayInTheRecord)
{
    // extranum=3 with P1 absent leaves that byte 0; extranum=2 reads only P0 and P1, so P2 stays
    // 0; P0=300 keeps its low byte, 300 - 256 = 44; a negative count reads as 0 and no parameter
    // is read.
    const struct {
        const char *lines;
        int count;
        Bytes bytes; // the first bytes of the extra parameters
    } cases[] = {
        {"extranum=3\nP0=9\nP2=250\n", 3, {9, 0, 250, 0}},
        {"extranum=2\nP0=300\nP1=7\nP2=8\n", 2, {44, 7, 0}},
        {"extranum=-4\nP0=1\n", 0, {0}},
    };
    for (const auto &c : cases) {
        int result = 99;
        const BOARDINFO r = read(file(Model("0", c.lines)), true, &result);
        EXPECT_EQ(result, BOARDINFO_FILE_OK) << c.lines;
        EXPECT_EQ(r.nExtraGenParmNum, c.count) << c.lines;
        EXPECT_EQ(Bytes(r.aucExtraGenParm, r.aucExtraGenParm + c.bytes.size()), c.bytes) << c.lines;
    }

    // More than the record holds: the count is cut to the room and nothing
    // after the extra parameters is touched.
    std::string many = "extranum=40\n";
    // 40 parameters more than fill the array, so the count is cut to BOARDINFO_EXTRA_PARM_NUM, the
    // last kept byte holds its index plus one, and the config-package fields after the array stay
    // zero.
    for (int i = 0; i < 40; ++i)
        many += "P" + std::to_string(i) + "=" + std::to_string(i + 1) + "\n";
    int result = 99;
    const BOARDINFO r = read(file(Model("0", many)), true, &result);
    EXPECT_EQ(result, BOARDINFO_FILE_OK);
    EXPECT_EQ(r.nExtraGenParmNum, BOARDINFO_EXTRA_PARM_NUM);
    EXPECT_EQ(r.aucExtraGenParm[BOARDINFO_EXTRA_PARM_NUM - 1], BOARDINFO_EXTRA_PARM_NUM);
    EXPECT_EQ(r.nSpecCfgPkgNum, 0);
    EXPECT_EQ(r.aucSpecCfgPkg[0][0], 0);
}

TEST_F(BoardInfoFile, NothingToReadFrom)
{
    BOARDINFO r;
    std::memset(&r, 0, sizeof r);
    const std::string missing = folders.root() + "/none.dat";
    // A null record, a null path and a missing file each give NO_FILE, and the record stays all
    // zero.
    EXPECT_EQ(GetBoardCommonInfo(0, nullptr, kModelFile.c_str(), true), BOARDINFO_FILE_NO_FILE);
    EXPECT_EQ(GetBoardCommonInfo(0, &r, nullptr, true), BOARDINFO_FILE_NO_FILE);
    EXPECT_EQ(GetBoardCommonInfo(0, &r, missing.c_str(), true), BOARDINFO_FILE_NO_FILE);
    EXPECT_EQ(RecordBytes(r), Bytes(sizeof r, 0));

    EXPECT_EQ(GetBoardInfoCfgString(0, "subtype", nullptr), nullptr);
    EXPECT_EQ(GetBoardInfoCfgString(0, "subtype", missing.c_str()), nullptr);
    EXPECT_EQ(GetBoardInfoCfgValue(0, "boardtype", missing.c_str()), -1);
    unsigned char b = 0x55;
    // On a missing file the byte is left untouched, unlike an absent key in SingleValueReaders,
    // which sets it to 0.
    EXPECT_EQ(GetBoardInfoCfgCharHex(0, "leftk0", &b, missing.c_str()), -1);
    EXPECT_EQ(b, 0x55);
    CfgBoardInfoError(3, "keytype", nullptr);
    // Calls log in order: the missing file read by GetBoardCommonInfo logs "not exists" here and
    // then "GetBoardInfoCfgString() == NULL" under GetBoardCommonInfo; the two direct string reads
    // log the null path and the missing file.
    EXPECT_EQ(logOf("GetBoardInfoCfgString"),
              (std::vector<std::string>{"file: " + missing + " not exists", // from GetBoardCommonInfo
                                        "pszBoardInfoDatPath == NULL", "file: " + missing + " not exists"}));
    EXPECT_EQ(logOf("GetBoardInfoCfgValue"), std::vector<std::string>{"file:" + missing + " not exists"});
    EXPECT_EQ(logOf("CfgBoardInfoError"), std::vector<std::string>{"szBoardInfoDatPath == NULL"});
    EXPECT_EQ(logOf("GetBoardCommonInfo"),
              (std::vector<std::string>{"pstBoardInfo == NULL", "pszBoardInfoDatPath == NULL",
                                        "GetBoardInfoCfgString() == NULL"}));
}

TEST_F(BoardInfoFile, SingleValueReaders)
{
    const std::string longText(150, 'L');
    const std::string path =
        file("[4]\nname= Board / comment\nnum=12 / twelve\nword=abc\nlong=" + longText + "\nhex=  7f  \n");
    // Leading blanks are skipped and the text ends at the next blank, so " Board / comment" gives
    // "Board"; an absent key gives "-1".
    EXPECT_STREQ(GetBoardInfoCfgString(4, "name", path.c_str()), "Board");
    EXPECT_STREQ(GetBoardInfoCfgString(4, "absent", path.c_str()), "-1");
    EXPECT_EQ(std::string(GetBoardInfoCfgString(4, "long", path.c_str())),
              longText.substr(0, BOARDINFO_FILE_TEXT_LEN - 1));
    // The number is read from the start of the text: "12 / twelve" gives 12, "abc" gives 0, and an
    // absent key or a key in another group gives -1.
    EXPECT_EQ(GetBoardInfoCfgValue(4, "num", path.c_str()), 12);
    EXPECT_EQ(GetBoardInfoCfgValue(4, "word", path.c_str()), 0);
    EXPECT_EQ(GetBoardInfoCfgValue(4, "absent", path.c_str()), -1);
    EXPECT_EQ(GetBoardInfoCfgValue(5, "num", path.c_str()), -1) << "keys belong to their group";
    unsigned char b = 0;
    // Surrounding blanks are ignored and the hex byte is stored with result 0; an absent key
    // returns NOT_HEX and overwrites the byte with 0.
    EXPECT_EQ(GetBoardInfoCfgCharHex(4, "hex", &b, path.c_str()), 0);
    EXPECT_EQ(b, 0x7F);
    EXPECT_EQ(GetBoardInfoCfgCharHex(4, "absent", &b, path.c_str()), BOARDINFO_FILE_NOT_HEX);
    EXPECT_EQ(b, 0);
}
