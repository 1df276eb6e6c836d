/*
 * Two HID reader threads built on HidReaderSkeleton: TMCCDHID_ThreadFn reads 32-byte reports and
 * CAPHID_ThreadFn reads 64-byte ones. Each loop serves a pending write-back, lets the skeleton
 * report a pen-up after the last contact, then reads one report, decodes it with
 * IRMULTHID_PressXYPos and answers a heartbeat with one of its own. An empty read goes to
 * OnSilence, which decides whether the loop continues; the loop also ends once the skeleton stops
 * running. End runs on every path after a successful Start. CAPHID_ThreadFn also takes the CAPLMD
 * device request.
 */
#include "boardcomm/tmccd_cap_threads.h"

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_reader_common.h"
#include "boardcomm/hid_reader_skeleton.h"
#include "boardcomm/irmult_hid.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/connect_pool.h"
#include "touch/pen_emulation.h"

namespace {

constexpr int kTmccdReportLen = 32;
constexpr int kCapReportLen = 64;
// Firmware that takes work-mode commands.
constexpr unsigned kTmccdModesSince = 0x20120815;
// Pen-up delay and silence limit handed to each reader's skeleton.
constexpr int kTmccdPenUpMs = 40;
constexpr int kTmccdSilenceMs = 6000;
constexpr int kCapPenUpMs = 80;
constexpr int kCapSilenceMs = 6000;

// True while the skeleton keeps running. Once it stops, logs the exit with the sub-type.
bool StillRunning(const HidReaderSkeleton &r, const char *fn)
{
    if (r.Running())
        return true;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] Status changed, thread exit( %04x )", r.ComNo(),
                  r.Conn()->subType);
    return false;
}

} // namespace

int TMCCDHID_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "TMCCDHID_ThreadFn";
    const int seq = conn ? g_cPool.GetSeq(conn->comNo) : -1;
    // The firmware id from the pool slot is compared unsigned. Above the constant, the reader
    // starts in the driver work mode and sets endNoDriver for the end.
    const bool takesModes = static_cast<unsigned>(HidReader_PoolInt(seq, &CONNECTINFO::nFirmwareId)) > kTmccdModesSince;
    HidReaderOptions options;
    options.beginSleepMs = 25;
    options.startModes[0] = takesModes ? HID_WORKMODE_DRIVER : -1;
    options.checkStartModes = false;
    options.endSleepMs = 250;
    options.endNoDriver = takesModes;
    HidReaderSkeleton r(fn, conn, kTmccdPenUpMs, kTmccdSilenceMs, options);
    const int start = r.Start();
    // A nonzero Start ends the thread without End: a positive result returns 1 and a negative one
    // returns 0.
    if (start != 0)
        return start > 0 ? 1 : 0;
    const int comNo = r.ComNo();
    // Class 9 reports carry two contact records, class 14 up to ten.
    const int boardType = HidReader_PoolInt(r.Seq(), &CONNECTINFO::boardType);
    bool running = StillRunning(r, fn);
    while (running) {
        HidReader_ServeWriteBack(r, fn);
        r.PenUpAfterLastContact();
        // Cleared whole before each read: records beyond the 32 report bytes read as empty.
        unsigned char report[IRMULT_REPORT_LEN] = {};
        const int n = r.Device().ReadHID(report, kTmccdReportLen);
        if (n > 0) {
            if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]Get data len[%d](%s)", comNo, n,
                              HexDump(report, kTmccdReportLen));
            // A report that starts with two zero bytes is treated as empty; the 1 ms sleep keeps
            // the loop from spinning.
            if (report[0] == 0 && report[1] == 0) {
                SleepMs(1);
            } else {
                const int result = IRMULTHID_PressXYPos(comNo, r.Seq(), report, boardType);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]IRMULTHID_PressXYPos return(%d)", comNo, result);
                // Heartbeat, contact, release and anything else map to OnReport flags. Release and
                // unknown results also mark the pen up, but only release calls Pub_PenLeftBoard.
                if (result == IRMULT_HEARTBEAT) {
                    r.OnReport(true, false);
                    if (HID_SendHeartbeat(&r.Device(), 0, kTmccdReportLen) != 0)
                        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send reply heartbeat failed");
                } else if (result == IRMULT_CONTACT) {
                    r.OnReport(false, true);
                } else if (result == IRMULT_RELEASE) {
                    // The board itself says the stroke has ended.
                    r.OnReport(true, false);
                    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, get PEN_LEFTUP");
                    Pub_PenLeftBoard(comNo, 0, 0, 0);
                    r.MarkPenUp();
                } else {
                    r.OnReport(true, false);
                    r.MarkPenUp();
                }
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one process data circle.", comNo);
            }
        } else if (!r.OnSilence(false)) {
            break; // a pending write-back is lost with the board
        }
        running = StillRunning(r, fn);
    }
    r.End();
    return 0;
}

int CAPHID_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "CAPHID_ThreadFn";
    HidReaderOptions options;
    options.endSleepMs = 250;
    HidReaderSkeleton r(fn, conn, kCapPenUpMs, kCapSilenceMs, options);
    const int start = r.Start();
    if (start != 0)
        return start > 0 ? 1 : 0;
    const int comNo = r.ComNo();
    bool running = StillRunning(r, fn);
    while (running) {
        HidReader_ServeWriteBack(r, fn);
        if (DevReq_IsMine(DEVREQ_CAPLMD, comNo)) {
            const int command = g_com_nCapSetLMDStatus.load();
            const int value = g_com_nCapSetLMDValue.load();
            // Command and value come from two atomics set with the request; the write's result is
            // not checked.
            HID_WriteFlashCapLMD(&r.Device(), r.Seq(), command, value);
            // The user interface only waits for the request to be taken.
            DevReq_Done(DEVREQ_CAPLMD, comNo, 0);
            r.WroteToBoard();
        }
        r.PenUpAfterLastContact();
        unsigned char report[kCapReportLen] = {};
        const int n = r.Device().ReadHID(report, kCapReportLen);
        if (n > 0) {
            if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]get data[%d]:(%s)", comNo, n, HexDump(report, n));
            if (report[0] == 0 && report[1] == 0) {
                SleepMs(1);
            } else {
                const int result = IRMULTHID_PressXYPos(comNo, r.Seq(), report, BOARD_TYPE_MULTI_IR);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]IRMULTHID_PressXYPos return(%d)", comNo, result);
                // Here every result goes through one OnReport call. Unlike the TMCCD reader, a
                // release gets no pen-left call or MarkPenUp.
                r.OnReport(result == IRMULT_HEARTBEAT, result == IRMULT_CONTACT);
                if (result == IRMULT_HEARTBEAT && HID_SendHeartbeat(&r.Device(), 0, kCapReportLen) != 0)
                    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send reply heartbeat failed");
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one process data circle.", comNo);
            }
        } else if (!r.OnSilence(HidReader_WriteBackPending(r))) {
            break;
        }
        running = StillRunning(r, fn);
    }
    r.End();
    return 0;
}
