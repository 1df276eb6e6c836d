// Board communication's hooks into the pointer pipeline: the application's
// pen-mode command reaches the IR HID boards' request word, and the
// composite board's working half is the one its readers found.
#include <gtest/gtest.h>

#include "boardcomm/device_requests.h"
#include "boardcomm/emir_hid_threads.h"
#include "boardcomm/pointer_hooks.h"
#include "support/pipeline_harness.h"
#include "touch/app_link.h"
#include "touch/app_messages.h"
#include "touch/board_hooks.h"

namespace {

class PointerHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_installed = Pub_InstalledBoardHooks();
        m_penMode = g_gui_nPenMode.load();
        m_half = g_com_nNewEMIRHalf.load();
        Pub_InstallBoardHooks(BoardHooks{});
        BoardComm_InstallPointerHooks();
    }
    void TearDown() override
    {
        g_com_nIRHIDPenStatus.store(-1);
        g_com_nNewEMIRHalf = m_half;
        g_gui_nPenMode = m_penMode;
        Pub_InstallBoardHooks(m_installed);
    }

    tavimo::test::PipelineHarness h;

private:
    BoardHooks m_installed;
    int m_penMode = 1;
    int m_half = -1;
};

TEST_F(PointerHooks, PenModeCommandRaisesTheIRHIDPenRequest)
{
    struct Row {
        int value;
        int request; // -1 none raised
    } rows[] = {{1, 0}, {2, 1}, {3, -1}};
    for (const Row &r : rows) {
        g_com_nIRHIDPenStatus.store(-1);
        WinAPP_ProcessWinMsg(234, r.value);
        EXPECT_EQ(g_com_nIRHIDPenStatus.load(), r.request) << r.value;
    }
}

TEST_F(PointerHooks, WorkingHalfIsTheReadersOwn)
{
    for (int half : {0, 1, -1}) {
        g_com_nNewEMIRHalf = half;
        EXPECT_EQ(Pub_EMIRBoardVariant(), half);
    }
}

} // namespace
