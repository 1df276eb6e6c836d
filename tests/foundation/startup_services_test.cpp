#include "foundation/startup_services.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "boardcomm/device_scan.h"
#include "boardcomm/hid_reader_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/xml_files.h"
#include "foundation/vos_thread.h"
#include "platform/instance_lock.h"
#include "support/config_globals_guard.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"

using tavimo::test::RecordingMessageBoxes;
using tavimo::test::TempFolders;

namespace {

TEST(DriverVersion, ParsesTheCompilersDateForm)
{
    const struct { const char *date; int year, month, day; } cases[] = {
        {"Jul  2 2015", 15, 7, 2},
        {"Dec 31 2099", 99, 12, 31},
        {"Jan 10 2000", 0, 1, 10},
        {"jul  2 2015", 15, -1, 2}, // month names are compared case-sensitively
        {"Xyz  9 2021", 21, -1, 9},
    };
    for (const auto &c : cases) {
        int year = -1, month = -1, day = -1;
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
    EXPECT_EQ(g_nDriverVersion, (15 << 16) | (7 << 8) | 2);

    SetBuildDateForTest("garbage"); // too short to be a date: nothing parsed
    GetDriverVersion(text);
    EXPECT_STREQ(text, "00.00.00");
    SetBuildDateForTest(nullptr);
}

TEST(DriverVersion, BuildInjectsADateOfTheCompilersForm)
{
    const std::string date = BuildDateText();
    ASSERT_EQ(date.size(), 11u) << date;
    int year = 0, month = 0, day = 0;
    ParseBuildDate(date.c_str(), &year, &month, &day);
    EXPECT_GE(month, 1) << date;
    EXPECT_TRUE(day >= 1 && day <= 31) << date;
    EXPECT_GE(year, 15) << date;
    EXPECT_EQ(date[4] == ' ', day < 10) << "a one-digit day is right-aligned: " << date;
}

class GuiInitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfg = folders.root() + "/cfg";
        snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", cfg.c_str());
        SetBuildDateForTest("Jul  2 2015");
        savedLanguage = g_nLanguage;
    }
    void TearDown() override
    {
        SetBuildDateForTest(nullptr);
        g_nLanguage = savedLanguage;
        g_nDebugLevel = 0;
        QLocale::setDefault(QLocale::system());
        for (QMessageBox **b : {&g_gui_updateMsgBox, &g_gui_aboutMsgBox, &g_gui_warningBox}) {
            delete *b;
            *b = nullptr;
        }
    }
    QString read(const std::string &path) const
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TempFolders folders;
    std::string cfg;
    int savedLanguage = 0;
};

TEST_F(GuiInitTest, ReadsSettingsWritesVersionRemovesOldProgramAndMakesBoxes)
{
    folders.write("cfg/serverconfig.dat", "[LANGUAGE]\nLangtype=2\n[COMMON]\ndebuglevel=6\n");
    const std::string xml = folders.write("cfg/ClientUpdate.xml",
                                          "<AutoUpdater><Updater><UpdateConfigUrl>http://127.0.0.1/u</UpdateConfigUrl>"
                                          "<Version>3.15.01.01</Version></Updater></AutoUpdater>");
    const std::string old = folders.write("prog/old_tavimo.exe", "previous program");

    GuiInit();

    EXPECT_EQ(g_nLanguage, 2);
    EXPECT_EQ(g_nDebugLevel.load(), 6);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(old)));
    XmlFiles written(QString::fromStdString(xml));
    EXPECT_EQ(written.GetValue("Updater", "Version"), QString("3.15.07.02"));
    EXPECT_EQ(written.GetValue("Updater", "UpdateConfigUrl"), QString("http://127.0.0.1/u"));
    EXPECT_NE(g_gui_updateMsgBox, nullptr);
    EXPECT_NE(g_gui_aboutMsgBox, nullptr);
    EXPECT_NE(g_gui_warningBox, nullptr);
}

