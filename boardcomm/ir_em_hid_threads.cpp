/*
 * The reader threads of the flash-protocol IR HID boards and of the EM HID boards, both built on
 * HidReaderSkeleton. Each sets the skeleton's start modes and end sleep, calls Start(), then
 * loops: serve a pending write-back, send what the board needs, run the pen-up timer, read one
 * report, decode it and hand the result to OnReport or, when nothing came, to OnSilence. The loop
 * ends when the pool slot asks to stop, a send fails, OnSilence says so or an EM2 board saved a
 * calibration, and End() follows every way out. IR pen-status requests arrive through the shared
 * atomic g_com_nIRHIDPenStatus.
 */
#include "boardcomm/ir_em_hid_threads.h"

#include <mutex>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/em_board.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_reader_common.h"
#include "boardcomm/hid_reader_skeleton.h"
#include "boardcomm/hid_report_parse.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/connect_pool.h"
#include "touch/pen_emulation.h"

namespace {

// Read length and heartbeat length of every IR report.
constexpr int kIRReportLen = 32;
constexpr int kHeartbeatEveryMs = 2000;
// The pen-up and silence times of each reader are handed to its skeleton: 40 and 6000 ms for IR,
// 80 and 8000 ms for EM.
constexpr int kIRPenUpMs = 40;
constexpr int kIRSilenceMs = 6000;
constexpr int kEMPenUpMs = 80;
constexpr int kEMSilenceMs = 8000;

// Runs the loop test and logs the exit line when the record asks to stop.
bool StillRunning(const HidReaderSkeleton &r, const char *fn, const char *fmt)
{
    // fmt takes the port number and the board's subType, in that order.
    if (r.Running())
        return true;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, fmt, r.ComNo(), r.Conn()->subType);
    return false;
}

} // namespace

int IRHID_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "IRHID_ThreadFn";
    HidReaderOptions options;
    // Boards of class 9 on this reader take no driver-mode command.
    if (conn && HidReader_PoolInt(g_cPool.GetSeq(conn->comNo), &CONNECTINFO::boardType) == BOARD_TYPE_TMCCD)
        options.startModes[0] = -1;
    options.endSleepMs = 250;
    HidReaderSkeleton r(fn, conn, kIRPenUpMs, kIRSilenceMs, options);
    // A positive Start() result is returned as 1, a negative one as 0, so only the first counts as
    // not started.
    const int start = r.Start();
    if (start != 0)
        return start > 0 ? 1 : 0;
    const int comNo = r.ComNo();
    int64_t lastHeartbeatTime = GetTickMs();
    // Set once the board sends IRHID_HEARTBEAT_REPLY: the reader then stops its own heartbeats,
    // answers the board's instead and waits on silence without a bound, until an IRHID_HEARTBEAT
    // report clears it.
    bool heartbeatReplyMode = false;
    bool running = StillRunning(r, fn, "[%d] Status changed, thread exit( %04x )");
    while (running) {
        HidReader_ServeWriteBack(r, fn);
        // An active heartbeat goes out when more than 2000 ms passed since the last one sent or
        // received.
        if (!heartbeatReplyMode && GetElapsedMs(lastHeartbeatTime) > kHeartbeatEveryMs) {
            if (HID_SendActiveHeartbeat(&r.Device(), r.Path(), kIRReportLen) != 0) {
                // The board is gone even if reads have not noticed yet.
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send active heartbeat failed");
                break;
            }
            lastHeartbeatTime = GetTickMs();
        }
        // Taking the request with exchange(-1) consumes it once; -1 means none is pending, and a
        // request stored during the switch waits for the next turn.
        const int status = g_com_nIRHIDPenStatus.exchange(-1);
        if (status != -1) {
            if (IRHID_SwitchPenStatus(&r.Device(), status, kIRReportLen) != 0)
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "IRHID_SwitchPenStatus(0x%02x) failed.", status);
            else
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "IRHID_SwitchPenStatus(%02x) OK", status);
        }
        r.PenUpAfterLastContact();
        unsigned char report[kIRReportLen] = {};
        const int n = r.Device().ReadHID(report, kIRReportLen);
        if (n > 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]Get data(%d):%02X %02X, g_nMouseRate = %d", comNo, n,
                          report[0], report[1], g_nMouseRate);
            if (report[0] == 0 && report[1] == 0) {
                SleepMs(1); // carries nothing and is no sign of life
            } else {
                float x = 0, y = 0;
                unsigned char rover = 0;
                int flag = 0;
                const int result = IRHID_PressXYPos(comNo, report, n, &x, &y, &flag, &rover);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]IRHID_PressXYPos return(%d), x[%f], y[%f]", comNo,
                              result, x, y);
                switch (result) {
                case IRHID_CONTACT:
                case IRHID_RELEASE:
                // Contact, release and rover or tray reports reach the skeleton alike; every other
                // result is reported with the first argument true.
                case IRHID_ROVER_OR_TRAY: r.OnReport(false, true); break;
                case IRHID_HEARTBEAT:
                    r.OnReport(true, false);
                    heartbeatReplyMode = false;
                    // A received heartbeat restarts the timer, so the reader sends its own only
                    // after 2000 ms without one.
                    lastHeartbeatTime = GetTickMs();
                    break;
                case IRHID_HEARTBEAT_REPLY:
                    r.OnReport(true, false);
                    heartbeatReplyMode = true;
                    if (HID_SendHeartbeat(&r.Device(), 1, kIRReportLen) != 0)
                        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send reply heartbeat failed");
                    break;
                default:
                    r.OnReport(true, false);
                    r.MarkPenUp(); // the report ends the stroke by itself
                    break;
                }
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one process data circle.", comNo);
            }
        } else if (!r.OnSilence(HidReader_WriteBackPending(r),
                                heartbeatReplyMode ? INT64_MAX
                                                   : kHeartbeatEveryMs + 1 - GetElapsedMs(lastHeartbeatTime))) {
            break;
        }
        running = StillRunning(r, fn, "[%d] Status changed, thread exit( %04x )");
    }
    // Drops a request left pending, so it is not applied by a later reader.
    g_com_nIRHIDPenStatus.store(-1);
    r.End();
    return 0;
}

