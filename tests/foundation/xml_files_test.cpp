/*
 * Checks XmlFiles, which reads an element's text by section and key from a file whose root is
 * AutoUpdater. SetValue stores a value and rewrites the whole file indented, keeping comments,
 * attributes and elements it did not touch. Every test writes cfg/ClientUpdate.xml into a
 * temporary folder tree and reads it back as raw text to compare bytes. The later tests drive
 * SetDriverVerisonInClientXml, which finds that file through g_szConfigPath, takes its version
 * from a build date injected with SetBuildDateForTest, and writes it to Updater/Version. Refused
 * saves are reported as kept user notices, which the tests clear around each check.
 */
#include "foundation/xml_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <string>

#include "foundation/client_update.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/guarded_file.h"
#include "foundation/user_notice.h"
#include "support/temp_folders.h"

namespace {

// Includes an empty element, a comment and an element with an attribute, so the rewrite tests can
// check that each of these survives.
const char kClientUpdate[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<AutoUpdater>\n"
                             "  <Updater>\n"
                             "    <UpdateConfigUrl>http://127.0.0.1:8080/up</UpdateConfigUrl>\n"
                             "    <Version>3.15.01.01</Version>\n"
                             "    <LastUpdateTime/>\n"
                             "  </Updater>\n"
                             "  <!-- kept -->\n"
                             "  <WinOs><OsVersion>linux</OsVersion><Extra a=\"1\">x</Extra></WinOs>\n"
                             "</AutoUpdater>\n";

class XmlFilesTest : public ::testing::Test {
protected:
    // Every call writes the same relative path, so a later write replaces the earlier content, and
    // the full path is returned.
    std::string write(const std::string &content) { return folders.write("cfg/ClientUpdate.xml", content); }
    QString read(const std::string &path) const
    {
        QFile f(QString::fromStdString(path));
        // An empty string when the file cannot be opened, which never equals a fixture.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    tavimo::test::TempFolders folders;
};

TEST_F(XmlFilesTest, TwoLevelLookup)
{
    XmlFiles xml(QString::fromStdString(write(kClientUpdate)));
    EXPECT_EQ(xml.GetValue("Updater", "UpdateConfigUrl"), QString("http://127.0.0.1:8080/up"));
    EXPECT_EQ(xml.GetValue("WinOs", "OsVersion"), QString("linux"));
    // An empty element and an absent one both give an empty string, so the two cannot be told
    // apart.
    EXPECT_TRUE(xml.GetValue("Updater", "LastUpdateTime").isEmpty());
    EXPECT_TRUE(xml.GetValue("Updater", "Missing").isEmpty());
    EXPECT_TRUE(xml.GetValue("updater", "Version").isEmpty()) << "names are case-sensitive";
}

TEST_F(XmlFilesTest, LastSectionOfANameDecides)
{
    XmlFiles xml(QString::fromStdString(write(
        "<AutoUpdater><Updater><Version>1</Version></Updater><Updater><Other>2</Other></Updater></AutoUpdater>")));
    // The first Updater holds Version, yet the lookup misses it: only the last section of that
    // name is searched.
    EXPECT_TRUE(xml.GetValue("Updater", "Version").isEmpty());
    EXPECT_EQ(xml.GetValue("Updater", "Other"), QString("2"));
}

TEST_F(XmlFilesTest, OtherRootOrBrokenFileGivesEmptyValues)
{
    XmlFiles other(QString::fromStdString(write("<Root><Updater><Version>1</Version></Updater></Root>")));
    // The section and key match, but the root is not AutoUpdater, so nothing is found.
    EXPECT_TRUE(other.GetValue("Updater", "Version").isEmpty());
    XmlFiles broken(QString::fromStdString(write("<AutoUpdater><Updater><Version>1</Version>")));
    // The unclosed root makes the parse fail, and lookups then give empty strings.
    EXPECT_TRUE(broken.GetValue("Updater", "Version").isEmpty());
    XmlFiles missing(QString::fromStdString(folders.root() + "/none.xml"));
    // A file that does not exist leaves no document element at all.
    EXPECT_TRUE(missing.documentElement().isNull());
}

TEST_F(XmlFilesTest, SetValueRewritesKeepingTheRest)
{
    const std::string path = write(kClientUpdate);
    {
        XmlFiles xml(QString::fromStdString(path));
        EXPECT_TRUE(xml.SetValue("Updater", "Version", "3.15.07.02", QString::fromStdString(path)));
    }
    const QString text = read(path);
    // Sections come out indented by four spaces and their children by eight, whatever layout the
    // fixture had.
    EXPECT_TRUE(text.contains("\n    <Updater>\n        <UpdateConfigUrl>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<!-- kept -->"));
    EXPECT_TRUE(text.contains("<Extra a=\"1\">x</Extra>"));
    XmlFiles again(QString::fromStdString(path));
    EXPECT_EQ(again.GetValue("Updater", "Version"), QString("3.15.07.02"));
    EXPECT_EQ(again.GetValue("WinOs", "OsVersion"), QString("linux"));
    EXPECT_EQ(again.GetValue("Updater", "UpdateConfigUrl"), QString("http://127.0.0.1:8080/up"));
}

TEST_F(XmlFilesTest, SetValueStoresIntoAnEmptyElement)
{
    const std::string path = write(kClientUpdate);
    XmlFiles xml(QString::fromStdString(path));
    // An empty element can take a value, which the next read returns.
    EXPECT_TRUE(xml.SetValue("Updater", "LastUpdateTime", "2026-12-14", QString::fromStdString(path)));
    EXPECT_EQ(XmlFiles(QString::fromStdString(path)).GetValue("Updater", "LastUpdateTime"), QString("2026-12-14"));
}

TEST_F(XmlFilesTest, NothingStoredOrWrittenIsReported)
{
    const std::string path = write(kClientUpdate);
    XmlFiles xml(QString::fromStdString(path));
    // An unknown key stores nothing and returns false without touching the file.
    EXPECT_FALSE(xml.SetValue("Updater", "NoSuchElement", "1", QString::fromStdString(path)));
    EXPECT_EQ(read(path), QString(kClientUpdate)) << "the file is left as it was";
    // Fails when the target's folder does not exist.
    EXPECT_FALSE(
        xml.SetValue("Updater", "Version", "1", QString::fromStdString(folders.root() + "/no/such/dir/x.xml")));
}

// The file is written indented, which may make it larger than it was read:
// a write that would make it larger than such a file may be is refused, or
// the next read would refuse the file and its values would be lost. A file
// its owner made read-only is refused too (an administrator, whom the system
// lets write anything, included). Either refusal leaves the file byte for
// byte and is told to the user as a refused save, the size with both sizes.
TEST_F(XmlFilesTest, ARefusedWriteLeavesTheFileAsItWasAndIsTold)
{
    struct Case {
        const char *what;
        int elements; // unindented ones, that the write indents
        QFile::Permissions mode;
        int told; // the notice's text, 0 for none
    } const cases[] = {
        {"a small file", 10, QFile::ReadOwner | QFile::WriteOwner, 0},
        {"a small file of another mode, which it keeps", 10,
         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, 0},
        {"a file everybody may only read", 10, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther, kStrSaveFailed},
        {"a file only its owner may read", 10, QFile::ReadOwner, kStrSaveFailed},
        {"a file under its limit that indenting takes over it", 200000, QFile::ReadOwner | QFile::WriteOwner,
         kStrSaveTooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // For example, 200000 lines of "<a/>\n" at 5 bytes each give a file of about a megabyte as
        // read; indenting each one makes it larger than that.
        std::string content = "<AutoUpdater>\n<Updater>\n<Version>3.15.01.01</Version>\n</Updater>\n<WinOs>\n";
        for (int i = 0; i < c.elements; ++i)
            content += "<a/>\n";
        content += "</WinOs>\n</AutoUpdater>\n";
        const QString path = QString::fromStdString(write(content));
        // The file as read fits the limit, so any refusal seen later comes from the write itself.
        ASSERT_LE(qint64(content.size()), DataFileLimit(path));
        // Applied before XmlFiles opens the file, so the mode check below compares against what
        // the test set.
        ASSERT_TRUE(QFile::setPermissions(path, c.mode));
        XmlFiles xml(path);
        ASSERT_EQ(xml.GetValue("Updater", "Version"), QString("3.15.01.01"));
        ClearKeptUserNotices();
        const bool written = c.told == 0;
        // Only a successful write returns true.
        EXPECT_EQ(xml.SetValue("Updater", "Version", "3.15.07.02", path), written);
        EXPECT_EQ(XmlFiles(path).GetValue("Updater", "Version"), QString(written ? "3.15.07.02" : "3.15.01.01"));
        if (!written) {
            EXPECT_TRUE(read(path.toStdString()) == QString::fromStdString(content)) << "the file is left as it was";
        }
        // The mask keeps Qt's owner, group and other bits and drops its user bits, which depend on
        // who runs the test.
        EXPECT_EQ(int(QFile::permissions(path) & 0x7077), int(c.mode)) << "the mode stays";
        // Only the target remains in its folder after a write, whether that write succeeded or was
        // refused.
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"ClientUpdate.xml"})
            << "nothing is left beside it";
        const std::vector<UserNotice> notices = KeptUserNotices();
        // A successful write tells the user nothing; a refused one gives exactly one notice.
        ASSERT_EQ(notices.size(), written ? 0u : 1u);
        if (written)
            continue;
        EXPECT_EQ(notices[0].textId, c.told);
        ASSERT_FALSE(notices[0].args.isEmpty());
        EXPECT_EQ(notices[0].args[0], path);
        if (c.told == kStrSaveTooLarge) {
            ASSERT_EQ(notices[0].args.size(), 3);
            // The first size is the one the rewrite would have had, above the limit; the second is
            // the limit itself.
            EXPECT_GT(notices[0].args[1].toLongLong(), DataFileLimit(path));
            EXPECT_EQ(notices[0].args[2], QString::number(DataFileLimit(path)));
        }
    }
    // Clears the notices so later tests start with none kept.
    ClearKeptUserNotices();
}

// The start's version write on a read-only file: the file stays, and the
// user hears why the version was not stored.
TEST_F(XmlFilesTest, TheStartsVersionWriteOnAReadOnlyFileIsTold)
{
    const QString path = QString::fromStdString(write(kClientUpdate));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Points the config folder at the fixture's cfg folder, where write() put ClientUpdate.xml.
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s/cfg", folders.root().c_str());
    ClearKeptUserNotices();
    // The injected build date is cleared with nullptr right after the call, so it applies only to
    // that call.
    SetBuildDateForTest("Jul  2 2015");
    SetDriverVerisonInClientXml();
    SetBuildDateForTest(nullptr);
    // The read-only file keeps its original bytes.
    EXPECT_EQ(read(path.toStdString()), QString(kClientUpdate));
    const std::vector<UserNotice> notices = KeptUserNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].textId, kStrSaveFailed);
    EXPECT_EQ(notices[0].args.value(0), path);
    ClearKeptUserNotices();
}

