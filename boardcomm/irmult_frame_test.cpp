#include "boardcomm/irmult_frame_test.h"

#include "foundation/debug_log.h"

std::atomic<int> g_com_nIRMultLineStop{1};

namespace {
std::atomic<IRMultLineReportHook> g_lineReportHook{nullptr};
} // namespace

void IRMULT_SetLineReportHook(IRMultLineReportHook hook)
{
    g_lineReportHook.store(hook, std::memory_order_release);
}

void IRMULT_HandLineReport(const unsigned char *report, int len)
{
    const IRMultLineReportHook hook = g_lineReportHook.load(std::memory_order_acquire);
    if (hook && report && len > 0)
        hook(report, len);
}

int IRMULTDevLineTest_Stop()
{
    g_com_nIRMultLineStop.store(1, std::memory_order_release);
    WriteDebugLog(LOG_COM, "IRMULTDevLineTest_Stop", 6, "called to stop...");
    return 0;
}
