// The screen assignment dialog: matching of connected boards to the
// board-to-screen table, and the screen choice of a row.
#include "app/set_screen.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "app/gui_globals.h"
#include "boardcomm/pool_slots.h"
#include "foundation/config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/lang_text.h"
#include "foundation/startup_services.h"
#include "support/fake_display.h"
#include "support/temp_folders.h"
#include "support/texts_fit.h"
#include "touch/connect_pool.h"
#include "touch/screen_geometry.h"

namespace {

using namespace tavimo;

struct Entry {
    const char *sn;
    int position;
};

struct MatchCase {
    const char *name;
    Entry before[2];
    std::vector<std::string> boards;
    int screens;
    std::vector<int> expectScreens;
    Entry after[2];
};

const MatchCase kMatchCases[] = {
    {"SecondScreenRememberedButGone", {{"", 0}, {"BOARD-A", 2}}, {"BOARD-A"}, 1, {1}, {{"", 0}, {"BOARD-A", 1}}},
    {"SecondScreenPresent", {{"BOARD-A", 2}, {"", 0}}, {"BOARD-A"}, 2, {2}, {{"BOARD-A", 2}, {"", 0}}},
    {"TwoNewBoardsFillTheEmptyEntries",
     {{"", 0}, {"", 0}},
     {"BOARD-A", "BOARD-B"},
     1,
     {1, 1},
     {{"BOARD-A", 1}, {"BOARD-B", 1}}},
    {"NewBoardsTakeOverAbsentBoardsEntries",
     {{"OLD-X", 1}, {"OLD-Y", 2}},
     {"BOARD-A", "BOARD-B", "BOARD-C"},
     2,
     {1, 1, 0},
     {{"BOARD-A", 1}, {"BOARD-B", 1}}},
    // The new board in the first row leaves the entry of the board of the
    // second row alone and takes the absent board's.
    {"PresentBoardsEntryIsNotTakenOver",
     {{"BOARD-B", 2}, {"OLD-X", 1}},
     {"BOARD-A", "BOARD-B"},
     2,
     {1, 2},
     {{"BOARD-B", 2}, {"BOARD-A", 1}}},
    {"BothEntriesPresentNewBoardKeepsItsScreen",
     {{"BOARD-A", 1}, {"BOARD-B", 2}},
     {"BOARD-C", "BOARD-A", "BOARD-B"},
     2,
     {0, 1, 2},
     {{"BOARD-A", 1}, {"BOARD-B", 2}}},
    // Position cleared by hand: the board keeps its screen, the entry stays.
    {"MatchedEntryWithoutPosition", {{"BOARD-A", 0}, {"", 0}}, {"BOARD-A"}, 2, {0}, {{"BOARD-A", 0}, {"", 0}}},
    // Exact match only, case counts.
    {"CaseCounts", {{"board-a", 1}, {"", 0}}, {"BOARD-A"}, 1, {1}, {{"board-a", 1}, {"BOARD-A", 1}}},
};

class MatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTable, ScreensAndEntries)
{
    const MatchCase &c = GetParam();
    BOARDPOSINFO table[2] = {};
    for (int i = 0; i < 2; ++i) {
        std::strcpy(table[i].SN, c.before[i].sn);
        table[i].position = c.before[i].position;
    }
    EXPECT_EQ(MatchBoardScreens(table, c.boards, c.screens), c.expectScreens);
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(table[i].SN, c.after[i].sn) << i;
        EXPECT_EQ(table[i].position, c.after[i].position) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchTable, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<MatchCase> &i) { return std::string(i.param.name); });

TEST(MatchTableText, LongSerialIsCutBetweenCharacters)
{
    BOARDPOSINFO table[2] = {};
    // 30 ASCII bytes and a two-byte character: 32 bytes, one too many.
    const std::string sn = std::string(30, 'S') + "\xC3\xA9";
    MatchBoardScreens(table, {sn}, 1);
    EXPECT_EQ(std::string(table[0].SN), std::string(30, 'S'));

    char small[4];
    CopyTextCut(small, sizeof small, "a\xE4\xB8\xAD");
    EXPECT_STREQ(small, "a");
    CopyTextCut(small, sizeof small, "abc");
    EXPECT_STREQ(small, "abc");
}

// --- the dialog ------------------------------------------------------------

CONNECTINFO Board(int comNo, const char *sn, int needSaveAndSet)
{
    CONNECTINFO ci{};
    ci.comNo = comNo;
    ci.needSaveAndSet = needSaveAndSet;
    std::strncpy(ci.SN, sn, sizeof ci.SN - 1);
    return ci;
}

class ScreenDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::FreeAllPoolSlots();
        Pub_FreshScreenInfo();
        g_gui_bToolDlgOpen = 0;
    }
    void TearDown() override
    {
        test::FreeAllPoolSlots();
        g_gui_bToolDlgOpen = 0;
        GetScreenInfo();
    }
    test::ConfigGlobalsGuard guard;
    test::FakeDisplay display{{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}};
};

TEST_F(ScreenDialog, RowsFollowTheTableAndTheComboMovesTheBoard)
{
    std::memset(g_stBoardScr, 0, sizeof g_stBoardScr);
    std::strcpy(g_stBoardScr[1].SN, "BOARD-B");
    g_stBoardScr[1].position = 2;
    test::PutInPool(0, Board(601, "BOARD-A", 1));
    test::PutInPool(4, Board(602, "BOARD-B", 0));

    SetScreen dlg;
    g_nScreenCount = 2; // the offscreen platform has one screen
    dlg.OnInitDialog();
    ASSERT_NE(dlg.screenCombo(0), nullptr);
    ASSERT_NE(dlg.screenCombo(4), nullptr);
    EXPECT_EQ(dlg.screenCombo(0)->currentIndex(), 0);
    EXPECT_EQ(dlg.screenCombo(4)->currentIndex(), 1);
    EXPECT_EQ(g_cPool.ConInfo[4].ActScreenStartX, 1920);
    EXPECT_EQ(g_cPool.ConInfo[4].ActScreenX, 1280);
    EXPECT_STREQ(g_stBoardScr[0].SN, "BOARD-A");
    // Only boards whose calibration the driver keeps offer the presets.
    EXPECT_NE(dlg.saveButton(0), nullptr);
    EXPECT_EQ(dlg.saveButton(4), nullptr);

    // Choosing the second screen moves the board and marks its entry at once.
    dlg.screenCombo(0)->setCurrentIndex(1);
    EXPECT_EQ(g_gui_nSelectSeqNo, 0);
    EXPECT_EQ(g_gui_bIsSubScreen, 1);
    EXPECT_EQ(g_stBoardScr[0].position, 2);
    EXPECT_EQ(g_cPool.ConInfo[0].ActScreenStartX, 1920);
    dlg.screenCombo(4)->setCurrentIndex(0);
    EXPECT_EQ(g_stBoardScr[1].position, 1);
    EXPECT_EQ(g_cPool.ConInfo[4].ActScreenStartX, 0);
}

TEST_F(ScreenDialog, TheEditionWithOneCalibrationKind)
{
    g_nManufacture = 22;
    SetScreen dlg;
    dlg.OnInitDialog();
    ASSERT_NE(dlg.kindButton(0), nullptr);
    EXPECT_TRUE(dlg.kindButton(0)->isChecked());
    EXPECT_EQ(dlg.kindButton(1), nullptr);
    EXPECT_EQ(dlg.kindButton(2), nullptr);
}

TEST_F(ScreenDialog, ClosingClearsTheToolFlag)
{
    SetScreen dlg;
    dlg.OnInitDialog();
    g_gui_bToolDlgOpen = 1;
    dlg.show();
    dlg.close();
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
}

// Every button and label shows its whole text in both languages (a fixed
// column cut the calibration kinds), and the screen choices are the
// language's own texts. The dialog is kept under the build folder.
TEST_F(ScreenDialog, EveryTextFitsItsWidgetInBothLanguages)
{
    test::TempFolders folders(true);
    char saved[sizeof g_szConfigPath];
    std::memcpy(saved, g_szConfigPath, sizeof saved);
    std::snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", folders.programConfig().c_str());
    const QString savedCode = g_strLangCode;
    g_nMainScreenX = 1920;
    g_nMainScreenY = 1080;
    for (const char *code : {"ENG", "CHS"}) {
        SCOPED_TRACE(code);
        g_strLangCode = QString::fromLatin1(code);
        test::FreeAllPoolSlots();
        test::PutInPool(0, Board(601, "BOARD-A", 1));
        SetScreen dlg;
        dlg.OnInitDialog();
        dlg.show();
        ASSERT_NE(dlg.screenCombo(0), nullptr);
        EXPECT_EQ(dlg.screenCombo(0)->itemText(0), GetLangStr(904) + QStringLiteral(" 1920, 1080"));
        test::ExpectTextsFit(dlg, QStringLiteral("set_screen_") + QLatin1String(code));
        dlg.close();
    }
    g_strLangCode = savedCode;
    std::memcpy(g_szConfigPath, saved, sizeof saved);
}

} // namespace
