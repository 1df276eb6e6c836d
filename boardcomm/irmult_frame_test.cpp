/*
 * Runs two tests of a multi-beam IR frame over HID: a frame test that fills the shared value and
 * average maps, and a line test that passes raw reports to a registered hook.
 * IRMULTDeviceTest_Start finds the first HID device, checks that it is a frame, and reads its
 * identity in driver mode. Bulk frames are then handed to the connection pool and its control
 * reader. Other frames get a test thread that sets test mode, sends the interval and folds each
 * report into the maps through IRMULT_TakeTestReport. Stop calls only set flags that the threads
 * poll, and IRMULTDeviceTest_StopStatus reports busy until every thread and held frame is gone.
 */
#include "boardcomm/irmult_frame_test.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/flash_records.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_flash.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/hid_transport.h"
#include "boardcomm/irmult_bulk.h"
#include "foundation/board_records.h"
#include "foundation/connect_info.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "foundation/text_codec.h"
#include "foundation/vos_thread.h"
#include "touch/connect_pool.h"
#include "touch/pub_board.h"

// Path of the frame found by the line-test start; the line thread copies it on entry and zeroes it
// when it ends.
char g_com_szIRMultLineName[256];
// Starts at 1, so the line thread must not run before IRMULTDevLineTest_Start clears it.
std::atomic<int> g_com_nIRMultLineStop{1};

namespace {

// Receives every line-test report; while null, reports are dropped.
std::atomic<IRMultLineReportHook> g_lineReportHook{nullptr};
// The test thread and the line-test thread of the registry (0 when none runs).
std::atomic<unsigned> g_testThreadId{0};
std::atomic<unsigned> g_lineThreadId{0};
std::atomic<int> g_testInterval{0};
// The test thread has the frame open (set before the thread starts).
std::atomic<bool> g_testHoldsFrame{false};
// A bulk frame under test lives in the pool: its connection number (0 none),
// its slot, and whether its reader was started on that slot.
std::atomic<int> g_bulkTestComNo{0};
// -1 means no slot; it is checked with IsValidSeq before any use.
std::atomic<int> g_bulkTestSeq{-1};
std::atomic<bool> g_bulkTestReader{false};

// Work modes passed to HID_WB_SetWorkMode: test, line, no-driver (the mode each test or identity
// read leaves the frame in) and driver (used while reading the identity).
constexpr int kWorkModeTest = 0xAA;
constexpr int kWorkModeLine = 10;
constexpr int kWorkModeNoDriver = 2;
constexpr int kWorkModeDriver = 3;
// The test thread ends after this many milliseconds without a report.
constexpr int kSilenceMs = 2000;
// Attempts at finding the serial answer among incoming reports; each empty read is followed by a 1
// ms sleep.
constexpr int kSnReadTries = 2000;

// A case-insensitive match of either of two device-path fragments; any other device is refused as
// a frame.
bool IsFramePath(const QString &path)
{
    return path.contains(QLatin1String("#vid_4623&pid_011a&mi_01"), Qt::CaseInsensitive) ||
           path.contains(QLatin1String("#vid_2757&pid_0100&mi_01"), Qt::CaseInsensitive);
}

// Log text for a report, for example bytes 0x02 0xf3 give "02 F3".
QByteArray HexOf(const unsigned char *data, int len)
{
    return QByteArray(reinterpret_cast<const char *>(data), len).toHex(' ').toUpper();
}

// The first HID device, which must be a frame; its path into name.
bool FindFrame(const char *fn, char *name, size_t cap)
{
    // The device list is kept in a global and replaced on every call.
    g_com_strlistHidDevName = HID_FindAllDevice();
    if (g_com_strlistHidDevName.isEmpty()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "find no hid dev");
        return false;
    }
    // More than one device is only logged; the first one is still the one checked.
    if (g_com_strlistHidDevName.size() > 1)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "too much(%d) hid device",
                      static_cast<int>(g_com_strlistHidDevName.size()));
    const QByteArray path = g_com_strlistHidDevName.front().toLocal8Bit();
    // The path is copied (cut to cap-1 bytes and zero-terminated) before the frame check, so name
    // holds it even when false is returned.
    std::memset(name, 0, cap);
    std::memcpy(name, path.constData(), std::min(static_cast<size_t>(path.size()), cap - 1));
    if (!IsFramePath(g_com_strlistHidDevName.front())) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "no ir-mult device found");
        return false;
    }
    return true;
}

