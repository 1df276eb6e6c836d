/*
 * Tests startup services: parsing the compiler's build-date text into the driver version, counting
 * desktop screens, and the single-instance check. The single-instance tests run a second copy of
 * this test executable as a child process. That child takes the lock and holds it while the parent
 * checks that its own start is refused, allowed once the child ends, or allowed once the child is
 * killed. Failure tests point the runtime folder at unusable or other-writable paths and check how
 * the start is refused.
 */
#include "foundation/startup_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "platform/instance_lock.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"

using tavimo::test::RecordingMessageBoxes;
using tavimo::test::TempFolders;

namespace {

// Years come back as two digits, so 2000 gives 0. A month name that matches none, including a
// lower-case one, leaves month at -1 while day and year are still read.
TEST(DriverVersion, ParsesTheCompilersDateForm)
{
    const struct {
        const char *date;
        int year, month, day;
    } cases[] = {
        {"Jul  2 2015", 15, 7, 2},  {"Dec 31 2099", 99, 12, 31},
        {"Jan 10 2000", 0, 1, 10},  {"jul  2 2015", 15, -1, 2}, // month names are compared case-sensitively
        {"Xyz  9 2021", 21, -1, 9},
    };
    for (const auto &c : cases) {
        int year = -1, month = -1, day = -1;
        // Presetting every field to -1 shows which fields the parser actually wrote.
        ParseBuildDate(c.date, &year, &month, &day);
        EXPECT_EQ(year, c.year) << c.date;
        EXPECT_EQ(month, c.month) << c.date;
        EXPECT_EQ(day, c.day) << c.date;
    }
}

TEST(DriverVersion, TextAndPackedNumber)
{
    SetBuildDateForTest("Jul  2 2015");
    char text[16] = {0};
    GetDriverVersion(text);
    EXPECT_STREQ(text, "15.07.02");
    // The packed number holds year, month and day in one byte each: 15<<16 | 7<<8 | 2 = 983040 +
    // 1792 + 2 = 984834.
    EXPECT_EQ(g_nDriverVersion, (15 << 16) | (7 << 8) | 2);

    SetBuildDateForTest("garbage"); // too short to be a date: nothing parsed
    GetDriverVersion(text);
    EXPECT_STREQ(text, "00.00.00");
    // Cleared with nullptr so the injected text is not left in place for later tests.
    SetBuildDateForTest(nullptr);
}

TEST(DriverVersion, BuildInjectsADateOfTheCompilersForm)
{
    const std::string date = BuildDateText();
    // The compiler's form is "Mmm dd yyyy", eleven characters, as in "Jul  2 2015".
    ASSERT_EQ(date.size(), 11u) << date;
    int year = 0, month = 0, day = 0;
    ParseBuildDate(date.c_str(), &year, &month, &day);
    EXPECT_GE(month, 1) << date;
    EXPECT_TRUE(day >= 1 && day <= 31) << date;
    EXPECT_GE(year, 15) << date;
    // Index 4 holds the day's tens digit, which is blank when the day has one digit.
    EXPECT_EQ(date[4] == ' ', day < 10) << "a one-digit day is right-aligned: " << date;
}

TEST(ScreenInfo, CountsTheScreensOfTheDesktop)
{
    // Preset to -1 so the checks prove that GetScreenInfo wrote both values.
    g_nScreenCount = -1;
    g_gui_nPriScreenIndex = -1;
    GetScreenInfo();
    EXPECT_GE(g_nScreenCount, 1); // the offscreen platform has one
    EXPECT_EQ(g_gui_nPriScreenIndex, 0);
}

// The single-instance check across two real processes: a child of this test
// executable takes the lock and holds it until its standard input closes.
const char kHoldEnv[] = "TAVIMO_TEST_HOLD_INSTANCE_IN";

// Skipped unless the parent sets the variable. The child points the runtime folder at the parent's
// folder, takes the lock, prints the result and blocks on stdin until the parent closes it or
// kills the child.
TEST(SingleInstanceHelper, HoldLock)
{
    const QByteArray dir = qgetenv(kHoldEnv);
    if (dir.isEmpty())
        GTEST_SKIP() << "helper of SingleInstance tests";
    FolderPaths p = GetFolderPaths();
    p.runtimeDir = dir.toStdString();
    SetFolderPaths(p);
    const int r = check_app_run();
    std::cout << "check_app_run=" << r << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Supplies the title and text of the refusal box, which the tests check by their English
        // text.
        folders.write("cfg/lang.dat", "[STRID_671]\nLANG_ENG=Caution\n[STRID_476]\nLANG_ENG=Running already\n");
        snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s/cfg", folders.root().c_str());
        g_strLangCode = "ENG";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kHoldEnv, QString::fromStdString(folders.paths().runtimeDir));
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstanceHelper.HoldLock"});
        ASSERT_TRUE(holder.waitForStarted(10000));
        QByteArray out;
        // The child's output can arrive in pieces, so reading continues until the marker shows or
        // a read waits 10 s in vain.
        while (!out.contains("check_app_run=") && holder.waitForReadyRead(10000))
            out += holder.readAllStandardOutput();
        // 0 means the child holds the lock, so every test starts with the lock taken.
        ASSERT_TRUE(out.contains("check_app_run=0")) << out.toStdString();
    }
    void TearDown() override
    {
        // Releases the lock this process may have won in a test, then ends a child still running.
        tavimo::platform::service<tavimo::platform::InstanceLock>().release();
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished(5000);
        }
    }

    TempFolders folders;
    QProcess holder;
};

