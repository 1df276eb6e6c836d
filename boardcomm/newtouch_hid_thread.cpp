/*
 * Runs the reader thread for HID boards that speak touch protocol TOUCH_PROTOCOL_BOOTLOADER_FIRST
 * or TOUCH_PROTOCOL_BOOTLOADER_2015, and parses their 64-byte input reports. NEWTOUCHHID_ThreadFn
 * builds a HidReaderSkeleton and registers IRStdModuleHID_IsLift with the device. It then hands
 * HidReader_RunReportLoop a HidReportLoop whose callbacks are the parser, ServeRequests and
 * WriteBackPending. The parser sorts reports by their first byte and delivers each valid contact
 * record, also gathering the records into a TUIO frame when TUIO is on. ServeRequests answers the
 * user interface's pending requests in a fixed order and writes to the board through
 * g_stCommBoardInfo and the pool's calibration record.
 */
#include "boardcomm/newtouch_hid_thread.h"

#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/fu_bootloader.h"
#include "boardcomm/fw_bootloader.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_reader_common.h"
#include "boardcomm/hid_reader_skeleton.h"
#include "boardcomm/hid_report_parse.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "qtuio/qtuio_server.h"
#include "qtuio/tuio_touch.h"
#include "touch/cal_mapping.h"
#include "touch/connect_pool.h"

namespace {

const char *const kFn = "NEWTOUCHHID_ThreadFn";

// Given to HidReaderSkeleton as its pen-up and silence limits, in milliseconds.
constexpr int kPenUpMs = 80;
constexpr int kSilenceMs = 6000;

constexpr unsigned char kStateContact = HID_TOUCH_CONTACT;
constexpr unsigned char kStateRelease = HID_TOUCH_RELEASE;

// Gives -1 when the pool slot is not in use. A board that has left the pool then matches no
// protocol case, and its requests end as "nothing to write".
int TouchProtocolOf(int seq)
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    return g_cPool.IsUsed(seq) ? g_cPool.ConInfo[seq].touchprotocol : -1;
}

// The calibration write-back of this board: 0 written (or nothing to
// write for this protocol), -1 failed.
int WriteBackCalibration(HidReaderSkeleton &r, bool *wrote)
{
    // The points are copied under the pool lock so the device writes below run without holding it.
    CALPOINT points[CAL_POINT_COUNT];
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        std::memcpy(points, g_cPool.CalInfo[r.Seq()].Points, sizeof points);
    }
    *wrote = false;
    // Only the two bootloader protocols write. Any other protocol returns 0 with *wrote false, so
    // the request is answered as done.
    switch (TouchProtocolOf(r.Seq())) {
    case TOUCH_PROTOCOL_BOOTLOADER_FIRST:
        *wrote = true;
        return FW_SetFlashCalibrateInfo(&r.Device(), points) == 0 ? 0 : -1;
    case TOUCH_PROTOCOL_BOOTLOADER_2015:
        // Protocol 2015 keeps its points inside the general config, so the whole g_stCommBoardInfo
        // is written with the new points. Its other fields go out as currently held.
        for (int i = 0; i < CAL_POINT_COUNT; ++i) {
            g_stCommBoardInfo.points[i][0] = points[i].x;
            g_stCommBoardInfo.points[i][1] = points[i].y;
        }
        *wrote = true;
        return FU_WriteGeneralConfigToDevice(&r.Device(), g_stCommBoardInfo) == 0 ? 0 : -1;
    default: return 0;
    }
}