// The serial number: the bytes before the first 0xFF among the first 30, the
// last of them giving way to the terminator; an erased block gives "".
void TakeSerial(const unsigned char *block, int len, char *out, size_t cap)
{
    std::memset(out, 0, cap);
    int n = 0;
    // With cap in the limit, n never exceeds cap and out[n-1] stays in bounds. Example: "AB12"
    // then 0xFF gives n=4 and the result "AB1".
    const int limit = std::min({30, len, static_cast<int>(cap)});
    while (n < limit && block[n] != 0xFF)
        ++n;
    if (n == 0)
        return;
    std::memcpy(out, block, static_cast<size_t>(n));
    out[n - 1] = '\0';
}

// Reads the serial-number block, searching the reports for its answer when
// the plain read fails. false when it never came.
bool ReadSerial(const char *fn, HIDDevice &dev, int reportLen, char *sn, size_t cap)
{
    unsigned char block[64] = {};
    // The plain read fills a 64-byte block, of which the first 60 bytes are searched.
    if (HID_FlashRead(&dev, FLASH_BLOCK_SN, block, reportLen) == 0) {
        TakeSerial(block, 60, sn, cap);
        return true;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read sn failed.");
    unsigned char report[HID_MAX_REPORT_LEN] = {};
    for (int i = 0; i < kSnReadTries; ++i) {
        const int got = dev.ReadHID(report, reportLen);
        if (got <= 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "read failed again.");
            SleepMs(1);
            continue;
        }
        // The answer is recognised by 0x02 and 0xF3 in its first two bytes and the serial block id
        // in the third; its data starts at the sixth byte. Other reports are skipped without a
        // sleep.
        if (got >= 5 && report[0] == 0x02 && report[1] == 0xF3 && report[2] == FLASH_BLOCK_SN) {
            TakeSerial(report + 5, got - 5, sn, cap);
            return true;
        }
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read sn failed too many times[%d]", kSnReadTries);
    return false;
}

// 0 read, -1 unreadable.
int ReadSubType(const char *fn, HIDDevice &dev, int reportLen, char *subType, size_t cap)
{
    unsigned char block[64] = {};
    // Points at the plain read's block unless the retry below takes the data from a report.
    const unsigned char *data = block;
    unsigned char report[HID_MAX_REPORT_LEN] = {};
    if (HID_FlashRead(&dev, FLASH_BLOCK_SUBTYPE, block, reportLen) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read subtype failed, try to read one more time");
        // Only one retry: a single report is read after 50 ms, and it must hold the 5 header bytes
        // plus the 12 copied bytes (at least 17).
        SleepMs(50);
        const int got = dev.ReadHID(report, reportLen);
        if (got <= 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed again.");
            return -1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read [%d](%s)", got, HexOf(report, got).constData());
        if (got < 17 || report[0] != 0x02 || report[1] != 0xF3 || report[2] != FLASH_BLOCK_SUBTYPE) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read subtype failed again");
            return -1;
        }
        data = report + 5;
    }
    // Two leading 0xFF bytes are taken as an unwritten block.
    if (data[0] == 0xFF && data[1] == 0xFF) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "subtype error data");
        return -1;
    }
    std::memset(subType, 0, cap);
    // At most 12 bytes are copied; the buffer was zeroed first, so the result is always
    // terminated.
    std::memcpy(subType, data, std::min<size_t>(12, cap - 1));
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read subtype(%s) OK.", subType);
    return 0;
}

unsigned TestThreadEntry(void *arg)
{
    // The interval travels in the pointer value itself and is cast back here.
    const int interval = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    return static_cast<unsigned>(IRMULTDeviceTst_ThreadFn(interval));
}

