/*
 * Turns the 64-byte reports of multi-point IR frames into heartbeats, control actions, rover
 * cursor moves and touch contacts, and runs the report-mode reader thread that feeds them.
 * IRMULTHID_ThreadFn builds a HidReaderSkeleton and hands IRMULTHID_PressXYPos to the shared
 * report loop as its parser. Between reports the loop calls ServeRequests, which carries out the
 * write-back, auto-calibration, sleep-interval and increment requests meant for this board. The
 * rover flag is shared state: control reports 03 09 01 and 03 09 02 set and clear it, and every
 * contact report reads it to choose cursor or contact delivery.
 */
#include "boardcomm/irmult_hid.h"

#include <mutex>
#include <string>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_reader_common.h"
#include "boardcomm/hid_reader_skeleton.h"
#include "boardcomm/hid_report_parse.h"
#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "platform/process_priority.h"
#include "qtuio/qtuio_server.h"
#include "qtuio/tuio_touch.h"
#include "touch/cal_mapping.h"
#include "touch/connect_pool.h"

// Written by control reports and read by every contact report of any board that uses this format.
std::atomic<unsigned char> g_com_nIRMultRoverFlag{0};

namespace {

constexpr unsigned char kStateContact = HID_TOUCH_CONTACT;
constexpr unsigned char kStateRelease = HID_TOUCH_RELEASE;
// The rover value is the character '0' (0x30), so it differs from the cleared value 0.
constexpr unsigned char kRoverOn = '0';
// Heartbeats are answered only when the frame's firmware id, taken unsigned, is strictly above
// this.
constexpr int kHeartbeatAnswerSince = 0x20120730;
constexpr int kPenUpMs = 80;
constexpr int kSilenceMs = 6000;

// Little-endian 16-bit value: bytes 0x34, 0x12 give 0x1234.
int Le16(const unsigned char *p)
{
    return p[0] | p[1] << 8;
}

// TUIO output is used only when it is enabled, the seq is valid and the pool slot is in use with
// normal status; the slot is read under the pool lock.
bool TuioRoute(int seq)
{
    if (g_nEnableTUIO != 1 || !IsValidSeq(seq))
        return false;
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    return g_cPool.IsUsed(seq) && ConnFlagLoad(g_cPool.ConInfo[seq].comStatus) == COM_STATUS_NORMAL;
}

} // namespace

// The first byte picks the kind: 0x02 is a heartbeat when byte 1 is 0x03, 0x03 is a control
// report, 0x01 is a contact report, and anything else is IRMULT_BAD, as is a null report or a
// negative comNo or boardType.
int IRMULTHID_PressXYPos(int comNo, int seq, const unsigned char *report, int boardType)
{
    static const char *const fn = "IRMULTHID_PressXYPos";
    if (!report || comNo < 0 || boardType < 0)
        return IRMULT_BAD;
    // TMCCD boards are read for two records only, all other boards for ten.
    const int maxContacts = boardType == BOARD_TYPE_TMCCD ? 2 : IRMULT_RECORDS;
    if (report[0] == 0x02)
        return report[1] == 0x03 ? IRMULT_HEARTBEAT : IRMULT_NOTHING;
    if (report[0] == 0x03) {
        if (report[1] == 0x09) {
            if (report[2] == 0x01) {
                g_com_nIRMultRoverFlag = kRoverOn;
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "rover begin");
            } else if (report[2] == 0x02) {
                g_com_nIRMultRoverFlag = 0;
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "rover end");
            }
        } else {
            HID_ServeControlReport(comNo, report, fn);
        }
        return IRMULT_NOTHING;
    }
    if (report[0] != 0x01)
        return IRMULT_BAD;

    // While the rover is on, the report is one cursor taken from bytes 3..6, and no contact
    // records are read.
    if (g_com_nIRMultRoverFlag == kRoverOn) {
        HID_DeliverCursor(CURSORDATA{comNo, 1, 8, Le16(report + 3), Le16(report + 5), 0, 0, 0, 0});
        return report[1] == kStateRelease ? IRMULT_RELEASE : IRMULT_CONTACT;
    }

    const bool tuio = TuioRoute(seq);
    TUIOTOUCHREPORT frame;
    TUIO_ClearReport(&frame);
    int net = 0;
    for (int k = 0; k < maxContacts; ++k) {
        // Record k starts at byte 1 + 6k and holds state, id, then x and y little-endian; the
        // tenth record ends at byte 60, inside the 64-byte report.
        const unsigned char *rec = report + 1 + 6 * k;
        // For example, record 3 with id 1 is skipped (3 > 2), while record 2 with id 1 is kept.
        const int id = rec[1];
        // A record stands at most one place after its id; anything else is
        // a stale or corrupt record.
        if (id >= maxContacts || k > id + 1)
            continue;
        const unsigned char state = rec[0];
        if (state != kStateContact && state != kStateRelease)
            continue;
        // Contacts count +1 and releases -1, so a report with one contact and one release still
        // returns IRMULT_CONTACT, and so does a report with no valid record.
        net += state == kStateContact ? 1 : -1;
        const int x = Le16(rec + 2);
        const int y = Le16(rec + 4);
        // TUIO cursors are the live contacts of the report, packed.
        HidReader_DeliverContact(comNo, id, state, x, y, tuio ? &frame : nullptr);
    }
    // The TUIO frame is sent once, after every record of the report has been delivered.
    if (tuio)
        g_cTuioServer.updateTouchPoints(frame.astPoint, frame.nCount);
    return net < 0 ? IRMULT_RELEASE : IRMULT_CONTACT;
}

