// A touch report of a HID board through the parser, the pointer pipeline and
// the recording injector: on the reader's own thread (the parser call), and
// from the board's send to the injected event through the HID transport and
// the board's reader thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/hid_transport.h"
#include "boardcomm/newtouch_hid_thread.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "platform/hid_double.h"
#include "support/fake_hid_board.h"
#include "support/pipeline_harness.h"
#include "touch/connect_pool.h"

namespace {

using tavimo::test::CalPoints;
using tavimo::test::FakeHidBoard;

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

// Parser + pipeline + injector for one report of `contacts` moving contacts.
void BM_NewTouchReportToInjector(benchmark::State &state)
{
    const int contacts = static_cast<int>(state.range(0));
    const int savedLevel = g_nDebugLevel.load();
    g_nDebugLevel = 0;
    tavimo::test::PipelineHarness h;
    g_nRover = 0;
    tavimo::test::TestBoard board;
    h.connect(board, false);
    h.calibrate(601, HalfScale());
    const int seq = g_cPool.GetSeq(601);
    unsigned char report[IRSTD_REPORT_LEN] = {};
    report[0] = 0x01;
    int i = 0;
    for (auto _ : state) {
        const int x = 12000 + (i % 200) * 25; // a slow stroke back and forth
        for (int k = 0; k < contacts; ++k)
            PutContact(report, k, k, x + 800 * k, 14000 + 900 * k);
        benchmark::DoNotOptimize(IRStdModuleHID_PressXYPos(601, seq, report));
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

// From the board's send to the injector's event, through the transport's
// read thread and the board's reader thread.
void BM_NewTouchReportThroughReader(benchmark::State &state)
{
    const int savedLevel = g_nDebugLevel.load();
    const int savedTotal = g_nTotalConnectNum;
    g_nDebugLevel = 0;
    tavimo::test::PipelineHarness h;
    g_nRover = 0;
    g_nTotalConnectNum = 1;
    tavimo::platform::InProcessHid hid;
    HID_ResetDevList();
    g_com_mapHidDevUsedTimes.clear();
    auto fake = std::make_unique<FakeHidBoard>(hid, FakeHidBoard::PathOf(0, 0x2757, 0x0100, 1));
    fake->setWBReplyByte(16, 1);
    HID_ScanDevToList();
    HID_ScanDevToList();
    if (HID_Scan(0) != 0) {
        state.SkipWithError("board not connected");
        return;
    }
    h.calibrate(601, HalfScale());
    while (fake->workMode() != 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<uint8_t> report(IRSTD_REPORT_LEN, 0);
    report[0] = 0x01;
    int i = 0;
    for (auto _ : state) {
        const size_t before = h.injector.events().size();
        PutContact(report.data(), 0, 0, 12000 + (i % 200) * 25, 14000);
        fake->send(report);
        while (h.injector.events().size() == before)
            std::this_thread::yield();
        ++i;
        if ((i & 1023) == 0) {
            state.PauseTiming();
            h.injector.clear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    ConnFlagStore(g_cPool.ConInfo[g_cPool.GetSeq(601)].nStopFlag, 1);
    HID_WaitReaderThreads(10000);
    while (g_com_anReaderThreadId[0].load() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fake.reset();
    HID_ResetDevList();
    g_nTotalConnectNum = savedTotal;
    g_nDebugLevel = savedLevel;
}

} // namespace

BENCHMARK(BM_NewTouchReportToInjector)->Arg(1)->Arg(6);
BENCHMARK(BM_NewTouchReportThroughReader)->UseRealTime();
