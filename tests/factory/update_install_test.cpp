// Installing a checked package into a temporary program folder: what is
// refused changes nothing, a failing step puts everything back, and the new
// program must come up or the old files return.
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/gui_globals.h"
#include "factory/update_install.h"
#include "factory/update_rig.h"
#include "foundation/client_update.h"
#include "foundation/config_access.h"
#include "foundation/driver_version.h"
#include "foundation/lang_text.h"
#include "platform/instance_lock.h"
#include "platform/process_launcher.h"
#include "support/fake_clock.h"
#include "support/recording_message_boxes.h"

namespace {

using tavimo::test::ArchiveEntry;
using tavimo::test::EventsUntil;
using tavimo::test::ReadAll;
using tavimo::test::UpdateRig;
using tavimo::test::WriteAll;

// The running program as one built long ago, while it lives.
struct OlderRunningProgram {
    OlderRunningProgram() { SetBuildDateForTest("Jan  1 2020"); }
    ~OlderRunningProgram() { SetBuildDateForTest(nullptr); }
};

class UpdateInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_gui_bToolDlgOpen = 1;
        before = snapshot();
        UpdateInstaller::SetEndHook([this] { ++ended; });
    }
    void TearDown() override
    {
        UpdateInstaller::SetEndHook({});
        if (g_updateInstaller) {
            const qint64 pid = g_updateInstaller->programPid();
            if (pid > 0 && tavimo::platform::ProcessRunning(pid)) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                EventsUntil([pid] { return !tavimo::platform::ProcessRunning(pid); });
            }
            delete g_updateInstaller.data();
        }
        // A rolled-back installation takes the lock again, in a folder of
        // this test.
        tavimo::platform::service<tavimo::platform::InstanceLock>().release();
        g_gui_bToolDlgOpen = 0;
    }

    // Every file the installation may change, by path.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        for (const QString &p : {rig.prog + "/tavimo", rig.progConfig + "/serverconfig.dat",
                                 rig.progConfig + "/lang.dat", rig.progConfig + "/UnifiedDevice.xml",
                                 rig.cfg + "/lang.dat", rig.cfg + "/UnifiedDevice.xml", rig.cfg + "/ClientUpdate.xml"})
            files[p] = ReadAll(p);
        return files;
    }

    // Leftovers of the swap that must not stay.
    QStringList leftovers() const
    {
        QStringList found;
        for (const QString &dir : {rig.prog, rig.progConfig, rig.cfg})
            for (const QFileInfo &fi :
                 QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                if (fi.fileName().contains(QLatin1String(".update-")))
                    found << fi.filePath();
        return found;
    }

    UpdateInstaller::State install()
    {
        ReplaceFile_Window(rig.download);
        EXPECT_TRUE(g_updateInstaller);
        return g_updateInstaller ? g_updateInstaller->state() : UpdateInstaller::Idle;
    }

    UpdateRig rig;
    tavimo::test::RecordingMessageBoxes boxes;
    QMap<QString, QByteArray> before;
    int ended = 0;
};

