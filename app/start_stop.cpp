/*
 * Holds the user-interface globals that start-up and shutdown share. The three parentless message
 * boxes are made on first request, and only once GuiInit has set the flag that allows them.
 * DeleteMessageBoxes clears that flag and all three boxes together. GuiInit installs the
 * configuration hooks before it reads serverconfig.dat, then sets the language and debug level,
 * refreshes the screen data and removes the updater's leftover executable. StopScan stops the
 * socket thread, the device scan and the reader threads in that order, then clears the scanning
 * flag.
 */
#include "app/start_stop.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include "boardcomm/device_requests.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/pointer_hooks.h"
#include "boardcomm/tuio_switch.h"
#include "foundation/client_update.h"
#include "foundation/config_access.h"
#include "foundation/config_globals.h"
#include "foundation/config_load.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "touch/app_link.h"
#include "touch/pub_board.h"
#include "touch/screen_geometry.h"
#include "touch/socket_server.h"

QMessageBox *g_gui_updateMsgBox = nullptr;
QMessageBox *g_gui_aboutMsgBox = nullptr;
QMessageBox *g_gui_warningBox = nullptr;

std::atomic<int> g_gui_nIsScanning{0};

const char *const kOldExecutableName = "old_tavimo.exe";

namespace {

QString ServerConfigFile()
{
    return QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/serverconfig.dat");
}

void RemoveOldExecutable()
{
    const QString path = QString::fromLocal8Bit(g_szExeDir) + '/' + QLatin1String(kOldExecutableName);
    const QByteArray p = path.toLocal8Bit();
    // A missing file is the normal case and is only logged; a failed removal is logged at notice
    // level, and start-up goes on either way.
    if (!QFile::exists(path)) {
        WriteDebugLog(LOG_GUI, "GuiInit", LOG_LEVEL_DETAIL, "file: %s not exists!!It's OK!! Go on!", p.constData());
        return;
    }
    WriteDebugLog(LOG_GUI, "GuiInit", LOG_LEVEL_DETAIL, "file:%s exists, will be deleted", p.constData());
    if (QFile::remove(path))
        WriteDebugLog(LOG_GUI, "GuiInit", LOG_LEVEL_DETAIL, "remove file:%s OK!!", p.constData());
    else
        WriteDebugLog(LOG_GUI, "GuiInit", LOG_LEVEL_NOTICE, "remove file:%s ERR!!", p.constData());
}

// Message boxes need the widget application; without it none can be made.
QMessageBox *NewMessageBox()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return new QMessageBox();
}

// Set by GuiInit, cleared with the boxes at quit.
bool g_messageBoxesProvided = false;

QMessageBox *SharedMessageBox(QMessageBox *&box, const char *failure)
{
    // The flag check comes first, so nothing is created before GuiInit or after
    // DeleteMessageBoxes; a box already stored in the global is returned as it is, even while the
    // flag is off.
    if (box == nullptr && g_messageBoxesProvided) {
        box = NewMessageBox();
        // Without a widget application the global stays null, so every later call tries again and
        // logs the failure again.
        if (box == nullptr)
            WriteDebugLog(LOG_GUI, "GuiInit", LOG_LEVEL_NOTICE, "%s", failure);
    }
    return box;
}

} // namespace

QMessageBox *UpdateMsgBox()
{
    return SharedMessageBox(g_gui_updateMsgBox, "g_gui_updateMsgBox == NULL");
}

QMessageBox *AboutMsgBox()
{
    return SharedMessageBox(g_gui_aboutMsgBox, "g_gui_aboutMsgBox == NULL");
}

QMessageBox *WarningBox()
{
    return SharedMessageBox(g_gui_warningBox, "g_gui_warningBox == NULL");
}

void DeleteMessageBoxes()
{
    // Cleared before the deletes so that no accessor can make a box again after quit.
    g_messageBoxesProvided = false;
    // Deleting a null pointer does nothing, so boxes that were never asked for need no check.
    for (QMessageBox **box : {&g_gui_updateMsgBox, &g_gui_aboutMsgBox, &g_gui_warningBox}) {
        delete *box;
        *box = nullptr;
    }
}

void InstallConfigLoadHooks()
{
    // Starts from the current hooks, so only these three entries change and any others set
    // elsewhere are kept.
    ConfigLoadHooks hooks = GetConfigLoadHooks();
    // Without it a threshold in the file is loaded but the boards keep theirs.
    hooks.setPSThreshold = [](int threshold, int apply) { SetPSThreshold_Start(threshold, apply); };
    hooks.tuioStart = &TUIO_Start;
    hooks.tuioStop = &TUIO_Stop;
    SetConfigLoadHooks(hooks);
}

void GuiInit()
{
    InstallConfigLoadHooks();
    SetDriverVerisonInClientXml();

    const QByteArray cfg = ServerConfigFile().toLocal8Bit();
    const int language = GetConfigValue("LANGUAGE/Langtype", cfg.constData());
    // A missing value falls back to language 1; a stored 0 leads to SetLanguage below.
    g_nLanguage = language == CONFIG_VALUE_MISSING ? 1 : language;
    const int level = GetConfigValue("COMMON/debuglevel", cfg.constData());
    // A missing debug level means level 0.
    SetDebugLevel(level == CONFIG_VALUE_MISSING ? 0 : level);

    if (g_nLanguage == 0)
        SetLanguage();

    // Fills the secondary-screen globals that the next line logs.
    Pub_FreshScreenInfo();
    WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_DETAIL,
                  "g_nSubScreenX == %d, g_nSubScreenY == %d, g_nSubStartX == %d, g_nSubStartY == %d",
                  g_nSubScreenX.load(), g_nSubScreenY.load(), g_nSubStartX.load(), g_nSubStartY.load());

    RemoveOldExecutable();
    // Made when first shown: a start that shows none carries none.
    g_messageBoxesProvided = true;
}

void StartPubAndDevices()
{
    BoardComm_InstallPointerHooks();
    PubInit();
    HID_ResetDevList();
}

void StopScan()
{
    // Only a running scan is stopped, so calling this before any scan or a second time does
    // nothing.
    if (g_gui_nIsScanning.load() != 1)
        return;
    WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_DETAIL, "EndSocketThread().....");
    EndSocketThread();
    WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_DETAIL, "DeviceScan_Stop().....");
    DeviceScan_Stop();
    WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_DETAIL, "Threads_Stop().....");
    Threads_Stop();
    g_gui_nIsScanning = 0;
}
