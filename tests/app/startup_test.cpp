// Start-up in this process with its services replaced by doubles.
#include "app/startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/gui_globals.h"
#include "app/qt_texts.h"
#include "app/quorvane_comm.h"
#include "app/resident_program.h"
#include "boardcomm/device_scan.h"
#include "foundation/config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "platform/app_window_link.h"
#include "platform/display.h"
#include "support/events_until.h"
#include "support/fake_display.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"
#include "touch/app_link.h"
#include "touch/socket_server.h"

namespace {

using namespace tavimo;

class Startup : public ::testing::Test {
protected:
    // TearDown runs before the members are destroyed, so the main window is deleted while the fake
    // display and recording boxes still exist.
    void TearDown() override
    {
        delete g_gui_pMainWindow;
        g_gui_pMainWindow = nullptr;
    }

    // Replaces "key=..." of the shipped default file.
    void SetShipped(const QByteArray &key, const QByteArray &value)
    {
        // A fatal assertion in this void helper returns only from the helper. The calling test
        // goes on after recording the failure.
        ASSERT_TRUE(test::SetShippedCommon(folders.programConfig(), key + "=" + value));
    }

    test::ConfigGlobalsGuard guard;
    test::TempFolders folders{true};
    test::RecordingMessageBoxes boxes;
    test::FakeDisplay display;
};

TEST_F(Startup, ScanStartsOnlyWhenConnectingOutsideTheFrameTest)
{
    struct Case {
        int multiIRTest, needConnect, lightTest;
        bool scans;
    };
    // A scan runs only when needConnect is 1 and neither multiIRTest nor lightTest is 1. Values of
    // 2 count as off, as the fifth and last rows show.
    for (const Case c : {Case{0, 1, 0, true}, Case{1, 1, 0, false}, Case{0, 0, 0, false}, Case{1, 0, 0, false},
                         Case{2, 1, 0, true}, Case{0, 1, 1, false}, Case{0, 1, 2, true}})
        EXPECT_EQ(StartupScans(c.multiIRTest, c.needConnect, c.lightTest), c.scans)
            << c.multiIRTest << "," << c.needConnect << "," << c.lightTest;
}

TEST_F(Startup, LightTestModeOpensTheTestWithoutScanningAndKeepsItsKeys)
{
    {
        QFile f(QString::fromStdString(folders.programConfig()) + "/serverconfig.dat");
        ASSERT_TRUE(f.open(QIODevice::Append));
        // The section is appended at the end of the file, after the shipped sections.
        f.write("\n[LightTest]\nlighttest=1\nminvaluepercent=60\n");
    }
    int code = 0;
    ASSERT_TRUE(TavimoStart(*qApp, &code));
    // needConnect is still 1, yet nothing scans below, because lighttest 1 makes StartupScans
    // false.
    EXPECT_EQ(g_nNeedConnect, 1); // a normal start would scan
    // The pipeline start cleared the flag in memory; the file's 1 holds.
    EXPECT_EQ(g_nLightTest, 1);
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    EXPECT_EQ(g_com_nDeviceScanState.load(), 0);
    // The light test window is opened by start-up itself and is looked up through the main window.
    QWidget *test = g_gui_pMainWindow->tool(ToolKind::LightTest);
    ASSERT_NE(test, nullptr);
    EXPECT_TRUE(test->isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    bool entry = false;
    // The tray menu built at start must still offer the light test action.
    for (const TrayMenuEntry &e : g_gui_pMainWindow->lastMenu().entries)
        entry = entry || (e.kind == TrayMenuEntry::Action && e.action == TrayAction::LightTestDialog);
    EXPECT_TRUE(entry);

    test->close();
    // Closing the tool clears the global tool-open flag at once, with no quit needed.
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    g_nMinValuePercent = 80;
    // The quit writes the changed percent, 80, over the file's 60. The file is read back from the
    // folder start-up chose in g_szConfigPath.
    g_gui_pMainWindow->DealWithQuit();
    const IniFile ini(QString(g_szConfigPath) + "/serverconfig.dat");
    EXPECT_EQ(ini.value("LightTest/minvaluepercent"), QStringLiteral("80"));
    EXPECT_TRUE(ini.contains("PATH/LightImgPath"));
}

TEST_F(Startup, DefaultConfigurationOfAnotherVersionEndsWithMinusOne)
{
    // A shipped version other than the program's makes TavimoStart return false. It sets the exit
    // code to -1, shows one warning and creates no main window.
    SetShipped("version", "01.01.01");
    int code = 0;
    EXPECT_FALSE(TavimoStart(*qApp, &code));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(boxes.shown.size(), 1u); // the version warning
    EXPECT_EQ(g_gui_pMainWindow, nullptr);
}

TEST_F(Startup, FrameTestModeIsResidentWithoutScanning)
{
    // multiirtest 1 keeps StartupScans false even though needConnect keeps its shipped value.
    SetShipped("multiirtest", "1");
    SetShipped("debuglevel", "1");
    int code = 0;
    ASSERT_TRUE(TavimoStart(*qApp, &code));
    EXPECT_NE(g_gui_pMainWindow, nullptr);
    EXPECT_EQ(g_nMultiIRTest, 1);
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    EXPECT_EQ(g_com_nDeviceScanState.load(), 0);
    // The debug notice is given before the tray exists; nothing else waits.
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The frame test window is open over the whole desktop.
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    EXPECT_EQ(gui_WidgetType, WIDGET_MULTI_IR_TEST);
    QWidget *frameTest = nullptr;
    // The frame test window is found among the visible top-level widgets by class name.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("MultiIRTest") && w->isVisible())
            frameTest = w;
    ASSERT_NE(frameTest, nullptr);
    // Its width must equal the virtual desktop width of the fake display.
    EXPECT_EQ(frameTest->width(), platform::VirtualDesktop(platform::display()).width);
    EXPECT_EQ(g_gui_pMainWindow->lastMenu().kind, TrayMenuKind::Reduced);

    g_gui_pMainWindow->DealWithQuit();
    const IniFile ini(QString(g_szConfigPath) + "/serverconfig.dat");
    // The quit saves the current g_nMultiIRBasic into the COMMON section.
    EXPECT_EQ(ini.value("COMMON/multiirbasic"), QString::number(g_nMultiIRBasic));
    g_nMultiIRTest = 0;
}

// In the frame test the log says which board sub-types each model serves, as
// the test will match them.
TEST_F(Startup, FrameTestModeLogsEachModelsSupportedSubTypes)
{
    SetShipped("multiirtest", "1");
    SetShipped("debuglevel", "6");
    // The first start copies the shipped folder into the user's.
    folders.write("prog/Config/multi_ir.dat", "[1]\nsubtype=MIR-A\nsupportlist=T1  T2\n"
                                              "[2]\nsubtype=MIR-B\nsupportlist=T3\n");
    // Closing the logs and resetting the run makes this start write a fresh debug_gui.txt. The
    // second close flushes it before reading.
    CloseLogFiles();
    ResetLogRun();
    int code = 0;
    ASSERT_TRUE(TavimoStart(*qApp, &code));
    CloseLogFiles();
    // Only the lines of the "main" source are returned.
    const std::vector<std::string> lines = test::LogBodies(std::string(g_szConfigPath) + "/debug_gui.txt", "main");
    // Two blanks between T1 and T2 leave an empty sub-type between them.
    const std::vector<std::string> want = {
        "  Num 0:", "  supportTypeList[0] == T1", "  supportTypeList[1] == ", "  supportTypeList[2] == T2",
        "  Num 1:", "  supportTypeList[0] == T3"};
    auto at = lines.begin();
    for (const std::string &w : want) {
        // Each expected line is searched from just after the previous match, so the six lines must
        // appear in this order, though others may come between them.
        at = std::find(at, lines.end(), w);
        ASSERT_NE(at, lines.end()) << "no \"" << w << "\" in order";
        ++at;
    }
    // Sections [1] and [2] become Num 0 and Num 1, so any Num 2 would be a third model.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("  Num 2:")), 0);

    g_gui_pMainWindow->DealWithQuit();
    g_nMultiIRTest = 0;
}

// Qt's own buttons (Yes, No, OK, Cancel) read Chinese when the configured
// language is Chinese, as the program's texts do.
TEST_F(Startup, AChineseStartLoadsQtsChineseTexts)
{
    const QString file = QString::fromStdString(folders.programConfig()) + "/serverconfig.dat";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // The shipped file must hold Langtype=0, otherwise the replace below would change nothing and
    // the test would prove nothing.
    ASSERT_TRUE(text.contains("\nLangtype=0"));
    text.replace("\nLangtype=0", "\nLangtype=1"); // 1=CHS
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    const QString lang = g_strLangCode;
    int code = 0;
    ASSERT_TRUE(TavimoStart(*qApp, &code));
    EXPECT_EQ(g_strLangCode, QStringLiteral("CHS"));
    const QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::Cancel);
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::Cancel}) {
        const QString shown = box.button(b)->text();
        // 0x4E00 starts the CJK Unified Ideographs block, so one such character in a button label
        // shows a Chinese text.
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.unicode() >= 0x4E00; }))
            << shown.toStdString();
    }
    g_gui_pMainWindow->DealWithQuit();
    // Qt's texts are set back to English because the loaded translation stays installed for later
    // tests in this process.
    FollowLanguageInQtTexts(QStringLiteral("ENG"));
    g_strLangCode = lang;
}

