// A HID board on the in-process HID service with the program's device list
// reset, the test clock installed and the log quiet.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_transport.h"
#include "platform/hid_double.h"
#include "support/board_catalogue.h"
#include "support/fake_clock.h"
#include "support/fake_hid_board.h"

namespace tavimo::test {

// Waits in real time (bounded) until cond holds.
inline bool WaitFor(const std::function<bool()> &cond, int ms = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

class HidBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HID_ResetDevList();
        g_nWriteFlashMode = 0;
    }
    void TearDown() override
    {
        dev.CloseHID();
        HID_ResetDevList();
        g_nWriteFlashMode = 0;
    }

    // Puts the path into device-list slot `slot` (as the scan does) and opens it.
    int openInSlot(const std::string &path, int slot = 0)
    {
        std::strncpy(g_com_astHidDevList[slot].szDevName, path.c_str(), HID_DEV_NAME_LEN - 1);
        g_com_astHidDevList[slot].nFlag = -2;
        return dev.OpenHID(path.c_str());
    }

    FakeClock clock;
    platform::InProcessHid hid;
    HIDDevice dev;
};

} // namespace tavimo::test
