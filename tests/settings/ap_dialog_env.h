// What every test of the access-point dialog starts from: a configuration
// folder of the shipped files, English texts, no NFC module, an empty record
// and no access point on any route; the globals it changes are put back.
#pragma once

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

#include "app/gui_globals.h"
#include "boardcomm/ap_link.h"
#include "boardcomm/em_board.h"
#include "boardcomm/nfc_channel.h"
#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "settings/ap_settings.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"

namespace tavimo::test {

class APDialogEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfg = folders.useConfigFolder();
        ASSERT_TRUE(CopyDirTree(folders.programConfig(), cfg, true));
        g_strLangCode = QStringLiteral("ENG");
        g_gui_bToolDlgOpen = 0;
        g_com_nNFCDevType = 0; // no NFC module on the board
        APInfo_Set(APINFO{});
        APSYSTEM none;
        none.routeFile = folders.write("route", "Iface\tDestination\tGateway\n");
        none.netClassDir = cfg + "/nonet";
        AP_SetSystem(none);
    }
    void TearDown() override
    {
        AP_SetSystem(system);
        APInfo_Set(APINFO{});
        g_com_nNFCDevType = nfcType;
        g_com_nSaveAPInfoStatus = -1;
        g_nIsAPNFC = apMode;
        g_strLangCode = lang;
        g_gui_bToolDlgOpen = 0;
    }

    // A child of the dialog by object name; a missing one fails the test.
    template <class W>
    static W *Get(const QWidget *w, const char *name)
    {
        W *c = w->findChild<W *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    ConfigGlobalsGuard guard;
    TempFolders folders{true};
    std::string cfg;

private:
    APSYSTEM system = AP_GetSystem();
    int nfcType = g_com_nNFCDevType;
    int apMode = g_nIsAPNFC;
    QString lang = g_strLangCode;
};

} // namespace tavimo::test
