// Cost of one scan round of the largest multi-point IR frame the engine
// accepts (90 receivers, 1000 senders): the round queued into the ring as
// the receiver thread does, then flushed through baseline comparison,
// shadow lines, crossings, groups and tracking on the process thread. And
// the engine's accuracy figures on the synthetic test frame, as counters.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/ir_accuracy.h"
#include "support/ir_engine_rig.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/pre_points.h"

namespace {

using tavimo::test::IrEngineRig;
using tavimo::test::SynthTouch;

std::vector<SynthTouch> Touches(int n)
{
    std::vector<SynthTouch> t;
    for (int i = 0; i < n; ++i)
        t.push_back({300 + 600.0 * (i % 3) + 40 * (i / 3), 300 + 450.0 * (i / 3) + 30 * (i % 3), 6});
    return t;
}

void BM_IREngineRoundLargestFrame(benchmark::State &state)
{
    tavimo::test::SynthOptions opt;
    opt.softEdge = 2;
    IrEngineRig rig(0, tavimo::test::MakeLargestFrame(), opt);
    if (!rig.Start() || g_cBaseInfo[0].nRcvTotal != 90 || g_cBaseInfo[0].nSndTotal != 1000) {
        state.SkipWithError("the largest frame was not accepted");
        return;
    }
    const std::vector<SynthTouch> touches = Touches(static_cast<int>(state.range(0)));
    const std::vector<std::uint8_t> round = rig.frame.Round(touches);
    for (int r = 0; r < 4; ++r) {
        tavimo::test::QueueRound(0, round);
        rig.Drain();
    }
    for (auto _ : state) {
        tavimo::test::QueueRound(0, round);
        rig.Drain();
    }
    // Touches the last round reported, to see the work was real.
    state.counters["reports"] = g_cPrePoints[0].nOutNum;
}
BENCHMARK(BM_IREngineRoundLargestFrame)->Arg(0)->Arg(1)->Arg(5)->Arg(9)->Unit(benchmark::kMicrosecond);

// One full measurement per run; the figures are the counters.
void BM_IREngineAccuracy(benchmark::State &state)
{
    tavimo::test::AccuracyFigures f;
    for (auto _ : state)
        f = tavimo::test::MeasureAccuracy(0);
    // The figures of a frame the engine refused are all zero.
    if (f.interior.samples == 0) {
        state.SkipWithError("the test frame was not accepted");
        return;
    }
    state.counters["interior_mean_mm"] = f.interior.mean;
    state.counters["interior_p95_mm"] = f.interior.p95;
    state.counters["interior_max_mm"] = f.interior.max;
    state.counters["border_mean_mm"] = f.border.mean;
    state.counters["border_p95_mm"] = f.border.p95;
    state.counters["border_max_mm"] = f.border.max;
    state.counters["jitter_std_mm"] = f.jitterStd;
    state.counters["min_separation_mm"] = f.minSeparation;
    for (const tavimo::test::CountStats &c : f.counts) {
        state.counters["detect_" + std::to_string(c.touches)] = c.detection;
        state.counters["ghosts_" + std::to_string(c.touches)] = c.ghostsPerLayout;
    }
}
BENCHMARK(BM_IREngineAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
