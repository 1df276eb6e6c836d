#include "app/start_stop.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "boardcomm/tuio_switch.h"
#include "foundation/config_globals.h"
#include "foundation/config_load.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/xml_files.h"
#include "qtuio/qtuio_server.h"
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

TEST(StopScanTest, StopsOnlyWhileScanning)
{
    TempFolders folders;
    ResetLogRun();
    g_nDebugLevel = 6;
    const QString log = QString::fromStdString(folders.userConfig()) + "/debug_gui.txt";

    g_gui_nIsScanning = 0;
    StopScan();
    CloseLogFiles();
    EXPECT_FALSE(QFileInfo::exists(log)) << "nothing to stop, nothing logged";

    g_gui_nIsScanning = 1;
    StopScan();
    CloseLogFiles();
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const int a = text.indexOf("EndSocketThread().....");
    const int b = text.indexOf("DeviceScan_Stop().....");
    const int c = text.indexOf("Threads_Stop().....");
    EXPECT_TRUE(a >= 0 && a < b && b < c) << text.toStdString();
    g_nDebugLevel = 0;
}

// The loader sits below the TUIO output and reaches it only through the hooks
// the start-up installs: loading the TUIO section then switches the output.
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
