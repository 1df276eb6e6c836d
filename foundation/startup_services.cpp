/*
 * Start-up checks for the program. check_app_run makes sure the runtime folder is accepted as
 * private, takes the single-instance lock in it, and warns the user when another instance holds
 * that lock. GetScreenInfo stores the screen count and the primary screen's index in globals for
 * later readers.
 */
#include "foundation/startup_services.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdio>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/private_folder.h"

int g_nScreenCount = 0;
int g_gui_nPriScreenIndex = 0;

int check_app_run()
{
    using tavimo::platform::InstanceLock;
    const QString runtimeDir = QString::fromStdString(GetFolderPaths().runtimeDir);
    QString why;
    // The folder is checked before the lock is taken, so the lock is only ever taken in a folder
    // that EnsurePrivateFolder accepted; why receives the reason for a refusal.
    if (!tavimo::platform::EnsurePrivateFolder(runtimeDir, &why)) {
        // Said on stderr as well: there is no window yet, and the log may be off.
        const QByteArray line = QStringLiteral("runtime folder %1 refused: it %2; remove it or set XDG_RUNTIME_DIR "
                                               "to a folder of this user's alone")
                                    .arg(runtimeDir, why)
                                    .toLocal8Bit();
        WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_WARNING, "%s", line.constData());
        fprintf(stderr, "tavimo: %s\n", line.constData());
        return 1;
    }
    const InstanceLock::Result r =
        tavimo::platform::service<InstanceLock>().acquire(runtimeDir, QStringLiteral("tavimo"));
    // A lock that cannot be taken at all is only logged, and the program quits without a message
    // box.
    if (r == InstanceLock::Failed) {
        WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_NOTICE, "CreateMutex failed with handle(%0xX)", 0u);
        return 1;
    }
    // Another instance already holds the lock, so the user is told in a warning box before this
    // process quits.
    if (r == InstanceLock::AlreadyRunning) {
        const QString title = GetLangStr(671);
        const QString text = GetLangStr(476);
        tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Warning, title, text,
                                              tavimo::platform::MessageBoxService::Ok);
        return 1;
    }
    return 0;
}

void GetScreenInfo()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    g_nScreenCount = screens.size();
    // indexOf gives -1 when the primary screen is not in the list (for example, when there are no
    // screens), and the index then falls back to 0.
    const int primary = screens.indexOf(QGuiApplication::primaryScreen());
    g_gui_nPriScreenIndex = primary < 0 ? 0 : primary;
    WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_DETAIL, "  g_nScreenCount:%d, primaryScreenIndex:%d", g_nScreenCount,
                  g_gui_nPriScreenIndex);
}
