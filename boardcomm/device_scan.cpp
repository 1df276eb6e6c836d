#include "boardcomm/device_scan.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/em_board.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/hid_transport.h"
#include "boardcomm/ir_board.h"
#include "boardcomm/lan_board.h"
#include "boardcomm/serial_scan.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ms_clock.h"
#include "foundation/vos_thread.h"
#include "platform/clock.h"
#include "touch/connect_pool.h"

std::atomic<int> g_com_nDeviceScanState{0};
std::atomic<int> g_com_nOtherBrdReserved{0};

namespace {

std::atomic<unsigned> g_scanThreadId{0};

const DeviceScanSteps kRealSteps = {
    &DevicePreConnScan, &LANDEV_Scan, &SpecialCOMDEV_Scan, &COMDEV_Scan, &TTYSDEV_Scan,
    &USBDEV_Scan,       &HIDDEV_Scan, &HIDOTHERDEV_Scan,   &OEMDEV_Scan,
};
std::atomic<const DeviceScanSteps *> g_steps{&kRealSteps};

bool InPool(int comNo)
{
    return g_cPool.GetSeq(comNo) >= 0;
}

// The pause between passes ends early when a stop is asked for: quitting (a
// session ending the program at log-out too) saves the settings only after the
// scan has stopped, and must not wait out the rest of the period first. The
// stop raises this event, so the idle thread need not wake to look at the
// state. It still wakes once a second: a wait is measured on the program's
// clock, and a test clock moved by the whole period at once would run out
// the stop's own bound before the thread had seen the stop.
tavimo::platform::WakeEvent g_scanWake;
constexpr int kPauseStepMs = 1000;

void PauseBetweenPasses(const std::atomic<int> *state)
{
    const int64_t start = GetTickMs();
    while (state->load() != 2) {
        const int left = DEVICE_SCAN_INTERVAL_MS - GetElapsedMs(start);
        if (left <= 0)
            break;
        WaitMs(g_scanWake, left < kPauseStepMs ? left : kPauseStepMs);
    }
}

unsigned DeviceScanThread(void *arg)
{
    static const char *const fn = "DeviceScan";
    auto *state = static_cast<std::atomic<int> *>(arg);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "DeviceScan Thread Begin");
    while (state->load() != 2) {
        DeviceScan_OnePass();
        if (state->load() == 2)
            break;
        PauseBetweenPasses(state);
        if (state->load() == 2)
            break;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "DeviceScan Again");
    }
    state->store(0);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "DeviceScan Exit");
    return 0;
}

} // namespace

int DeviceScan_ConnectedCount()
{
    int used;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        used = g_cPool.m_nTotalNum;
    }
    return used + g_com_nOtherBrdReserved.load();
}

bool DeviceScan_HasRoom()
{
    return DeviceScan_ConnectedCount() < g_nTotalConnectNum;
}

void DeviceScan_SetSteps(const DeviceScanSteps *steps)
{
    g_steps.store(steps ? steps : &kRealSteps);
}

void DeviceScan_OnePass()
{
    const DeviceScanSteps &s = *g_steps.load();
    WriteDebugLog(LOG_COM, "DeviceScan", LOG_LEVEL_DETAIL,
                  "scan specialCOM(%d), COM12(%d), COM(%d), USB(%d), HID(%d), portable(%d)", g_nSpecialCom, g_nCom12,
                  g_nScanCom, g_nScanUsb, g_nScanHID, g_nPortable);
    if (DeviceScan_HasRoom())
        s.preConn();
    if (DeviceScan_HasRoom() && g_stLanParam.enableLan)
        s.lan();
    if (DeviceScan_HasRoom() && g_nSpecialCom >= 0 && !g_nPortable)
        s.specialCom();
    if ((DeviceScan_HasRoom() || g_nIsAPNFC) && g_nScanCom && !g_nPortable)
        s.com();
    if (DeviceScan_HasRoom()) {
        if (g_nCom12 == 1 && !g_nPortable)
            s.ttys();
        if (DeviceScan_HasRoom() && g_nScanUsb && !g_nPortable)
            s.usb();
        if (DeviceScan_HasRoom() && g_nScanHID)
            s.hid();
    }
    s.hidOther();
    s.oem();
}

