// The About text, about.dat and the log package.
#include "app/about_box.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <archive.h>
#include <archive_entry.h>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

#include "app/gui_globals.h"
#include "app/headless.h"
#include "app/main_window.h"
#include "app/shell_images.h"
#include "boardcomm/pool_slots.h"
#include "foundation/about_info.h"
#include "foundation/config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "support/temp_folders.h"
#include "touch/connect_pool.h"

namespace {

using namespace tavimo;

// Returns an empty array when the file cannot be opened, so a missing about.dat compares unequal
// to any non-empty stream.
QByteArray ReadAll(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The data stream's text: byte count (big-endian), then UTF-16 big-endian.
QByteArray StreamText(const QString &s)
{
    QByteArray b;
    const quint32 n = static_cast<quint32>(s.size() * 2);
    // Writes the count with its most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(static_cast<char>((n >> shift) & 0xff));
    for (QChar c : s) {
        // Each UTF-16 unit is written high byte first, then low byte.
        b.append(static_cast<char>(c.unicode() >> 8));
        b.append(static_cast<char>(c.unicode() & 0xff));
    }
    return b;
}

CONNECTINFO Board(int comNo, const char *sn)
{
    CONNECTINFO ci{};
    ci.comNo = comNo;
    // strncpy leaves room for a terminator, which the zero-initialised struct supplies.
    std::strncpy(ci.SN, sn, sizeof ci.SN - 1);
    return ci;
}

// Empties the connection pool and fixes the build date and the edition globals, so the About text
// is the same on every run; the config guard and the temporary folders hold the state the tests
// change.
class AboutText : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::FreeAllPoolSlots();
        // The user data path must resolve, because aboutDat and the log package build their paths
        // on g_szConfigPath.
        ASSERT_EQ(Pub_GetUserDataPath(), 0);
        // This fixed build date is why the version text below contains 15.07.02.
        SetBuildDateForTest("Jul  2 2015");
        g_nManufacture = 1;
        g_nRelease = 1;
        g_nSupportOtherBrd = 0;
    }
    void TearDown() override
    {
        // Passing null lifts the fixed build date.
        SetBuildDateForTest(nullptr);
        test::FreeAllPoolSlots();
    }
    std::string aboutDat() const { return std::string(g_szConfigPath) + "/about.dat"; }

    test::ConfigGlobalsGuard guard;
    test::TempFolders folders{true};
};

TEST_F(AboutText, AboutDatHoldsTheStreamedTextOfTheConnectedBoards)
{
    test::PutInPool(0, Board(601, "SN-A"));
    // The second serial is the UTF-8 form of e-acute, so the text must carry it as a single
    // character.
    test::PutInPool(3, Board(602, "SN-\xC3\xA9"));
    SaveAboutInfoToFile();
    const QByteArray bytes = ReadAll(aboutDat());
    const QString text = BuildAboutText(AboutBoardsNow("test"), false, false);
    // about.dat must equal the stream form of the same live text, byte for byte.
    EXPECT_EQ(bytes, StreamText(text));
    EXPECT_TRUE(text.contains(QStringLiteral(" SN: SN-A-</p>")));
    // The boards appear in slot order.
    EXPECT_LT(text.indexOf(QStringLiteral("SN-A")), text.indexOf(QStringLiteral("SN-") + QChar(0xe9)));
    EXPECT_TRUE(text.contains(QStringLiteral("15.07.02")));
    // Golden bytes of a short text: nothing but the count and the UTF-16.
    EXPECT_EQ(StreamText(QStringLiteral("<p>A\u00e9")), QByteArray::fromHex("0000000a003c0070003e004100e9"));

    // The release warning is shown live but never stored.
    g_nRelease = 0;
    SaveAboutInfoToFile();
    EXPECT_FALSE(QString::fromUtf8(ReadAll(aboutDat())).contains(QStringLiteral("<h3>")));
    // The live text still opens with text 31, followed at once by the red warning.
    EXPECT_TRUE(AboutBoxText().startsWith(QStringLiteral("<p>") + GetLangStr(31) +
                                          QStringLiteral("<p><h3><font color='red'>")));
}

