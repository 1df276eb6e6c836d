// A touch report of a HID board through the parser, the pointer pipeline and
// the recording injector: on the reader's own thread (the parser call), and
// from the board's send to the injected event through the HID transport and
// the board's reader thread; and that latency with reports 2 to 10 ms apart
// on the real clock, beside two bare thread wake-ups in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/hid_transport.h"
#include "boardcomm/newtouch_hid_thread.h"
#include "boardcomm/pool_slots.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "platform/clock.h"
#include "platform/hid_double.h"
#include "platform/input_injector.h"
#include "support/board_catalogue.h"
#include "support/fake_hid_board.h"
#include "support/pipeline_harness.h"
#include "touch/connect_pool.h"

namespace {

using tavimo::test::CalPoints;
using tavimo::test::FakeHidBoard;
using SteadyClock = std::chrono::steady_clock;

CalPoints HalfScale()
{
    return tavimo::test::PipelineHarness::GridPoints(2024, 17384, 32743);
}

void PutContact(unsigned char *report, int k, int id, int x, int y)
{
    unsigned char *p = report + 1 + 10 * k;
    p[0] = 0x07;
    p[1] = static_cast<unsigned char>(id);
    p[2] = static_cast<unsigned char>(x);
    p[3] = static_cast<unsigned char>(x >> 8);
    p[4] = static_cast<unsigned char>(y);
    p[5] = static_cast<unsigned char>(y >> 8);
}

// Spins (yielding) until cond holds; false once `seconds` of real time have
// passed. The bound only keeps a broken path from hanging the run.
template <class Cond>
bool SpinUntil(Cond cond, int seconds)
{
    const auto until = SteadyClock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
        if (SteadyClock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The IR board of the new touch protocol on the in-process HID service,
// connected as 601 by the real connection code and calibrated, its reader
// thread running in driver mode. The board model carries its first-generation
// bootloader, which answers the flash state from its tag package: a board
// that only claims that protocol in its handshake never connects. error()
// names the step that failed; null when the board is ready.
class ConnectedNewTouchBoard {
public:
    explicit ConnectedNewTouchBoard(tavimo::test::PipelineHarness &h) : m_savedTotal(g_nTotalConnectNum)
    {
        g_nTotalConnectNum = 1;
        HID_ResetDevList();
        g_com_mapHidDevUsedTimes.clear();
        m_board = std::make_unique<FakeHidBoard>(*m_hid, tavimo::test::boards::kIrBootloader);
        HID_ScanDevToList();
        HID_ScanDevToList();
        if (HID_Scan(0) != 0)
            m_error = "the board did not connect";
        else if (h.calibrate(601, HalfScale()) != 0)
            m_error = "the board could not be calibrated";
        // The board notes the mode as the command arrives, before it
        // answers; the reader, still in its start, drops every report that
        // is not the answer until it marks itself running.
        else if (!SpinUntil([&] { return m_board->workMode() == 3 && tavimo::test::ReaderRunning(601); }, 30))
            m_error = "the board's reader did not put it into driver mode";
    }
    ~ConnectedNewTouchBoard()
    {
        const int seq = g_cPool.GetSeq(601);
        if (seq >= 0)
            ConnFlagStore(g_cPool.ConInfo[seq].nStopFlag, 1);
        HID_WaitReaderThreads(10000);
        if (!SpinUntil([] { return g_com_anReaderThreadId[0].load() == 0; }, 30)) {
            // A reader still running may touch the board: both are left
            // alive, and the run has failed already.
            std::fprintf(stderr, "the board's reader did not end\n");
            (void)m_board.release();
            (void)m_hid.release();
        }
        m_board.reset();
        HID_ResetDevList();
        g_nTotalConnectNum = m_savedTotal;
    }
    ConnectedNewTouchBoard(const ConnectedNewTouchBoard &) = delete;
    ConnectedNewTouchBoard &operator=(const ConnectedNewTouchBoard &) = delete;

    const char *error() const { return m_error; }
    FakeHidBoard &board() { return *m_board; }

private:
    int m_savedTotal;
    std::unique_ptr<tavimo::platform::InProcessHid> m_hid = std::make_unique<tavimo::platform::InProcessHid>();
    std::unique_ptr<FakeHidBoard> m_board;
    const char *m_error = nullptr;
};

// The debug level for the lifetime of the object.
class DebugLevel {
public:
    explicit DebugLevel(int level) : m_saved(g_nDebugLevel.load()) { g_nDebugLevel = level; }
    ~DebugLevel() { g_nDebugLevel = m_saved; }
    DebugLevel(const DebugLevel &) = delete;
    DebugLevel &operator=(const DebugLevel &) = delete;

private:
    int m_saved;
};

// Parser + pipeline + injector for one report of `contacts` moving contacts.
void BM_NewTouchReportToInjector(benchmark::State &state)
{
    const int contacts = static_cast<int>(state.range(0));
    const DebugLevel quiet(0);
    tavimo::test::PipelineHarness h;
    g_nRover = 0;
    tavimo::test::TestBoard board;
    if (h.connect(board, false) != 0 || h.calibrate(601, HalfScale()) != 0) {
        state.SkipWithError("the board did not connect");
        return;
    }
    const int seq = g_cPool.GetSeq(601);
    unsigned char report[IRSTD_REPORT_LEN] = {};
    report[0] = 0x01;
    auto put = [&](int i) {
        const int x = 12000 + (i % 200) * 25; // a slow stroke back and forth
        for (int k = 0; k < contacts; ++k)
            PutContact(report, k, k, x + 800 * k, 14000 + 900 * k);
    };
    // A report that injects nothing would leave only the parser's early exit
    // to measure.
    put(0);
    IRStdModuleHID_PressXYPos(601, seq, report);
    if (h.injector.events().empty()) {
        state.SkipWithError("a report injected nothing");
        return;
    }
    h.injector.clear();
    int i = 1;
    for (auto _ : state) {
        put(i);
        benchmark::DoNotOptimize(IRStdModuleHID_PressXYPos(601, seq, report));
        ++i;
        if ((i & 1023) == 0) {
            state.PauseTiming();
            h.injector.clear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// From the board's send to the injector's event, through the transport's
// read thread and the board's reader thread.
void BM_NewTouchReportThroughReader(benchmark::State &state)
{
    const DebugLevel quiet(0);
    tavimo::test::PipelineHarness h;
    g_nRover = 0;
    ConnectedNewTouchBoard connected(h);
    if (connected.error() != nullptr) {
        state.SkipWithError(connected.error());
        return;
    }
    FakeHidBoard &fake = connected.board();
    std::vector<uint8_t> report(IRSTD_REPORT_LEN, 0);
    report[0] = 0x01;
    int i = 0;
    for (auto _ : state) {
        const size_t before = h.injector.events().size();
        PutContact(report.data(), 0, 0, 12000 + (i % 200) * 25, 14000);
        fake.send(report);
        if (!SpinUntil([&] { return h.injector.events().size() != before; }, 30)) {
            state.SkipWithError("a report never reached the injector");
            break;
        }
        ++i;
        if ((i & 1023) == 0) {
            state.PauseTiming();
            h.injector.clear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Notes when the first event after arm() is injected.
class StampingInjector : public tavimo::platform::InputInjector {
public:
    void arm() { m_stamp.store(0, std::memory_order_release); }
    // Nanoseconds of the steady clock; 0 when nothing came.
    int64_t stamp() const { return m_stamp.load(std::memory_order_acquire); }
    void moveCursor(int, int) override { note(); }
    void mouseButton(tavimo::platform::MouseButton, bool) override { note(); }
    void mouseWheel(int) override { note(); }
    void key(int, bool) override { note(); }

private:
    void note()
    {
        int64_t none = 0;
        m_stamp.compare_exchange_strong(none, SteadyClock::now().time_since_epoch().count());
    }
    std::atomic<int64_t> m_stamp{0};
};

// Two threads woken in a chain by condition variables, as the transport's
// read thread and the board's reader thread are woken by a report: the
// machine's own floor for the report's way.
class WakeChain {
public:
    WakeChain() : m_first([this] { relay(m_a, m_b); }), m_second([this] { relay(m_b, m_end); }) {}
    ~WakeChain()
    {
        m_stop = true;
        m_a.kick();
        m_b.kick();
        m_first.join();
        m_second.join();
    }
    void arm() { m_end.stamp.store(0, std::memory_order_release); }
    void kick() { m_a.kick(); }
    int64_t stamp() const { return m_end.stamp.load(std::memory_order_acquire); }

private:
    struct Stage {
        std::mutex lock;
        std::condition_variable cv;
        bool go = false;
        std::atomic<int64_t> stamp{0};
        void kick()
        {
            {
                std::lock_guard<std::mutex> g(lock);
                go = true;
            }
            cv.notify_one();
        }
    };
    void relay(Stage &in, Stage &out)
    {
        while (!m_stop) {
            std::unique_lock<std::mutex> g(in.lock);
            in.cv.wait(g, [&] { return in.go || m_stop.load(); });
            in.go = false;
            g.unlock();
            if (&out == &m_end)
                m_end.stamp.store(SteadyClock::now().time_since_epoch().count(), std::memory_order_release);
            else
                out.kick();
        }
    }
    Stage m_a, m_b, m_end;
    std::atomic<bool> m_stop{false};
    std::thread m_first, m_second;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[k];
}

// Samples of each latency: the p99 printed is then the tenth worst.
constexpr int kLatencySamples = 1000;

// Report sent -> first injected event, on the real clock, with reports 2 to
// 10 ms apart; each report is followed by a bare two-thread wake-up chain
// after the same kind of pause. Counters in microseconds. A late event still
// counts, with its whole delay; one that never comes (within many seconds)
// fails the run, as a percentile without it would flatter the path.
void BM_ReportLatencyVsBareWakeups(benchmark::State &state)
{
    const DebugLevel quiet(0);
    tavimo::test::PipelineHarness h;
    // The real clock from the start: times taken on the test clock would
    // look like hours of silence to the reader.
    const tavimo::platform::ScopedService<tavimo::platform::Clock> realClock(
        tavimo::platform::linuxService<tavimo::platform::Clock>());
    h.useLibrary(false); // plain mouse events, which the stamping injector sees
    g_nRover = 0;
    ConnectedNewTouchBoard connected(h);
    if (connected.error() != nullptr) {
        state.SkipWithError(connected.error());
        return;
    }
    FakeHidBoard &fake = connected.board();
    // Points are ignored for two seconds after a calibration.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    std::vector<double> report, bare;
    report.reserve(kLatencySamples);
    bare.reserve(kLatencySamples);
    {
        StampingInjector stamper;
        WakeChain chain;
        const tavimo::platform::ScopedService<tavimo::platform::InputInjector> stamping(&stamper);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> gapUs(2000, 10000);
        std::vector<uint8_t> bytes(IRSTD_REPORT_LEN, 0);
        bytes[0] = 0x01;
        int i = 0;
        for (auto _ : state) {
            PutContact(bytes.data(), 0, 0, 12000 + (i % 200) * 25, 14000);
            ++i;
            stamper.arm();
            const int64_t sent = SteadyClock::now().time_since_epoch().count();
            fake.send(bytes);
            std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));
            if (!SpinUntil([&] { return stamper.stamp() != 0; }, 30)) {
                state.SkipWithError("a report never reached the injector");
                break;
            }
            report.push_back(static_cast<double>(stamper.stamp() - sent) / 1000.0);

            chain.arm();
            const int64_t kicked = SteadyClock::now().time_since_epoch().count();
            chain.kick();
            std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));
            if (!SpinUntil([&] { return chain.stamp() != 0; }, 30)) {
                state.SkipWithError("a bare wake-up chain never ended");
                break;
            }
            bare.push_back(static_cast<double>(chain.stamp() - kicked) / 1000.0);
        }
    }
    state.counters["samples"] = static_cast<double>(report.size());
    state.counters["p50_us"] = Percentile(report, 0.5);
    state.counters["p99_us"] = Percentile(report, 0.99);
    state.counters["bare_p50_us"] = Percentile(bare, 0.5);
    state.counters["bare_p99_us"] = Percentile(bare, 0.99);
    state.counters["p99_ratio"] = Percentile(bare, 0.99) > 0 ? Percentile(report, 0.99) / Percentile(bare, 0.99) : 0;
}

} // namespace

BENCHMARK(BM_NewTouchReportToInjector)->Arg(1)->Arg(6);
BENCHMARK(BM_NewTouchReportThroughReader)->UseRealTime();
BENCHMARK(BM_ReportLatencyVsBareWakeups)->Iterations(kLatencySamples)->UseRealTime()->Unit(benchmark::kMillisecond);