unsigned LineThreadEntry(void *)
{
    return static_cast<unsigned>(IRMULTDevLineTst_ThreadFn());
}

// Whether the bulk frame under test is still in the pool or its reader has
// not yet returned; forgets the frame once neither holds.
bool BulkFrameHeld()
{
    const int comNo = g_bulkTestComNo.load();
    // A connection number of 0 or below means no bulk frame is recorded.
    if (comNo <= 0)
        return false;
    const int seq = g_bulkTestSeq.load();
    // The reader counts only if this test started it, the slot is valid and the registry still
    // shows a reader thread id on that slot.
    const bool readerRuns = g_bulkTestReader.load() && IsValidSeq(seq) && g_com_anReaderThreadId[seq].load() != 0;
    // A seq of 0 or more from the pool means the frame is still connected.
    if (readerRuns || g_cPool.GetSeq(comNo) >= 0)
        return true;
    g_bulkTestReader.store(false);
    g_bulkTestSeq.store(-1);
    g_bulkTestComNo.store(0);
    return false;
}

} // namespace

// Returns false only for a malformed report whose first byte is 0x05; reports with any other first
// byte, or too short to check, are ignored and give true. A report with second byte 0x04 carries
// cycle marks, and any other carries values: byte 4 is the receiver, bytes 5-6 and 7-8 the first
// and last sender (low byte first), then one two-byte value per sender.
bool IRMULT_TakeTestReport(const unsigned char *report, int len, int *lastRecv, int *changes, bool *cycleEnd)
{
    static const char *const fn = "IRMULTDeviceTst_ThreadFn";
    *cycleEnd = false;
    if (len < 5 || report[0] != 0x05)
        return true;
    if (report[1] == 0x04) {
        if (report[2] != 0x01)
            return false;
        if (report[3] == 0x03)
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "get test data start...");
        if (report[4] == 0x04) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "get test data end...");
            *cycleEnd = true;
        }
        return true;
    }
    if (len < 9 || report[2] != 0x01 || report[3] != 0x01)
        return false;
    const int r = report[4];
    // Example: bytes 5..8 of 10 00 13 00 give senders 16 to 19, which needs len 17 for all four
    // values.
    const int first = report[5] | report[6] << 8;
    const int last = report[7] | report[8] << 8;
    // Values only as far as the report holds them, for receivers the maps
    // hold; a range running backwards holds none.
    if (r >= IRMULT_MAP_NUM || last < first)
        return true;
    // Example: senders 16 to 19 with len 13 give (13-9)/2 = 2, so only senders 16 and 17 are
    // stored.
    const int count = std::min({last - first + 1, (len - 9) / 2, IRMULT_TEST_VALUES_MAX});
    {
        std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
        for (int k = 0; k < count; ++k) {
            const int s = first + k;
            const int v = report[9 + 2 * k] | report[10 + 2 * k] << 8;
            g_com_mapIRMultValue[r][s] = v;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "rcvid[%d], sndid[%d-%d], sndid-value[%d-%d]", r, first, last,
                          s, v);
            // A reset request is consumed by the exchange, so it zeroes the change count once, and
            // averages are seeded again from this value on.
            if (g_com_nIRMultTestResetAvg.exchange(0) == 1)
                *changes = 0;
            // With no changes yet the value seeds the average. Below 100 the average is halved
            // toward the value (200 and 100 give 150). From 100 on the average is left as it is
            // and the count is held at 100.
            if (*changes == 0) {
                g_com_mapIRMultAvg[r][s] = v;
            } else if (*changes < 100) {
                int &avg = g_com_mapIRMultAvg[r][s];
                avg = (avg + v) / 2;
            } else {
                *changes = 100;
            }
        }
    }
    // The count rises per switch of receiver, not per report. Receivers 0, 1, 2 in turn leave it
    // at 2, so all reports of the first receiver seed the averages.
    if (r != *lastRecv) {
        ++*changes;
        *lastRecv = r;
    }
    return true;
}

