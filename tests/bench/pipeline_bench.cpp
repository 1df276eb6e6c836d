// One contact of one pen on a calibrated board through the whole pipeline:
// mapping, filters and the recording injector.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "support/pipeline_harness.h"
#include "touch/cursor_pipeline.h"

namespace {

void BM_ProcessCursorDataOneContact(benchmark::State &state)
{
    const int savedLevel = g_nDebugLevel.load();
    g_nDebugLevel = 0;
    tavimo::test::PipelineHarness h;
    g_nRover = 0;
    tavimo::test::TestBoard board;
    board.boardType = 0;
    if (h.connect(board) != 0) {
        state.SkipWithError("the board did not connect");
        g_nDebugLevel = savedLevel;
        return;
    }
    // A contact that injects nothing would leave only the pipeline's early
    // exit to measure.
    Pub_ProcessCursorData({601, 1, 1, 40000, 60000, 0, 0, 0, 0});
    if (h.injector.events().empty()) {
        state.SkipWithError("a contact injected nothing");
        g_nDebugLevel = savedLevel;
        return;
    }
    h.injector.clear();
    int i = 1;
    for (auto _ : state) {
        // A slow stroke back and forth; every report is a real move.
        const int x = 40000 + (i % 200) * 50;
        Pub_ProcessCursorData({601, 1, 1, x, 60000, 0, 0, 0, 0});
        ++i;
        if ((i & 1023) == 0) {
            state.PauseTiming();
            h.injector.clear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    g_nDebugLevel = savedLevel;
}

} // namespace

BENCHMARK(BM_ProcessCursorDataOneContact);
