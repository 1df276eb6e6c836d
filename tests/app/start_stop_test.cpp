#include "app/start_stop.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "app/headless.h"
#include "app/main_window.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_reader_fixture.h"
#include "boardcomm/reader_clock_bound.h"
#include "boardcomm/tuio_switch.h"
#include "foundation/config_globals.h"
#include "foundation/config_load.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/vos_thread.h"
#include "foundation/xml_files.h"
#include "qtuio/qtuio_server.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"
#include "support/tuio_receiver.h"

using tavimo::test::TempFolders;
using tavimo::test::TuioReceiver;

namespace {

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
        ShellAssumeDisplay(0);
        DeleteMessageBoxes();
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

TEST_F(GuiInitTest, ReadsSettingsWritesVersionRemovesOldProgramAndMakesNoBoxYet)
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
    // The boxes are made when first wanted, not here.
    EXPECT_EQ(g_gui_updateMsgBox, nullptr);
    EXPECT_EQ(g_gui_aboutMsgBox, nullptr);
    EXPECT_EQ(g_gui_warningBox, nullptr);
}

// Each shared box is made, without parent, the first time it is asked for
// after GuiInit and is the same box from then on; the quit's deletion ends
// them until the next GuiInit. A user finds its box made when it shows it.
TEST_F(GuiInitTest, MessageBoxesAreMadeWhenFirstWanted)
{
    folders.write("cfg/serverconfig.dat", "[LANGUAGE]\nLangtype=2\n");
    struct Box {
        QMessageBox *(*get)();
        QMessageBox **global;
    } boxes[] = {
        {&UpdateMsgBox, &g_gui_updateMsgBox}, {&AboutMsgBox, &g_gui_aboutMsgBox}, {&WarningBox, &g_gui_warningBox}};
    for (const Box &b : boxes)
        EXPECT_EQ(b.get(), nullptr) << "none before GuiInit";

    GuiInit();
    ShellAssumeDisplay(1);
    MainWindow window;
    // Closed as a click would close it (an earlier quit in this process
    // leaves a modal run returning at once instead).
    QTimer::singleShot(0, &window, [] {
        if (g_gui_aboutMsgBox)
            g_gui_aboutMsgBox->accept();
    });
    EXPECT_EQ(g_gui_aboutMsgBox, nullptr);
    window.About();
    ASSERT_NE(g_gui_aboutMsgBox, nullptr) << "made when the About box was first shown";
    EXPECT_EQ(g_gui_aboutMsgBox->windowTitle(), QStringLiteral("About"));
    EXPECT_FALSE(g_gui_aboutMsgBox->text().isEmpty());
    EXPECT_EQ(g_gui_updateMsgBox, nullptr) << "the others are still not made";
    EXPECT_EQ(g_gui_warningBox, nullptr);

    std::set<QMessageBox *> made;
    for (const Box &b : boxes) {
        QMessageBox *box = b.get();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(*b.global, box);
        EXPECT_EQ(b.get(), box) << "made once";
        EXPECT_EQ(box->parent(), nullptr);
        made.insert(box);
    }
    EXPECT_EQ(made.size(), 3u);

    DeleteMessageBoxes();
    for (const Box &b : boxes) {
        EXPECT_EQ(*b.global, nullptr);
        EXPECT_EQ(b.get(), nullptr) << "none after the quit";
    }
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
    {
        // The scan runs on while the test waits in real time: its pause must
        // not run the board's reader out of time on the auto clock. The clock
        // runs again for the stop, which the reader sees between its pauses.
        const auto bound = tavimo::test::BoundFromReaderStart(h.clock);
        ASSERT_EQ(DeviceScan_Start(), 1);
        ASSERT_TRUE(WaitFor([&] { return board->workMode() == 3 && readerRunning(); })) << "the scan did not connect";

        g_gui_nIsScanning = 0;
        StopScan();
        EXPECT_EQ(g_com_nDeviceScanState.load(), 1) << "nothing to stop: the scan runs on";
        EXPECT_TRUE(readerRunning());
        EXPECT_EQ(board->workMode(), 3);
    }

    g_gui_nIsScanning = 1;
    StopScan();
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    // The stop's waits for the threads end after 8 s on the clock, which
    // their own polls can spend while a busy machine holds the threads back:
    // the threads end all the same, which is what the test waits for.
    EXPECT_TRUE(WaitFor([] { return g_com_nDeviceScanState.load() == 0; })) << "the scan thread has ended";
    ASSERT_TRUE(WaitFor([&] { return readerEnded(); }));
    EXPECT_EQ(g_cPool.m_nTotalNum, 0);
    EXPECT_EQ(board->workMode(), 2) << "the board is back in no-driver mode";
    EXPECT_TRUE(WaitFor([&] { return VOS_RegisteredThreadCount() == workersBefore; }, 30000))
        << "every worker the scan started has gone";
}

TEST(ConfigLoadHooksTest, TuioSectionSwitchesTheOutput)
{
    const ConfigLoadHooks previous = GetConfigLoadHooks();
    const int savedEnable = g_nEnableTUIO, savedPort = g_nTUIOPort;
    char savedIP[sizeof g_szTUIOIP];
    std::memcpy(savedIP, g_szTUIOIP, sizeof savedIP);
    TUIO_Stop();
    TuioReceiver rx;
    const auto load = [&](int enable) {
        IniFile ini;
        ini.parse(QString("[TUIO]\nenabletuio=%1\nIP=127.0.0.1\nport=%2\n").arg(enable).arg(rx.port()));
        ReadConfigSection(ini, 23);
    };

    SetConfigLoadHooks(ConfigLoadHooks{});
    load(1);
    EXPECT_FALSE(g_cTuioServer.isStarted()) << "no hook, nothing switched";

    InstallConfigLoadHooks();
    load(1);
    EXPECT_TRUE(g_cTuioServer.isStarted());
    load(0);
    EXPECT_FALSE(g_cTuioServer.isStarted());

    TUIO_Stop();
    SetConfigLoadHooks(previous);
    g_nEnableTUIO = savedEnable;
    g_nTUIOPort = savedPort;
    std::memcpy(g_szTUIOIP, savedIP, sizeof savedIP);
}

} // namespace
