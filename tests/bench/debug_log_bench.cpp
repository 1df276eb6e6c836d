// What the debug log costs: one line on an open channel, and one HID touch
// report through the parser, the pointer pipeline and the recording injector
// with the log off (level 0) and at level 6, the log files in a temp folder.
// The difference of the two report figures is what level 6 adds per report.
#include <benchmark/benchmark.h>

#include <QFileInfo>

#include "boardcomm/newtouch_hid_thread.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "support/fake_clock.h"
#include "support/pipeline_harness.h"
#include "support/temp_folders.h"
#include "touch/connect_pool.h"

namespace {

// The files are started afresh now and then, so a long run does not fill
// the disk; the reopening is part of what is measured.
constexpr int kLinesPerFile = 4096;

void BM_DebugLogLine(benchmark::State &state)
{
    tavimo::test::FakeClock clock;
    tavimo::test::TempFolders folders;
    const int savedLevel = g_nDebugLevel.load();
    g_nDebugLevel = 6;
    ResetLogRun();
    // A line that reaches no file would leave only the channel check to
    // measure.
    WriteDebugLog(LOG_COM, "BM_DebugLogLine", 6, "[%d] first line", 601);
    FlushDebugLog();
    if (QFileInfo(QString::fromStdString(folders.userConfig()) + "/debug_com.txt").size() <= 0) {
        state.SkipWithError("the log line reached no file");
        g_nDebugLevel = savedLevel;
        return;
    }
    ResetLogRun();
    int i = 0;
    for (auto _ : state) {
        WriteDebugLog(LOG_COM, "BM_DebugLogLine", 6, "[%d] enter mainPenNo[%d], DoublePen[%d].", 601, 1, 1);
        if (++i == kLinesPerFile) {
            i = 0;
            ResetLogRun();
        }
    }
    ResetLogRun();
    g_nDebugLevel = savedLevel;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DebugLogLine);

void PutContact(unsigned char *report, int id, int x, int y)
{
    unsigned char *p = report + 1;
    p[0] = 0x07;
    p[1] = static_cast<unsigned char>(id);
    p[2] = static_cast<unsigned char>(x);
    p[3] = static_cast<unsigned char>(x >> 8);
    p[4] = static_cast<unsigned char>(y);
    p[5] = static_cast<unsigned char>(y >> 8);
}

// One contact moving in a slow stroke; state.range(0) is the debug level.
void BM_NewTouchReportAtDebugLevel(benchmark::State &state)
{
    const int savedLevel = g_nDebugLevel.load();
    tavimo::test::TempFolders folders;
    tavimo::test::PipelineHarness h;
    g_nRover = 0;
    tavimo::test::TestBoard board;
    if (h.connect(board, false) != 0 ||
        h.calibrate(601, tavimo::test::PipelineHarness::GridPoints(2024, 17384, 32743)) != 0) {
        state.SkipWithError("the board did not connect");
        return;
    }
    const int seq = g_cPool.GetSeq(601);
    unsigned char report[IRSTD_REPORT_LEN] = {};
    report[0] = 0x01;
    g_nDebugLevel = static_cast<int>(state.range(0));
    ResetLogRun();
    // A report that injects nothing would leave only the parser's early exit
    // to measure.
    PutContact(report, 0, 12000, 14000);
    IRStdModuleHID_PressXYPos(601, seq, report);
    if (h.injector.events().empty()) {
        state.SkipWithError("a report injected nothing");
        g_nDebugLevel = savedLevel;
        return;
    }
    h.injector.clear();
    int i = 1;
    for (auto _ : state) {
        PutContact(report, 0, 12000 + (i % 200) * 25, 14000);
        benchmark::DoNotOptimize(IRStdModuleHID_PressXYPos(601, seq, report));
        if ((++i & 1023) == 0) {
            state.PauseTiming();
            h.injector.clear();
            if ((i & (kLinesPerFile - 1)) == 0)
                ResetLogRun();
            state.ResumeTiming();
        }
    }
    g_nDebugLevel = savedLevel;
    ResetLogRun();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewTouchReportAtDebugLevel)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);

} // namespace