int DeviceScan_Start()
{
    static const char *const fn = "DeviceScan_Start";
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin.");
    int idle = 0;
    if (!g_com_nDeviceScanState.compare_exchange_strong(idle, 1))
        return 0;
    if (VOS_CreateThread(&g_scanThreadId, &DeviceScanThread, &g_com_nDeviceScanState) != 0) {
        // Back to idle, so a later start may try again and a stop does not
        // wait for a thread that never ran.
        g_com_nDeviceScanState.store(0);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Create_Thread Error");
        return 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Create_Thread OK");
    return 1;
}

int DeviceScan_Stop()
{
    static const char *const fn = "DeviceScan_Stop";
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "DeviceScan_Stoping .....");
    int expected = 1;
    if (!g_com_nDeviceScanState.compare_exchange_strong(expected, 2) && expected == 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "DeviceScan_Stoped!!!");
        return 0;
    }
    g_scanWake.raise();
    const int64_t start = GetTickMs();
    while (g_com_nDeviceScanState.load() != 0 && GetElapsedMs(start) < DEVICE_SCAN_INTERVAL_MS)
        SleepMs(50);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "DeviceScan_Stoped!!!");
    return 0;
}

void Threads_Stop()
{
    bool any;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        any = g_cPool.m_nTotalNum > 0;
    }
    if (any) {
        g_cPool.CloseAllConnect();
        // The records the readers work on are the pool's: they must have
        // returned before the caller goes on (to quit, or to a tool that
        // takes the boards).
        if (!HID_WaitReaderThreads(DEVICE_SCAN_INTERVAL_MS))
            WriteDebugLog(LOG_COM, "Threads_Stop", LOG_LEVEL_NOTICE, "reader threads still running");
    }
    WriteDebugLog(LOG_COM, "Threads_Stop", LOG_LEVEL_NOTICE, "close all connect.");
}

void DevicePreConnScan()
{
    static const char *const fn = "DevicePreConnScan";
    const LASTCONNINFO last = g_stLastConnInfo;
    if ((g_nScanCom && last.connType != CONNECT_TYPE_SERIAL) ||
        (g_nScanUsb && last.connType != CONNECT_TYPE_USB_INTERRUPT) ||
        (g_nScanHID && last.connType != CONNECT_TYPE_HID))
        return;
    if (last.port < 0)
        return;
    if (last.connType == CONNECT_TYPE_HID) {
        if (last.port >= HID_DEV_LIST_NUM || InPool(601 + last.port))
            return;
        const int n = HID_ScanDevToList();
        int index = last.port;
        if (n <= 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "find no hid dev");
        } else if (n > 1) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "only one hid in preconnect");
            index = 0;
        }
        HID_Scan(index);
        return;
    }
    char path[COM_PATH_LEN] = {};
    if (last.boardType == BOARD_TYPE_IR) {
        if (last.connType == CONNECT_TYPE_USB_INTERRUPT) {
            if (!InPool(301 + last.port))
                IRUSB_Scan(last.port);
        } else if (last.connType == CONNECT_TYPE_SERIAL) {
            if (!InPool(last.port + 1)) {
                MakeComPath(last.port, path);
                IRCOM_Scan(last.port, path, 0, 0, -1);
            }
        }
    } else if (last.boardType == BOARD_TYPE_EM || last.boardType == BOARD_TYPE_EM_PRESSURE) {
        if (last.connType == CONNECT_TYPE_SERIAL) {
            if (!InPool(last.port + 1)) {
                MakeComPath(last.port, path);
                EMCOM_Scan(last.port, path, 0, 0);
            }
        } else if (last.connType == CONNECT_TYPE_NAMED_SERIAL) {
            if (!InPool(last.port + 202)) {
                std::snprintf(path, sizeof path, "/dev/ttyS%d", last.port);
                EMCOM_Scan(last.port, path, 5, 201);
            }
        }
    }
}

int HIDDEV_Scan()
{
    return HID_ScanByIndex("HIDDEV_Scan", &HID_Scan);
}
