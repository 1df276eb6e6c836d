// A HID board on the in-process HID service with the program's device list
// reset, the test clock installed and the log quiet.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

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

// What a board sends at a time after a call began, on the program's clock.
struct BoardSendsAt {
    int64_t atMs;
    std::function<void()> send;
};

// One report every everyMs from firstMs up to lastMs.
inline std::vector<BoardSendsAt> Every(int64_t firstMs, int64_t everyMs, int64_t lastMs, std::function<void()> send)
{
    std::vector<BoardSendsAt> out;
    for (int64_t t = firstMs; t <= lastMs; t += everyMs)
        out.push_back({t, send});
    return out;
}

struct TimedCall {
    int result = -99;
    int64_t tookMs = -1; // on the program's clock
};

// Runs call on a thread of its own with the test clock in manual mode, and
// moves the clock a millisecond at a time, only while that thread sleeps or
// waits on it: every pause and time-out of the call ends at exactly its time,
// however busy the machine. What the board sends at a time is sent, and let
// reach the program, before the clock moves past it. The clock stops at
// giveUpMs (a call that outlives it is a failure of its own), and is left in
// auto mode.
inline TimedCall TimeOnProgramClock(FakeClock &clock, const std::function<int()> &call,
                                    std::vector<BoardSendsAt> board = {}, int64_t giveUpMs = 30000)
{
    std::stable_sort(board.begin(), board.end(),
                     [](const BoardSendsAt &a, const BoardSendsAt &b) { return a.atMs < b.atMs; });
    clock.setMode(FakeClock::Mode::Manual);
    const int64_t t0 = clock.monotonicMs();
    std::atomic<bool> done{false};
    std::atomic<long> caller{0};
    TimedCall out;
    std::thread worker([&] {
        caller = FakeClock::ThisThread();
        out.result = call();
        out.tookMs = clock.monotonicMs() - t0;
        done = true;
    });
    size_t next = 0;
    for (;;) {
        // The clock moves only while the call's own thread sleeps on it:
        // another thread asleep on the clock (a reader of an earlier case
        // that has not ended yet) says nothing about where the call is.
        uint64_t wait = 0;
        if (!WaitFor([&] { return done.load() || (wait = clock.waitOf(caller.load())) != 0; }) || done)
            break;
        // A report on its way (an answer the board gave inside the call's
        // write, or one just sent) reaches the program before time moves on:
        // a busy machine may hold up the transport's read thread, never the
        // board.
        // The call's own transport reads for it: its reports are waited
        // for however long the machine keeps that reader from running.
        const auto arrived = [] {
            return platform::InProcessHid::ReportsInFlight() == 0 && platform::InProcessHid::ReportsQueued() == 0;
        };
        if (!arrived() && WaitFor(arrived))
            continue; // the call may have taken it and gone on
        const int64_t now = clock.monotonicMs() - t0;
        if (next < board.size() && board[next].atMs <= now) {
            board[next++].send();
            continue;
        }
        if (now >= giveUpMs)
            break;
        // Only if the call still sleeps in the wait it was in before the
        // reports were seen to have arrived: one delivered whole in between
        // has woken it, and it may be asleep again with an answer on its way.
        if (clock.waitOf(caller.load()) != wait)
            continue;
        clock.advance(1);
    }
    clock.setMode(FakeClock::Mode::Auto); // a call still running goes on by itself
    worker.join();
    return out;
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
