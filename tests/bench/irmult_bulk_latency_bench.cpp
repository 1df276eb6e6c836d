// Latency of a scan round in bulk mode on the largest frame the engine takes:
// from the moment the last packet of a round is handed to the receiver
// thread (the bulk read returns) to the moment the round's first touch is
// injected, through the real receiver and process threads, the engine and
// the pointer pipeline; and the receiver thread's own CPU time per round.
// The pipeline injects the main pen first; the other touches go on as its
// multi-touch rules say. The goal is a p99 under 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "irmult_bulk_fixture.h"

namespace {

using namespace tavimo::test;
using SteadyClock = std::chrono::steady_clock;

// Rounds measured: the p99 printed is then the tenth worst.
constexpr int kRounds = 1000;
// Rounds run first, for the engine and the threads to settle.
constexpr int kWarmUpRounds = 10;

double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

int Contacts(const RecordingInjector &injector)
{
    int n = 0;
    for (const InjectedEvent &e : injector.events())
        n += e.kind == InjectedEvent::TouchContact;
    return n;
}

// The frames' fixture outside a test: set up and torn down by the benchmark.
class BulkFrameStage : public IrBulkTest {
public:
    BulkFrameStage() { SetUp(); }
    ~BulkFrameStage() override { TearDown(); }
    BulkFrameStage(const BulkFrameStage &) = delete;
    BulkFrameStage &operator=(const BulkFrameStage &) = delete;

    // A frame of this geometry, connected, its rounds handed out one by one and
    // its touches settled; null, with the step that failed in *why, when not.
    BulkIrFrame *connectFrameOf(const SynthGeometry &g, const std::vector<SynthTouch> &touches, const char **why)
    {
        BulkIrFrame &f = plugFrame(g);
        if (connectFrame(f) != 601) {
            *why = "the largest frame did not connect";
            return nullptr;
        }
        if (!settleTouches(f, g_cPool.GetSeq(601), touches)) {
            *why = "the largest frame connected, but its touches were never injected";
            return nullptr;
        }
        return &f;
    }

    // Hands out one round of these touches and waits (spinning) until it
    // injects a touch; the time from the hand-out to then, or a negative
    // value when nothing came within many seconds.
    double round(BulkIrFrame &f, const std::vector<SynthTouch> &touches)
    {
        f.setTouches(touches);
        h.injector.clear();
        f.release();
        if (!runClockUntil([&] { return Contacts(h.injector) != 0; }, 30000))
            return -1;
        return std::chrono::duration<double, std::micro>(SteadyClock::now() - f.lastHandedOut()).count();
    }

    void TestBody() override {}
};

// touches fingers spread over the frame, moving back and forth over 20 mm,
// 1 mm a round. Counters: latency in microseconds, the receiver thread's CPU
// per round, and the share of rounds whose engine output lacked a touch (the
// engine's detection on this frame, not the path's). That share is a figure,
// not a fault: a round holds at most 64 shadow lines and 240 crossings, so
// nine fingers in eight receiver groups (72 lines) do not all fit, and the
// fingers here stand in rows and columns, where neighbours share shadows.
void BM_IrBulkRoundToInjectedTouchLargestFrame(benchmark::State &state)
{
    const int touches = static_cast<int>(state.range(0));
    BulkFrameStage stage;
    const SynthGeometry g = MakeLargestFrame();
    auto layout = [&](int round) {
        const int step = round % 40 < 20 ? round % 20 : 20 - round % 20;
        std::vector<SynthTouch> v;
        for (int i = 0; i < touches; ++i)
            v.push_back({g.maxX * (0.2 + 0.3 * (i % 3)) + step, g.maxY * (0.2 + 0.3 * (i / 3)), 6});
        return v;
    };
    const char *why = nullptr;
    BulkIrFrame *f = stage.connectFrameOf(g, layout(0), &why);
    if (f == nullptr) {
        state.SkipWithError(why);
        return;
    }
    const int seq = g_cPool.GetSeq(601);
    int r = 1;
    for (const int end = r + kWarmUpRounds; r < end; ++r) {
        if (stage.round(*f, layout(r)) < 0) {
            state.SkipWithError("a round injected nothing");
            f->setOnDemand(false);
            return;
        }
    }
    f->resetReaderCpu();
    std::vector<double> latencies;
    latencies.reserve(kRounds);
    int lackingATouch = 0;
    for (auto _ : state) {
        const double us = stage.round(*f, layout(r++));
        if (us < 0) {
            state.SkipWithError("a round injected nothing");
            break;
        }
        latencies.push_back(us);
        // The round has ended (its touch came after), so the engine's copy
        // holds the output of the round before it, and no later round runs.
        if (static_cast<int>(IrBulkOutput(seq).size()) != touches)
            ++lackingATouch;
    }
    f->setOnDemand(false);
    const double n = static_cast<double>(std::max<size_t>(latencies.size(), 1));
    state.counters["p50_us"] = Percentile(latencies, 0.50);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
    state.counters["max_us"] = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    state.counters["receiver_cpu_us"] = static_cast<double>(f->readerCpuNs()) / 1000.0 / n;
    state.counters["rounds_lacking_a_touch"] = lackingATouch;
    state.counters["rounds_lacking_a_touch_pct"] = 100.0 * lackingATouch / n;
}

} // namespace

BENCHMARK(BM_IrBulkRoundToInjectedTouchLargestFrame)
    ->Arg(1)
    ->Arg(9)
    ->Iterations(kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
