/*
 * Tests the IR HID report parser IRHID_PressXYPos, the multi-pen tray selector and the screen
 * remote-control handler. SetUp installs a recording sink that appends every cursor and pen-tray
 * delivery to g_got, and cases clear g_got before a parse so the checks see only what that report
 * produced. Touch builds a 32-byte report of two pen records and Report pads any leading bytes to
 * 32. SetUp resets the parser's globals mainPenNo, DoublePen and g_com_nRoverFlag for each test,
 * but rows of the table test share that state in order. The remote-control test swaps in a display
 * that records resolution changes.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "boardcomm/device_requests.h"
#include "boardcomm/hid_report_parse.h"
#include "foundation/config_globals.h"
#include "platform/system_info.h"

namespace {

// Everything the sink received since the last clear; each pentray entry is {comNo, pen, code} as
// passed to RecordPentray.
struct Delivered {
    std::vector<CURSORDATA> cursors;
    std::vector<std::vector<int>> pentray;
};
Delivered g_got;

void RecordCursor(CURSORDATA d)
{
    g_got.cursors.push_back(d);
}
void RecordPentray(int comNo, int pen, int code)
{
    g_got.pentray.push_back({comNo, pen, code});
}
// Sink table handed to HID_SetReportSink: the cursor callback first, then the pen-tray callback.
const HidReportSink kRecorder = {&RecordCursor, &RecordPentray};

// Byte 0 is 0x01, bytes 1..6 are record A and bytes 7..12 record B, each as state, pen byte, x and
// y with the low byte first; for example xA = 0x1234 becomes 0x34, 0x12, and anything above 16
// bits is cut off.
std::vector<unsigned char> Touch(uint8_t sA, uint8_t pA, int xA, int yA, uint8_t sB = 0, uint8_t pB = 0, int xB = 0,
                                 int yB = 0)
{
    std::vector<unsigned char> r = {
        0x01, sA, pA,          uint8_t(xA),      uint8_t(xA >> 8), uint8_t(yA),     uint8_t(yA >> 8),
        sB,   pB, uint8_t(xB), uint8_t(xB >> 8), uint8_t(yB),      uint8_t(yB >> 8)};
    // Zero-padded to 32 bytes, the length parse passes by default.
    r.resize(32, 0);
    return r;
}

std::vector<unsigned char> Report(std::initializer_list<uint8_t> head)
{
    std::vector<unsigned char> r(head);
    r.resize(32, 0);
    return r;
}

class IRHidParse : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts with no main pen, a single-pen count of 0 and rover mode off.
        HID_SetReportSink(&kRecorder);
        g_got = {};
        mainPenNo = 0;
        DoublePen = 0;
        g_com_nRoverFlag = 0;
    }
    // Takes the recorder out so kRecorder is not left installed past this fixture.
    void TearDown() override { HID_SetReportSink(nullptr); }

    // Every parse uses com number 601, which ExpectCursors checks on each delivery.
    int parse(const std::vector<unsigned char> &r, int len = 32)
    {
        return IRHID_PressXYPos(601, r.data(), len, &x, &y, &flag, &rover);
    }

    // Outputs start at values a parse would overwrite, so a test can see whether they were
    // written.
    float x = -1, y = -1;
    int flag = 0;
    unsigned char rover = 0;
};

struct CursorCase {
    int pen, type, x, y;
};

// Checks the count first with ASSERT so a short list stops before indexing past it, then each
// delivery in order; parm1..parm4 must all be zero.
void ExpectCursors(const std::vector<CursorCase> &want)
{
    ASSERT_EQ(g_got.cursors.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const CURSORDATA &d = g_got.cursors[i];
        EXPECT_EQ(d.comNo, 601) << i;
        EXPECT_EQ(d.penID, want[i].pen) << i;
        EXPECT_EQ(d.penType, want[i].type) << i;
        EXPECT_EQ(d.Xpos, want[i].x) << i;
        EXPECT_EQ(d.Ypos, want[i].y) << i;
        EXPECT_EQ(d.parm1 | d.parm2 | d.parm3 | d.parm4, 0) << i;
    }
}

} // namespace

// Only g_got is cleared between rows, so mainPenNo and DoublePen carry over: after a two-pen
// contact DoublePen is 2, releasing both delivers nothing and returns -1 with mainPen still 1, and
// the next single contact brings DoublePen back to 1.
TEST_F(IRHidParse, ReportToCursorTable)
{
    // Each row runs after the rows before it (the pen state carries over).
    struct Row {
        const char *what;
        std::vector<unsigned char> report;
        int result;
        std::vector<CursorCase> cursors;
        int mainPen, doublePen;
    };
    // Record B alone reports as pen 2 and sets mainPen to 2; a release of pen 1 (state 0x02)
    // clears mainPen to 0 but leaves DoublePen as it was.
    const Row rows[] = {
        {"pen 1 contact", Touch(0x07, 0x00, 1000, 2000), 1, {{1, 1, 1000, 2000}}, 1, 1},
        {"pen 1 release", Touch(0x02, 0x00, 1001, 2001), 3, {{1, 3, 1001, 2001}}, 0, 1},
        {"record B alone", Touch(0x00, 0x00, 0, 0, 0x07, 0x01, 300, 400), 1, {{2, 1, 300, 400}}, 2, 1},
        {"record B released (04)", Touch(0x00, 0x00, 0, 0, 0x04, 0x01, 301, 401), 3, {{2, 3, 301, 401}}, 0, 1},
        {"two pens", Touch(0x07, 0x00, 10, 20, 0x07, 0x01, 30, 40), 1, {{1, 1, 10, 20}, {2, 1, 30, 40}}, 1, 2},
        {"two pens leave: no delivery", Touch(0x02, 0x00, 10, 20, 0x02, 0x01, 30, 40), -1, {}, 1, 2},
        {"pen 1 again: one pen", Touch(0x07, 0x00, 50, 60), 1, {{1, 1, 50, 60}}, 1, 1},
        {"wrong pen byte in record A", Touch(0x02, 0x01, 50, 60), 0, {}, 1, 1},
        {"unknown state", Touch(0x05, 0x00, 50, 60), -1, {}, 1, 1},
    };
    for (const Row &r : rows) {
        g_got = {};
        // Failures are tagged with the row's description.
        EXPECT_EQ(parse(r.report), r.result) << r.what;
        ExpectCursors(r.cursors);
        EXPECT_EQ(mainPenNo, r.mainPen) << r.what;
        EXPECT_EQ(DoublePen, r.doublePen) << r.what;
    }
}

// On contact the parser also writes the position to the float outputs: 0x1234 comes back as
// 4660.0.
TEST_F(IRHidParse, ContactHandsThePositionBack)
{
    EXPECT_EQ(parse(Touch(0x07, 0x00, 0x1234, 0x0567)), 1);
    EXPECT_FLOAT_EQ(x, float(0x1234));
    EXPECT_FLOAT_EQ(y, float(0x0567));
}

TEST_F(IRHidParse, RoverModeDeliversEveryPointAsRover)
{
    // Report 03 09 with value 01 turns rover on: the global and the rover output both become 0x30
    // and the result is 8.
    EXPECT_EQ(parse(Report({0x03, 0x09, 0x01})), 8);
    EXPECT_EQ(g_com_nRoverFlag, 0x30);
    EXPECT_EQ(rover, 0x30);
    EXPECT_EQ(parse(Touch(0x07, 0x00, 5, 6)), 8);
    EXPECT_EQ(parse(Touch(0x02, 0x00, 5, 6)), 8);
    // In rover mode both the contact and the release are delivered as type 8, and mainPenNo stays
    // 0.
    ExpectCursors({{1, 8, 5, 6}, {1, 8, 5, 6}});
    EXPECT_EQ(mainPenNo, 0);
    EXPECT_EQ(parse(Report({0x03, 0x09, 0x07})), 8); // unknown value: no change
    EXPECT_EQ(g_com_nRoverFlag, 0x30);
    // Value 02 turns rover off again, clearing the global and the output, and the next contact is
    // an ordinary type 1.
    EXPECT_EQ(parse(Report({0x03, 0x09, 0x02})), 8);
    EXPECT_EQ(g_com_nRoverFlag, 0);
    EXPECT_EQ(rover, 0);
    // Drops the rover-mode deliveries so only the post-rover contact is checked.
    g_got = {};
    EXPECT_EQ(parse(Touch(0x07, 0x00, 5, 6)), 1);
    ExpectCursors({{1, 1, 5, 6}});
}

// A 03 0E report with value 1..4 gives one pen-tray delivery with the pen number reversed and
// colour code 13 down to 10 (value 1 gives pen 4, colour 13); value 5 delivers nothing but still
// returns 8. A 02 03 report returns 11 for 0x01 and 10 for any other third byte, and 04 or 00
// reports return 0.
TEST_F(IRHidParse, PenTrayHeartbeatsAndOthers)
{
    const struct {
        std::vector<unsigned char> report;
        int result;
        std::vector<int> pentray; // pen, colour; empty for none
    } cases[] = {
        {Report({0x03, 0x0E, 1}), 8, {4, 13}}, {Report({0x03, 0x0E, 2}), 8, {3, 12}},
        {Report({0x03, 0x0E, 3}), 8, {2, 11}}, {Report({0x03, 0x0E, 4}), 8, {1, 10}},
        {Report({0x03, 0x0E, 5}), 8, {}},      {Report({0x02, 0x03, 0x01}), 11, {}},
        {Report({0x02, 0x03, 0x00}), 10, {}},  {Report({0x02, 0x03, 0x07}), 10, {}},
        {Report({0x04, 0x01}), 0, {}},         {Report({0x00, 0x00}), 0, {}},
    };
    for (const auto &c : cases) {
        g_got = {};
        // The message shows the first three bytes so a failing case can be found.
        EXPECT_EQ(parse(c.report), c.result) << int(c.report[0]) << " " << int(c.report[1]) << " " << int(c.report[2]);
        if (c.pentray.empty()) {
            EXPECT_TRUE(g_got.pentray.empty());
        } else {
            ASSERT_EQ(g_got.pentray.size(), 1u);
            // The com number 601 arrives ahead of pen and colour.
            EXPECT_EQ(g_got.pentray[0], (std::vector<int>{601, c.pentray[0], c.pentray[1]}));
        }
        EXPECT_TRUE(g_got.cursors.empty());
    }
}

// Fewer than 15 bytes are refused with -1, and 15 are enough for a contact; a null report or a
// null x, flag or rover pointer also gives -1.
TEST_F(IRHidParse, BadArgumentsAndShortReports)
{
    const auto r = Touch(0x07, 0x00, 1, 2);
    EXPECT_EQ(parse(r, 14), -1);
    EXPECT_EQ(parse(r, 15), 1);
    // Clears the cursor delivered by the 15-byte parse, so the final check covers only the refused
    // calls.
    g_got = {};
    EXPECT_EQ(IRHID_PressXYPos(601, nullptr, 32, &x, &y, &flag, &rover), -1);
    EXPECT_EQ(IRHID_PressXYPos(601, r.data(), 32, nullptr, &y, &flag, &rover), -1);
    EXPECT_EQ(IRHID_PressXYPos(601, r.data(), 32, &x, &y, nullptr, &rover), -1);
    EXPECT_EQ(IRHID_PressXYPos(601, r.data(), 32, &x, &y, &flag, nullptr), -1);
    EXPECT_TRUE(g_got.cursors.empty());
}

// Only bits 0..3 of byte 2 count and the lowest set one wins: bit 0 gives pen 4 colour 13 up to
// bit 3 giving pen 1 colour 10, so 0x06 picks bit 1 (pen 3); no low bit set, as in 0xF0, gives 0
// and 0.
TEST(MultiIRPentray, LowestSetBitWins)
{
    const struct {
        uint8_t bits;
        int pen, colour;
    } cases[] = {{0x00, 0, 0},  {0x01, 4, 13}, {0x02, 3, 12}, {0x06, 3, 12},
                 {0x04, 2, 11}, {0x08, 1, 10}, {0x0F, 4, 13}, {0xF0, 0, 0}};
    for (const auto &c : cases) {
        const unsigned char r[4] = {0x03, 0x0E, c.bits, 0};
        // Both start at -1, so the 0x00 and 0xF0 cases prove the selector writes 0.
        int pen = -1, colour = -1;
        IRMULTHID_GetPentraySelection(r, &pen, &colour);
        EXPECT_EQ(pen, c.pen) << int(c.bits);
        EXPECT_EQ(colour, c.colour) << int(c.bits);
    }
}

namespace {

// A 64-byte 03 0A report with bytes 2 and 3 defaulting to 0x30 and 0x00 and the command in byte 6.
std::vector<unsigned char> Remote(uint8_t command, uint8_t b2 = 0x30, uint8_t b3 = 0x00)
{
    std::vector<unsigned char> r(64, 0);
    r[0] = 0x03;
    r[1] = 0x0A;
    r[2] = b2;
    r[3] = b3;
    r[6] = command;
    return r;
}

} // namespace

namespace {

// Records each resolution change instead of applying it, and reports no adapters.
class RecordingDisplay : public tavimo::platform::DisplayService {
public:
    std::vector<Adapter> adapters() override { return {}; }
    int changeResolution(int width, int height) override
    {
        changes.push_back({width, height});
        return 0;
    }
    std::vector<std::pair<int, int>> changes;
};

} // namespace

TEST(RemoteControl, RefusesAMissingResolutionListAndBadIndexes)
{
    RecordingDisplay display;
    // Installs the recording display for the rest of this test.
    tavimo::platform::ScopedService<tavimo::platform::DisplayService> use(&display);
    // Both globals are put back at the end of the test.
    const int savedNum = g_nResolutionNum;
    const int savedAP = g_nIsAPNFC;
    EXPECT_EQ(ScreenRemoteControlProcess(nullptr), -1);
    // Other values in bytes 2 or 3, and the unknown command 9, still return 0.
    EXPECT_EQ(ScreenRemoteControlProcess(Remote(1, 0x31).data()), 0);
    EXPECT_EQ(ScreenRemoteControlProcess(Remote(1, 0x30, 0x01).data()), 0);
    EXPECT_EQ(ScreenRemoteControlProcess(Remote(9).data()), 0);

    // No RESOLUTION section: a count of 0 is refused, not divided by.
    g_nResolutionNum = 0;
    EXPECT_EQ(ScreenRemoteControlProcess(Remote(1).data()), -1);

    // A count of 12 (more than the list holds) reaches index 10: refused.
    // (A list of one entry first brings the index to 0, whatever ran before.)
    for (int i = 0; i < MAX_RESOLUTION_NUM; ++i)
        g_astResolution[i] = {800 + i, 600 + i};
    // With a one-entry list the index wraps to 0 and applies 800x600, which is cleared before the
    // counted run.
    g_nResolutionNum = 1;
    EXPECT_EQ(ScreenRemoteControlProcess(Remote(1).data()), 0);
    EXPECT_EQ(ScreenRemoteControlIndex(), 0);
    display.changes.clear();
    // Commands then step the index to 1..9, each applying 80i x 60i offsets (801x601 up to
    // 809x609).
    g_nResolutionNum = 12;
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(ScreenRemoteControlProcess(Remote(1).data()), 0) << i;
    EXPECT_EQ(ScreenRemoteControlProcess(Remote(1).data()), -1); // 10
    EXPECT_EQ(ScreenRemoteControlIndex(), 10);
    EXPECT_EQ(ScreenRemoteControlProcess(Remote(1).data()), -1); // 11
    EXPECT_EQ(ScreenRemoteControlProcess(Remote(1).data()), 0);  // wraps to 0
    EXPECT_EQ(ScreenRemoteControlIndex(), 0);
    // The refused indexes changed nothing.
    ASSERT_EQ(display.changes.size(), 10u);
    // The ninth recorded change is index 9; the tenth is the wrap back to index 0.
    EXPECT_EQ(display.changes[8], std::make_pair(809, 609));
    EXPECT_EQ(display.changes[9], std::make_pair(800, 600));

    // Command 3 toggles g_nIsAPNFC between 0 and 1.
    g_nIsAPNFC = 0;
    EXPECT_EQ(ScreenRemoteControlProcess(Remote(3).data()), 0);
    EXPECT_EQ(g_nIsAPNFC, 1);
    EXPECT_EQ(ScreenRemoteControlProcess(Remote(3).data()), 0);
    EXPECT_EQ(g_nIsAPNFC, 0);
    EXPECT_EQ(ScreenRemoteControlProcess(Remote(2).data()), 0);

    g_nResolutionNum = savedNum;
    g_nIsAPNFC = savedAP;
}