int IRMULTDeviceTst_ThreadFn(int interval)
{
    static const char *const fn = "IRMULTDeviceTst_ThreadFn";
    // Start sets the held flag before the thread begins, so every early return clears it.
    if (interval == 0) {
        g_testHoldsFrame.store(false);
        return 1;
    }
    if (interval < 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "input invalid interval(%d)", interval);
        g_testHoldsFrame.store(false);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread begin");
    HIDDevice dev;
    char path[HID_DEV_NAME_LEN];
    // The thread keeps its own copy, because end() zeroes the global name.
    CopyCString(path, sizeof path, g_com_szIRMultDevName);
    const int reportLen = dev.OpenHID(path);
    if (reportLen <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open (%s) failed", path);
        g_com_nIRMultConnStatus.store(0);
        g_testHoldsFrame.store(false);
        return 1;
    }
    // Common exit once test mode is set: the connection status is cleared, the frame goes back to
    // no-driver mode after 125 ms and is closed, and the held flag is cleared last, so StopStatus
    // shows idle only after the frame is released.
    auto end = [&](const char *why) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "%s", why);
        g_com_nIRMultConnStatus.store(0);
        SleepMs(125);
        if (HID_WB_SetWorkMode(&dev, path, kWorkModeNoDriver) != 0)
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode to no-driver(T0=%d) failed", kWorkModeNoDriver);
        dev.CloseHID();
        std::memset(g_com_szIRMultDevName, 0, sizeof g_com_szIRMultDevName);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread end");
        g_testHoldsFrame.store(false);
    };
    // A failure before test mode is in effect closes the device without switching modes.
    if (HID_WB_SetWorkMode(&dev, path, kWorkModeTest) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode T0=%d failed.", kWorkModeTest);
        dev.CloseHID();
        g_com_nIRMultConnStatus.store(0);
        g_testHoldsFrame.store(false);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set ir-mult test work mode OK");
    // The interval follows four fixed bytes, low byte first: 300 gives 0x2C, 0x01. The rest of the
    // report is zero, and it is written at the device's full report length.
    unsigned char cmd[HID_MAX_REPORT_LEN] = {0x05,
                                             0x04,
                                             0x01,
                                             0x00,
                                             static_cast<unsigned char>(interval & 0xFF),
                                             static_cast<unsigned char>((interval >> 8) & 0xFF)};
    if (dev.WriteHID(cmd, reportLen) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set time interval [%02x][%02x] failed", cmd[4], cmd[5]);
        dev.CloseHID();
        g_com_nIRMultConnStatus.store(0);
        g_testHoldsFrame.store(false);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set time interval [%02x][%02x] OK", cmd[4], cmd[5]);

    int64_t lastData = GetTickMs();
    int changes = 0, lastRecv = 0;
    unsigned char report[HID_MAX_REPORT_LEN];
    while (g_com_nIRMultStop.load(std::memory_order_acquire) != 1) {
        // Status 1 marks an increment record set by IRMULTDeviceTest_SetIncr; it is replaced by
        // the result of sending it, which IRMULTDeviceTest_IncrStatus returns.
        if (g_com_nSetIncrStatus.load() == 1)
            g_com_nSetIncrStatus.store(IRMULTHID_BulkSetIncrInfo(&dev));
        const int got = dev.ReadHID(report, reportLen);
        if (got <= 0) {
            // Silence is measured from the last report received, not from the start of the loop.
            if (GetElapsedMs(lastData) >= kSilenceMs) {
                end("connected? long time no data!");
                return 0;
            }
            dev.WaitForReport(10);
            continue;
        }
        lastData = GetTickMs();
        if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "get (%s)", HexOf(report, got).constData());
        bool cycleEnd = false;
        if (!IRMULT_TakeTestReport(report, got, &lastRecv, &changes, &cycleEnd))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid data");
        // After a cycle's end mark the thread sleeps the interval, so the host also paces the
        // cycles.
        if (cycleEnd)
            SleepMs(interval);
    }
    end("stopped");
    return 0;
}