TEST_F(GuiInitTest, MissingKeysGiveChineseAndNoLog)
{
    folders.write("cfg/serverconfig.dat", "[COMMON]\nother=1\n");
    g_nDebugLevel = 5;
    GuiInit();
    EXPECT_EQ(g_nLanguage, 1);
    EXPECT_EQ(g_nDebugLevel.load(), 0);
}

TEST_F(GuiInitTest, LanguageZeroFollowsTheLocale)
{
    folders.write("cfg/serverconfig.dat", "[LANGUAGE]\nLangtype=0\n");
    QLocale::setDefault(QLocale(QLocale::Danish, QLocale::Denmark));
    GuiInit();
    EXPECT_EQ(g_nLanguage, 17);
}

TEST(ScreenInfo, CountsTheScreensOfTheDesktop)
{
    g_nScreenCount = -1;
    g_gui_nPriScreenIndex = -1;
    GetScreenInfo();
    EXPECT_GE(g_nScreenCount, 1); // the offscreen platform has one
    EXPECT_EQ(g_gui_nPriScreenIndex, 0);
}

// StopScan ends what scanning started: the device scan thread and every
// board's reader thread (the board left in no-driver mode), and clears the
// scanning flag; when no scan runs it ends nothing. The scan and the board
// are real: the scan finds the board and connects it.
class StopScanTest : public tavimo::test::HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        folders.useConfigFolder();
        g_nScanCom = g_nScanUsb = 0;
        g_nScanHID = 1;
        g_nSpecialCom = -1;
        g_nCom12 = 0;
        g_stLanParam.enableLan = 0;
    }
    void TearDown() override
    {
        DeviceScan_Stop();
        g_gui_nIsScanning = 0;
        HidReaderTest::TearDown();
    }
    tavimo::test::ConfigGlobalsGuard settings;
    TempFolders folders;
};

TEST_F(StopScanTest, StopsOnlyWhileScanning)
{
    using tavimo::test::WaitFor;
    const int workersBefore = VOS_RegisteredThreadCount();
    plug();
    ASSERT_EQ(DeviceScan_Start(), 1);
    ASSERT_TRUE(WaitFor([&] { return board->workMode() == 3 && readerRunning(); })) << "the scan did not connect";

    g_gui_nIsScanning = 0;
    StopScan();
    EXPECT_EQ(g_com_nDeviceScanState.load(), 1) << "nothing to stop: the scan runs on";
    EXPECT_TRUE(readerRunning());
    EXPECT_EQ(board->workMode(), 3);

    g_gui_nIsScanning = 1;
    StopScan();
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    EXPECT_EQ(g_com_nDeviceScanState.load(), 0) << "the scan thread has ended";
    EXPECT_TRUE(readerEnded());
    EXPECT_EQ(g_cPool.m_nTotalNum, 0);
    EXPECT_EQ(board->workMode(), 2) << "the board is back in no-driver mode";
    EXPECT_TRUE(WaitFor([&] { return VOS_RegisteredThreadCount() == workersBefore; }, 2000))
        << "every worker the scan started has gone";
}

// The single-instance check across two real processes: a child of this test
// executable takes the lock and holds it until its standard input closes.
const char kHoldEnv[] = "TAVIMO_TEST_HOLD_INSTANCE_IN";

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
        folders.write("cfg/lang.dat", "[STRID_671]\nLANG_ENG=Caution\n[STRID_476]\nLANG_ENG=Running already\n");
        snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s/cfg", folders.root().c_str());
        g_strLangCode = "ENG";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kHoldEnv, QString::fromStdString(folders.paths().runtimeDir));
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstanceHelper.HoldLock"});
        ASSERT_TRUE(holder.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("check_app_run=") && holder.waitForReadyRead(10000))
            out += holder.readAllStandardOutput();
        ASSERT_TRUE(out.contains("check_app_run=0")) << out.toStdString();
    }
    void TearDown() override
    {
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
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(SingleInstance, LockOfAKilledInstanceIsTakenOver)
{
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
    p.runtimeDir = file + "/run";
    SetFolderPaths(p);
    RecordingMessageBoxes boxes;
    EXPECT_EQ(check_app_run(), 1);
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
