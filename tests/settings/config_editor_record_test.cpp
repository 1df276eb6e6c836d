// The editor's widget-free parts: the value encodings, the entry checks, the
// editor's own record and the navigation's positions and sections.
#include <QFile>
#include <gtest/gtest.h>

#include "foundation/config_globals.h"
#include "foundation/config_keys.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "settings/config_editor_record.h"
#include "settings/config_navigation.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"
#include "touch/app_link.h"

using namespace tavimo::test;

namespace {

TEST(ConfigEditorEncodings, RowsAndButtons)
{
    // StartAppRowFor swaps stored values 0 and 1, keeps 2 and 3, and sends anything else (5, -1)
    // to row 0.
    const int start[][2] = {{1, 0}, {0, 1}, {2, 2}, {3, 3}, {5, 0}, {-1, 0}};
    for (const auto &c : start)
        EXPECT_EQ(StartAppRowFor(c[0]), c[1]) << c[0];
    // StartAppValueFor undoes that swap; rows outside 0..3 (-1, 4) give 1, the value whose row is
    // 0.
    const int back[][2] = {{0, 1}, {1, 0}, {2, 2}, {3, 3}, {-1, 1}, {4, 1}};
    for (const auto &c : back)
        EXPECT_EQ(StartAppValueFor(c[0]), c[1]) << c[0];
    // Values 0 and 1 have their own button, and every other value, negative ones included, falls
    // to button 2.
    EXPECT_EQ(RoverButtonFor(0), 0);
    EXPECT_EQ(RoverButtonFor(1), 1);
    EXPECT_EQ(RoverButtonFor(7), 2);
    EXPECT_EQ(RoverButtonFor(-3), 2);
    // The three cases fit one bit per flag with the middle flag worth 2; for example (1,0,1) gives
    // 5 and (0,1,0) gives 2.
    EXPECT_EQ(ScanTypeFor(1, 1, 1), 7);
    EXPECT_EQ(ScanTypeFor(1, 0, 1), 5);
    EXPECT_EQ(ScanTypeFor(0, 1, 0), 2);
}

TEST(ConfigEditorEntries, AddressesNumbersAndPaths)
{
    const struct {
        const char *text;
        bool ip;
    } ips[] = {{"192.168.1.1", true},    {"0.0.0.0", true},    {"255.255.255.255", true}, {"010.001.1.1", true},
               {"192.168.1.256", false}, {"192.168.1", false}, {"192..1.", false},        {"Zero", false},
               {"Empty", false},         {"1.2.3.4 ", false},  {"a.b.c.d", false},        {"", false}};
    for (const auto &c : ips)
        EXPECT_EQ(IsIPv4Address(c.text), c.ip) << c.text;
    // Exactly six two-digit hex pairs joined by dashes are accepted, in either letter case;
    // colons, a one-digit pair and a three-digit pair are refused.
    const struct {
        const char *text;
        bool mac;
    } macs[] = {{"00-1A-2b-3C-4D-5E", true},   {"FF-FF-FF-FF-FF-FF", true},
                {"00-11-22-33-44-5G", false},  {"0-11-22-33-44-55", false},
                {"00-11-22-33-44", false},     {"00:11:22:33:44:55", false},
                {"00-11-22-33-44-555", false}, {"", false}};
    for (const auto &c : macs)
        EXPECT_EQ(IsMacAddress(c.text), c.mac) << c.text;
    // The accepted range is 1..65535, and leading zeros pass ("007" gives 7). Zero, a sign, a
    // blank or a letter is refused.
    const struct {
        const char *text;
        bool ok;
        int value;
    } nums[] = {{"1", true, 1},      {"65535", true, 65535}, {"007", true, 7},     {"0", false, 0},
                {"65536", false, 0}, {"99999", false, 0},    {"123456", false, 0}, {"-1", false, 0},
                {"", false, 0},      {"3a", false, 0},       {" 5", false, 0}};
    for (const auto &c : nums) {
        int v = 0;
        EXPECT_EQ(IsSixteenBitNumber(c.text, &v), c.ok) << c.text;
        // The value is checked only for accepted texts, because nothing is promised about v on
        // refusal.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // The limit is exclusive: 299 units fit in 300 and 300 do not. At two or more bytes per
    // character, 150 of U+6587 reach at least 300 bytes.
    EXPECT_TRUE(PathFits(QString(299, 'a'), 300));
    EXPECT_FALSE(PathFits(QString(300, 'a'), 300));
    EXPECT_FALSE(PathFits(QString(150, QChar(0x6587)), 300)) << "measured in bytes, not characters";
}

class ConfigEditorRecordTest : public ::testing::Test {
protected:
    ConfigGlobalsGuard guard;
    TempFolders folders;
    // These initialisers read the touch and scan switches before each test, and TearDown writes
    // them back.
    int touch = g_nEnableTouch;
    int scan[3] = {g_nScanCom, g_nScanUsb, g_nScanHID};
    void TearDown() override
    {
        g_nEnableTouch = touch;
        g_nScanCom = scan[0];
        g_nScanUsb = scan[1];
        g_nScanHID = scan[2];
    }
};

TEST_F(ConfigEditorRecordTest, MovesEveryKeyThroughItsGlobal)
{
    ConfigEditorRecord r;
    g_nRover = 2;
    g_stLanParam.mac[5] = 0xAB;
    strcpy(g_szTUIOIP, "10.1.2.3");
    g_nDebugLevel = 6;
    // The record takes its values from the globals. The MAC's last byte 0xAB becomes "-AB" in
    // upper case.
    r.FromGlobals();
    EXPECT_EQ(r.Int("COMMON/rover"), 2);
    EXPECT_TRUE(r.Text("LAN/mac").endsWith("-AB"));
    EXPECT_EQ(r.Text("TUIO/IP"), "10.1.2.3");
    EXPECT_EQ(r.Int("COMMON/debuglevel"), 6);

    r.SetInt("COMMON/rover", 0);
    r.SetText("LAN/mac", "01-02-03-04-05-06");
    r.SetText("PATH/appPath", "/opt/app");
    r.SetInt("COMMON/debuglevel", 0);
    r.enableTouch = 0;
    EXPECT_EQ(g_nRover, 2) << "nothing reaches the globals before ToGlobals";
    // ToGlobals parses the MAC text back into bytes: "01-...-06" gives mac[0]=1 and mac[5]=6.
    r.ToGlobals();
    EXPECT_EQ(g_nRover, 0);
    EXPECT_EQ(g_stLanParam.mac[0], 1);
    EXPECT_EQ(g_stLanParam.mac[5], 6);
    EXPECT_STREQ(g_szAppPath, "/opt/app");
    EXPECT_EQ(g_nDebugLevel.load(), 0);
    EXPECT_EQ(g_nEnableTouch, 0);
    // Every key the editor names is one the key table knows.
    for (const QString &k : ConfigEditorRecord::Keys())
        EXPECT_NE(FindConfigKey(k.toLatin1().constData()), nullptr) << k.toStdString();
}

TEST_F(ConfigEditorRecordTest, DefaultsAreTheFileValuesElseTheMissingOnes)
{
    // The default file holds only a few keys, so both sides of the rule are exercised: the keys it
    // names and the ones it lacks.
    const std::string path =
        folders.write("prog/Config/serverconfig.dat", "[COMMON]\nPHD=4\nportable=1\n[LAN]\nenableLan=1\n"
                                                      "[PointInfo0]\npx0=77\n");
    ConfigEditorRecord r;
    strcpy(g_szTUIOIP, "10.9.9.9");
    strcpy(g_szAppPath, "/kept/only/in/memory");
    g_nRover = 0;
    g_nPSThreshold = 999;
    g_nDebugLevel = 6;
    g_pCalibratePoints[0][0].x = 5;
    g_nEnableTouch = 0;
    g_nScanUsb = 0;
    // FromGlobals runs first so the record holds the live values. FromDefaultFile then overlays
    // them with file values, or with the loader's value where a key is missing (rover 1, threshold
    // 400, debuglevel 0, empty appPath). TUIO/IP keeps its field, and enableTouch is left alone.
    r.FromGlobals();
    ASSERT_EQ(r.FromDefaultFile(QString::fromStdString(path)), 0);
    EXPECT_EQ(r.Int("COMMON/PHD"), 4);
    EXPECT_EQ(r.Int("LAN/enableLan"), 1);
    EXPECT_EQ(r.Int("COMMON/rover"), 1) << "missing: the loader's value";
    EXPECT_EQ(r.Int("PSPARAM/threshold"), 400);
    EXPECT_EQ(r.Int("COMMON/debuglevel"), 0);
    EXPECT_EQ(r.Text("PATH/appPath"), "");
    EXPECT_EQ(r.Text("TUIO/IP"), "10.9.9.9") << "a missing TUIO address keeps the field";
    EXPECT_EQ(r.portable, 1);
    EXPECT_EQ(r.scanUsb, 1);
    EXPECT_EQ(r.enableTouch, 0) << "the touch switch has no default";
    // Nothing else moved.
    EXPECT_EQ(g_nRover, 0);
    EXPECT_EQ(g_nPSThreshold, 999);
    EXPECT_EQ(g_pCalibratePoints[0][0].x, 5);
    EXPECT_STREQ(g_szAppPath, "/kept/only/in/memory");

    ConfigEditorRecord none;
    none.SetInt("COMMON/rover", 2);
    // A missing file returns -1 and leaves the record as it was, so rover stays 2.
    EXPECT_EQ(none.FromDefaultFile(QString::fromStdString(folders.root() + "/missing.dat")), -1);
    EXPECT_EQ(none.Int("COMMON/rover"), 2);
}

TEST(ConfigNavigation, PositionsAndGroups)
{
    // Pages 0..3 have 9, 11, 3 and 6 groups, and page 4 lies past the last page, so it has none.
    EXPECT_EQ(NavChildCount(0), 9);
    EXPECT_EQ(NavChildCount(1), 11);
    EXPECT_EQ(NavChildCount(2), 3);
    EXPECT_EQ(NavChildCount(3), 6);
    EXPECT_EQ(NavChildCount(4), 0);
    NavState ir;
    ir.slot0MultiIR = true;
    NavState other;
    // A multi-point IR board in slot 0 lowers page 0's group 7 by 141 (731 against 590).
    EXPECT_EQ(NavPosition(0, 7, ir), 731);
    EXPECT_EQ(NavPosition(0, 7, other), 590);
    EXPECT_EQ(NavPosition(0, 8, other), 806);
    NavState noMT;
    noMT.mtVisible = false;
    EXPECT_EQ(NavPosition(1, 9, other), 936);
    // Hiding the multi-touch group (page 1, child 8) raises group 9 by 155, from 936 to 781.
    EXPECT_EQ(NavPosition(1, 9, noMT), 781);
    EXPECT_EQ(NavPosition(1, 10, noMT), 1032);
    // Below the multi-touch group the Scan group reaches 1041: the TUIO
    // group stands 10 below it instead of at 1032.
    EXPECT_EQ(NavPosition(1, 10, other), 1051);
    EXPECT_STREQ(NavGroupBox(1, 10), "tuioGroupBox");
    EXPECT_EQ(NavGroupHeight(0, 6), 130);
    // A child past the page's count gives -1 for its position and nullptr for its group box.
    EXPECT_EQ(NavPosition(0, 9, other), -1);
    EXPECT_EQ(NavGroupBox(3, 6), nullptr);
}

// In every state, each group shown stands at least 10 below the one shown
// above it, so no frame runs through the next group's title.
TEST(ConfigNavigation, NoGroupReachesIntoTheNextInAnyState)
{
    // The four state flags are taken from the bits of 0..15, so every combination is checked.
    for (int bits = 0; bits < 16; ++bits) {
        NavState s;
        s.slot0MultiIR = bits & 1;
        s.advancedVisible = bits & 2;
        s.shortcutVisible = bits & 4;
        s.mtVisible = bits & 8;
        // Page 0's children 6 and 7 and page 1's child 8 can be hidden. Elements left out of the
        // initialiser are false, so every other group is checked.
        const bool hidden[NAV_PAGE_NUM][11] = {
            {false, false, false, false, false, false, !s.advancedVisible, !s.shortcutVisible},
            {false, false, false, false, false, false, false, false, !s.mtVisible}};
        for (int page = 0; page < NAV_PAGE_NUM; ++page) {
            // Starting at -10 lets the first shown group stand at 0.
            int bottom = -10;
            for (int child = 0; child < NavChildCount(page); ++child) {
                if (hidden[page][child])
                    continue;
                SCOPED_TRACE(testing::Message() << "state " << bits << " page " << page << " child " << child);
                EXPECT_GE(NavPosition(page, child, s), bottom + 10);
                bottom = NavPosition(page, child, s) + NavGroupHeight(page, child);
            }
        }
    }
}

TEST(ConfigNavigation, SectionsByScrollPosition)
{
    NavState plain; // no multi-point IR board, advanced and hotkey groups hidden, MT shown
    NavState hotkey = plain;
    hotkey.shortcutVisible = true;
    NavState ir = plain;
    ir.slot0MultiIR = ir.advancedVisible = ir.shortcutVisible = true;
    NavState noMT = plain;
    noMT.mtVisible = false;
    // Each case is a boundary: the last value of one section and the first of the next. For
    // example, page 0 in plain changes from section 0 to 1 between 75 and 76.
    const struct {
        int page;
        int value;
        const NavState *state;
        int section;
    } cases[] = {
        {0, 0, &plain, 0},     {0, 75, &plain, 0},    {0, 76, &plain, 1},    {0, 80, &plain, 1},
        {0, 140, &plain, 1},   {0, 540, &plain, 5},   {0, 541, &plain, 8},   {0, 541, &hotkey, 7},
        {0, 620, &hotkey, 7},  {0, 621, &hotkey, 8},  {0, 681, &ir, 6},      {0, 682, &ir, 7},
        {0, 762, &ir, 7},      {0, 763, &ir, 8},      {1, 742, &plain, 7},   {1, 743, &plain, 8},
        {1, 886, &plain, 8},   {1, 998, &plain, 9},   {1, 1017, &plain, 9},  {1, 1018, &plain, 10},
        {1, 1051, &plain, 10}, {1, 1071, &plain, 10}, {1, 1072, &plain, -1}, {1, 743, &noMT, 9},
        {1, 848, &noMT, 9},    {1, 849, &noMT, 10},   {1, 1000, &noMT, 10},  {1, 1001, &noMT, -1},
        {2, 60, &plain, 0},    {2, 61, &plain, 1},    {2, 151, &plain, 2},   {3, 525, &plain, 4},
        {3, 526, &plain, 5},   {4, 0, &plain, -1},
    };
    // The page and value go into the failure message, so a failing boundary is named.
    for (const auto &c : cases)
        EXPECT_EQ(NavSection(c.page, c.value, *c.state), c.section) << c.page << " at " << c.value;
}

} // namespace
