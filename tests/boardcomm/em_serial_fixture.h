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
#include "support/pty_board.h"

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

    // Exact steps, for the times a reader keeps. A step waits (real time,
    // generously) until the reader sleeps on the clock, moves the clock, and
    // waits until the reader sleeps again and the board has taken whatever
    // the reader wrote meanwhile: what the reader did, it did at the time the
    // clock then shows. `ended` cuts the waits short once the reader has no
    // sleep left in it.
    void settle(const std::function<bool()> &ended = {})
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (h.clock.waitingSleepers() == 0 && !(ended && ended()) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        while (PtyBoard::RequestInHand() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    void exactStep(int ms, const std::function<bool()> &ended = {})
    {
        settle(ended);
        h.clock.advance(ms);
        settle(ended);
    }
    // A millisecond at a time until cond holds: it then held first at the
    // time the clock shows. False after maxMs.
    bool exactStepUntil(const std::function<bool()> &cond, int maxMs = 2000)
    {
        for (int i = 0; i < maxMs && !cond(); ++i)
            exactStep(1);
        return cond();
    }
    // For a reader that reads its line itself: sends the bytes, and once they
    // wait on the line, moves the clock a millisecond at a time until the
    // reader has read them. It read them at the time the clock then shows
    // (what it answers may still be leaving, a byte a millisecond).
    void takeExactly(PtyBoard &board, const std::vector<uint8_t> &bytes)
    {
        settle();
        board.send(bytes);
        ASSERT_TRUE(WaitFor([&] { return board.unread() >= static_cast<int>(bytes.size()); }, 30000));
        for (int i = 0; i < 2000 && board.unread() > 0; ++i) {
            settle();
            h.clock.advance(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (h.clock.waitingSleepers() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
        ASSERT_EQ(board.unread(), 0);
    }
    // A stretch of the clock: one jump, or a millisecond at a time (the
    // reader then looks at every millisecond).
    struct Leg {
        int ms;
        bool byMs;
    };
    void walk(const std::vector<Leg> &legs, const std::function<bool()> &ended)
    {
        for (const Leg &leg : legs) {
            if (!leg.byMs)
                exactStep(leg.ms, ended);
            else
                for (int i = 0; i < leg.ms; ++i)
                    exactStep(1, ended);
        }
    }
    // Walks the legs, counted from the clock's time `from`, and one
    // millisecond more: `done` must not hold before that last millisecond,
    // and must hold after it. The first leg is shortened by the time passed
    // since `from`.
    void expectAtEndOf(int64_t from, std::vector<Leg> legs, const std::function<bool()> &done)
    {
        int at = 1;
        for (const Leg &leg : legs)
            at += leg.ms;
        const int passed = static_cast<int>(h.clock.monotonicMs() - from);
        ASSERT_FALSE(legs.empty());
        ASSERT_LT(passed, legs.front().ms);
        legs.front().ms -= passed;
        walk(legs, done);
        EXPECT_FALSE(done()) << "already " << at - 1 << " ms after";
        exactStep(1, done);
        EXPECT_TRUE(WaitFor(done, 30000)) << "not yet " << at << " ms after";
    }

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
