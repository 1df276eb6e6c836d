// The data-package test through the wireless dongle: the driver asks the
// board behind the dongle for a number of packages and counts the distinct
// package numbers that come back; the packet-loss window polls the counters.
#pragma once

#include <atomic>

// Packages requested; 0 when no test runs.
extern std::atomic<int> g_com_nPkgTestTotal;
// Distinct packages received.
extern std::atomic<int> g_com_nPkgTestRecv;
// The last package number + 1 (the requested number after a stop).
extern std::atomic<int> g_com_nPkgTestNeed;
// 1 asks the test thread to end.
extern std::atomic<int> g_com_nPkgTestStop;

// Starts the test thread for count packages (1..255; the request carries the
// count as one byte). 0 started; 1 for a count of 0 or less or when the
// thread does not start.
int DongleDataPkgTest_Start(int count);
// Copies the received count and the expected number; 0.
int DongleDataPkgTest_Status(int *received, int *needed);
void DongleDataPkgTest_Stop();
// Stops the test and waits up to timeoutMs for its thread, which closes the
// dongle's port as it ends; true when no test thread runs any more.
bool DongleDataPkgTest_StopAndWait(int timeoutMs);
// The test thread: 0 after a run, 1 when the port or the request failed.
unsigned DongleDataPkgTst_ThreadFn(void *arg);
