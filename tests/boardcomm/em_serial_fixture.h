// Serial EM boards of every family on pseudo-terminals, connected by the real
// scan code to the real pool and pointer pipeline, on a fake clock that the
// test moves by hand: readers move in lock-step with the test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include "boardcomm/em_board.h"
#include "ir_board_fixture.h"
#include "support/clock_stepper.h"

namespace tavimo::test {

class EmSerialTest : public IrBoardTest {
protected:
    void SetUp() override
    {
        IrBoardTest::SetUp();
        m_nfc = g_com_nNFCDevType;
        g_com_nNFCDevType = 0;
        g_nIsAPNFC = 0;
        g_nManufacture = 0;
        g_nDualMode = 0;
        EM_ResetPenStates();
        h.clock.setMode(FakeClock::Mode::Manual);
    }
    void TearDown() override
    {
        IrBoardTest::TearDown();
        g_com_nNFCDevType = m_nfc;
    }

    // Runs the scan on its own thread while the clock moves whenever a thread
    // sleeps on it; returns once the scan has returned and the readers of
    // the connections it made run. The clock runs at most 4 times as fast
    // as real time: while the scan waits on its line in real time, readers
    // already connected sleep on the clock, and an unbounded clock would run
    // them into their silence limits.
    int scanWith(const std::function<int()> &scanFn, std::initializer_list<int> comNos)
    {
        std::atomic<int> result{-100};
        std::thread t([&] { result = scanFn(); });
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::seconds(30);
        int64_t advanced = 0;
        auto pending = [&] {
            if (result.load() == -100)
                return true;
            for (int comNo : comNos)
                if (g_cPool.GetSeq(comNo) >= 0 && !readerRunning(comNo))
                    return true;
            return false;
        };
        while (pending()) {
            if (std::chrono::steady_clock::now() > until)
                break;
            const auto realMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (h.clock.waitingSleepers() > 0 && advanced <= 4 * realMs) {
                h.clock.advance(1);
                ++advanced;
            } else {
                std::this_thread::yield();
            }
        }
        t.join();
        return result.load();
    }
    int scanWith(const std::function<int()> &scanFn, int comNo = 1) { return scanWith(scanFn, {comNo}); }

    // The reader polls on the manual clock; the peer and the hub run on
    // their own threads and get a little real time at each millisecond.
    ClockStepper stepper() { return {h.clock, 500, 5}; }
    void awaitSleeper() { stepper().awaitSleeper(); }
    void step(int ms) { stepper().step(ms); }
    bool stepUntil(const std::function<bool()> &cond, int maxMs = 500) { return stepper().stepUntil(cond, maxMs); }
    CONNECTINFO slot(int comNo = 1) const
    {
        const int s = g_cPool.GetSeq(comNo);
        return s >= 0 ? g_cPool.ConInfo[s] : CONNECTINFO{};
    }
    HOTKEYINFO hotkeys(int comNo = 1) const
    {
        const int s = g_cPool.GetSeq(comNo);
        return s >= 0 ? g_cPool.HotInfo[s] : HOTKEYINFO{};
    }

private:
    int m_nfc = 0;
};

} // namespace tavimo::test