TEST_F(AboutText, WithoutBoardsTheRememberedBoardsShowInRed)
{
    // Never any board: the dashed line, all in red, and no text from the file.
    QFile::remove(QString::fromStdString(aboutDat()));
    EXPECT_TRUE(GetAboutData().isEmpty());
    QString shown = AboutBoxText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("<h3><font color='red'><p>")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("</font></h3>")));
    EXPECT_TRUE(shown.contains(QStringLiteral("------------------ SN: ------------------")));

    // One board connected and removed: its line, in red.
    test::PutInPool(1, Board(601, "SN-B"));
    SaveAboutInfoToFile();
    // With the boards gone, the box falls back to the stored text, wrapped whole in red.
    test::FreeAllPoolSlots();
    shown = AboutBoxText();
    EXPECT_EQ(shown, QStringLiteral("<h3><font color='red'>") + GetAboutData() + QStringLiteral("</font></h3>"));
    EXPECT_TRUE(shown.contains(QStringLiteral(" SN: SN-B-</p>")));

    // A cut file holds no text: the substitute again, not half a text.
    const QByteArray whole = ReadAll(aboutDat());
    QFile f(QString::fromStdString(aboutDat()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Keeps half of the bytes, so the stored count claims more than is left.
    f.write(whole.left(whole.size() / 2));
    f.close();
    // A short read gives no text at all.
    EXPECT_TRUE(GetAboutData().isEmpty());
    EXPECT_TRUE(AboutBoxText().contains(QStringLiteral("------------------")));
}

TEST_F(AboutText, EditionDecidesModelLinesAndLogo)
{
    // Edition 17 shows a model line instead of the serial numbers.
    g_nManufacture = 17;
    test::PutInPool(0, Board(601, "SN-A"));
    const QString text = BuildAboutText(AboutBoardsNow("test"), false, false);
    EXPECT_TRUE(text.contains(QStringLiteral("Model: Quillet  QLT-3816</p>")));
    EXPECT_FALSE(text.contains(QStringLiteral("SN-A")));
    const QString other = BuildAboutText(AboutBoardsNow("test"), true, false);
    // With the second flag set, the text holds text 713 followed by an empty paragraph.
    EXPECT_TRUE(other.contains(QStringLiteral("<p>") + GetLangStr(713) + QStringLiteral("<p></p>")));

    // The expected logo resource for each edition; an empty path means the edition has no logo.
    const std::map<int, const char *> logos = {{0, ""},
                                               {1, ":/images/iconok.png"},
                                               {6, ":/images/olvesta.png"},
                                               {9, ":/images/tirkmarova.png"},
                                               {10, ":/images/dovreth.png"},
                                               {11, ":/images/ruvanta.png"},
                                               {12, ":/images/tirk.png"},
                                               {13, ":/images/ferlux.png"},
                                               {15, ":/images/klvr.png"},
                                               {22, ":/images/VantrelBoard.png"},
                                               {17, ""},
                                               {23, ":/images/VantrelBoard_TepaCnt.png"},
                                               {24, ":/images/iconok.png"},
                                               {25, ""}};
    // Registers the images so their resource paths can be loaded.
    ShellImages_Register();
    for (const auto &[m, logo] : logos) {
        EXPECT_EQ(AboutLogo(m).toStdString(), logo) << m;
        // Each non-empty path must also load as a picture.
        if (*logo) {
            EXPECT_FALSE(QPixmap(QString::fromLatin1(logo)).isNull()) << logo;
        }
    }
}

// --- log package -------------------------------------------------------------

std::map<std::string, std::string> ReadZip(const std::string &path)
{
    // Maps each entry name to its contents; an archive that cannot be opened gives one entry under
    // "<unreadable>" holding the error text, so the comparison fails and shows why.
    std::map<std::string, std::string> files;
    struct archive *a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, path.c_str(), 10240) == ARCHIVE_OK) {
        struct archive_entry *e;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            std::string data;
            char buf[4096];
            la_ssize_t n;
            // Reads in 4 KB chunks until archive_read_data returns 0 at the end or a negative
            // value on error.
            while ((n = archive_read_data(a, buf, sizeof buf)) > 0)
                data.append(buf, static_cast<size_t>(n));
            files[archive_entry_pathname(e)] = data;
        }
    } else {
        files["<unreadable>"] = archive_error_string(a) ? archive_error_string(a) : "";
    }
    archive_read_free(a);
    return files;
}

