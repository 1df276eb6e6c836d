// The device side of the multi-point IR frame test and its line test:
// finding the frame on HID, reading its identity, switching it into the
// test work modes, the two test threads, the stop requests, and the
// hand-over of line-test reports to the user interface.
#pragma once

#include <atomic>
#include <cstddef>

// Filled for the test window by IRMULTDeviceTest_Start (72 bytes).
struct IRMULTDEVINFO {
    int nBoardType;
    char szFirmwareName[16];
    char szSubType[20];
    char szSN[32];
};
static_assert(sizeof(IRMULTDEVINFO) == 72, "IRMULTDEVINFO is 72 bytes");

// Device path of the line test's frame; cleared when its thread ends.
extern char g_com_szIRMultLineName[256];
// 1 asks the line-test thread to stop.
extern std::atomic<int> g_com_nIRMultLineStop;

// Values of a test report that fit the report and the worker's maps.
constexpr int IRMULT_TEST_VALUES_MAX = 27;

// 0 started; 1 failure; -1 the sub-type could not be read. interval in ms,
// above 0. info->szSubType may be preset (3 characters or more skip reading
// it from the board).
int IRMULTDeviceTest_Start(int interval, IRMULTDEVINFO *info);
// Asks the test thread (or a bulk frame's reader) to stop and returns
// without waiting for it to let the frame go: poll
// IRMULTDeviceTest_StopStatus before the frame is used again. 0.
int IRMULTDeviceTest_Stop();
// 1 while the test's threads still hold the frame (the test thread runs, or
// a bulk frame is still in the pool or its reader has not returned); 0 once
// the frame is free for a new start, the line test or the device scan.
int IRMULTDeviceTest_StopStatus();
// 0 started; 1 failure.
int IRMULTDevLineTest_Start();
// Asks the line-test thread to stop. 0.
int IRMULTDevLineTest_Stop();

struct INCRINFO;
// Hands the increment record to the running test thread, which sends it to
// the frame: 0 raised, -1 no test thread runs (the status is then -1).
int IRMULTDeviceTest_SetIncr(const INCRINFO *incr);
// 1 pending, 0 sent, -1 failed.
int IRMULTDeviceTest_IncrStatus();

// Thread bodies (the registry runs them): 0 after a run, 1 when they could
// not start.
int IRMULTDeviceTst_ThreadFn(int interval);
int IRMULTDevLineTst_ThreadFn();

// One frame-test report into the worker's maps: returns false for a report
// that breaks the table ("invalid data"); *lastRecv and *changes are the
// thread's receiver tracking and average counter.
bool IRMULT_TakeTestReport(const unsigned char *report, int len, int *lastRecv, int *changes, bool *cycleEnd);

// Receives every line-test report on the line-test thread. The board layer
// cannot reach the result window, so the user interface installs this hook
// and takes the report over to its own thread.
using IRMultLineReportHook = void (*)(const unsigned char *report, int len);
void IRMULT_SetLineReportHook(IRMultLineReportHook hook);
// Hands a report to the hook; nothing happens while none is installed.
void IRMULT_HandLineReport(const unsigned char *report, int len);
