// A HID board of the new touch protocol on the in-process HID service,
// connected by the real connection code to the real pool and pointer
// pipeline (recording injector, fake screens, fake clock). Helpers step the
// test clock in lock-step with the board's reader thread.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/hid_transport.h"
#include "foundation/config_globals.h"
#include "hid_test_fixture.h"
#include "platform/hid_double.h"
#include "platform/process_priority.h"
#include "pool_slots.h"
#include "support/fake_hid_board.h"
#include "support/pipeline_harness.h"
#include "touch/connect_pool.h"

namespace tavimo::test {

// Raw board units (16 bits) of an ideal board: raw = abs / 2 + 1000, so raw
// 1000 maps to 0 and raw 33767 to 65534.
inline CalPoints HalfScaleGrid()
{
    return tavimo::test::PipelineHarness::GridPoints(2024, 17384, 32743);
}

// Report 01 of the new touch protocol: up to six records {state, id, x, y}.
struct TouchRecord {
    uint8_t state; // 07 contact, 04 release
    uint8_t id;
    int x;
    int y;
};
inline FakeHidBoard::Report NewTouchReport(std::initializer_list<TouchRecord> records, uint8_t count = 0)
{
    FakeHidBoard::Report r(64, 0);
    r[0] = 0x01;
    int k = 0;
    for (const TouchRecord &t : records) {
        uint8_t *p = r.data() + 1 + 10 * k++;
        p[0] = t.state;
        p[1] = t.id;
        p[2] = uint8_t(t.x);
        p[3] = uint8_t(t.x >> 8);
        p[4] = uint8_t(t.y);
        p[5] = uint8_t(t.y >> 8);
    }
    r[63] = count;
    return r;
}

// A read waits at most this long for a report.
constexpr int kReadWaitMs = 50;

// A reader class and its times: the pen is lifted penUpMs after the last
// contact while other reports keep coming (liftFromContact), or after the
// last report of any kind; a board silent for silenceMs is given up.
struct ReaderTimes {
    const BoardModel *model;
    int penUpMs;
    int silenceMs;
    bool liftFromContact;
    FakeHidBoard::Report contact; // puts a pen down
    FakeHidBoard::Report alive;   // a sign of life that puts no pen down
    int contacts;                 // contact reports of the stroke
};

// Readers that ask for a real-time priority are refused it in tests: a
// real-time thread on a fake clock could starve the test itself.
class RefusedPriority : public platform::ProcessPriority {
public:
    bool raiseToRealtime(std::string *reason) override
    {
        ++asked;
        if (reason)
            *reason = "refused by the test";
        return false;
    }
    std::atomic<int> asked{0};
};

class HidReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HID_ResetDevList();
        g_com_mapHidDevUsedTimes.clear();
        g_com_strlistHidDevName.clear();
        m_savedTotal = g_nTotalConnectNum;
        m_savedTuio = g_nEnableTUIO;
        m_savedOther = g_nSupportOtherBrd;
        m_savedLast = g_stLastConnInfo;
        g_nTotalConnectNum = 1;
        g_nEnableTUIO = 0;
        g_nSupportOtherBrd = 0;
        g_com_nNewEMIRFlag = 0;
        g_nRover = 0; // one finger is pressed at once (the harness restores it)
        // No press-and-hold: the fake clock runs on every thread's sleeps, so
        // on a loaded machine a starved reader could see a tap as a long hold.
        g_nRightClick = 0;
    }
    void TearDown() override
    {
        stopReaders();
        board.reset();
        HID_ResetDevList();
        g_com_mapHidDevUsedTimes.clear();
        g_com_strlistHidDevName.clear();
        g_nTotalConnectNum = m_savedTotal;
        g_nEnableTUIO = m_savedTuio;
        g_nSupportOtherBrd = m_savedOther;
        g_stLastConnInfo = m_savedLast;
    }

    // A board of this model on hidraw node `node`; by default the IR board
    // whose reader is the new touch reader.
    FakeHidBoard &plug(const BoardModel &model = boards::kIrBootloader, int node = 0)
    {
        board = std::make_unique<FakeHidBoard>(hid, model, node);
        return *board;
    }

    // Both passes the scan needs (the first sighting is only remembered).
    int listDevices()
    {
        HID_ScanDevToList();
        return HID_ScanDevToList();
    }

    // Connects slot 0 with the real connection code; on success calibrates
    // the board and waits until its reader has put it into driver mode.
    int connect(bool calibrate = true)
    {
        listDevices();
        const int r = HID_Scan(0);
        if (r != 0)
            return r;
        if (calibrate)
            h.calibrate(601, HalfScaleGrid());
        const bool running = WaitFor([&] { return board->workMode() == 3 && readerRunning(); });
        return running ? 0 : -1;
    }

    int seq() const { return g_cPool.GetSeq(601); }
    bool readerRunning(int comNo = 601) const { return ReaderRunning(comNo); }
    bool readerEnded() const
    {
        for (const auto &id : g_com_anReaderThreadId)
            if (id.load() != 0)
                return false;
        return true;
    }

    // Manual clock: the reader moves only when the test steps the clock.
    void manualClock() { h.clock.setMode(FakeClock::Mode::Manual); }
    // Moves the clock by ms in steps of step, each once every thread that
    // runs on the clock sleeps (clockThreads() of them): a step taken while
    // one of them still works would leave it behind the clock.
    bool tick(int ms, int step = 1)
    {
        for (int t = 0; t < ms; t += step) {
            if (!WaitFor([&] { return h.clock.waitingSleepers() >= clockThreads(); }, 30000))
                return false;
            h.clock.advance(step);
        }
        return true;
    }
    // The threads tick() waits for; one reader unless a fixture says more.
    std::function<int()> clockThreads = [] { return 1; };
    int64_t now() { return h.clock.monotonicMs(); }
    // Manual clock: until the reports the boards sent have been taken and
    // the clock's threads sleep again, having looked at the clock as it
    // stands (a report sent while the clock stands is read at that time).
    bool settle()
    {
        return WaitFor([] { return platform::InProcessHid::ReportsInFlight() == 0; }) &&
               WaitFor([&] { return h.clock.waitingSleepers() >= clockThreads(); });
    }
    // Manual clock: moves it to `to`, at most `step` at a time and each step
    // once the clock's threads sleep, and settles there. A step ends no later
    // than the next time a thread on the clock wakes: a thread that slept
    // through a pause while a report came takes the report when its pause
    // ends, as on a real clock, not a whole step later.
    bool stepTo(int64_t to, int step = 100)
    {
        while (now() < to) {
            if (!settle())
                return false;
            int64_t by = std::min<int64_t>(step, to - now());
            const int64_t wake = h.clock.nextWakeMs();
            if (wake > now())
                by = std::min(by, wake - now());
            h.clock.advance(by);
        }
        return settle();
    }

    // The times of the running reader of the board on slot 601, on both
    // sides: nothing has happened just before the time, and it has at it.
    void expectTimes(const ReaderTimes &c)
    {
        // While calibrating, the lift of a pen that was down shows on the hub.
        h.setStatus(601, COM_STATUS_CALIBRATING);
        manualClock();
        ASSERT_TRUE(settle());
        h.hub.clear();
        const auto sized = [&](FakeHidBoard::Report r) {
            r.resize(static_cast<size_t>(board->reportLen()));
            return r;
        };
        const auto lifts = [&] {
            QCoreApplication::processEvents();
            return h.hub.count("PenLeftBoard");
        };
        for (int i = 0; i < c.contacts; ++i) {
            if (i > 0) {
                ASSERT_TRUE(stepTo(now() + 5, 5));
            }
            board->send(sized(c.contact));
            ASSERT_TRUE(settle());
        }
        const int64_t down = now();
        if (c.liftFromContact) {
            // A sign of life every millisecond: the reader looks at the pen
            // at each, and lifts it at its time after the contact.
            for (int t = 1; t <= c.penUpMs; ++t) {
                ASSERT_TRUE(stepTo(down + t, 1));
                board->send(sized(c.alive));
                ASSERT_TRUE(settle());
                ASSERT_EQ(lifts(), t < c.penUpMs ? 0 : 1) << t << " ms after the contact";
            }
        } else {
            // Silence: the reader looks when its read has waited out.
            ASSERT_TRUE(stepTo(down + c.penUpMs - 1, 1));
            EXPECT_EQ(lifts(), 0);
            ASSERT_TRUE(stepTo(down + c.penUpMs + kReadWaitMs + 1, 1));
            EXPECT_EQ(lifts(), 1);
        }

        // The board is kept until its silence time and given up once a read
        // after it comes back empty. From there the reader only pauses and
        // puts the board out of driver mode: the clock stands.
        board->send(sized(c.alive));
        ASSERT_TRUE(settle());
        const int64_t alive = now();
        ASSERT_TRUE(stepTo(alive + c.silenceMs - 1));
        EXPECT_TRUE(readerRunning());
        ASSERT_TRUE(stepTo(alive + c.silenceMs + kReadWaitMs, 1));
        FakeClock::AutoBound bound(h.clock, 0);
        h.clock.setMode(FakeClock::Mode::Auto);
        EXPECT_TRUE(WaitFor([&] { return readerEnded() && g_cPool.GetSeq(601) < 0; }));
    }

    void stopReaders()
    {
        h.clock.setMode(FakeClock::Mode::Auto);
        for (int s = 0; s < POOL_SLOT_NUM; ++s)
            ConnFlagStore(g_cPool.ConInfo[s].nStopFlag, 1);
        EXPECT_TRUE(WaitFor([&] { return readerEnded(); }, 30000));
    }

    RefusedPriority priority;
    platform::ScopedService<platform::ProcessPriority> priorityGuard{&priority};
    PipelineHarness h;
    platform::InProcessHid hid;
    std::unique_ptr<FakeHidBoard> board;

private:
    int m_savedTotal = 1, m_savedTuio = 0, m_savedOther = 0;
    LASTCONNINFO m_savedLast{};
};

} // namespace tavimo::test