bool IRMULTHID_IsLift(const unsigned char *report, int len)
{
    // Ten records of six bytes each, the same layout IRMULTHID_PressXYPos reads.
    return HidReader_AnyRecordLifted(report, len, IRMULT_RECORDS, 6);
}

namespace {

// Write-back is served first, then auto-calibration, sleep interval and increment, each only when
// the pending request belongs to this comNo; the global parameters are copied before the board is
// written.
void ServeRequests(HidReaderSkeleton &r, const char *fn)
{
    const int comNo = r.ComNo();
    const int seq = r.Seq();
    HidReader_ServeWriteBack(r, fn);
    if (DevReq_IsMine(DEVREQ_AUTOCALI, comNo)) {
        const AUTOCALIPARAM p = g_com_stAutoCaliParam;
        // The auto-calibration and increment results are reduced to 0 or -1; the sleep write's
        // result is passed on as it comes.
        DevReq_Done(DEVREQ_AUTOCALI, comNo, HID_SetAutoCalibrateInfo(&p, &r.Device(), seq) == 0 ? 0 : -1);
        r.WroteToBoard();
    }
    if (DevReq_IsMine(DEVREQ_SLEEP, comNo)) {
        const SLEEPINTERVAL interval = g_com_stSleepInterval;
        DevReq_Done(DEVREQ_SLEEP, comNo, HID_WriteFlashSleepInterval(&r.Device(), seq, &interval));
        r.WroteToBoard();
    }
    if (DevReq_IsMine(DEVREQ_INCR, comNo))
        DevReq_Done(DEVREQ_INCR, comNo, IRMULTHID_BulkSetIncrInfo(&r.Device()) == 0 ? 0 : -1);
}

} // namespace

int IRMULTHID_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "IRMULTHID_ThreadFn";
    std::string reason;
    // A failed raise is only logged, and the reader then runs at its normal priority.
    if (tavimo::platform::processPriority().raiseToRealtime(&reason))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set thread priority success");
    else
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set thread priority to realtime failed");
    HidReaderOptions options;
    options.endSleepMs = 250;
    HidReaderSkeleton r(fn, conn, kPenUpMs, kSilenceMs, options);
    // Release reports are the ones the device keeps when its ring is full.
    r.Device().SetMustKeep(&IRMULTHID_IsLift);
    const int start = r.Start();
    // A positive start result means the reader could not start and returns 1; a negative one
    // returns 0. In both cases End is not called.
    if (start != 0)
        return start > 0 ? 1 : 0;
    const int comNo = r.ComNo();
    // Read once at the start, so the heartbeat choice holds for the whole connection.
    const unsigned firmwareId = static_cast<unsigned>(HidReader_PoolInt(r.Seq(), &CONNECTINFO::nFirmwareId));
    HidReportLoop loop;
    loop.reportLen = IRMULT_REPORT_LEN;
    loop.parse = [&](const unsigned char *report) {
        // BOARD_TYPE_MULTI_IR makes the parser read all ten records; the seq is read again for
        // each report.
        return IRMULTHID_PressXYPos(comNo, r.Seq(), report, BOARD_TYPE_MULTI_IR);
    };
    loop.parseName = "IRMULTHID_PressXYPos";
    loop.heartbeat = IRMULT_HEARTBEAT;
    loop.contact = IRMULT_CONTACT;
    // Older firmware does not expect an answer.
    loop.answerHeartbeats = firmwareId > kHeartbeatAnswerSince;
    loop.serveRequests = [&] { ServeRequests(r, fn); };
    loop.writeBackPending = [&] { return HidReader_WriteBackPending(r); };
    HidReader_RunReportLoop(r, conn, fn, loop);
    r.End();
    return 0;
}
