// Reader threads of the composite EM+IR boards: the first design on one HID
// interface, and the second design's two interfaces, read by one thread per
// half under a coordinator that declares the pen-up for both and falls back
// to the half that still works.
#pragma once

#include <atomic>

#include "foundation/connect_info.h"

// Words of the two-interface board (at most one such board is connected).
extern std::atomic<int> g_com_nNewEMIRIRRun;        // 1 while the IR half's thread runs
extern std::atomic<int> g_com_nNewEMIREMRun;        // 1 while the EM half's thread runs
extern std::atomic<int> g_com_nNewEMIRState;        // 2 running, 1 ending or ended, 0 not started
extern std::atomic<int64_t> g_com_nNewEMIRLastTime; // last report of either half
extern std::atomic<int> g_com_nNewEMIRPenUp;        // 1 pens reported up
extern std::atomic<int> g_com_nNewEMIRHalf;         // 0 IR half only, 1 EM half only, -1 none or both

// 1 when it could not start, else 0.
int EMIRHID_ThreadFn(CONNECTINFO *conn);
// conn: the pool's record of either half. 1 when no half could be started.
int NEWEMIRHID_ThreadFn(CONNECTINFO *conn);
// copy: the half's own record copy, which the thread owns and deletes.
int NEWEMIR_IRThreadFn(CONNECTINFO *copy);
int NEWEMIR_EMThreadFn(CONNECTINFO *copy);