// The requests of the user interface this board serves, in their order.
void ServeRequests(HidReaderSkeleton &r)
{
    const int comNo = r.ComNo();
    const int seq = r.Seq();
    // Each request is checked on its own, so one call can serve several requests, always in this
    // order.
    if (SaveHIDCalibrateInfoToFlash_IsMine(seq, comNo)) {
        bool wrote = false;
        const int outcome = WriteBackCalibration(r, &wrote);
        // Done is called on failure too, so the waiting requester always gets an outcome.
        SaveHIDCalibrateInfoToFlash_Done(seq, comNo, outcome);
        WriteDebugLog(LOG_COM, kFn, outcome == 0 ? LOG_LEVEL_DETAIL : LOG_LEVEL_NOTICE, "[%d]calibration write-back %s",
                      comNo, outcome == 0 ? "done" : "failed");
        // WroteToBoard follows every attempted write, whether it succeeded or failed.
        if (wrote)
            r.WroteToBoard();
    }
    if (DevReq_IsMine(DEVREQ_AUTOCALI, comNo)) {
        // Auto-calibration applies only to protocol 2015. Its gains and offsets are copied from a
        // snapshot of g_com_stAutoCaliParam into the general config. Other protocols answer 0
        // without writing.
        if (TouchProtocolOf(seq) == TOUCH_PROTOCOL_BOOTLOADER_2015) {
            const AUTOCALIPARAM p = g_com_stAutoCaliParam;
            g_stCommBoardInfo.kx = p.kx;
            g_stCommBoardInfo.ky = p.ky;
            g_stCommBoardInfo.xoff = p.xoffset;
            g_stCommBoardInfo.yoff = p.yoffset;
            DevReq_Done(DEVREQ_AUTOCALI, comNo,
                        FU_WriteGeneralConfigToDevice(&r.Device(), g_stCommBoardInfo) == 0 ? 0 : -1);
            r.WroteToBoard();
        } else {
            DevReq_Done(DEVREQ_AUTOCALI, comNo, 0);
        }
    }
    if (DevReq_IsMine(DEVREQ_SLEEP, comNo)) {
        const SLEEPINTERVAL interval = g_com_stSleepInterval;
        // The sleep-interval write's own result is passed on unchanged as the request's outcome.
        DevReq_Done(DEVREQ_SLEEP, comNo, HID_WriteFlashSleepInterval(&r.Device(), seq, &interval));
        r.WroteToBoard();
    }
    if (DevReq_IsMine(DEVREQ_INCR, comNo))
        DevReq_Done(DEVREQ_INCR, comNo, IRMULTHID_BulkSetIncrInfo(&r.Device()) == 0 ? 0 : -1);
    if (DevReq_IsMine(DEVREQ_CAPLMD, comNo)) {
        // Each atomic is loaded once, so the log and the flash write use the same pair.
        const int command = g_com_nCapSetLMDStatus.load();
        const int value = g_com_nCapSetLMDValue.load();
        WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_DETAIL, " g_com_nCapSetLMDStatus:%d, g_com_nCapSetLMDValue:%d", command,
                      value);
        FW_WriteFlashCapLMD(&r.Device(), seq, command, value);
        // Only byte 0 is 1 and the rest are zero. A failure of this 0xE1 write is only logged, and
        // the request is always answered with 0.
        unsigned char data[64] = {0x01};
        if (FW_HID_DataWrite(&r.Device(), 0xE1, data, 64) != 0)
            WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_NOTICE, " Bootloader disconnect failed");
        DevReq_Done(DEVREQ_CAPLMD, comNo, 0);
        r.WroteToBoard();
    }
}

// Given to the report loop as writeBackPending: true while a calibration save for this board's seq
// and comNo is waiting.
bool WriteBackPending(const HidReaderSkeleton &r)
{
    return SaveHIDCalibrateInfoToFlash_IsMine(r.Seq(), r.ComNo());
}

} // namespace