// The version is read from Updater; a Version element elsewhere, earlier in
// the file, must not take the write, or the updater keeps reading the old
// version after every installation and start.
TEST_F(XmlFilesTest, TheValueWrittenIsTheValueRead)
{
    const char fixture[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<AutoUpdater>\n"
                           "  <WinOs><OsVersion>linux</OsVersion><Version>9.9</Version></WinOs>\n"
                           "  <Updater><Version>old</Version></Updater>\n"
                           "  <Updater>\n"
                           "    <Version><!-- none yet --></Version>\n"
                           "    <Version>3.00.00.00</Version>\n"
                           "    <LastUpdateTime>2015-07-02</LastUpdateTime>\n"
                           "  </Updater>\n"
                           "</AutoUpdater>\n";
    struct Case {
        const char *section;
        const char *key;
        const char *value;
    } cases[] = {
        {"Updater", "Version", "3.15.07.02"},
        {"Updater", "LastUpdateTime", "2026-12-15"},
        {"WinOs", "Version", "1.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const std::string path = write(fixture);
        ASSERT_TRUE(
            XmlFiles(QString::fromStdString(path)).SetValue(c.section, c.key, c.value, QString::fromStdString(path)));
        XmlFiles again(QString::fromStdString(path));
        EXPECT_EQ(again.GetValue(c.section, c.key), QString(c.value));
        // Nothing else changed its value.
        const Case others[] = {{"WinOs", "Version", "9.9"},
                               {"Updater", "Version", "3.00.00.00"},
                               {"Updater", "LastUpdateTime", "2015-07-02"},
                               {"WinOs", "OsVersion", "linux"}};
        for (const Case &o : others) {
            // Skips the pair just written, whose new value was checked above.
            if (QString(o.section) != c.section || QString(o.key) != c.key) {
                EXPECT_EQ(again.GetValue(o.section, o.key), QString(o.value)) << o.section << "/" << o.key;
            }
        }
        // The first Updater is kept and only reindented.
        EXPECT_TRUE(read(path).contains("<Updater>\n        <Version>old</Version>")) << read(path).toStdString();
    }

    // The driver's own version at start-up goes where the updater reads it.
    const std::string path = write(fixture);
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s/cfg", folders.root().c_str());
    SetBuildDateForTest("Jul  2 2015");
    // The start-up write must land in the last Updater's Version, the one read below, and leave
    // the one in WinOs alone.
    SetDriverVerisonInClientXml();
    SetBuildDateForTest(nullptr);
    EXPECT_EQ(XmlFiles(QString::fromStdString(path)).GetValue("Updater", "Version"), QString("3.15.07.02"));
    EXPECT_EQ(XmlFiles(QString::fromStdString(path)).GetValue("WinOs", "Version"), QString("9.9"));
}

TEST_F(XmlFilesTest, DriverVersionWrittenAtStart)
{
    const std::string path = write(kClientUpdate);
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s/cfg", folders.root().c_str());
    SetBuildDateForTest("Jul  2 2015");
    SetDriverVerisonInClientXml();
    SetBuildDateForTest(nullptr);
    // The global holds nothing after the call.
    EXPECT_EQ(g_updateConfigXml, nullptr);
    EXPECT_EQ(XmlFiles(QString::fromStdString(path)).GetValue("Updater", "Version"), QString("3.15.07.02"));

    // Another root: nothing reads a version there, so none is written.
    const char otherRoot[] = "<Root><A><Version>1</Version></A></Root>";
    // Overwrites the same path, so path now names this content.
    write(otherRoot);
    SetBuildDateForTest("Jul  2 2015");
    SetDriverVerisonInClientXml();
    SetBuildDateForTest(nullptr);
    EXPECT_EQ(read(path), QString(otherRoot));

    // No Version element: the file is left as it was.
    const char noVersion[] = "<AutoUpdater><Updater/></AutoUpdater>";
    write(noVersion);
    // No build date is injected here; with no Version element, the file stays as it was regardless
    // of the version.
    SetDriverVerisonInClientXml();
    EXPECT_EQ(read(path), QString(noVersion));
}

// The version is written only when it changed: a file that already holds the
// running version keeps its bytes (its layout, which a rewrite would change)
// and its time; any other version is replaced.
TEST_F(XmlFilesTest, DriverVersionWrittenOnlyWhenItChanged)
{
    struct Case {
        const char *stored;
        bool written;
    } cases[] = {
        {"<Version>3.15.07.02</Version>", false},
        {"<Version>3.15.07.01</Version>", true},
        {"<Version/>", true},
        {"<Version>3.15.07.02 </Version>", true},
    };
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s/cfg", folders.root().c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // The two spaces before UpdateConfigUrl would not survive an indented rewrite, so an
        // untouched file is recognised by its bytes.
        const std::string content =
            std::string("<AutoUpdater><Updater>  <UpdateConfigUrl>http://h/u</UpdateConfigUrl>") + c.stored +
            "</Updater></AutoUpdater>";
        const std::string path = write(content);
        // The modification time is set three days back, so a rewrite shows as a changed time
        // despite coarse file-time resolution.
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
        {
            QFile f(QString::fromStdString(path));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        SetBuildDateForTest("Jul  2 2015");
        SetDriverVerisonInClientXml();
        SetBuildDateForTest(nullptr);
        const QDateTime modified = QFileInfo(QString::fromStdString(path)).lastModified().toUTC();
        EXPECT_EQ(XmlFiles(QString::fromStdString(path)).GetValue("Updater", "Version"), QString("3.15.07.02"));
        EXPECT_EQ(read(path) == QString::fromStdString(content), !c.written) << read(path).toStdString();
        // The time stays unchanged only when nothing was written.
        EXPECT_EQ(modified.secsTo(old) == 0, !c.written) << modified.toString().toStdString();
    }
}

TEST(ShippedClientUpdate, HasTheFormTheUpdaterReads)
{
    // Reads the copy of the config the build places under its Config folder, not a fixture.
    XmlFiles xml(QStringLiteral(TAVIMO_BUILD_DIR "/Config/ClientUpdate.xml"));
    EXPECT_FALSE(xml.GetValue("Updater", "UpdateConfigUrl").isEmpty());
    EXPECT_TRUE(xml.GetValue("Updater", "Version").startsWith("3."));
    EXPECT_FALSE(xml.GetValue("WinOs", "OsVersion").isEmpty());
}

} // namespace
