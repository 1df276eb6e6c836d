#include "app/startup.h"

#include <QApplication>

#include "foundation/config_default.h"
#include "foundation/config_load.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"

int TavimoMain(QApplication &app)
{
    (void)app;
    InitAppDir();
    CreateDefaultConfigIfMissing();
    if (Pub_GetUserDataPath() != 0)
        return -1;
    if (ReadCfgValue() != 0)
        return -1;
    WriteDebugLog(LOG_GUI, "main", 6, "configuration folder %s", g_szConfigPath);
    CloseLogFiles();
    return 0;
}