TEST_F(AboutText, EveryEditionHasItsProductAndVersionTexts)
{
    for (const char *lang : {"ENG", "CHS"}) {
        g_strLangCode = QString::fromLatin1(lang);
        // Both languages must have, for every edition from 0 to 25, a product text at the head of
        // the About text and a text at 60 plus the edition.
        for (int edition = 0; edition <= 25; ++edition) {
            g_nManufacture = edition;
            // A text id the language file lacks reads "0".
            const QString text = BuildAboutText({}, false, false);
            EXPECT_FALSE(text.startsWith(QStringLiteral("<p>0<p>"))) << lang << " edition " << edition;
            EXPECT_NE(GetLangStr(60 + edition), QStringLiteral("0")) << lang << " edition " << edition;
        }
    }
    GetLangInfo();
}

TEST_F(AboutText, LogPackageHoldsTheThreeLogsAndReplacesAnOldOne)
{
    const std::string dir = g_szConfigPath;
    // Paths for folders.write are relative to the temporary root, so the root and its slash are
    // cut from the config path.
    folders.write(dir.substr(folders.root().size() + 1) + "/debug_gui.txt", "gui line\n");
    folders.write(dir.substr(folders.root().size() + 1) + "/debug_pub.txt", std::string(100000, 'p'));
    // A junk debug.zip placed beforehand checks that the package replaces it.
    folders.write(dir.substr(folders.root().size() + 1) + "/debug.zip", "not a zip at all");
    const QString cwd = QDir::currentPath();

    ASSERT_EQ(MakeLogPackage(), 0);
    EXPECT_STREQ(g_szLogPackageDir, dir.c_str());
    EXPECT_EQ(QDir::currentPath(), cwd) << "the package is made without changing the working folder";
    const auto files = ReadZip(dir + "/debug.zip");
    const std::map<std::string, std::string> want = {{"debug_gui.txt", "gui line\n"},
                                                     {"debug_pub.txt", std::string(100000, 'p')}};
    // Only the two logs written are in the package; the old debug.zip is not taken into it.
    EXPECT_EQ(files, want);
    // The temporary .part file is gone after a success.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/debug.zip.part")));
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/debug.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the logs are the user's alone, whatever the umask";

    // A package that cannot be put in place is a failure, and leaves nothing.
    QFile::remove(QString::fromStdString(dir + "/debug.zip"));
    // A folder named debug.zip, given a child so it is not empty, stops the package from being put
    // in place, which MakeLogPackage reports as -6.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir + "/debug.zip/x")));
    EXPECT_EQ(MakeLogPackage(), -6);
    // No .part file is left after the failure either.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/debug.zip.part")));
}

// --- the box -------------------------------------------------------------------
// Shown by the tray entry as the modal box it is on a display, on the
// offscreen platform, and closed by an accept queued before it opens, as a
// click would close it.

struct SeenBox {
    // Records what the queued check saw while the box was open; toolFlag stays -1 if the check
    // never ran.
    bool shown = false;
    bool modal = false;
    int toolFlag = -1;
    QString title;
    QString text;
    bool logo = false;
};