// Byte 0 selects the report kind. 0x02 is a heartbeat only when byte 1 is 0x03, else nothing. 0x03
// is a control report, served and answered with nothing. 0x01 carries contacts. Anything else, a
// null report or a negative comNo gives IRSTD_BAD.
int IRStdModuleHID_PressXYPos(int comNo, int seq, const unsigned char *report)
{
    static const char *const fn = "IRStdModuleHID_PressXYPos";
    if (!report || comNo < 0)
        return IRSTD_BAD;
    if (report[0] == 0x02)
        return report[1] == 0x03 ? IRSTD_HEARTBEAT : IRSTD_NOTHING;
    if (report[0] == 0x03) {
        HID_ServeControlReport(comNo, report, fn);
        return IRSTD_NOTHING;
    }
    if (report[0] != 0x01)
        return IRSTD_BAD;

    bool tuio = false;
    // TUIO mode needs g_nEnableTUIO at 1 plus a valid, used slot whose status is normal. It is
    // checked once per report under the pool lock.
    if (g_nEnableTUIO == 1 && IsValidSeq(seq)) {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        tuio = g_cPool.IsUsed(seq) && ConnFlagLoad(g_cPool.ConInfo[seq].comStatus) == COM_STATUS_NORMAL;
    }
    TUIOTOUCHREPORT frame;
    TUIO_ClearReport(&frame);
    int net = 0;
    for (int k = 0; k < IRSTD_RECORDS; ++k) {
        // Record k spans bytes 1+10k to 10+10k, so record 5 ends at byte 60 of the 64. Its layout
        // is state, id, x low, x high, y low, y high.
        const unsigned char *rec = report + 1 + 10 * k;
        const unsigned char state = rec[0];
        // Records with any other state byte are empty slots.
        if (state != kStateContact && state != kStateRelease)
            continue;
        const int id = rec[1];
        if (id >= IRSTD_MAX_CONTACT_ID) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   penID:%d, too large", id);
            continue;
        }
        // Little-endian: bytes 0x34 then 0x12 give x = 0x1234 = 4660.
        const int x = rec[2] | rec[3] << 8;
        const int y = rec[4] | rec[5] << 8;
        // Counts contacts minus releases. For example, two contacts and one release give 1.
        net += state == kStateContact ? 1 : -1;
        // TUIO carries ids 0..9; a lifted contact is one that is no longer
        // in the frame.
        if (!tuio || id < TUIO_MAX_TOUCH_POINTS)
            HidReader_DeliverContact(comNo, id, state, x, y, tuio ? &frame : nullptr);
    }
    // Sent for every contact report in TUIO mode, even when no record reached the frame.
    if (tuio)
        g_cTuioServer.updateTouchPoints(frame.astPoint, frame.nCount);
    // Only a negative net gives IRSTD_RELEASE. A report with no valid record has net 0 and answers
    // IRSTD_CONTACT.
    return net < 0 ? IRSTD_RELEASE : IRSTD_CONTACT;
}

bool IRStdModuleHID_IsLift(const unsigned char *report, int len)
{
    // Checks the same six 10-byte records as the parser.
    return HidReader_AnyRecordLifted(report, len, IRSTD_RECORDS, 10);
}

int NEWTOUCHHID_ThreadFn(CONNECTINFO *conn)
{
    HidReaderSkeleton r(kFn, conn, kPenUpMs, kSilenceMs);
    // The keep rule is set before Start, so it holds from the first report read.
    r.Device().SetMustKeep(&IRStdModuleHID_IsLift);
    const int start = r.Start();
    // A positive Start result becomes the thread's 1; a negative one ends it quietly with 0.
    if (start != 0)
        return start > 0 ? 1 : 0;
    const int comNo = r.ComNo();
    HidReportLoop loop;
    loop.reportLen = IRSTD_REPORT_LEN;
    // r.Seq() is read on each report rather than once at start.
    loop.parse = [&](const unsigned char *report) { return IRStdModuleHID_PressXYPos(comNo, r.Seq(), report); };
    loop.parseName = "IRStdModuleHID_PressXYPos";
    loop.heartbeat = IRSTD_HEARTBEAT;
    loop.contact = IRSTD_CONTACT;
    loop.answerHeartbeats = true;
    loop.serveRequests = [&] { ServeRequests(r); };
    loop.writeBackPending = [&] { return WriteBackPending(r); };
    // The loop returns when the board stops or is lost; End then closes the skeleton.
    HidReader_RunReportLoop(r, conn, kFn, loop);
    r.End();
    return 0;
}
