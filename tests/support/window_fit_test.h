// A window opened for the text-fit check: its own configuration folder from
// the shipped one, DejaVu as the application font, and the language and the
// tool-dialog flag put back afterwards.
#pragma once

#include <QString>
#include <gtest/gtest.h>
#include <string>

#include "app/gui_globals.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "support/config_globals_guard.h"
#include "support/dejavu_app_font.h"
#include "support/temp_folders.h"

namespace tavimo::test {

class WindowFitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfg = folders.useConfigFolder();
        ASSERT_TRUE(CopyDirTree(folders.programConfig(), cfg, true));
        ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    }
    void TearDown() override
    {
        g_strLangCode = lang;
        g_gui_bToolDlgOpen = 0;
    }

    ConfigGlobalsGuard guard;
    TempFolders folders{true};
    std::string cfg;
    DejaVuAppFont font;
    QString lang = g_strLangCode;
};

} // namespace tavimo::test
