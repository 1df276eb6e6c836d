/*
 * Runs the data-package test on a worker thread, using the shared counters. Start resets the stop
 * flag, sets the total and starts the thread. The thread opens the dongle's port at 115200, sends
 * one request that carries the count as a byte, then reads 15-byte frames until the package number
 * reaches the count or a stop is asked for. Status reads the counters at any time without a lock.
 * Stop only raises the flag, and StopAndWait also waits for the thread, which closes the port and
 * sets the total back to 0 as it ends.
 */
#include "boardcomm/wireless_packages.h"

#include "boardcomm/com_device.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/serial_scan.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "foundation/vos_thread.h"

std::atomic<int> g_com_nPkgTestTotal{0};
std::atomic<int> g_com_nPkgTestRecv{0};
std::atomic<int> g_com_nPkgTestNeed{0};
std::atomic<int> g_com_nPkgTestStop{0};

namespace {

constexpr int kPackageLen = 15;
// A pause between reads, so a silent port is not polled in a busy loop.
constexpr int kPassPauseMs = 1;
std::atomic<unsigned> g_pkgTestThreadId{0};

} // namespace

unsigned DongleDataPkgTst_ThreadFn(void *)
{
    static const char *const fn = "DongleDataPkgTst_ThreadFn";
    const int total = g_com_nPkgTestTotal.load();
    COMDevice dev;
    if (dev.OpenCom(g_com_szDongleComName, 115200, 8, '1', 'N') != 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open (%s) with 115200 failed", g_com_szDongleComName);
        g_com_nPkgTestTotal.store(0);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "open (%s), baud=115200 OK", g_com_szDongleComName);
    g_com_nPkgTestRecv.store(0);
    g_com_nPkgTestNeed.store(0);
    // Only the low byte is sent. Each reply frame must echo this same byte at index 13, so frames
    // left over from a run with another count are ignored.
    const unsigned char count = static_cast<unsigned char>(total & 0xFF);
    const unsigned char request[6] = {0x7E, 0x04, 0x00, 0x21, count, 0xCE};
    if (dev.WriteCom(request, sizeof request) != 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send cmd(%s) failed", HexDump(request, sizeof request));
        dev.CloseCom();
        g_com_nPkgTestTotal.store(0);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "send cmd(%s) OK", HexDump(request, sizeof request));
    int last = -1;
    // The run ends when the last package arrives. For a total of 10, a frame numbered 9 sets the
    // needed count to 10 and the loop stops.
    while (g_com_nPkgTestNeed.load() < total) {
        unsigned char p[kPackageLen];
        // A frame is taken only when a full 15-byte read matches the fixed head and tail bytes and
        // the echoed count. A short or mismatched read is dropped and the loop reads again.
        if (dev.ReadCom(p, kPackageLen) == kPackageLen && p[0] == 0x7E && p[1] == 0x0D && p[2] == 0x00 &&
            p[3] == 0xFA && p[13] == count && p[14] == 0xCE) {
            const int number = p[12];
            // A frame with the same number as the one before is not counted again. The needed
            // count follows the latest number, even if numbers are skipped.
            if (number != last)
                g_com_nPkgTestRecv.fetch_add(1);
            last = number;
            g_com_nPkgTestNeed.store(number + 1);
        }
        // Checked on every pass, so a dongle that sends nothing can still be
        // stopped.
        if (g_com_nPkgTestStop.load() == 1) {
            // The needed count is set to the total, so Status reports the run as finished after a
            // stop.
            g_com_nPkgTestNeed.store(total);
            break;
        }
        SleepMs(kPassPauseMs);
    }
    dev.CloseCom();
    g_com_nPkgTestTotal.store(0);
    return 0;
}

int DongleDataPkgTest_Start(int count)
{
    static const char *const fn = "DongleDataPkgTest_Start";
    if (count <= 0)
        return 1;
    // The flag is cleared before the thread starts, so a stop left from an earlier run does not
    // end this one at once.
    g_com_nPkgTestStop.store(0);
    g_com_nPkgTestTotal.store(count);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "start (%d) packages test", count);
    if (VOS_CreateThread(&g_pkgTestThreadId, DongleDataPkgTst_ThreadFn, nullptr) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "data package test thread create failed.");
        g_com_nPkgTestTotal.store(0);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "data package test thread create OK.");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "start success");
    return 0;
}

int DongleDataPkgTest_Status(int *received, int *needed)
{
    const int r = g_com_nPkgTestRecv.load();
    const int n = g_com_nPkgTestNeed.load();
    if (received)
        *received = r;
    if (needed)
        *needed = n;
    WriteDebugLog(LOG_COM, "DongleDataPkgTest_Status", LOG_LEVEL_DETAIL, "real num[%d], need num[%d]", r, n);
    return 0;
}

void DongleDataPkgTest_Stop()
{
    g_com_nPkgTestStop.store(1);
    WriteDebugLog(LOG_COM, "DongleDataPkgTest_Stop", LOG_LEVEL_DETAIL, "stopped");
}

bool DongleDataPkgTest_StopAndWait(int timeoutMs)
{
    DongleDataPkgTest_Stop();
    // Without a recorded thread id there is nothing to wait for, so the call returns true at once.
    if (g_pkgTestThreadId.load() == 0)
        return true;
    return VOS_StopAndWait(&g_pkgTestThreadId, timeoutMs);
}
