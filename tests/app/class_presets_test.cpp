// Classroom presets: saved from a board into memory and serverconfig.dat,
// applied to a board, its calibration group and the file.
#include "app/class_presets.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

#include "app/gui_globals.h"
#include "boardcomm/pool_slots.h"
#include "foundation/calibration_config.h"
#include "foundation/config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "support/dejavu_app_font.h"
#include "support/temp_folders.h"
#include "support/texts_fit.h"
#include "touch/connect_pool.h"

namespace {

using namespace tavimo;

class Presets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every pool slot is freed so only the board placed below is in the pool.
        test::FreeAllPoolSlots();
        // The test needs the user data path to return 0 before file() builds paths under
        // g_szConfigPath.
        ASSERT_EQ(Pub_GetUserDataPath(), 0);
        // All presets start empty, so hasCalInfo is 0 everywhere.
        std::memset(g_stBoardCalInfo, 0, sizeof g_stBoardCalInfo);
        CONNECTINFO ci{};
        ci.comNo = 601;
        ci.boardType = BOARD_TYPE_EM_PRESSURE; // calibration group 2
        ci.needSaveAndSet = 1;
        // Slot 3 is the board the dialogs act on, as g_gui_nSelectSeqNo names it below.
        test::PutInPool(3, ci);
        // Point i is (100 + i, 200 + i), so point 0 is (100, 200), point 5 has x 105 and point 16
        // has y 216, the values checked later.
        for (int i = 0; i < CAL_POINT_NUM; ++i)
            g_cPool.CalInfo[3].Points[i] = {100 + i, 200 + i};
        g_gui_nSelectSeqNo = 3;
        g_gui_bCalDlgOpen = 0;
    }
    void TearDown() override { test::FreeAllPoolSlots(); }
    QString file() const { return QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/serverconfig.dat"); }

    test::ConfigGlobalsGuard guard;
    test::TempFolders folders{true};
};

TEST_F(Presets, SaveThenApplyRoundTripThroughTheFile)
{
    SaveCalDlg save;
    // Room button 2 writes preset index 2, which appears in the file as section Class3.
    save.roomButton(2)->setChecked(true);
    save.nameEdit()->setText(QStringLiteral("Room with a long name"));
    ASSERT_EQ(save.DealWithSave(), 0);
    save.nameEdit()->setText(QStringLiteral("R3"));
    ASSERT_EQ(save.DealWithSave(), 0);
    EXPECT_EQ(save.roomButton(2)->text(), QStringLiteral("R3"));
    // A shorter name leaves nothing of the longer one behind.
    EXPECT_EQ(std::string(g_stBoardCalInfo[2].SN, sizeof g_stBoardCalInfo[2].SN),
              std::string("R3") + std::string(30, '\0'));
    {
        IniFile ini(file());
        // The second save overwrote the name in the same section.
        EXPECT_EQ(ini.value(QStringLiteral("Class3/name")), QStringLiteral("R3"));
        EXPECT_EQ(ini.intValue(QStringLiteral("Class3/px0"), -1), 100);
        EXPECT_EQ(ini.intValue(QStringLiteral("Class3/py16"), -1), 216);
    }

    // Read back as a restart would; the board has moved on meanwhile.
    std::memset(g_stBoardCalInfo, 0, sizeof g_stBoardCalInfo);
    ReadBoardClassField(IniFile(file()));
    ASSERT_STREQ(g_stBoardCalInfo[2].SN, "R3");
    // hasCalInfo is set from the first point read back, so SetCalDlg treats room 3 as stored.
    g_stBoardCalInfo[2].hasCalInfo = g_stBoardCalInfo[2].points[0].x != 0 ? 1 : 0;
    // The board's points and the calibration group are zeroed so the apply step has to fill them
    // again.
    for (int i = 0; i < CAL_POINT_NUM; ++i)
        g_cPool.CalInfo[3].Points[i] = {0, 0};
    std::memset(g_pCalibratePoints, 0, sizeof g_pCalibratePoints);

    SetCalDlg apply;
    EXPECT_EQ(apply.windowTitle(), apply.windowTitle().trimmed()) << "no stray space in the title";
    EXPECT_FALSE(apply.applyButton()->text().endsWith(QLatin1Char(' ')));
    EXPECT_FALSE(apply.roomButton(2)->isHidden());
    // Only rooms with a stored preset get a visible button.
    EXPECT_TRUE(apply.roomButton(0)->isHidden());
    EXPECT_EQ(apply.DealWithSet(), -1) << "nothing chosen yet";
    EXPECT_TRUE(apply.statusLabel()->text().isEmpty());
    apply.roomButton(2)->setChecked(true);
    ASSERT_EQ(apply.DealWithSet(), 0);
    EXPECT_FALSE(apply.statusLabel()->text().isEmpty());
    // The preset goes back into board slot 3. The EM pressure board's group 2 follows in memory
    // and in the file as PointInfo2.
    EXPECT_EQ(g_cPool.CalInfo[3].Points[16].y, 216);
    EXPECT_EQ(g_pCalibratePoints[2][5].x, 105) << "the group in memory follows";
    IniFile ini(file());
    EXPECT_EQ(ini.intValue(QStringLiteral("PointInfo2/px0"), -1), 100);
    EXPECT_EQ(ini.intValue(QStringLiteral("PointInfo2/py16"), -1), 216);
}

