#include "app/startup.h"

#include <QApplication>
#include <QFile>
#include <QTextCodec>
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/console_message_boxes.h"
#include "app/display_choice.h"
#include "app/gui_globals.h"
#include "app/headless.h"
#include "app/main_window.h"
#include "app/message_widget.h"
#include "app/qt_texts.h"
#include "app/quit_signals.h"
#include "app/quorvane_comm.h"
#include "app/shell_images.h"
#include "app/start_stop.h"
#include "boardcomm/device_scan.h"
#include "foundation/about_info.h"
#include "foundation/config_default.h"
#include "foundation/config_globals.h"
#include "foundation/config_load.h"
#include "foundation/config_repair.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/guarded_file.h"
#include "foundation/lang_text.h"
#include "foundation/model_tables.h"
#include "foundation/multi_ir_info.h"
#include "foundation/startup_services.h"
#include "foundation/text_codec.h"
#include "foundation/user_notice.h"
#include "platform/display_probe.h"
#include "platform/message_box.h"
#include "platform/process_priority.h"
#include "settings/settings_tools.h"
#include "tools/frame_test_tools.h"
#include "tools/infrared_light_test.h"
#include "tools/page_tools.h"
#include "touch/irengine/pcb_dat.h"
#include "touch/pub_com_class.h"
#include "touch/socket_server.h"

namespace {

constexpr int kWarningTitleId = 671;
constexpr int kDebugNoticeId = 651;

void RaisePriority()
{
    std::string reason;
    if (tavimo::platform::processPriority().raiseToRealtime(&reason))
        WriteDebugLog(LOG_GUI, "main", LOG_LEVEL_DETAIL, "set process priority success");
    else
        WriteDebugLog(LOG_GUI, "main", LOG_LEVEL_NOTICE, "set process priority to realtime failed (%s)",
                      reason.c_str());
}

// Without a display the program still serves boards and TUIO; what it cannot
// do is said once.
void SayWhatIsUnavailable()
{
    // main said this on stderr before the log was open.
    const DisplayChoice &display = CurrentDisplayChoice();
    if (!display.notice.empty())
        WriteDebugLog(LOG_GUI, "main", LOG_LEVEL_NOTICE, "%s", display.notice.c_str());
    const std::string wayland =
        WaylandSessionNotice(display.waylandSession, !ShellIsHeadless(), tavimo::platform::UinputWritable());
    if (!wayland.empty()) {
        std::fprintf(stderr, "tavimo: %s\n", wayland.c_str());
        std::fflush(stderr);
        WriteDebugLog(LOG_GUI, "main", LOG_LEVEL_NOTICE, "%s", wayland.c_str());
    }
    const char *what = nullptr;
    if (ShellIsHeadless())
        what = "no display: the tray icon and pointer injection are unavailable; boards and TUIO are still served";
    else if (!TrayAvailable())
        what = "no system tray: the program runs without its tray icon";
    if (!what)
        return;
    std::fprintf(stderr, "tavimo: %s\n", what);
    std::fflush(stderr);
    WriteDebugLog(LOG_GUI, "main", LOG_LEVEL_NOTICE, "%s", what);
}

// Problems found in start-up files, and saves that fail later, reach the user
// through the shell's pop-up while there is a tray to show it; before that,
// and without one, they are on stderr and in the log only.
void ShowUserNoticesInTray(QObject *window)
{
    if (ShellIsHeadless() || !TrayAvailable())
        return;
    SetUserNoticeSink(PopUpNoticeSink(window));
}

// The frame test picks a board's model by these lists: the log shows which
// sub-types each model of multi_ir.dat serves.
void LogMultiIRSupportLists()
{
    if (!DebugLogWanted(LOG_GUI, LOG_LEVEL_DETAIL))
        return;
    const int models = std::clamp(g_nMultiIRModelNum, 0, MULTIIR_MODEL_NUM);
    for (int n = 0; n < models; ++n) {
        WriteDebugLog(LOG_GUI, "main", LOG_LEVEL_DETAIL, "  Num %d:", n);
        const QStringList &list = g_astMultiIRModel[n].supportlist;
        for (int i = 0; i < list.size(); ++i)
            WriteDebugLog(LOG_GUI, "main", LOG_LEVEL_DETAIL, "  supportTypeList[%d] == %s", i,
                          SystemCodec()->fromUnicode(list[i]).constData());
    }
}

void LoadStyleSheet(QApplication &app)
{
    QByteArray bytes;
    ReadDataFile(QStringLiteral("tavimo.qss"), &bytes);
    app.setStyleSheet(QString::fromLatin1(bytes));
}

} // namespace

bool StartupBurnMode(int writeFlash, int multiIRTest)
{
    return writeFlash == 1 && multiIRTest != 1;
}

bool StartupScans(int multiIRTest, int needConnect, int lightTest)
{
    return multiIRTest != 1 && lightTest != 1 && needConnect == 1;
}

