// Start-up in the factory's burning mode (COMMON/writeflash 1 in the user's
// file), with a HID board on the in-process HID service. (Start-up connects
// the quit signals for the rest of the process: the file sorts after the
// test of SIGTERM before the event loop.)
#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

#include "app/gui_globals.h"
#include "app/main_window.h"
#include "app/quorvane_comm.h"
#include "app/resident_program.h"
#include "app/startup.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_enum.h"
#include "factory/firm_upgrade.h"
#include "foundation/config_globals.h"
#include "platform/hid_double.h"
#include "support/board_catalogue.h"
#include "support/config_globals_guard.h"
#include "support/fake_clock.h"
#include "support/fake_display.h"
#include "support/fake_hid_board.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"

namespace {

using namespace tavimo;

class BurnModeStartup : public ::testing::Test {
protected:
    // The HID device list is reset on both sides, so boards from other tests never appear in the
    // scan.
    void SetUp() override { HID_ResetDevList(); }
    void TearDown() override
    {
        delete g_gui_pMainWindow;
        g_gui_pMainWindow = nullptr;
        // The flag is a process global, and a test may end with a tool still open.
        g_gui_bToolDlgOpen = 0;
        // The board is dropped before the device list is reset and before hid is destroyed.
        board.reset();
        HID_ResetDevList();
    }

    void SetShipped(const QByteArray &key, const QByteArray &value)
    {
        ASSERT_TRUE(test::SetShippedCommon(folders.programConfig(), key + "=" + value));
    }

    bool hasBurnEntry() const
    {
        // The check looks only at the menu built last, so a later rebuild that drops the entry
        // would show here.
        for (const TrayMenuEntry &e : g_gui_pMainWindow->lastMenu().entries)
            if (e.kind == TrayMenuEntry::Action && e.action == TrayAction::BurnBoardInfoDialog)
                return true;
        return false;
    }

    test::ConfigGlobalsGuard guard;
    test::TempFolders folders{true};
    test::RecordingMessageBoxes boxes;
    test::FakeDisplay display;
    test::FakeClock clock;
    platform::InProcessHid hid;
    std::unique_ptr<test::FakeHidBoard> board;
};

TEST_F(BurnModeStartup, ModeFollowsTheUsersFileOutsideTheFrameTest)
{
    struct Case {
        int writeFlash, multiIRTest;
        bool burn;
    };
    // Burning mode needs writeFlash exactly 1 and multiIRTest not 1. A writeFlash of 2 does not
    // count.
    for (const Case c : {Case{1, 0, true}, Case{1, 1, false}, Case{0, 0, false}, Case{2, 0, false}})
        EXPECT_EQ(StartupBurnMode(c.writeFlash, c.multiIRTest), c.burn) << c.writeFlash << "," << c.multiIRTest;
}

TEST_F(BurnModeStartup, ABootloaderBoardGetsTheBurningToolAndNothingScans)
{
    // The board is plugged into the in-process HID service before start-up, so start-up finds it
    // when it looks for a board to burn.
    board = std::make_unique<test::FakeHidBoard>(hid, test::boards::kIrBootloader, 3);
    SetShipped("writeflash", "1");
    int code = 0;
    ASSERT_TRUE(TavimoStart(*qApp, &code));
    FirmUpgrade *tool = g_gui_pMainWindow->firmUpgrade();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->isVisible());
    // The tool's mode and burn protocol are checked as plain values chosen from the bootloader
    // board.
    EXPECT_EQ(tool->Mode(), 1);
    EXPECT_EQ(tool->BurnProtocol(), 1);
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    // The scan state must not be the running value 1; any other value passes.
    EXPECT_NE(g_com_nDeviceScanState.load(), 1);
    // A found board gives no notice box.
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(hasBurnEntry()) << "the tray keeps the burning entry";

    // Closing the tool ends the mode's hold on the tray (the scan stays off
    // here: this process has no scan to run).
    g_nNeedConnect = 0;
    tool->close();
    // Closing the tool clears the tool-open flag without any quit.
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    EXPECT_NE(g_com_nDeviceScanState.load(), 1);
    // The quit runs here so the fixture's TearDown only deletes the window.
    g_gui_pMainWindow->DealWithQuit();
}

TEST_F(BurnModeStartup, WithoutABoardTheOperatorIsToldAndNothingScans)
{
    SetShipped("writeflash", "1");
    int code = 0;
    ASSERT_TRUE(TavimoStart(*qApp, &code));
    // Exactly one box is expected. When the count is wrong, the last box's text is printed to help
    // find the cause.
    ASSERT_EQ(boxes.shown.size(), 1u) << (boxes.shown.empty() ? "" : boxes.shown.back().text.toStdString());
    // The text is compared verbatim, so any change to this message string breaks the test.
    EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8("没有连接白板或者白板异常"));
    // Without a board, no burning tool is created.
    EXPECT_EQ(g_gui_pMainWindow->firmUpgrade(), nullptr);
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    EXPECT_NE(g_com_nDeviceScanState.load(), 1);
    // The burning entry stays in the tray even though no tool opened.
    EXPECT_TRUE(hasBurnEntry());
    g_gui_pMainWindow->DealWithQuit();
}

} // namespace