// A save says its result without moving anything on screen, and the name
// field shows a name whole (it showed "m 101" of "Room 101").
TEST_F(Presets, ASaveMovesNothingAndTheNameShowsWhole)
{
    SaveCalDlg save;
    save.roomButton(1)->setChecked(true);
    save.nameEdit()->setText(QStringLiteral("Room 101"));
    save.show();
    QCoreApplication::processEvents();
    const QRect nameAt = save.nameEdit()->geometry();
    const QRect statusAt = save.statusLabel()->geometry();
    const QRect roomAt = save.roomButton(0)->geometry();
    ASSERT_EQ(save.DealWithSave(), 0);
    ASSERT_FALSE(save.statusLabel()->text().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(save.nameEdit()->geometry(), nameAt);
    EXPECT_EQ(save.statusLabel()->geometry(), statusAt);
    EXPECT_EQ(save.roomButton(0)->geometry(), roomAt);
    const QLineEdit *name = save.nameEdit();
    // The 8-pixel margin leaves room for the line edit's frame and padding.
    EXPECT_LT(name->fontMetrics().horizontalAdvance(name->text()), name->width() - 8);
    save.close();
}

// Both dialogs show every text whole in both languages, before and after a
// save has put its result in the status line.
TEST_F(Presets, EveryTextFitsItsWidgetInBothLanguages)
{
    // A fixed font keeps the text widths the same on every machine.
    const test::DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const QString savedCode = g_strLangCode;
    for (const char *code : {"ENG", "CHS"}) {
        SCOPED_TRACE(code);
        g_strLangCode = QString::fromLatin1(code);
        SaveCalDlg save;
        save.roomButton(1)->setChecked(true);
        save.nameEdit()->setText(QStringLiteral("Room 101"));
        save.show();
        QCoreApplication::processEvents();
        test::ExpectTextsFit(save, QStringLiteral("save_preset_") + QLatin1String(code));
        ASSERT_EQ(save.DealWithSave(), 0);
        QCoreApplication::processEvents();
        test::ExpectTextsFit(save, QStringLiteral("save_preset_saved_") + QLatin1String(code));
        save.close();

        SetCalDlg set;
        set.show();
        QCoreApplication::processEvents();
        test::ExpectTextsFit(set, QStringLiteral("set_preset_") + QLatin1String(code));
        set.close();
    }
    // The language code is restored so later tests see the original language.
    g_strLangCode = savedCode;
}

TEST_F(Presets, RefusalsChangeNothing)
{
    SaveCalDlg save;
    save.nameEdit()->clear();
    EXPECT_EQ(save.DealWithSave(), -1);
    // An empty name is refused with a status message on a timer, and neither the preset nor the
    // file is written.
    EXPECT_TRUE(save.statusTimer()->isActive());
    EXPECT_EQ(g_stBoardCalInfo[0].hasCalInfo, 0);
    // The key may be missing or be 0; either way no point was stored.
    EXPECT_FALSE(IniFile(file()).contains(QStringLiteral("Class1/px0")) &&
                 IniFile(file()).intValue(QStringLiteral("Class1/px0"), 0) != 0);

    // No stored preset: nothing to choose, nothing to press.
    SetCalDlg none;
    // With no stored preset all eight room buttons are hidden and Apply cannot be pressed.
    EXPECT_FALSE(none.applyButton()->isEnabled());
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(none.roomButton(i)->isHidden()) << i;

    // A board type without a calibration group: the board takes the preset,
    // the file does not, and "applied" is not said.
    g_stBoardCalInfo[1].hasCalInfo = 1;
    for (int i = 0; i < CAL_POINT_NUM; ++i)
        g_stBoardCalInfo[1].points[i] = {300 + i, 400 + i};
    // Board type 99 maps to no calibration group, so the apply step returns -2.
    g_cPool.ConInfo[3].boardType = 99;
    const QByteArray before = IniFile(file()).toText().toUtf8();
    SetCalDlg apply;
    apply.roomButton(1)->setChecked(true);
    EXPECT_EQ(apply.DealWithSet(), -2);
    EXPECT_EQ(g_cPool.CalInfo[3].Points[0].x, 300);
    // The file text is compared byte for byte, so even a rewrite with the same content would have
    // to keep it identical.
    EXPECT_EQ(IniFile(file()).toText().toUtf8(), before);
    EXPECT_TRUE(apply.statusLabel()->text().isEmpty());
}

TEST_F(Presets, LongNameIsCutBetweenCharacters)
{
    // Thirty three-byte characters: 90 bytes for a 31-byte field.
    const QString name(30, QChar(0x4E2D));
    ASSERT_EQ(SaveClassPreset(0, name, 3, file()), 0);
    // The 90 bytes are cut to 10 whole characters, which take 30 bytes. An 11th character would
    // take 33, and no part of a character is kept.
    EXPECT_EQ(QString::fromUtf8(g_stBoardCalInfo[0].SN), QString(10, QChar(0x4E2D)));
}

} // namespace