// Packages refused before anything is moved: every file stays as it was, the
// staging folder and the package are gone and nothing landed outside.
TEST_F(UpdateInstall, RefusedPackagesChangeNothing)
{
    const QByteArray cfgText = tavimo::test::NewConfig();
    struct Case {
        const char *what;
        std::vector<ArchiveEntry> entries;
    } cases[] = {
        {"a name leaving the folder",
         {{"tavimo", "p"},
          {"UnifiedDevice.xml", "u"},
          {"lang.dat", "l"},
          {"serverconfig.dat", cfgText},
          {"../escaped", "x"}}},
        {"an absolute name", {{"/tmp/escaped-update-file", "x"}, {"tavimo", "p"}}},
        {"a symbolic link", {{"lang.dat", "", ArchiveEntry::Symlink, "/etc/passwd"}, {"tavimo", "p"}}},
        {"a hard link", {{"tavimo", "p"}, {"lang.dat", "", ArchiveEntry::Hardlink, "tavimo"}}},
        {"a device", {{"tavimo", "p"}, {"lang.dat", "", ArchiveEntry::Device}}},
        {"an unexpected name",
         {{"tavimo", "p"},
          {"UnifiedDevice.xml", "u"},
          {"lang.dat", "l"},
          {"serverconfig.dat", cfgText},
          {"run-me.sh", "x"}}},
        {"a sub-folder", {{"bin/", "", ArchiveEntry::Folder}, {"bin/tavimo", "p"}}},
        {"a file twice", {{"tavimo", "p"}, {"./tavimo", "q"}}},
        {"no lang.dat", {{"tavimo", "p"}, {"UnifiedDevice.xml", "u"}, {"serverconfig.dat", cfgText}}},
        {"no default configuration", {{"tavimo", "p"}, {"UnifiedDevice.xml", "u"}, {"lang.dat", "l"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        rig.placePackage(c.entries);
        EXPECT_EQ(install(), UpdateInstaller::Failed);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, GetLangStr(8503));
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(QFileInfo::exists(rig.download + "/" + kUpdateStagingFolder));
        EXPECT_FALSE(QFileInfo::exists(rig.download + "/" + kUpdatePackageFile));
        EXPECT_FALSE(QFileInfo::exists(rig.download + "/escaped"));
        EXPECT_FALSE(QFileInfo::exists("/tmp/escaped-update-file"));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
        g_gui_bToolDlgOpen = 1;
    }
}

// A step that fails half-way (a folder where the default configuration
// belongs) puts back the files already swapped.
TEST_F(UpdateInstall, AFailingStepRollsBackWhatWasSwapped)
{
    QFile::remove(rig.progConfig + "/serverconfig.dat");
    QDir().mkpath(rig.progConfig + "/serverconfig.dat");
    before = snapshot();
    rig.placePackage(rig.goodEntries("new program", tavimo::test::NewConfig()));

    EXPECT_EQ(install(), UpdateInstaller::Failed);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(QFileInfo(rig.progConfig + "/serverconfig.dat").isDir());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, GetLangStr(8506));
}

// The signature covers the package, not the version offered beside it: the
// version the package carries must be the one offered and newer than the
// running program, or nothing is changed (a validly signed older package
// offered as 99.0 would install and record 99.0, which also blocks every
// later update).
TEST_F(UpdateInstall, APackageOfAnotherOrOlderVersionIsRefused)
{
    const QString running = RunningClientVersion();
    struct Case {
        const char *what;
        QByteArray config;
        QString offered;
        int textId;
        QStringList args;
    } cases[] = {
        {"an older package offered as 99.0", "[COMMON]\nversion=15.07.02\n", "99.0", 8504, {"3.15.07.02", "99.0"}},
        {"a newer package offered as another version",
         tavimo::test::NewConfig(),
         "3.99.01.02",
         8504,
         {tavimo::test::OfferedNewVersion(), "3.99.01.02"}},
        {"a package without a version", "[COMMON]\nother=1\n", "99.0", 8504, {"?", "99.0"}},
        {"an older package offered as what it is",
         "[COMMON]\nversion=15.07.02\n",
         "3.15.07.02",
         8505,
         {"3.15.07.02", running}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        rig.placePackage(rig.goodEntries("new program", c.config), c.offered);
        EXPECT_EQ(install(), UpdateInstaller::Failed);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(QFileInfo::exists(rig.download + "/" + kUpdatePackageFile));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        QString expected = GetLangStr(c.textId);
        for (const QString &a : c.args)
            expected = expected.arg(a);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, expected);
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
        g_gui_bToolDlgOpen = 1;
    }
}

// An installed system program is not the user's to change: nothing is
// swapped, the user is told where the checked package lies, and it stays.
TEST_F(UpdateInstall, AReadOnlyProgramFolderIsLeftAlone)
{
    const QByteArray package = rig.placePackage(rig.goodEntries("new program", tavimo::test::NewConfig()));
    ASSERT_EQ(::chmod(QFile::encodeName(rig.prog).constData(), 0555), 0);

    EXPECT_EQ(install(), UpdateInstaller::NotWritable);
    ::chmod(QFile::encodeName(rig.prog).constData(), 0755);

    EXPECT_EQ(snapshot(), before);
    const QString packagePath = rig.download + "/" + kUpdatePackageFile;
    EXPECT_EQ(ReadAll(packagePath), package);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains(rig.prog));
    EXPECT_TRUE(boxes.shown[0].text.contains(packagePath));
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
}

// The real program, built here, as the new version: with its matching
// default configuration it comes up and holds the single-instance lock; with
// a default configuration of another version it ends at start-up, and the
// old files come back.
class UpdateRestart : public UpdateInstall {
protected:
    tavimo::test::ProgramEnvironment environment{rig};
    // The start limit is not what these cases are about; a loaded machine
    // may take long to start the program.
    tavimo::test::FakeClock clock;
};

