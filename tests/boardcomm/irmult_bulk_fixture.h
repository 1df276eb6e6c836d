// Multi-point IR frames of the bulk design on the in-process HID service and
// the fake bulk service, connected by the real connection code; their scan
// rounds go through the real control, receiver and process threads, the
// engine and the pointer pipeline into the recording injector (with the
// multi-touch library double, so every touch is seen).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "boardcomm/hid_commands.h"
#include "boardcomm/irmult_bulk.h"
#include "foundation/config_globals.h"
#include "foundation/platform_services.h"
#include "hid_reader_fixture.h"
#include "platform/usb_bulk_double.h"
#include "reader_clock_bound.h"
#include "support/bulk_ir_frame.h"
#include "support/clock_pusher.h"
#include "support/config_globals_guard.h"
#include "support/ir_engine_rig.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/bulk_buffer.h"
#include "touch/irengine/pre_points.h"

namespace tavimo::test {

// Rounds the engine completed, per slot (baseline or computed), and the
// touches the engine reported for the last round before, copied on the
// process thread, which owns the engine's objects while it runs.
inline std::atomic<int> g_irBulkRoundsEnded[IR_SLOT_NUM];
inline std::mutex g_irBulkOutLock;
inline std::vector<ACTPOINT> g_irBulkOut[IR_SLOT_NUM];
inline void CountIrRound(int seq)
{
    if (seq < 0 || seq >= IR_SLOT_NUM)
        return;
    {
        const CPrePoints &pre = g_cPrePoints[seq];
        std::lock_guard<std::mutex> g(g_irBulkOutLock);
        g_irBulkOut[seq].assign(pre.out, pre.out + pre.nLastOutNum);
    }
    g_irBulkRoundsEnded[seq].fetch_add(1);
}
inline std::vector<ACTPOINT> IrBulkOutput(int seq)
{
    std::lock_guard<std::mutex> g(g_irBulkOutLock);
    return g_irBulkOut[seq];
}

// Moves the test clock behind a streaming frame. A frame's receiver gives it
// up after 2 s without a round, and any thread's sleep moves the auto clock:
// on a busy machine the frame's own threads' sleeps alone could run that far
// while its receiver waits for the CPU. So the other threads' sleeps may move
// the clock only roomMs from the first reader's start; from there a thread
// moves it stepMs each time the frame's receiver has taken a round since the
// last step. The frame is then never silent on the clock for longer than the
// room and two steps, while time goes on for everything else (another frame's
// silence, the points a calibration ignores for 2 s) as long as it streams.
// Ended (the clock free again) before the test needs time to pass without
// the stream: a frame meant to fall silent, a stop.
class ClockBehindStream {
public:
    ClockBehindStream(FakeClock &clock, const BulkIrFrame &frame, int64_t roomMs = 1000, int stepMs = 5)
        : m_bound(BoundFromReaderStart(clock, roomMs)), m_pusher(clock, RoundTaken(frame), stepMs)
    {
    }

private:
    // True once each time the receiver has taken a round since it last asked.
    static std::function<bool()> RoundTaken(const BulkIrFrame &frame)
    {
        return [&frame, taken = frame.roundsHandedOut()]() mutable {
            const int n = frame.roundsHandedOut();
            const bool moved = n != taken;
            taken = n;
            return moved;
        };
    }

    FakeClock::AutoBound m_bound;
    ClockPusher m_pusher;
};

// Moves a manual test clock in lock-step with a frame's control thread and
// receiver: a step only once each of them that runs sleeps on the clock, so
// they act at exact times of it however busy the machine (a streaming
// receiver never sleeps, so the clock stands while rounds come; with neither
// running it stands too). The process thread waits in real time, never on the
// clock: once told to end it would end within a millisecond on a real one,
// so the clock stands until it has (the control thread sleeps a millisecond
// at a time while it waits for it, and a step for each of those sleeps would
// add whatever real time a busy machine keeps the process thread from
// running). The step is 1 ms, or 50 ms while the clock is short of
// fastUntil() by more than that.
// Records the times at which the frame was told to reset, got each work mode
// and was asked for each flash block, the control thread started, the
// receiver ended, and the frame left the pool.
class BulkLockStep {
public:
    // reads(): a count of the receiver's reads, looked at when the frame is
    // told to reset and when it leaves the pool.
    BulkLockStep(
        FakeClock &clock, BulkIrFrame &frame, int seq, int comNo,
        std::function<int64_t()> fastUntil = [] { return int64_t{0}; }, std::function<int()> reads = [] { return 0; })
        : m_clock(clock), m_board(frame.board()), m_seq(seq), m_comNo(comNo), m_fastUntil(std::move(fastUntil)),
          m_reads(std::move(reads)), m_pusher(clock, ClockPusher::Steps{[this] { return step(); }})
    {
    }
    BulkLockStep(const BulkLockStep &) = delete;
    BulkLockStep &operator=(const BulkLockStep &) = delete;

