// Shared by the configuration editor's tests: a program and configuration
// folder with the shipped files, the user's serverconfig.dat loaded into the
// globals, recorded message boxes, and the editor's widgets by name.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/gui_globals.h"
#include "app/shell_images.h"
#include "boardcomm/pool_slots.h"
#include "boardcomm/tuio_switch.h"
#include "foundation/board_records.h"
#include "foundation/config_access.h"
#include "foundation/config_globals.h"
#include "foundation/config_load.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/platform_services.h"
#include "settings/ip_line.h"
#include "settings/set_config_detail.h"
#include "support/config_globals_guard.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"
#include "touch/app_link.h"
#include "touch/input_injection.h"

namespace tavimo::test {

using KeyValues = std::vector<std::pair<const char *, const char *>>;

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfg = folders.useConfigFolder();
        ASSERT_TRUE(CopyDirTree(folders.programConfig(), cfg, true));
        user = cfg + "/serverconfig.dat";
        g_strLangCode = QStringLiteral("ENG");
        ShellImages_Register();
        g_gui_bToolDlgOpen = 0;
        LoadUserFile();
    }
    void TearDown() override
    {
        TUIO_Stop(); // a save may have started the TUIO output
        g_strLangCode = langCode;
        g_nEnableTouch = touch;
        g_nScanCom = scan[0];
        g_nScanUsb = scan[1];
        g_nScanHID = scan[2];
        g_nIsWin8 = win8;
        g_nIsMTOK = mtOK;
        g_gui_bToolDlgOpen = 0;
    }

    // A multi-point IR frame in slot 0, whose Advanced group sends the board
    // its sleep values.
    static void MultiIRFrameInSlot0()
    {
        CONNECTINFO rec{};
        rec.comNo = 601;
        rec.boardType = BOARD_TYPE_MULTI_IR;
        PutInPool(0, rec);
    }

    // Writes keys into the user's file.
    void Write(const KeyValues &keys) const
    {
        IniFile ini(QString::fromStdString(user));
        for (const auto &kv : keys)
            ini.setValue(QString::fromLatin1(kv.first), QString::fromUtf8(kv.second));
        ASSERT_TRUE(ini.sync());
    }
    // Loads the user's file into the globals, as start-up's loader does.
    void LoadUserFile() const
    {
        // Start-up reads the log level on its own.
        const int level = GetConfigValue("COMMON/debuglevel", user.c_str());
        SetDebugLevel(level == CONFIG_VALUE_MISSING ? 0 : level);
        const IniFile ini(QString::fromStdString(user));
        for (int n :
             {0, 1, 12, 2, 6, 7, 8, 9, 10, 11, 3, 4, 18, 19, 13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28})
            ReadConfigSection(ini, n);
    }
    QString FileValue(const char *key) const
    {
        return IniFile(QString::fromStdString(user)).value(QString::fromLatin1(key));
    }
    std::unique_ptr<SetConfigDetail> Open() const { return std::make_unique<SetConfigDetail>(nullptr); }

    ConfigGlobalsGuard guard;
    TempFolders folders{true};
    RecordingMessageBoxes boxes;
    std::string cfg;
    std::string user;

private:
    QString langCode = g_strLangCode;
    int touch = g_nEnableTouch;
    int scan[3] = {g_nScanCom, g_nScanUsb, g_nScanHID};
    int win8 = g_nIsWin8;
    int mtOK = g_nIsMTOK;
};

template <class W>
W *Find(const QWidget *window, const char *name)
{
    W *w = window->findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

} // namespace tavimo::test