TEST_F(UpdateRestart, TheNewProgramComesUpWithItsNewFiles)
{
    const QByteArray program = ReadAll(QStringLiteral(TAVIMO_EXE));
    const QByteArray config = ReadAll(rig.buildConfig + "/serverconfig.dat");
    ASSERT_FALSE(program.isEmpty());
    // The package is this build; the running program plays an older one.
    const QString offered = ClientVersionOfDriver(
        GetConfigString("COMMON/version", QFile::encodeName(rig.buildConfig + "/serverconfig.dat").constData()));
    OlderRunningProgram older;
    rig.placePackage(rig.goodEntries(program, config), offered);

    EXPECT_EQ(install(), UpdateInstaller::Starting);
    ASSERT_TRUE(EventsUntil([] { return g_updateInstaller->state() != UpdateInstaller::Starting; }, 120000));
    ASSERT_EQ(g_updateInstaller->state(), UpdateInstaller::Started);
    EXPECT_EQ(ended, 1);

    const qint64 pid = g_updateInstaller->programPid();
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(), rig.prog + "/tavimo");
    EXPECT_EQ(ReadAll(rig.prog + "/tavimo"), program);
    EXPECT_TRUE(QFileInfo(rig.prog + "/tavimo").isExecutable());
    EXPECT_EQ(ReadAll(rig.progConfig + "/serverconfig.dat"), config);
    EXPECT_TRUE(ReadAll(rig.cfg + "/lang.dat").endsWith("; new texts\n"));
    EXPECT_TRUE(ReadAll(rig.progConfig + "/lang.dat").endsWith("; new texts\n"));
    EXPECT_TRUE(ReadAll(rig.cfg + "/ClientUpdate.xml").contains("<Version>" + offered.toUtf8() + "</Version>"));
    EXPECT_TRUE(ReadAll(rig.cfg + "/ClientUpdate.xml").contains("<LastUpdateTime>2026-12-15</LastUpdateTime>"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(rig.download + "/" + kUpdatePackageFile));
    EXPECT_FALSE(QFileInfo::exists(rig.download + "/UpdateConfig.xml"));
    EXPECT_TRUE(boxes.shown.empty());

    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(EventsUntil([pid] { return !tavimo::platform::ProcessRunning(pid); }));
}

TEST_F(UpdateRestart, ANewProgramThatEndsAtStartUpIsRolledBack)
{
    const QByteArray program = ReadAll(QStringLiteral(TAVIMO_EXE));
    // A default configuration of a version other than the program's: the
    // program refuses it at start-up.
    QByteArray config = ReadAll(rig.buildConfig + "/serverconfig.dat");
    const int at = config.indexOf("\nversion=") + 9;
    ASSERT_GT(at, 8);
    config = config.left(at) + tavimo::test::NewVersion() + config.mid(config.indexOf('\n', at));
    rig.placePackage(rig.goodEntries(program, config));

    EXPECT_EQ(install(), UpdateInstaller::Starting);
    ASSERT_TRUE(EventsUntil([] { return g_updateInstaller->state() != UpdateInstaller::Starting; }, 120000));
    EXPECT_EQ(g_updateInstaller->state(), UpdateInstaller::RolledBack);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, GetLangStr(418));
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
}

// A program that runs but never takes the lock is ended when the limit has
// passed on the clock, and the old files come back.
TEST_F(UpdateRestart, ANewProgramWithoutTheLockInTimeIsEndedAndRolledBack)
{
    rig.placePackage(rig.goodEntries("#!/bin/sh\nexec sleep 600\n", tavimo::test::NewConfig()));

    EXPECT_EQ(install(), UpdateInstaller::Starting);
    const qint64 pid = g_updateInstaller->programPid();
    ASSERT_TRUE(EventsUntil([pid] { return tavimo::platform::ProcessRunning(pid); }));
    clock.advance(UpdateInstaller::kStartLimitMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(g_updateInstaller->state(), UpdateInstaller::Starting);
    clock.advance(2);
    ASSERT_TRUE(EventsUntil([] { return g_updateInstaller->state() != UpdateInstaller::Starting; }));
    EXPECT_EQ(g_updateInstaller->state(), UpdateInstaller::RolledBack);
    EXPECT_TRUE(EventsUntil([pid] { return !tavimo::platform::ProcessRunning(pid); }));
    EXPECT_EQ(snapshot(), before);
}

} // namespace
