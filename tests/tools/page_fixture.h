// Shared by the tests of the test pages and test dialogs: the shipped texts
// in a temporary configuration folder, a 1920 x 1080 desktop and a pipeline
// stage, with every global they touch put back afterwards.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/gui_globals.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "support/config_globals_guard.h"
#include "support/events_until.h"
#include "support/pipeline_harness.h"
#include "support/temp_folders.h"

namespace tavimo::test {

inline bool SameColour(QRgb a, int r, int g, int b)
{
    return qRed(a) == r && qGreen(a) == g && qBlue(a) == b;
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Pub_GetUserDataPath(), 0); // lang.dat of the build
        LogFolderChanged();
        ResetLogRun();
        g_nDebugLevel = 7;
        g_gui_bToolDlgOpen = 0;
        gui_WidgetType = WIDGET_NONE;
        gui_seqNo = 0;
        gui_nTestComNo = -1;
        h = std::make_unique<PipelineHarness>();
    }
    void TearDown() override
    {
        h.reset();
        g_gui_bToolDlgOpen = 0;
        gui_WidgetType = WIDGET_NONE;
        gui_seqNo = 0;
        gui_nTestComNo = -1;
        CloseLogFiles();
    }
    ConfigGlobalsGuard guard;
    TempFolders folders{true};
    std::unique_ptr<PipelineHarness> h;
};

} // namespace tavimo::test