int EMHID_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "EMHID_ThreadFn";
    // Without a record or a valid pool slot the reader returns before any skeleton is built.
    if (!conn)
        return 0;
    const int seq = g_cPool.GetSeq(conn->comNo);
    if (!IsValidSeq(seq))
        return 0;
    const int boardType = HidReader_PoolInt(seq, &CONNECTINFO::boardType);
    HidReaderOptions options;
    // Type 1 boards leave their own mode first; every EM board then takes
    // the EM driver mode.
    options.startModes[0] = boardType == BOARD_TYPE_EM ? HID_WORKMODE_NO_DRIVER : HID_WORKMODE_EM_DRIVER;
    options.startModes[1] = boardType == BOARD_TYPE_EM ? HID_WORKMODE_EM_DRIVER : -1;
    options.endSleepMs = 250;
    HidReaderSkeleton r(fn, conn, kEMPenUpMs, kEMSilenceMs, options);
    if (r.Start() != 0)
        return 0;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]HID_SetWorkMode T0=%d OK", r.ComNo(), HID_WORKMODE_EM_DRIVER);
    const int comNo = r.ComNo();
    // The read length depends on the board class; the buffer below is sized for the largest
    // report.
    const int len = HID_GetReportLen(boardType);
    FREQINFO windows;
    {
        // The frequency windows are copied once under the pool's lock, so later changes to the
        // slot are not seen by this reader.
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        windows = g_cPool.FreqInfo[seq];
    }
    bool running = StillRunning(r, fn, "[%d]Status changed, thread exit(%04x)");
    while (running) {
        if (HidReader_ServeWriteBack(r, fn) != WRITEBACK_NONE && boardType == BOARD_TYPE_EM2) {
            // This board takes a new calibration only on a fresh connection;
            // the scan connects it again.
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "emir2, need to re-connect after saving calibration");
            SleepMs(200);
            break;
        }
        r.PenUpAfterLastReport();
        unsigned char report[HID_MAX_REPORT_LEN] = {};
        const int n = r.Device().ReadHID(report, len);
        if (n > 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d] Get data(%d):%02X %02X, g_nMouseRate = %d", comNo, n,
                          report[3], report[4], g_nMouseRate);
            // A report without 0xFA in byte 3 is only logged; the skeleton is not told of it.
            if (report[3] != 0xFA) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d] Data type error(%02X[%02X])", comNo, report[3], 0xFA);
            } else {
                const int result = EMCOM_PressXYPos(comNo, report, n, &windows, boardType);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]EMCOM_PressXYPos return(%d)", comNo, result);
                // Result 10 is answered with a reply heartbeat and reported with the first
                // argument true; -1 is not reported at all.
                if (result == 10) {
                    r.OnReport(true, false);
                    EMHID_SendReplyHB(&r.Device(), comNo, len);
                } else if (result != -1) {
                    r.OnReport(false, false);
                }
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d] end one process data circle.", comNo);
            }
        } else if (!r.OnSilence(HidReader_WriteBackPending(r))) {
            break;
        }
        running = StillRunning(r, fn, "[%d]Status changed, thread exit(%04x)");
    }
    r.End();
    return 0;
}
