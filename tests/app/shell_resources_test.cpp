// The compiled-in images and the shell's texts in the built lang.dat.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/shell_images.h"
#include "app/tray_menu.h"
#include "foundation/config_globals.h"
#include "foundation/lang_text.h"
#include "support/temp_folders.h"

namespace {

// Every tray image a state can call for.
std::vector<std::string> TrayImages()
{
    // Walks 4 manufacture values, 2 settings of the other-board pair and 3 looks, which is 24
    // states. Each image name is kept once, in the order it first appears.
    std::vector<std::string> names;
    for (int m : {0, 17, 22, 23})
        for (int other : {0, 1})
            for (TrayLook look : {TrayLook::NoBoard, TrayLook::TouchOn, TrayLook::TouchOff}) {
                TrayMenuState s;
                // supportOtherBrd and otherBrdType always take the same value here, so the mixed
                // combinations are never tried.
                s.manufacture = m;
                s.supportOtherBrd = other;
                s.otherBrdType = other;
                const std::string n = TrayIconFor(s, look).image;
                if (std::find(names.begin(), names.end(), n) == names.end())
                    names.push_back(n);
            }
    return names;
}

// The image as a 16 x 16 tray shows it.
QImage Small(const std::string &name)
{
    // Scales to exactly 16 x 16, ignoring aspect ratio, with smooth filtering. The comparisons
    // therefore see the blended pixels the tray would show, not the full-size artwork.
    return QImage(QString::fromStdString(name)).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Pixels where two small icons differ in shape: covered or not, or light
// mark against dark fill.
int ShapeDifference(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor ca = a.pixelColor(x, y), cb = b.pixelColor(x, y);
            // A pixel counts as covered only above half alpha. It counts as light only when it is
            // also covered, so a transparent pixel is never light however bright its colour.
            const bool coverA = ca.alpha() > 128, coverB = cb.alpha() > 128;
            const bool lightA = coverA && ca.lightness() > 190, lightB = coverB && cb.lightness() > 190;
            // A pixel adds at most 1 even when both tests differ, so the result ranges from 0 to
            // 256.
            n += (coverA != coverB) || (lightA != lightB);
        }
    return n;
}

TEST(ShellImages, EveryNameTheTrayAndPopupsUseIsCompiledIn)
{
    ShellImages_Register();
    std::vector<std::string> names = TrayImages();
    // The 24 states collapse to 11 distinct names; a state that maps to a new image changes this
    // count.
    EXPECT_EQ(names.size(), 11u);
    // The window icon and the three close-button images are added by hand because TrayIconFor
    // never returns them.
    names.push_back(TRAY_WINDOW_ICON);
    for (const char *n : {":/images/close.png", ":/images/close_hover.png", ":/images/close_pressed.png"})
        names.push_back(n);
    for (const std::string &n : names) {
        const QImage img(QString::fromStdString(n));
        EXPECT_FALSE(img.isNull()) << n;
        // Alpha is required because ShapeDifference judges coverage from alpha; an opaque icon
        // would read as fully covered.
        EXPECT_TRUE(img.hasAlphaChannel()) << n;
    }
}

TEST(ShellImages, TrayStatesDifferByShapeAtSixteenPixels)
{
    ShellImages_Register();
    // Looks of one edition, and the same look across editions.
    const std::vector<std::vector<std::string>> groups = {
        {":/images/iconok.png", ":/images/iconerror.png", ":/images/disable.png", ":/images/otherbrd.png"},
        {":/images/QLT_OK.png", ":/images/QLT_Error.png", ":/images/QLT_Disable.png"},
        {":/images/VantrelBoard.png", ":/images/VantrelBoardDisconnect.png"},
        {":/images/VantrelBoard_TepaCnt.png", ":/images/VantrelBoard_TepaDisCnt.png"},
        {":/images/iconok.png", ":/images/QLT_OK.png", ":/images/VantrelBoard.png",
         ":/images/VantrelBoard_TepaCnt.png"},
    };
    // Written under the build folder for a look at a failed run.
    const QString dir = QStringLiteral(TAVIMO_BUILD_DIR) + "/test-output";
    QDir().mkpath(dir);
    // There are 12 slots for the 11 names, on a white fill, so the last slot stays white.
    QImage sheet(16 * 12, 16, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    {
        QPainter p(&sheet);
        int x = 0;
        for (const std::string &n : TrayImages())
            p.drawImage(x++ * 16, 0, Small(n));
    }
    // The sheet is saved before any pair is compared, so it exists even when the comparisons fail.
    sheet.save(dir + "/tray_icons_16px.png");

    // Every pair within a group must differ in at least 12 of the 256 pixels. The last group holds
    // the OK look of each edition.
    for (const auto &g : groups)
        for (size_t i = 0; i < g.size(); ++i)
            for (size_t j = i + 1; j < g.size(); ++j)
                EXPECT_GE(ShapeDifference(Small(g[i]), Small(g[j])), 12) << g[i] << " vs " << g[j];
}

TEST(ShellTexts, EveryIdHasEnglishAndChinese)
{
    tavimo::test::TempFolders folders(true);
    // The global path is saved and copied back at the end because GetLangStr reads lang.dat from
    // this folder and later tests share the process.
    char saved[sizeof g_szConfigPath];
    memcpy(saved, g_szConfigPath, sizeof saved);
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", folders.programConfig().c_str());
    ASSERT_TRUE(QFile::exists(QString::fromStdString(folders.programConfig()) + "/lang.dat"));

    // Fixed ids are checked alongside the textId of every tray action.
    std::vector<int> ids = {139, 171, 160, 651, 671};
    for (const TrayActionInfo &a : TrayActionTable())
        ids.push_back(a.textId);
    const QString savedCode = g_strLangCode;
    for (int id : ids) {
        // The language code is switched before each lookup to pick which language GetLangStr
        // returns for the same id.
        g_strLangCode = "ENG";
        const QString eng = GetLangStr(id);
        g_strLangCode = "CHS";
        const QString chs = GetLangStr(id);
        // An empty result or "0" counts as a missing text. The inequality check also catches a
        // Chinese entry that only repeats the English.
        EXPECT_FALSE(eng.isEmpty() || eng == "0") << id;
        EXPECT_FALSE(chs.isEmpty() || chs == "0") << id;
        EXPECT_NE(eng, chs) << id;
    }
    g_strLangCode = savedCode;
    memcpy(g_szConfigPath, saved, sizeof saved);
}

} // namespace