bool TavimoStart(QApplication &app, int *exitCode)
{
    *exitCode = 0;
    // Closing the last dialog must not end a program that has no window.
    app.setQuitOnLastWindowClosed(false);
    const bool signalsReady = PrepareQuitSignals();
    ShellImages_Register();

    // Boxes that would wait for a click cannot be answered without a display.
    static ConsoleMessageBoxes consoleBoxes;
    if (ShellIsHeadless() && !tavimo::platform::serviceOverride<tavimo::platform::MessageBoxService>().load())
        tavimo::platform::installService<tavimo::platform::MessageBoxService>(&consoleBoxes);

    InitAppDir();
    CreateDefaultConfigIfMissing();
    if (Pub_GetUserDataPath() != 0) {
        *exitCode = -1;
        return false;
    }
    // Before anything reads or writes them: a name that holds no usable file
    // is set aside and the default copy takes its place.
    SetAsideUnusableConfigFiles();
    GuiInit();
    GetLangInfo();
    FollowLanguageInQtTexts(g_strLangCode);
    RaisePriority();
    if (ReadCfgValue() == -1) {
        CloseLogFiles();
        *exitCode = -1;
        return false;
    }
    AboutDatToLog();
    if (check_app_run() != 0) {
        CloseLogFiles();
        return false;
    }
    ReadCommPcbDat();
    ReadPcbDesignDat();
    if (g_nDebugLevel > 0)
        tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Warning, GetLangStr(kWarningTitleId),
                                              GetLangStr(kDebugNoticeId), tavimo::platform::MessageBoxService::Ok);
    ReadIRUSBDat();
    if (g_nMultiIRTest == 1) {
        ReadMultiIRDat();
        LogMultiIRSupportLists();
    }
    // The pipeline start clears the light-test flag and COMMON/writeflash in
    // memory; the user's file asks for the program to run as the light-tube
    // test tool or in the factory's burning mode.
    const int lightTest = g_nLightTest;
    const int writeFlash = g_nWriteFlash;
    StartPubAndDevices();
    if (lightTest == 1)
        g_nLightTest = 1;
    const bool burnMode = StartupBurnMode(writeFlash, g_nMultiIRTest);
    if (burnMode)
        g_nWriteFlash = 1; // the tray's burning entry is shown

    SettingsTools_Install();
    LightTestTool_Install();
    PageTools_Install();
    FrameTestTools_Install();
    // The window exists as the parent and router of everything, never seen:
    // not even minimised, where a desktop would list it among its windows.
    auto *window = new QuorvaneComm();
    g_gui_pMainWindow = window;
    window->setMaximumSize(0, 0);
    // From here a quit signal waits for the event loop, which runs the quit
    // sequence; before, it ended the program at once.
    if (!signalsReady)
        WriteDebugLog(LOG_GUI, "main", LOG_LEVEL_NOTICE, "  quit signal handlers not installed");
    ConnectQuitSignals(window, [window] { window->DealWithQuit(); });
    const int unconnected = Pub_ConnectSignals(window, window->settingsTrigger());
    if (unconnected != 0)
        WriteDebugLog(LOG_GUI, "main", LOG_LEVEL_NOTICE, "  %d hub signals not connected", unconnected);
    SayWhatIsUnavailable();
    ShowUserNoticesInTray(window);

    if (!burnMode && StartupScans(g_nMultiIRTest, g_nNeedConnect, g_nLightTest)) {
        DeviceScan_Start();
        StartSocketThread();
        g_gui_nIsScanning = 1;
    }
    if (g_nMultiIRTest == 1)
        window->MultiIRTestAtStartup();
    if (burnMode) {
        // The burning entry's tool, as the tray opens it; it starts the scan
        // itself when it closes.
        WriteDebugLog(LOG_GUI, "main", LOG_LEVEL_DETAIL, "  writeflash mode");
        window->BurnBoardInfoDialog();
    }
    if (g_nLightTest == 1 && g_nMultiIRTest != 1 && g_gui_bToolDlgOpen.load() == 0)
        window->LightTestDialog();
    window->ListenForAppMessages();
    window->CheckBoard();
    window->WatchDevicesAndScreens();
    LoadStyleSheet(app);
    WriteDebugLog(LOG_GUI, "main", LOG_LEVEL_DETAIL, "  resident");
    return true;
}

int TavimoMain(QApplication &app)
{
    int code = 0;
    if (!TavimoStart(app, &code))
        return code;
    const int result = app.exec();
    SetUserNoticeSink(nullptr);
    delete g_gui_pMainWindow;
    g_gui_pMainWindow = nullptr;
    return result;
}

UserNoticeSink PopUpNoticeSink(QObject *window)
{
    return [window](const std::vector<UserNotice> &notices) {
        // Raised on any thread, maybe inside a reader of lang.dat: the texts
        // are looked up later, on the user-interface thread.
        QMetaObject::invokeMethod(
            window,
            [notices] {
                // The pop-up grows to hold the notices; paths are shortened
                // only where even its largest size would not.
                const QString text = MessageNoticesText(notices, MessageWorkArea());
                // A refused lang.dat leaves no title either.
                QString title = GetLangStr(kWarningTitleId);
                if (title.isEmpty() || title == QLatin1String("0"))
                    title = QStringLiteral("Warning");
                g_cPubComClass.EmitSignalMessageWidget(title, text);
            },
            Qt::QueuedConnection);
    };
}