namespace {

// With the frame in driver mode: its firmware name, serial number and
// sub-type; then back to no-driver mode, and closed. 0, or what the test
// start returns.
int ReadFrameIdentity(const char *fn, HIDDevice &dev, const char *path, int reportLen, int boardType,
                      IRMULTDEVINFO *info)
{
    // Every return closes dev. It returns 1 when a mode, the firmware name or the serial fails,
    // and -1 when the sub-type is unreadable.
    if (HID_WB_SetWorkMode(&dev, path, kWorkModeDriver) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode T0=%d failed.", kWorkModeDriver);
        dev.CloseHID();
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set ir-mult driver work mode OK");
    // A flash not in its initial state only skips the serial and sub-type; the identity read still
    // succeeds.
    const bool flashGood = HID_GetFlashState(&dev, reportLen) == FLASH_STATE_INIT;
    if (!flashGood)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get flash state flag failed.");
    if (boardType == BOARD_TYPE_MULTI_IR_BULK) {
        char name[16] = {};
        if (HID_GetFlashFirmwareNameInfo(&dev, name) != 0) {
            dev.CloseHID();
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get firmware name failed");
            return 1;
        }
        // The name is cut to 15 characters plus the terminator.
        std::memcpy(info->szFirmwareName, name, sizeof info->szFirmwareName);
        info->szFirmwareName[15] = '\0';
    }
    if (flashGood) {
        if (!ReadSerial(fn, dev, reportLen, info->szSN, sizeof info->szSN)) {
            dev.CloseHID();
            return 1;
        }
        info->szSubType[sizeof info->szSubType - 1] = '\0';
        // The sub-type is read only when the caller's field holds fewer than 3 characters; a
        // longer value given in is kept.
        if (std::strlen(info->szSubType) < 3 &&
            ReadSubType(fn, dev, reportLen, info->szSubType, sizeof info->szSubType) != 0) {
            dev.CloseHID();
            return -1;
        }
    }
    if (HID_WB_SetWorkMode(&dev, path, kWorkModeNoDriver) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode T0=%d failed.", kWorkModeNoDriver);
        dev.CloseHID();
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set ir-mult no-driver work mode OK");
    dev.CloseHID();
    return 0;
}

// The bulk design's own reader fills the maps under the pool; the other
// frames are read by the test thread.
int StartTestReaders(const char *fn, const CONNECTINFO &conn, int interval)
{
    if (conn.boardType == BOARD_TYPE_MULTI_IR_BULK) {
        // The frame's bulk threads fill the maps; they run under the pool.
        HOTKEYINFO hk{};
        FREQINFO fr{};
        if (Pub_BoardConnected(conn, hk, fr) == 0) {
            const int seq = g_cPool.GetSeq(conn.comNo);
            if (!IsValidSeq(seq)) {
                Pub_BoardDisconnected(conn.comNo);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "getseq from pool is [%d]", seq);
                return 1;
            }
            // A connection number of 600 or below is refused, and the frame is taken out of the
            // pool again.
            if (conn.comNo <= 600) {
                Pub_BoardDisconnected(conn.comNo);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "connect info is invalid");
                return 1;
            }
            // The slot and reader flag are stored before the connection number, which is what
            // BulkFrameHeld tests first.
            g_bulkTestSeq.store(seq);
            g_bulkTestReader.store(false);
            g_bulkTestComNo.store(conn.comNo);
            // This control thread, whatever the frame's touch protocol: it
            // takes the tube tables from the frame's flash (or the configured
            // design), where the frame's other reader looks for a design by a
            // firmware name that this connection never read.
            if (conn.nBulkFlag == BULK_FLAG_OFFERED) {
                // Without BULK_FLAG_OFFERED no reader is started; the frame stays in the pool
                // until IRMULTDeviceTest_Stop disconnects it.
                if (HID_StartReaderThread(seq, HID_BulkControlReader()) != 0) {
                    Pub_BoardDisconnected(conn.comNo);
                    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "ir-mult device test thread create failed.");
                    return 1;
                }
                g_bulkTestReader.store(true);
            }
        }
    } else {
        g_testInterval.store(interval);
        // Set before the thread exists so that StopStatus reports busy at once; the thread clears
        // it on each of its exits, and it is cleared here if creation fails.
        g_testHoldsFrame.store(true);
        if (VOS_CreateThread(&g_testThreadId, &TestThreadEntry,
                             reinterpret_cast<void *>(static_cast<intptr_t>(interval))) != 0) {
            g_testHoldsFrame.store(false);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "ir-mult device test thread create failed.");
            return 1;
        }
    }
    return 0;
}

} // namespace