TEST_F(SingleInstance, SecondProcessIsRefusedWithTheWarning)
{
    RecordingMessageBoxes boxes;
    // 1 means refused, because the child still holds the lock.
    EXPECT_EQ(check_app_run(), 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, RecordingMessageBoxes::Warning);
    EXPECT_EQ(boxes.shown[0].title, QString("Caution"));
    EXPECT_EQ(boxes.shown[0].text, QString("Running already"));

    // When the first instance ends, the next start runs.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_EQ(check_app_run(), 0);
    // Still one box: a start that succeeds shows none.
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(SingleInstance, LockOfAKilledInstanceIsTakenOver)
{
    // A killed child releases nothing itself, so its stale lock must be taken over.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    RecordingMessageBoxes boxes;
    EXPECT_EQ(check_app_run(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(SingleInstanceFailure, UnusableRuntimeFolderQuitsWithoutABox)
{
    TempFolders folders;
    const std::string file = folders.write("not-a-folder", "x");
    FolderPaths p = folders.paths();
    // A folder under a regular file cannot exist, so the check fails with 1 and shows no box.
    p.runtimeDir = file + "/run";
    SetFolderPaths(p);
    RecordingMessageBoxes boxes;
    EXPECT_EQ(check_app_run(), 1);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(SingleInstanceFailure, RuntimeFolderOthersMayWriteStopsTheStartWithAReason)
{
    // Like a folder another user made before this user's first start.
    TempFolders folders;
    const std::string run = folders.root() + "/planted";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(run)));
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(run),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    FolderPaths p = folders.paths();
    p.runtimeDir = run;
    SetFolderPaths(p);
    RecordingMessageBoxes boxes;
    // Level 1 sends the reason to both stderr and debug_gui.txt. Closing the logs afterwards lets
    // the file be read in full.
    g_nDebugLevel = 1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(check_app_run(), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    g_nDebugLevel = 0;
    CloseLogFiles();
    EXPECT_TRUE(boxes.shown.empty());
    const std::string reason = "runtime folder " + run + " refused: it is writable by other users (mode 0777)";
    EXPECT_NE(err.find("tavimo: " + reason), std::string::npos) << err;
    QString log;
    // debug_gui.txt is found by searching the whole temporary tree.
    QDirIterator it(QString::fromStdString(folders.root()), {"debug_gui.txt"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            log += QString::fromLocal8Bit(f.readAll());
    }
    EXPECT_TRUE(log.contains(QString::fromStdString(reason))) << log.toStdString();
    // The refused folder gets no lock file.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(run + "/tavimo.lock")));
}

} // namespace
