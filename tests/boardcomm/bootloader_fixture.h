// Boards with a bootloader on the in-process HID service: the burn device
// closed, the burn status values and the board values a flash read fills
// cleared before and after each test.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "boardcomm/burn_connect.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/fw_bootloader.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_flash_info.h"
#include "hid_test_fixture.h"
#include "support/fake_bootloader.h"

namespace tavimo::test {

// Moves the test clock on in large steps while a test waits out the 10 s
// limit of an exchange the board never answers, or a board that is away. The
// clock is held and moves only while a thread of the program waits on it,
// never while one runs: a busy machine that holds the program's thread back
// cannot carry a limit past an exchange that has not even started.
class ClockRunner {
public:
    explicit ClockRunner(FakeClock &clock) : m_clock(clock)
    {
        clock.setMode(FakeClock::Mode::Manual);
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                if (m_clock.waitingSleepers() > 0)
                    m_clock.advance(50);
                else
                    std::this_thread::yield();
            }
        });
    }
    ~ClockRunner()
    {
        m_stop = true;
        m_thread.join();
        m_clock.setMode(FakeClock::Mode::Auto);
    }
    ClockRunner(const ClockRunner &) = delete;
    ClockRunner &operator=(const ClockRunner &) = delete;

private:
    FakeClock &m_clock;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class BootloaderTest : public HidBoardTest {
protected:
    void SetUp() override
    {
        HidBoardTest::SetUp();
        ResetBurnState();
    }
    void TearDown() override
    {
        runner.reset();
        ResetBurnState();
        HidBoardTest::TearDown();
        boards.clear();
    }

    static void ResetBurnState()
    {
        g_hidBurnDev.CloseHID();
        g_com_nHidDevIndex = -1;
        g_com_nBootloaderConnected = 0;
        g_com_nBurnStatus = -1;
        g_com_nBurnConnStatus = -1;
        g_com_nBurnDisconnStatus = -1;
        g_com_nBurnedPkgNum = 0;
        g_com_stIncrInfo = INCRINFO{};
        g_com_nCapLMD = 0;
        g_com_nCapLMDFlash = 0;
    }

    // Plugs a board of this model in under hidraw<node>.
    FakeHidBoard &plugBoard(const BoardModel &model, int node)
    {
        boards.push_back(std::make_unique<FakeHidBoard>(hid, model, node));
        return *boards.back();
    }

    // A hook for the fake boards: from the first report the board leaves
    // unanswered the clock moves on by itself, so the 10 s limits pass at
    // once. Not before: the exchanges up to there keep their short waits.
    std::function<void()> clockOnSilence()
    {
        return [this] {
            if (!runner)
                runner = std::make_unique<ClockRunner>(clock);
        };
    }

    std::vector<std::unique_ptr<FakeHidBoard>> boards;
    std::unique_ptr<ClockRunner> runner;
};

} // namespace tavimo::test
