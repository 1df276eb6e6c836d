/*
 * Checks the integer, double and string readers of section/key data files against one hand-written
 * file. Each key is looked up as "section/key", and the key matches whatever its case ("RCVNUM"
 * finds rcvnum). Text after a '/' is a comment and is cut off. A missing, an empty and a malformed
 * value each come back as a different result.
 */
#include "foundation/note_cfg.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Fixture that writes design.dat into a fresh temporary folder before each test, so every reader
// works on the same known lines.
class NoteCfgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("design.dat").toStdString();
        std::ofstream f(path, std::ios::binary);
        // Each line under [3] tests one case: padding, an empty value, a value of blanks, a
        // trailing comment, a comment with no value, a word, hex, an int overflow, a negative
        // number, a fraction and a comma list.
        f << "; hand-edited data file\n"
             "[3]\n"
             "rcvnum= 7 \n"
             "Empty=\n"
             "Blank=   \n"
             "rows=12 / twelve rows\n"
             "slashfirst=/ 5\n"
             "word=abc\n"
             "hexlike=0x10\n"
             "huge=99999999999\n"
             "negative=-3\n"
             "type=A1 / main board\n"
             "width=470.5\n"
             "widthcomment=12.25/mm\n"
             "list=1,2,3\n";
    }
    QTemporaryDir dir;
    std::string path;
};

struct IntCase {
    const char *key;
    int expected;
};

TEST_F(NoteCfgTest, IntegerReaderCleansAndReportsSentinels)
{
    // Worked results: " 7 " is trimmed to 7, and "12 / twelve rows" gives 12. "/ 5" gives 0
    // because the comment starts the value. "0x10", "99999999999" and "1,2,3" each give 0 because
    // the whole value must be a decimal int. Empty and blank values give NOTE_CFG_EMPTY, while a
    // missing key or section gives NOTE_CFG_MISSING.
    const IntCase cases[] = {
        {"3/rcvnum", 7},
        {"3/RCVNUM", 7},
        {"3/Empty", NOTE_CFG_EMPTY},
        {"3/Blank", NOTE_CFG_EMPTY},
        {"3/rows", 12},
        {"3/slashfirst", 0},
        {"3/word", 0},
        {"3/hexlike", 0},
        {"3/huge", 0},
        {"3/negative", -3},
        {"3/missing", NOTE_CFG_MISSING},
        {"4/rcvnum", NOTE_CFG_MISSING},
        {"3/list", 0},
    };
    for (const IntCase &c : cases)
        EXPECT_EQ(GetNoteCfgValue(c.key, path.c_str()), c.expected) << c.key;
}

TEST_F(NoteCfgTest, DoubleReader)
{
    EXPECT_DOUBLE_EQ(GetNoteCfgDoubleValue("3/width", path.c_str()), 470.5);
    EXPECT_DOUBLE_EQ(GetNoteCfgDoubleValue("3/widthcomment", path.c_str()), 12.25);
    EXPECT_DOUBLE_EQ(GetNoteCfgDoubleValue("3/rcvnum", path.c_str()), 7.0);
    // The double reader reports an empty value as -99.0 but a missing key as a plain 0.0, so a
    // missing key cannot be told from a real zero here.
    EXPECT_DOUBLE_EQ(GetNoteCfgDoubleValue("3/Empty", path.c_str()), -99.0);
    EXPECT_DOUBLE_EQ(GetNoteCfgDoubleValue("3/word", path.c_str()), 0.0);
    EXPECT_DOUBLE_EQ(GetNoteCfgDoubleValue("3/missing", path.c_str()), 0.0);
}

TEST_F(NoteCfgTest, StringReaderCutsTheComment)
{
    // The string is cut at its comment and trimmed, so "A1 / main board" gives "A1", and a value
    // that starts with '/' gives an empty string.
    EXPECT_EQ(GetNoteCfgString("3/type", path.c_str()), QString("A1"));
    EXPECT_EQ(GetNoteCfgString("3/rcvnum", path.c_str()), QString("7"));
    EXPECT_EQ(GetNoteCfgString("3/slashfirst", path.c_str()), QString());
    EXPECT_EQ(GetNoteCfgString("3/list", path.c_str()), QString("1,2,3"));
    EXPECT_TRUE(GetNoteCfgString("3/missing", path.c_str()).isEmpty());
}

TEST_F(NoteCfgTest, MissingFileReadsLikeAMissingKey)
{
    // A file that does not exist gives the same results as a missing key: the MISSING sentinel,
    // 0.0 and an empty string.
    const std::string none = dir.filePath("none.dat").toStdString();
    EXPECT_EQ(GetNoteCfgValue("3/rcvnum", none.c_str()), NOTE_CFG_MISSING);
    EXPECT_DOUBLE_EQ(GetNoteCfgDoubleValue("3/rcvnum", none.c_str()), 0.0);
    EXPECT_TRUE(GetNoteCfgString("3/rcvnum", none.c_str()).isEmpty());
}

TEST_F(NoteCfgTest, NullArgumentsAreRefused)
{
    // A null key or path makes the number readers return -1 and the string reader return an empty
    // string.
    EXPECT_EQ(GetNoteCfgValue(nullptr, path.c_str()), -1);
    EXPECT_EQ(GetNoteCfgValue("3/rcvnum", nullptr), -1);
    EXPECT_DOUBLE_EQ(GetNoteCfgDoubleValue(nullptr, path.c_str()), -1.0);
    EXPECT_TRUE(GetNoteCfgString("3/type", nullptr).isEmpty());
}

} // namespace