// Adds a main window and a fresh message box, with a display assumed so the box is shown as modal.
class AboutBoxShown : public AboutText {
protected:
    void SetUp() override
    {
        AboutText::SetUp();
        g_gui_bToolDlgOpen = 0;
        window = new MainWindow();
        g_gui_aboutMsgBox = new QMessageBox();
        // TearDown sets this back to 0, so later tests see no display.
        ShellAssumeDisplay(1);
    }
    void TearDown() override
    {
        ShellAssumeDisplay(0);
        delete g_gui_aboutMsgBox;
        g_gui_aboutMsgBox = nullptr;
        delete window;
        g_gui_bToolDlgOpen = 0;
        AboutText::TearDown();
    }
    SeenBox run()
    {
        SeenBox seen;
        // Queued on the box itself, the check runs inside the box's modal loop, records what it
        // sees and accepts, which ends the loop.
        QTimer::singleShot(0, g_gui_aboutMsgBox, [&seen] {
            QMessageBox *box = g_gui_aboutMsgBox;
            seen.shown = box->isVisible();
            seen.modal = QApplication::activeModalWidget() == box;
            seen.toolFlag = g_gui_bToolDlgOpen.load();
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.logo = !box->iconPixmap().isNull();
            box->accept();
        });
        // When the box is shown, About returns only after the queued accept has run.
        window->About();
        QCoreApplication::processEvents(); // the accept of a box never shown
        return seen;
    }
    MainWindow *window = nullptr;
};

TEST_F(AboutBoxShown, LiveBoardsWithTheReleaseWarning)
{
    g_nRelease = 0;
    test::PutInPool(0, Board(601, "SN-LIVE"));
    const SeenBox seen = run();
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.toolFlag, 1) << "the box counts as the open tool";
    // Closing the box clears the flag again.
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    EXPECT_FALSE(g_gui_aboutMsgBox->isVisible());
    EXPECT_EQ(seen.title, QStringLiteral("About"));
    EXPECT_TRUE(seen.logo);
    // Texts of the language file: the edition's product text, the warning,
    // the version line and the tail.
    ASSERT_FALSE(GetLangStr(692).isEmpty());
    // The texts are compared by their language-file ids, not by their words.
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("<p>") + GetLangStr(31) + QStringLiteral("<p>")));
    EXPECT_TRUE(seen.text.contains(QStringLiteral("<h3><font color='red'>") + GetLangStr(692) +
                                   QStringLiteral("</font></h3>")));
    EXPECT_TRUE(seen.text.contains(GetLangStr(93) + GetLangStr(61) + QStringLiteral("15.07.02")));
    EXPECT_TRUE(seen.text.contains(QStringLiteral(" SN: SN-LIVE")));
    EXPECT_TRUE(seen.text.endsWith(GetLangStr(90)));
}

TEST_F(AboutBoxShown, WithoutBoardsTheBoxShowsAboutDatInRed)
{
    test::PutInPool(2, Board(602, "SN-GONE"));
    SaveAboutInfoToFile();
    test::FreeAllPoolSlots();
    const QString stored = GetAboutData();
    ASSERT_TRUE(stored.contains(QStringLiteral(" SN: SN-GONE")));
    const SeenBox seen = run();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("<h3><font color='red'>") + stored + QStringLiteral("</font></h3>"));

    // Edition 17: its title text, the model line, and no logo of its own.
    g_nManufacture = 17;
    // A new box for the second run, so nothing of the first showing carries over.
    delete g_gui_aboutMsgBox;
    g_gui_aboutMsgBox = new QMessageBox();
    test::PutInPool(0, Board(601, "SN-Q"));
    const SeenBox q = run();
    ASSERT_TRUE(q.shown);
    ASSERT_FALSE(GetLangStr(657).isEmpty());
    // Edition 17 titles the box with text 657.
    EXPECT_EQ(q.title, GetLangStr(657));
    EXPECT_TRUE(q.text.contains(QStringLiteral("Model: Quillet  QLT-3816</p>")));
    EXPECT_FALSE(q.text.contains(QStringLiteral("SN-Q")));
    EXPECT_FALSE(q.logo);
}

TEST_F(AboutBoxShown, NothingWhileAnotherToolIsOpen)
{
    // With another tool open, About shows nothing and leaves the flag set; the queued check runs
    // only in processEvents, after About has returned, so shown stays false.
    g_gui_bToolDlgOpen = 1;
    const SeenBox seen = run();
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
}

} // namespace