TEST_F(Startup, TheResidentProgramServesTheWhiteboardApplication)
{
    SetShipped("usesocket", "1");
    QTemporaryDir dir;
    const std::string windows = dir.path().toStdString() + "/windows";
    const auto link = platform::MakeSocketAppWindowLink(windows);
    // The socket link stands in for the window link service only while useLink lives.
    platform::ScopedService<platform::AppWindowLink> useLink(link.get());
    // Port 0 lets the system pick a free port. SocketServerPort stays 0 until the server listens.
    SetSocketServerEndpoint("127.0.0.1", 0);
    const int coordMode = g_nAppPenCoordMode;
    int code = 0;
    ASSERT_TRUE(TavimoStart(*qApp, &code));

    // The server listens, and the main window is found by the application
    // and takes its messages on this thread.
    test::EventsUntil([] { return SocketServerPort() != 0; });
    EXPECT_NE(SocketServerPort(), 0);
    const auto app = platform::MakeSocketAppWindowLink(windows);
    // The whiteboard side opens its own link on the same windows path and finds the driver's
    // window by class and title.
    const platform::WindowId driver = app->findWindow("QuorvaneComm", "PZN-Framehost");
    ASSERT_NE(driver, 0);
    g_nUseSocketWithAPP = 0; // the message is ignored in TCP mode
    ASSERT_TRUE(app->postMessage(driver, 0x591, 245, 1));
    // The posted message is handled through the event loop, so events are pumped until the mode
    // changes.
    test::EventsUntil([] { return g_nAppPenCoordMode == 1; });
    EXPECT_EQ(g_nAppPenCoordMode, 1);

    g_gui_pMainWindow->DealWithQuit();
    EXPECT_EQ(g_nThread_id.load(), 0u) << "quit stops the server";
    delete g_gui_pMainWindow;
    g_gui_pMainWindow = nullptr;
    // Once the window is deleted, its class is no longer found under any title.
    EXPECT_EQ(app->findWindow("QuorvaneComm", ""), 0);
    // The default endpoint is restored for later tests in the process.
    SetSocketServerEndpoint("127.0.0.1", APP_SERVER_PORT);
    g_nAppPenCoordMode = coordMode;
}

} // namespace