int IRMULTDeviceTest_Start(int interval, IRMULTDEVINFO *info)
{
    static const char *const fn = "IRMULTDeviceTest_Start";
    if (interval <= 0 || !info) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "input invalid parameter");
        return 1;
    }
    // Refused while a test thread, a held HID frame or a pooled bulk frame remains from the last
    // run.
    if (IRMULTDeviceTest_StopStatus() != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "test thread still running");
        return 1;
    }
    // The test thread reads the frame path from g_com_szIRMultDevName and clears it on exit.
    if (!FindFrame(fn, g_com_szIRMultDevName, sizeof g_com_szIRMultDevName))
        return 1;
    char path[HID_DEV_NAME_LEN];
    CopyCString(path, sizeof path, g_com_szIRMultDevName);

    CONNECTINFO conn{};
    if (HID_GetBasicConnInfo(path, &conn) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get device basic info failed");
        return 1;
    }
    info->nBoardType = conn.boardType;

    HIDDevice dev;
    const int reportLen = dev.OpenHID(path);
    if (reportLen <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open (%s) failed", path);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "open (%s) OK", path);
    // The device is already closed whatever this returns; a failure code (1 or -1) is passed on
    // unchanged.
    if (const int failed = ReadFrameIdentity(fn, dev, path, reportLen, conn.boardType, info))
        return failed;

    // Cleared before any reader starts, since the test thread and the bulk workers stop as soon as
    // they see 1.
    g_com_nIRMultStop.store(0, std::memory_order_release);
    g_com_nIRMultConnStatus.store(1, std::memory_order_release);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "start test");

    if (StartTestReaders(fn, conn, interval) != 0)
        return 1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "ir-mult device test thread create OK.");
    SleepMs(250);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "start success");
    return 0;
}

int IRMULTDeviceTest_Stop()
{
    static const char *const fn = "IRMULTDeviceTest_Stop";
    // Set first: both the HID test thread and the bulk workers poll this flag.
    g_com_nIRMultStop.store(1, std::memory_order_release);
    // A bulk frame's reader would otherwise hold the frame until its silence
    // limit: it is asked to end now. A frame that got no reader is dropped
    // from the pool here, as nobody else would.
    const int comNo = g_bulkTestComNo.load();
    const int seq = g_bulkTestSeq.load();
    if (comNo > 0 && IsValidSeq(seq)) {
        bool ours = false;
        {
            std::lock_guard<PoolMutex> g(g_cPool.Lock());
            // Checked under the pool lock, so a slot that now holds another connection is neither
            // stopped nor disconnected.
            ours = g_cPool.Slot[seq] != -1 && g_cPool.ConInfo[seq].comNo == comNo;
            if (ours && g_bulkTestReader.load())
                ConnFlagStore(g_cPool.ConInfo[seq].nStopFlag, STOP_FLAG_STOP);
        }
        // A frame with a reader is left to end through its stop flag, and its record stays until
        // BulkFrameHeld finds it gone.
        if (ours && !g_bulkTestReader.load()) {
            Pub_BoardDisconnected(comNo);
            g_com_nIRMultConnStatus.store(0, std::memory_order_release);
        }
    }
    SleepMs(250);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get command to stop");
    return 0;
}

int IRMULTDeviceTest_StopStatus()
{
    // Busy while any of the three holds; BulkFrameHeld may also clear a bulk record that is
    // finished.
    return g_testThreadId.load() != 0 || g_testHoldsFrame.load() || BulkFrameHeld() ? 1 : 0;
}