    int64_t resetAt() const { return m_resetAt.load(); }
    int64_t modeAt(size_t i) const { return i < m_modeAt.size() ? m_modeAt[i].load() : -1; }
    int64_t startedAt() const { return m_startedAt.load(); }
    int64_t goneAt() const { return m_goneAt.load(); }
    int64_t receiverEndedAt() const { return m_receiverEndedAt.load(); }
    // What reads() counted from the reset to the frame leaving the pool.
    int readsFromResetToGone() const { return m_readsAtGone.load() - m_readsAtReset.load(); }
    // When the frame test's stop was taken back (-1) after the frame left.
    int64_t testStopClearedAt() const { return m_clearedAt.load(); }
    // When each flash block was asked for.
    std::vector<int64_t> blockAsksAt() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_asksAt;
    }

private:
    // One pass of the pusher: notes what happened at the time the clock
    // shows, then says how far it may move.
    int64_t step()
    {
        const FakeHidBoard &b = m_board;
        // Whether to step is decided first: a thread asleep then acts
        // only once the step wakes it, so what it did is all seen below
        // at the time it did it.
        const int64_t now = m_clock.monotonicMs();
        // A control thread that let its frame go while the frame test's
        // stop stands still pauses before it takes the stop back, even
        // if its slot's thread record was cleared with the frame.
        const bool control =
            g_com_anReaderThreadId[m_seq].load() != 0 || (m_goneAt.load() >= 0 && g_com_nIRMultStop.load() == 1);
        const bool receiver = g_com_anBulkRcvThreadId[m_seq].load() != 0;
        const bool asleep =
            (control || receiver) && m_clock.waitingSleepers() >= (control ? 1 : 0) + (receiver ? 1 : 0);
        const bool processEnding =
            g_com_anBulkProcThreadId[m_seq].load() != 0 &&
            (ConnFlagLoad(g_cPool.ConInfo[m_seq].nStopFlag) < STOP_FLAG_RUNNING || g_com_nIRMultStop.load() == 1);
        if (receiver)
            m_sawReceiver = true;
        else if (m_sawReceiver && m_receiverEndedAt.load() < 0)
            m_receiverEndedAt.store(now);
        if (control && m_startedAt.load() < 0)
            m_startedAt.store(now);
        // The count before the time: a test that sees the time may read the
        // count at once, while this thread is kept from running.
        if (m_resetAt.load() < 0 && b.writtenCount(0x04, 0xFF) > 0) {
            m_readsAtReset.store(m_reads());
            m_resetAt.store(now);
        }
        const size_t modes = std::min(b.workModes().size(), m_modeAt.size());
        for (size_t i = 0; i < modes; ++i)
            if (m_modeAt[i].load() < 0)
                m_modeAt[i].store(now);
        if (m_startedAt.load() >= 0 && m_goneAt.load() < 0 && g_cPool.GetSeq(m_comNo) < 0) {
            m_readsAtGone.store(m_reads());
            m_goneAt.store(now);
        }
        if (m_goneAt.load() >= 0 && m_clearedAt.load() < 0 && g_com_nIRMultStop.load() == -1)
            m_clearedAt.store(now);
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (int n = b.writtenCount(0x02, 0xF2); static_cast<int>(m_asksAt.size()) < n;)
                m_asksAt.push_back(now);
        }
        if (!asleep || holdForProcess(processEnding))
            return 0;
        return now + 50 < m_fastUntil() ? 50 : 1;
    }

    // Whether the clock stands for a process thread told to end. Bounded, so
    // a process thread that is stuck cannot hang a test.
    bool holdForProcess(bool ending)
    {
        if (!ending) {
            m_processEndingSince.reset();
            return false;
        }
        const auto t = std::chrono::steady_clock::now();
        if (!m_processEndingSince)
            m_processEndingSince = t;
        return t - *m_processEndingSince < std::chrono::seconds(10);
    }

    FakeClock &m_clock;
    const FakeHidBoard &m_board;
    int m_seq;
    int m_comNo;
    std::function<int64_t()> m_fastUntil;
    std::function<int()> m_reads;
    std::atomic<int> m_readsAtReset{0};
    std::atomic<int> m_readsAtGone{0};
    std::atomic<int64_t> m_resetAt{-1};
    std::atomic<int64_t> m_startedAt{-1};
    std::atomic<int64_t> m_goneAt{-1};
    std::atomic<int64_t> m_clearedAt{-1};
    std::atomic<int64_t> m_receiverEndedAt{-1};
    bool m_sawReceiver = false;
    std::optional<std::chrono::steady_clock::time_point> m_processEndingSince;
    mutable std::mutex m_lock;
    std::vector<int64_t> m_asksAt;
    std::array<std::atomic<int64_t>, 8> m_modeAt{-1, -1, -1, -1, -1, -1, -1, -1};
    // Last: it starts asking step() once everything above is made, and
    // stops before any of it goes.
    ClockPusher m_pusher;
};

