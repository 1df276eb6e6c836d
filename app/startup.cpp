#include "app/startup.h"

#include <QApplication>

#include "app/start_stop.h"
#include "foundation/config_default.h"
#include "foundation/config_load.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/startup_services.h"
#include "touch/irengine/pcb_dat.h"

int TavimoMain(QApplication &app)
{
    (void)app;
    InitAppDir();
    CreateDefaultConfigIfMissing();
    if (Pub_GetUserDataPath() != 0)
        return -1;
    GuiInit();
    GetLangInfo();
    if (ReadCfgValue() != 0)
        return -1;
    WriteDebugLog(LOG_GUI, "main", 6, "configuration folder %s", g_szConfigPath);
    if (check_app_run() == 1) {
        CloseLogFiles();
        return 0; // another instance runs: quietly
    }
    ReadCommPcbDat();
    ReadPcbDesignDat();
    StartPubAndDevices();
    CloseLogFiles();
    return 0;
}
