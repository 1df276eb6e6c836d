#include "app/startup.h"

#include <QApplication>

#include "foundation/debug_log.h"
#include "foundation/folders.h"

int TavimoMain(QApplication &app)
{
    (void)app;
    InitAppDir();
    if (Pub_GetUserDataPath() != 0)
        return -1;
    WriteDebugLog(LOG_GUI, "main", 6, "configuration folder %s", g_szConfigPath);
    CloseLogFiles();
    return 0;
}
