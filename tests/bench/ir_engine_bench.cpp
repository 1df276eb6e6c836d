// Cost of one scan round of the largest multi-point IR frame the engine
// accepts (90 receivers, 1000 senders): the round queued into the ring as
// the receiver thread does, then flushed through baseline comparison,
// shadow lines, crossings, groups and tracking on the process thread. And
// the engine's accuracy figures on the synthetic test frame, as counters.
// And how many touches the engine finds on that frame's size with fewer
// senders and wider fingers (the README's table of touches found).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "support/ir_accuracy.h"
#include "support/ir_engine_rig.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/ir_track_types.h"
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

// n fingers of width widthMm (the disk's diameter) in a staggered 3 x 3
// arrangement, moved right by shift: columns 600 mm apart, rows 450 mm, each
// row 200 mm right of the one above and each column 150 mm below the one to
// its left. A line through two of them lies at least 8 degrees off the
// frame's sides, a beam at most 6 (the fan of a receiver): no beam crosses
// two fingers, none stands in another's shadow.
std::vector<SynthTouch> StaggeredFingers(int n, double widthMm, double shift)
{
    std::vector<SynthTouch> t;
    for (int i = 0; i < n; ++i)
        t.push_back(
            {300 + 600.0 * (i % 3) + 200 * (i / 3) + shift, 250 + 450.0 * (i / 3) + 150 * (i % 3), widthMm / 2});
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

// Touches found on the largest frame's size and receivers (2400 x 1600 mm,
// 27 + 18 receivers a side pair) with senders 8, 16 or 32 mm apart (1000,
// 500, 250 senders): the staggered fingers, hard-edged disks 6 or 12 mm
// wide, are put down, settle for three rounds (the engine confirms a touch
// before it reports it), and then move 1 mm a round for 30 rounds. Nothing
// is random: every run gives the same figures. Counters: the touches most of
// the 30 rounds report (the larger count on a tie), the rounds that report
// all the fingers and those that report none (a palm, or nothing found).
void BM_IrTouchesFoundLargestFrameSize(benchmark::State &state)
{
    const int senders = static_cast<int>(state.range(0));
    const double fingerMm = static_cast<double>(state.range(1));
    const int fingers = static_cast<int>(state.range(2));
    constexpr int kSettleRounds = 3;
    constexpr int kRounds = 30;
    const double rcvPitch = 2400.0 / 27;
    std::array<int, IR_TRACK_NUM + 1> reporting{};
    for (auto _ : state) {
        reporting.fill(0);
        IrEngineRig rig(0, tavimo::test::MakeFanFrame(2400, 1600, 8000.0 / senders, rcvPitch, 1.9 * rcvPitch));
        if (!rig.Start() || g_cBaseInfo[0].nRcvTotal != 90 || g_cBaseInfo[0].nSndTotal != senders) {
            state.SkipWithError("the frame was not accepted");
            return;
        }
        for (int r = 0; r < kSettleRounds + kRounds; ++r) {
            int found = 0;
            for (const ACTPOINT &a : rig.Feed(StaggeredFingers(fingers, fingerMm, r)))
                found += a.nState == ACT_CONTACT;
            if (r >= kSettleRounds)
                ++reporting[static_cast<size_t>(std::min(found, IR_TRACK_NUM))];
        }
    }
    int most = 0;
    for (int k = 1; k <= IR_TRACK_NUM; ++k)
        if (reporting[static_cast<size_t>(k)] >= reporting[static_cast<size_t>(most)])
            most = k;
    state.counters["most_rounds_report"] = most;
    state.counters["rounds_with_all"] = reporting[static_cast<size_t>(std::min(fingers, IR_TRACK_NUM))];
    state.counters["rounds_with_none"] = reporting[0];
}
BENCHMARK(BM_IrTouchesFoundLargestFrameSize)
    ->ArgNames({"senders", "finger_mm", "fingers"})
    ->ArgsProduct({{1000, 500, 250}, {6, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
