/*
 * Checks how GetXMLInfo reads a device-solution XML file into the global table g_stSolutionInfo,
 * indexed by solution slot and then by button ID. The DeviceSolutions fixture zeroes that table
 * around each test, writes the given text to a temporary UnifiedDevice.xml and returns the
 * parser's result. ExpectTwoSolutions holds the expected table for kTwoSolutions, so the same
 * checks can run on the upper-case and lower-case copies. The remaining tests cover files with no
 * solutions, buttons with no function line, IDs outside the table, long or broken lines, and the
 * default file shipped in the build.
 */
#include "foundation/device_solutions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/temp_folders.h"

namespace {

class DeviceSolutions : public ::testing::Test {
protected:
    // The parser writes into a global table, so it is cleared before each test and again after it;
    // otherwise one test's entries would show up in the next.
    void SetUp() override { memset(g_stSolutionInfo, 0, sizeof g_stSolutionInfo); }
    void TearDown() override { memset(g_stSolutionInfo, 0, sizeof g_stSolutionInfo); }
    // The file is always named UnifiedDevice.xml inside the temporary folders, and the call
    // returns GetXMLInfo's own result code.
    int parse(const std::string &content) { return GetXMLInfo(folders.write("UnifiedDevice.xml", content).c_str()); }
    // The first index is the order in which solutions were stored, not the solution ID:
    // kTwoSolutions puts ID 7 in slot 0 and ID 9 in slot 1.
    static const SOLUTIONINFO &at(int s, int b) { return g_stSolutionInfo[s][b]; }

