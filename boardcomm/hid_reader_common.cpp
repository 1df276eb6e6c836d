/*
 * Shared helpers for the HID reader threads: pool reads taken under the pool lock, the calibration
 * write-back a reader serves for its own board, the hand-off of one touch record either to the
 * cursor pipeline or into a TUIO frame, and the report loop that drives a HidReaderSkeleton. Each
 * pass of the loop serves requests, checks the pen-up timeout, reads one report, parses it through
 * the HidReportLoop callbacks and tells the skeleton the result. When nothing arrives, OnSilence
 * decides whether to stay. The write-back copies the slot's points and count under the lock, then
 * writes to the device outside it.
 */
#include "boardcomm/hid_reader_common.h"

#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_reader_skeleton.h"
#include "boardcomm/hid_report_parse.h"
#include "foundation/cal_point.h"
#include "foundation/debug_log.h"
#include "qtuio/tuio_touch.h"
#include "touch/cal_mapping.h"
#include "touch/connect_pool.h"

int HidReader_PoolInt(int seq, int CONNECTINFO::*field)
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    // An invalid or unused slot reads as 0, so a caller cannot tell that case from a stored 0.
    return IsValidSeq(seq) && g_cPool.IsUsed(seq) ? g_cPool.ConInfo[seq].*field : 0;
}

bool HidReader_WriteBackPending(const HidReaderSkeleton &r)
{
    return SaveHIDCalibrateInfoToFlash_IsMine(r.Seq(), r.ComNo());
}

int HidReader_WriteBackOn(HIDDevice *device, int seq, int comNo, const char *fn)
{
    // When the pending write-back belongs to another board, the device is not touched; otherwise
    // the outcome always goes to SaveHIDCalibrateInfoToFlash_Done, which settles the pending
    // state.
    if (!SaveHIDCalibrateInfoToFlash_IsMine(seq, comNo))
        return WRITEBACK_NONE;
    CALPOINT points[CAL_POINT_COUNT];
    int writeCount = 0;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        std::memcpy(points, g_cPool.CalInfo[seq].Points, sizeof points);
        writeCount = g_cPool.ConInfo[seq].FlashUsedTimes;
    }
    // A failed write shows as failed: the user interface must not report a
    // calibration saved that the board does not hold.
    const int outcome =
        HID_WriteBackCal(device, seq, writeCount, CAL_POINT_COUNT, points) == 0 ? WRITEBACK_DONE : WRITEBACK_FAILED;
    SaveHIDCalibrateInfoToFlash_Done(seq, comNo, outcome);
    // Success logs at the detail level, a failure at the notice level.
    WriteDebugLog(LOG_COM, fn, outcome == WRITEBACK_DONE ? LOG_LEVEL_DETAIL : LOG_LEVEL_NOTICE,
                  "[%d]calibration write-back %s", comNo, outcome == WRITEBACK_DONE ? "done" : "failed");
    return outcome;
}

int HidReader_ServeWriteBack(HidReaderSkeleton &r, const char *fn)
{
    const int outcome = HidReader_WriteBackOn(&r.Device(), r.Seq(), r.ComNo(), fn);
    // A done and a failed write both reset the skeleton's clocks; WRITEBACK_NONE leaves them as
    // they were.
    if (outcome != WRITEBACK_NONE)
        r.WroteToBoard();
    return outcome;
}

void HidReader_DeliverContact(int comNo, int id, unsigned char state, int x, int y, TUIOTOUCHREPORT *frame)
{
    // Without a frame, every record goes to the pipeline as a contact or a lift; ids shift by one,
    // so record id 0 becomes pen 1.
    if (!frame) {
        const int penType = state == HID_TOUCH_CONTACT ? PEN_TYPE_CONTACT : PEN_TYPE_LIFT;
        HID_DeliverCursor(CURSORDATA{comNo, id + 1, penType, x, y, 0, 0, 0, 0});
        return;
    }
    // Lifts add nothing to a frame.
    if (state != HID_TOUCH_CONTACT)
        return;
    CALPOINT abs = {};
    // A nonzero mapping result drops the record.
    if (Pub_MapWBByCalInfo(comNo, x, y, &abs) != 0)
        return;
    // Coordinates are scaled by ABS_COORD_MAX, so abs.x at half of ABS_COORD_MAX gives 0.5.
    TUIO_AddContact(frame, id + 1, abs.x / float{ABS_COORD_MAX}, abs.y / float{ABS_COORD_MAX});
}

bool HidReader_AnyRecordLifted(const unsigned char *report, int len, int records, int stride)
{
    // Null, empty or non-0x01 reports count as having no lift.
    if (!report || len < 1 || report[0] != 0x01)
        return false;
    for (int k = 0; k < records; ++k) {
        // Record k's state byte sits at 1 + stride*k: stride 6 puts records 0, 1 and 2 at bytes 1,
        // 7 and 13, and the first state byte at or past len ends the scan.
        const int at = 1 + stride * k;
        if (at >= len)
            break;
        if (report[at] == HID_TOUCH_RELEASE)
            return true;
    }
    return false;
}

void HidReader_RunReportLoop(HidReaderSkeleton &r, CONNECTINFO *conn, const char *fn, const HidReportLoop &loop)
{
    const int comNo = r.ComNo();
    bool running = r.Running();
    if (!running)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] Status changed, thread exit( %04x )", comNo, conn->subType);
    while (running) {
        // Requests and the pen-up test come before the read, so a pen that went silent is lifted
        // even when no report arrives.
        loop.serveRequests();
        r.PenUpAfterLastContact();
        // Zeroed on each pass, so a short read leaves none of the previous report's bytes for
        // parse.
        unsigned char report[HID_MAX_REPORT_LEN] = {};
        const int n = r.Device().ReadHID(report, loop.reportLen);
        if (n > 0) {
            // The hex dump is built only when trace logging is wanted.
            if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]get data[%d]:(%s)", comNo, n, HexDump(report, n));
            const int result = loop.parse(report);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]%s return(%d)", comNo, loop.parseName, result);
            // A heartbeat refreshes the report time but leaves the pen state; any other result
            // puts the pen down.
            r.OnReport(result == loop.heartbeat, result == loop.contact);
            // A failed heartbeat reply is only logged, and the loop goes on.
            if (result == loop.heartbeat && loop.answerHeartbeats &&
                HID_SendHeartbeat(&r.Device(), 0, loop.reportLen) != 0)
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send reply heartbeat failed");
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one process data circle.", comNo);
        } else if (!r.OnSilence(loop.writeBackPending())) {
            break;
        }
        // The stop flag is checked again after every pass.
        running = r.Running();
        if (!running)
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] Status changed, thread exit( %04x )", comNo,
                          conn->subType);
    }
}