class IrBulkTest : public HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        g_nUseBulk = 1;
        g_nUsePcbCfg = 0;
        g_com_nIRMultStop.store(-1);
        h.useLibrary(true);
        g_nMTSupport = 1;
        g_nEnableMT = 1;
        for (int s = 0; s < IR_SLOT_NUM; ++s) {
            ResetIRSlot(s);
            g_irBulkRoundsEnded[s].store(0);
            std::lock_guard<std::mutex> g(g_irBulkOutLock);
            g_irBulkOut[s].clear();
        }
        g_pfnIRRoundEnded = &CountIrRound;
    }
    void TearDown() override
    {
        stopReaders();
        g_pfnIRRoundEnded = nullptr;
        frames.clear();
        for (int s = 0; s < IR_SLOT_NUM; ++s)
            ResetIRSlot(s);
        g_com_nIRMultStop.store(-1);
        HidReaderTest::TearDown();
    }

    // A frame on hidraw node `node` (USB device 1/node+4), streaming.
    BulkIrFrame &plugFrame(const SynthGeometry &g, int node = 0, const BoardModel &model = boards::kMultiIrBulkFrame)
    {
        SynthOptions o;
        o.softEdge = 2;
        frames.push_back(std::make_unique<BulkIrFrame>(hid, usb, model, node, 1, node + 4, g, o));
        frames.back()->setStreaming(true);
        return *frames.back();
    }

    // Engine units onto the whole screen, as the frame tests calibrate.
    void calibrate(int comNo)
    {
        CalPoints p{};
        const int lo = 1024, mid = 16384, hi = 31743;
        p[0] = {mid, mid};
        p[1] = {lo, lo};
        p[2] = {mid, lo};
        p[3] = {hi, lo};
        p[4] = {hi, mid};
        p[5] = {hi, hi};
        p[6] = {mid, hi};
        p[7] = {lo, hi};
        p[8] = {lo, mid};
        ASSERT_EQ(h.calibrate(comNo, p), 0);
        calibratedAt = now();
    }

    // Connects the frame with the real connection code and waits until its
    // engine has a baseline; its connection number, or -1. One scan pass: the
    // test clock stands still while the frame's answers are on their way, so
    // a busy machine cannot make one miss its window.
    int connectFrame(BulkIrFrame &f)
    {
        listDevices();
        int index = -1;
        for (int i = 0; i < HID_DEV_LIST_NUM; ++i)
            if (f.board().path() == g_com_astHidDevList[i].szDevName)
                index = i;
        if (index < 0)
            return -1;
        const int scanned = HID_Scan(index);
        if (scanned != 0)
            return -1;
        const int comNo = 601 + index;
        const int seq = g_cPool.GetSeq(comNo);
        if (seq < 0)
            return -1;
        calibrate(comNo);
        // The slot's engine still says it has a baseline when it served a
        // frame before this one: that is the baseline of this frame only
        // once its control thread has set the engine up (which clears it)
        // and started the receiver.
        if (!WaitFor([&] { return g_com_anBulkRcvThreadId[seq].load() != 0; }))
            return -1;
        if (!WaitFor([&] { return g_cBaseInfo[seq].GetConfig().getBaseOK == 1; }))
            return -1;
        return comNo;
    }

    // Waits until the engine of the slot has completed n more rounds.
    bool rounds(int seq, int n)
    {
        const int target = g_irBulkRoundsEnded[seq].load() + n;
        return WaitFor([&] { return g_irBulkRoundsEnded[seq].load() >= target; }, 30000);
    }

    // Puts the frame on demand, on the manual clock, and hands out rounds
    // of these touches one at a time until the pipeline injects a touch.
    // Points are ignored for two seconds after a calibration: the frame
    // streams until the clock, behind its stream, has moved past them (a
    // frame silent that long is given up). The engine confirms a new
    // touch over its first rounds. false when none came within ten rounds.
    bool settleTouches(BulkIrFrame &f, int seq, const std::vector<SynthTouch> &touches)
    {
        if (now() < calibratedAt + 2100) {
            const ClockBehindStream behind(h.clock, f);
            if (!WaitFor([&] { return now() >= calibratedAt + 2100; }))
                return false;
        }
        // On demand the frame sends nothing between rounds, and the clock
        // moving by itself (each sleep moves it at once) would make a test
        // that stalls look like a silent frame.
        manualClock();
        f.setOnDemand(true);
        // The rounds streamed so far are taken first. A process thread the
        // machine has starved finds them piled up beyond its backlog limit
        // and drops the backlog whole, as it must behind a live frame, whose
        // next round follows at once; on demand none follows until the next
        // release, so the first one is released into an empty ring.
        if (!runClockUntil([&] { return f.readsOnDemand() > 0 && g_cBulkBuffer[seq].PendingEntries() == 0; }, 30000))
            return false;
        f.setTouches(touches);
        h.injector.clear();
        for (int r = 0; r < 10 && contactIds().empty(); ++r) {
            const int target = g_irBulkRoundsEnded[seq].load() + 1;
            f.release();
            if (!runClockUntil([&] { return g_irBulkRoundsEnded[seq].load() >= target; }, 30000))
                return false;
        }
        return runClockUntil([&] { return !contactIds().empty(); }, 30000);
    }

    // Spins until cond holds, moving the manual clock on by a millisecond
    // each millisecond of real time, so the frame's threads that sleep on it
    // (its receiver between reads) go on; false after ms of real time.
    template <class Cond>
    bool runClockUntil(Cond cond, int ms)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::milliseconds(ms);
        auto next = start;
        while (!cond()) {
            const auto t = std::chrono::steady_clock::now();
            if (t > end)
                return false;
            if (t >= next) {
                h.clock.advance(1);
                next = t + std::chrono::milliseconds(1);
            }
            std::this_thread::yield();
        }
        return true;
    }

    std::set<int> contactIds() const
    {
        std::set<int> ids;
        for (const InjectedEvent &e : h.injector.events())
            if (e.kind == InjectedEvent::TouchContact)
                ids.insert(e.a);
        return ids;
    }

    bool threadsOfSlotEnded(int seq) const
    {
        return g_com_anBulkRcvThreadId[seq].load() == 0 && g_com_anBulkProcThreadId[seq].load() == 0;
    }

    ConfigGlobalsGuard settings;
    platform::FakeUsbBulk usb;
    platform::ScopedService<platform::UsbBulkService> usbInstalled{&usb};
    std::vector<std::unique_ptr<BulkIrFrame>> frames;
    int64_t calibratedAt = 0; // test clock
};

} // namespace tavimo::test
