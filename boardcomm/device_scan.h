// The device scan: one worker that runs a scan pass over every transport
// every 8000 ms and connects boards until the pool holds as many as allowed,
// with its start and stop, the stop of all reader threads, the reconnection
// of the last connected board and the HID pass.
#pragma once

#include <atomic>

// 0 idle, 1 running, 2 stop requested.
extern std::atomic<int> g_com_nDeviceScanState;

constexpr int DEVICE_SCAN_INTERVAL_MS = 8000;

// 1 started, 0 not (already running, or the thread could not be made).
int DeviceScan_Start();
// Asks the scan to end and waits up to 8000 ms for it; reader threads keep running.
int DeviceScan_Stop();
// Asks every reader thread to end (the pool's stop flags).
void Threads_Stop();
// Reconnects the board of the last connection when the scan flags name its transport.
void DevicePreConnScan();
// 0, or -1 when the scan is being stopped or the pool is full.
int HIDDEV_Scan();

// Boards the pool holds plus the places kept for the other vendor's board.
int DeviceScan_ConnectedCount();
// A new board may connect: DeviceScan_ConnectedCount() < COMMON/totalconnect.
bool DeviceScan_HasRoom();
// One place kept for the other vendor's board while it is present (0 or 1).
extern std::atomic<int> g_com_nOtherBrdReserved;

// The transport scans of one pass, in pass order. The scan calls these; a
// test may put recorders in their place (null restores the real ones).
struct DeviceScanSteps {
    void (*preConn)();
    int (*lan)();
    int (*specialCom)();
    int (*com)();
    int (*ttys)();
    int (*usb)();
    int (*hid)();
    void (*hidOther)();
    int (*oem)();
};
void DeviceScan_SetSteps(const DeviceScanSteps *steps);
// One scan pass (what the thread runs every 8000 ms).
void DeviceScan_OnePass();