int IRMULTDevLineTest_Start()
{
    static const char *const fn = "IRMULTDevLineTest_Start";
    // Only one line thread at a time.
    if (g_lineThreadId.load() != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "line test thread still running");
        return 1;
    }
    if (!FindFrame(fn, g_com_szIRMultLineName, sizeof g_com_szIRMultLineName))
        return 1;
    HIDDevice probe;
    // A trial open and close shows the device can be opened; the thread opens it again after the
    // 800 ms pause.
    if (probe.OpenHID(g_com_szIRMultLineName) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open (%s) failed", g_com_szIRMultLineName);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "open (%s) OK", g_com_szIRMultLineName);
    probe.CloseHID();
    SleepMs(800);
    // Cleared before the thread starts, otherwise its loop would end at once.
    g_com_nIRMultLineStop.store(0, std::memory_order_release);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "line test begin to start");
    if (VOS_CreateThread(&g_lineThreadId, &LineThreadEntry, nullptr) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "ir-mult device line test thread create failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "ir-mult device line test thread create OK.");
    SleepMs(250);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "start success");
    return 0;
}

int IRMULTDevLineTst_ThreadFn()
{
    static const char *const fn = "IRMULTDevLineTst_ThreadFn";
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread begin");
    char path[HID_DEV_NAME_LEN];
    CopyCString(path, sizeof path, g_com_szIRMultLineName);
    HIDDevice dev;
    const int reportLen = dev.OpenHID(path);
    if (reportLen <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open (%s) failed", path);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "open (%s) OK", path);
    SleepMs(250);
    // The mode is set 250 ms after the open.
    if (HID_WB_SetWorkMode(&dev, path, kWorkModeLine) != 0) {
        dev.CloseHID();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode T0=%d failed.", kWorkModeLine);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set ir-mult line test work mode OK");
    unsigned char report[HID_MAX_REPORT_LEN];
    // Each report goes to the hook; an empty read costs 1 ms.
    while (g_com_nIRMultLineStop.load(std::memory_order_acquire) != 1) {
        const int got = dev.ReadHID(report, reportLen);
        if (got <= 0) {
            SleepMs(1);
            continue;
        }
        if (DebugLogWanted(LOG_COM, LOG_LEVEL_DETAIL))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get (%s)", HexOf(report, got).constData());
        IRMULT_HandLineReport(report, got);
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "stopped");
    SleepMs(250);
    if (HID_WB_SetWorkMode(&dev, path, kWorkModeNoDriver) != 0)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode to no-driver(T0=%d) failed", kWorkModeNoDriver);
    dev.CloseHID();
    // The name is zeroed once the device is back in no-driver mode and closed.
    std::memset(g_com_szIRMultLineName, 0, sizeof g_com_szIRMultLineName);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread end");
    return 0;
}

int IRMULTDevLineTest_Stop()
{
    // Only sets the flag; the thread sees it once its current read returns.
    g_com_nIRMultLineStop.store(1, std::memory_order_release);
    WriteDebugLog(LOG_COM, "IRMULTDevLineTest_Stop", LOG_LEVEL_DETAIL, "called to stop...");
    return 0;
}

int IRMULTDeviceTest_SetIncr(const INCRINFO *incr)
{
    // Accepted only while the test thread's id is set; otherwise the status becomes -1.
    if (!incr || g_testThreadId.load() == 0) {
        g_com_nSetIncrStatus.store(-1, std::memory_order_release);
        return -1;
    }
    // The record is stored before the status turns 1, so the test thread, which acts only on 1,
    // reads it complete.
    g_com_stIncrInfo = *incr;
    g_com_nSetIncrStatus.store(1, std::memory_order_release);
    return 0;
}

int IRMULTDeviceTest_IncrStatus()
{
    // 1 while pending, -1 when refused, otherwise the result of sending the record.
    return g_com_nSetIncrStatus.load(std::memory_order_acquire);
}

void IRMULT_SetLineReportHook(IRMultLineReportHook hook)
{
    g_lineReportHook.store(hook, std::memory_order_release);
}

void IRMULT_HandLineReport(const unsigned char *report, int len)
{
    const IRMultLineReportHook hook = g_lineReportHook.load(std::memory_order_acquire);
    // A null report, a length of 0 or less, or no hook drops the report.
    if (hook && report && len > 0)
        hook(report, len);
}
