// The device side of the multi-point IR frame test and its line test: the
// line test's stop request and the hand-over of its reports to the user
// interface.
#pragma once

#include <atomic>

// 1 asks the line-test thread to stop.
extern std::atomic<int> g_com_nIRMultLineStop;

// Receives every line-test report on the line-test thread. The board layer
// cannot reach the result window, so the user interface installs this hook
// and takes the report over to its own thread.
using IRMultLineReportHook = void (*)(const unsigned char *report, int len);
void IRMULT_SetLineReportHook(IRMultLineReportHook hook);
// Hands a report to the hook; nothing happens while none is installed.
void IRMULT_HandLineReport(const unsigned char *report, int len);

// Asks the line-test thread to stop. 0.
int IRMULTDevLineTest_Stop();