    tavimo::test::TempFolders folders;
};

// The last button of solution 9 has no closing tag and an unrecognized TYPE; the tests still
// expect it to count as a button.
const char kTwoSolutions[] = "<?xml version=\"1.0\"?>\n"
                             "<SOLUTIONS>\n"
                             "  <SOLUTION ID=\"7\">\n"
                             "    <BUTTON ID=\"0\" TYPE=\"SERVERONLY\">\n"
                             "      <FUNCTION CONTENT=\"CALIBRATE\"/>\n"
                             "    </BUTTON>\n"
                             "    <BUTTON ID=\"1\" TYPE=\"APPONLY\">\n"
                             "    </BUTTON>\n"
                             "    <BUTTON ID=\"5\" TYPE=\"COMPOUND\">\n"
                             "      <FUNCTION CONTENT=\"ALT+F4\"/>\n"
                             "    </BUTTON>\n"
                             "  </SOLUTION>\n"
                             "  <SOLUTION ID=\"9\">\n"
                             "    <BUTTON ID=\"2\" TYPE=\"SERVERONLY\">\n"
                             "      <FUNCTION CONTENT=\"NULL\"/>\n"
                             "    </BUTTON>\n"
                             "    <BUTTON ID=\"3\" TYPE=\"SERVERONLY\">\n"
                             "      <FUNCTION CONTENT=\"VOLUMEUP\"/>\n"
                             "    </BUTTON>\n"
                             "    <BUTTON ID=\"4\" TYPE=\"ODDWORD\">\n"
                             "  </SOLUTION>\n"
                             "</SOLUTIONS>\n";

void ExpectTwoSolutions()
{
    const SOLUTIONINFO(&s0)[MAX_SOLUTION_BUTTON_NUM] = g_stSolutionInfo[0];
    // Every entry of the row gets the solution ID, including entries for buttons the file never
    // names.
    for (const SOLUTIONINFO &e : s0)
        EXPECT_EQ(e.solutionID, 7);
    // The button count of 3 is expected on entries 0 to 2, although the buttons have IDs 0, 1 and
    // 5; entry 3 is expected to hold 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s0[i].buttonCount, 3) << i;
    EXPECT_EQ(s0[3].buttonCount, 0);
    EXPECT_EQ(s0[0].buttonType, BUTTON_SERVERONLY);
    EXPECT_EQ(s0[0].functionCode, 11);
    EXPECT_EQ(s0[1].buttonType, BUTTON_APPONLY);
    EXPECT_EQ(s0[5].buttonType, BUTTON_COMPOUND);
    EXPECT_EQ(s0[5].functionCode, 10);
    EXPECT_EQ(s0[3].buttonType, 0); // entries 3 and 4 carry only the solution id
    EXPECT_EQ(s0[4].functionCode, 0);

    const SOLUTIONINFO(&s1)[MAX_SOLUTION_BUTTON_NUM] = g_stSolutionInfo[1];
    // The last entry of solution 9's row also carries the ID.
    EXPECT_EQ(s1[149].solutionID, 9);
    EXPECT_EQ(s1[0].buttonCount, 3);
    EXPECT_EQ(s1[2].functionCode, SOLUTION_FUNCTION_NULL);
    EXPECT_EQ(s1[3].functionCode, 0); // an unknown keyword keeps the code
    EXPECT_EQ(s1[4].buttonType, BUTTON_OTHER);
    // Only two solutions exist, so slot 2 must stay zeroed.
    EXPECT_EQ(g_stSolutionInfo[2][0].solutionID, 0);
}

TEST_F(DeviceSolutions, TwoSolutions)
{
    EXPECT_EQ(parse(kTwoSolutions), 2);
    ExpectTwoSolutions();
}

TEST_F(DeviceSolutions, LowerCaseFileParsesAlike)
{
    std::string lower = kTwoSolutions;
    // The character is cast to unsigned char first, because tolower is undefined for negative char
    // values.
    for (char &c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(parse(lower), 2);
    ExpectTwoSolutions();
}

TEST_F(DeviceSolutions, FilesWithoutSolutions)
{
    // The expected result is 1 both for an empty list and for text with no SOLUTIONS start line,
    // and neither stores anything.
    EXPECT_EQ(parse("<SOLUTIONS>\n</SOLUTIONS>\n"), 1);
    EXPECT_EQ(g_stSolutionInfo[0][0].solutionID, 0);
    EXPECT_EQ(parse("<SOLUTION ID=\"3\">\n<BUTTON ID=\"0\" TYPE=\"APPONLY\">\n"), 1) << "no list start";
    EXPECT_EQ(g_stSolutionInfo[0][0].solutionID, 0);
    // Two more failure results are expected: 100 for a path that does not exist and -1 for a null
    // path.
    EXPECT_EQ(GetXMLInfo((folders.root() + "/missing.xml").c_str()), 100);
    EXPECT_EQ(GetXMLInfo(nullptr), -1);
}

TEST_F(DeviceSolutions, ButtonWithoutFunctionLineClosesOnlyItsSolution)
{
    const char text[] = "<SOLUTIONS>\n"
                        "<SOLUTION ID=\"1\">\n"
                        "<BUTTON ID=\"0\" TYPE=\"SERVERONLY\">\n"
                        "</SOLUTION>\n"
                        "<SOLUTION ID=\"2\">\n"
                        "<BUTTON ID=\"0\" TYPE=\"COMPOUND\">\n"
                        "<BUTTON ID=\"1\" TYPE=\"SERVERONLY\">\n"
                        "<FUNCTION CONTENT=\"TAB\"/>\n"
                        "</SOLUTION>\n"
                        "</SOLUTIONS>\n";
    EXPECT_EQ(parse(text), 2);
    // Solution 1's only button has no FUNCTION line before its SOLUTION closes, so its code stays
    // 0, and solution 2 still goes to slot 1.
    EXPECT_EQ(at(0, 0).buttonCount, 1);
    EXPECT_EQ(at(0, 0).functionCode, 0);
    EXPECT_EQ(at(1, 0).solutionID, 2);
    EXPECT_EQ(at(1, 0).buttonCount, 2);
    // The COMPOUND button is followed by the next BUTTON line with no FUNCTION line in between, so
    // only button 1 receives TAB's code.
    EXPECT_EQ(at(1, 0).functionCode, 0);
    EXPECT_EQ(at(1, 1).functionCode, 7);
}

TEST_F(DeviceSolutions, OutOfTableIdsAreIgnored)
{
    // A solution with ID 0 comes first, then IDs 1 to MAX_SOLUTION_NUM+2; the expected table keeps
    // IDs 1 to MAX_SOLUTION_NUM and returns that count.
    std::string text = "<SOLUTIONS>\n<SOLUTION ID=\"0\">\n<BUTTON ID=\"0\" TYPE=\"APPONLY\">\n</SOLUTION>\n";
    for (int s = 1; s <= MAX_SOLUTION_NUM + 2; ++s) {
        text += "<SOLUTION ID=\"" + std::to_string(s) + "\">\n";
        // Button IDs 150 and -1 are expected to be dropped, so ID 149 is the only button counted
        // and UNDO is stored nowhere.
        text += "<BUTTON ID=\"150\" TYPE=\"SERVERONLY\">\n<FUNCTION CONTENT=\"UNDO\"/>\n";
        text += "<BUTTON ID=\"-1\" TYPE=\"APPONLY\">\n";
        text += "<BUTTON ID=\"149\" TYPE=\"SERVERONLY\">\n<FUNCTION CONTENT=\"ESC\"/>\n";
        text += "</SOLUTION>\n";
    }
    text += "</SOLUTIONS>\n";
    EXPECT_EQ(parse(text), MAX_SOLUTION_NUM);
    EXPECT_EQ(at(0, 0).solutionID, 1) << "a solution of id 0 is skipped";
    EXPECT_EQ(at(MAX_SOLUTION_NUM - 1, 0).solutionID, MAX_SOLUTION_NUM);
    EXPECT_EQ(at(MAX_SOLUTION_NUM - 1, 0).buttonCount, 1);
    EXPECT_EQ(at(MAX_SOLUTION_NUM - 1, 149).functionCode, 8);
    // Button 0 is not listed in solution 1, so its entry keeps code 0.
    EXPECT_EQ(at(0, 0).functionCode, 0);
}

TEST_F(DeviceSolutions, LongAndBrokenLines)
{
    // The 400 blanks make the BUTTON line longer than a single read, and the button must still be
    // recognized.
    const std::string pad(400, ' ');
    const std::string text = "<SOLUTIONS>\n"
                             "<SOLUTION ID=\"4\">\n" +
                             pad + "<BUTTON ID=\"2\" TYPE=\"SERVERONLY\">\n" + // read in pieces
                             "<FUNCTION CONTENT=\"COPY\n" +                    // no closing quote
                             "<FUNCTION CONTENT=\"PASTE\"/>\n"
                             "<BUTTON ID=\"3 TYPE=APPONLY>\n" // no quoted type: not a button
                             "</SOLUTION>\n";
    EXPECT_EQ(parse(text), 1);
    EXPECT_EQ(at(0, 0).buttonCount, 1);
    // The COPY line has no closing quote and is expected to be skipped, so button 2 takes PASTE's
    // code.
    EXPECT_EQ(at(0, 2).functionCode, 5);
}

TEST(ShippedSolutions, DefaultFileParses)
{
    // This test has no fixture, so it clears the global table itself, before and after.
    memset(g_stSolutionInfo, 0, sizeof g_stSolutionInfo);
    EXPECT_EQ(GetXMLInfo(TAVIMO_BUILD_DIR "/Config/UnifiedDevice.xml"), 2);
    EXPECT_EQ(g_stSolutionInfo[0][0].solutionID, 1);
    EXPECT_EQ(g_stSolutionInfo[0][0].buttonCount, 8);
    EXPECT_EQ(g_stSolutionInfo[0][4].functionCode, 11);
    memset(g_stSolutionInfo, 0, sizeof g_stSolutionInfo);
}

} // namespace
