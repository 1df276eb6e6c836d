/*
 * Runs the reader threads of composite EM+IR boards. EMIRHID_ThreadFn reads one HID interface
 * through HidReaderSkeleton and sends each report to the EM or the IR pipeline according to its
 * first byte. NEWEMIRHID_ThreadFn opens the record's own interface, probes the paired one, and
 * starts one HalfThread per available half, each on its own CONNECTINFO copy. It then watches
 * them: it lifts the pen once both halves go quiet, repoints the pool record when the IR half
 * ends, and on a stop drops the state word below 2 and waits for both halves before reporting the
 * board gone.
 */
#include "boardcomm/emir_hid_threads.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/em_board.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_reader_common.h"
#include "boardcomm/hid_reader_skeleton.h"
#include "boardcomm/irmult_hid.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "foundation/vos_thread.h"
#include "touch/connect_pool.h"
#include "touch/pen_emulation.h"
#include "touch/pub_board.h"

std::atomic<int> g_com_nNewEMIRIRRun{0};
std::atomic<int> g_com_nNewEMIREMRun{0};
std::atomic<int> g_com_nNewEMIRState{0};
std::atomic<int64_t> g_com_nNewEMIRLastTime{0};
// Starts at 1 so the coordinator lifts no pen before any half has reported one down.
std::atomic<int> g_com_nNewEMIRPenUp{1};
std::atomic<int> g_com_nNewEMIRHalf{-1};

namespace {

constexpr int kReportLen = 64;
// The pen-up delay and silence limit handed to HidReaderSkeleton for the single-interface board.
constexpr int kPenUpMs = 80;
constexpr int kSilenceMs = 6000;
// The board of two interfaces: the coordinator lifts the pen this long after
// the last report of either half.
constexpr int kHalvesPenUpMs = 80;
constexpr int kHalfSilenceMs = 6000;
// The longest time the coordinator waits for both halves to return before it reports the board
// gone anyway: two minutes.
constexpr int kHalfWaitMs = 120000;

// A nonzero flash-write mode counts as the burn dialog being open. That keeps silent readers alive
// and, at start, picks double work mode.
bool BurnDialogOpen()
{
    return g_nWriteFlashMode != 0;
}

} // namespace

int EMIRHID_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "EMIRHID_ThreadFn";
    HidReaderOptions options;
    options.startModes[0] = BurnDialogOpen() ? HID_WORKMODE_DOUBLE : HID_WORKMODE_EM_DRIVER;
    options.endSleepMs = 250;
    HidReaderSkeleton r(fn, conn, kPenUpMs, kSilenceMs, options);
    const int start = r.Start();
    // Only a Start result of 0 goes on into the read loop; a positive result returns 1 and a
    // negative one returns 0.
    if (start != 0)
        return start > 0 ? 1 : 0;
    const int comNo = r.ComNo();
    const int seq = r.Seq();
    // The frequency windows and board type are copied once under the pool lock, so this loop never
    // sees later changes to the pool's record.
    FREQINFO windows;
    int boardType;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        windows = g_cPool.FreqInfo[seq];
        boardType = g_cPool.ConInfo[seq].boardType;
    }
    auto running = [&] {
        if (r.Running())
            return true;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] status changed, thread exit( %04x )", comNo, conn->subType);
        return false;
    };
    bool run = running();
    while (run) {
        HidReader_ServeWriteBack(r, fn);
        // A calibration request switches the interface to double work mode. The request word is
        // cleared only after the switch succeeds.
        if (g_com_nMultiCalibrate.load() != 0) {
            if (HID_WB_SetWorkMode(&r.Device(), r.Path(), HID_WORKMODE_DOUBLE) != 0) {
                // Kept and tried again on the next pass.
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]set to double work mode T0=%d failed", comNo,
                              HID_WORKMODE_DOUBLE);
                run = running();
                continue;
            }
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]set to double mode OK", comNo);
            g_com_nMultiCalibrate.store(0);
        }
        r.PenUpAfterLastReport();
        unsigned char report[kReportLen] = {};
        const int n = r.Device().ReadHID(report, kReportLen);
        if (n > 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]Get data(%d):%02X %02X, g_nMouseRate = %d", comNo, n,
                          report[3], report[4], g_nMouseRate);
            int result;
            // A first byte of 0x80 marks an EM pen report; every other report goes to the IR
            // multi-touch pipeline with the multi-IR board type.
            if (report[0] == 0x80) {
                result = EMCOM_PressXYPos(comNo, report, n, &windows, boardType);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]EMCOM_PressXYPos return(%d)", comNo, result);
            } else {
                result = IRMULTHID_PressXYPos(comNo, seq, report, BOARD_TYPE_MULTI_IR);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]IRMULTHID_PressXYPos return(%d)", comNo, result);
            }
            // A result of 10 is a heartbeat: the skeleton is told so, and the heartbeat is
            // answered with a reply.
            r.OnReport(result == 10, false);
            if (result == 10)
                EMHID_SendReplyHB(&r.Device(), comNo, kReportLen);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one process data circle.", comNo);
        } else if (!r.OnSilence(HidReader_WriteBackPending(r) || BurnDialogOpen())) {
            break;
        }
        run = running();
    }
    r.End();
    return 0;
}

namespace {

enum class Half { IR, EM };

// Everything that differs between the two halves: the thread name used in logs, the half's run
// word, the work mode it sets and its log texts.
struct HalfDesc {
    const char *fn;
    std::atomic<int> &run;
    int driverMode;
    const char *beginLog, *endLog, *silentLog, *modeFailedLog, *noDriverFailedLog;
};

HalfDesc DescOf(Half h)
{
    if (h == Half::IR)
        return {"NEWEMIR_IRThreadFn",
                g_com_nNewEMIRIRRun,
                HID_WORKMODE_DRIVER,
                "IR Begin",
                "IR end",
                "[%d]ir long time no data",
                "[%d]set ir to driver mode failed",
                "[%d]set ir to no driver mode failed."};
    return {"NEWEMIR_EMThreadFn",
            g_com_nNewEMIREMRun,
            HID_WORKMODE_EM_DRIVER,
            "EM Begin",
            "EM end",
            "[%d]em long time no data",
            "[%d]set em to driver mode failed",
            "[%d]set em to no driver mode failed."};
}

// Body of both half threads. It owns the record copy for its whole life, opens the half's path,
// switches it to its driver mode and reads until the state word drops below 2 or the half stays
// silent. Each exit after the record check clears the half's run word, which is how the
// coordinator learns the half is gone.
int HalfThread(Half half, CONNECTINFO *owned)
{
    const HalfDesc d = DescOf(half);
    // Taken first so the copy is freed on every return path.
    std::unique_ptr<CONNECTINFO> copy(owned);
    if (!copy) {
        WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_ERROR, "invalid input parameter.");
        return 1;
    }
    const int comNo = copy->comNo;
    const int seq = g_cPool.GetSeq(comNo);
    if (!IsValidSeq(seq)) {
        WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_ERROR, "GetSeq return [%d] error.", seq);
        d.run = 0;
        return 1;
    }
    WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_DETAIL, "%s", d.beginLog);
    // The coordinator put this half's own path into the copy.
    char path[CONNECT_DEVICE_NAME_LEN] = {};
    // Copies one byte less than the buffer so path stays terminated.
    std::memcpy(path, copy->sDeviceName, sizeof path - 1);
    HIDDevice device;
    if (device.OpenHID(path) <= 0) {
        WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_ERROR, "failed to open(%s)", path);
        device.CloseHID();
        d.run = 0;
        return 1;
    }
    if (HID_WB_SetWorkMode(&device, path, d.driverMode) != 0) {
        device.CloseHID();
        WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_NOTICE, d.modeFailedLog, comNo);
        d.run = 0;
        return 1;
    }
    g_com_nEMIRThreadNum.fetch_add(1);
    FREQINFO windows;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        windows = g_cPool.FreqInfo[seq];
    }
    // Silence is measured from thread start until the first counted report.
    int64_t lastTime = GetTickMs();
    // Runs while the state word is 2 or more; the coordinator sets it to 1 to end both halves.
    while (g_com_nNewEMIRState.load() >= 2) {
        // The calibration belongs to the IR half.
        if (half == Half::IR && HidReader_WriteBackOn(&device, seq, comNo, d.fn) != WRITEBACK_NONE) {
            // A write-back in progress counts as activity, so a long calibration does not trip the
            // silence limit.
            lastTime = GetTickMs();
            g_com_nNewEMIRLastTime = lastTime;
        }
        unsigned char report[kReportLen] = {};
        const int n = device.ReadHID(report, kReportLen);
        if (n <= 0) {
            // Six seconds without a counted report ends the half and clears its run word so the
            // coordinator sees it gone. An open burn dialog suspends the limit.
            if (!BurnDialogOpen() && GetElapsedMs(lastTime) >= kHalfSilenceMs) {
                d.run = 0;
                WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_NOTICE, d.silentLog, comNo);
                break;
            }
            SleepMs(1);
            continue;
        }
        if (half == Half::IR) {
            // A report starting with two zero bytes is skipped without refreshing lastTime or the
            // pen state, so such reports still count as silence.
            if (report[0] == 0 && report[1] == 0)
                continue;
            WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_TRACE, "got [%s]", HexDump(report, n));
            // The report's own time, taken before the pipeline (and whatever
            // it wakes) sees the pen: the pen-up is timed from it.
            const int64_t arrived = GetTickMs();
            const int result = IRMULTHID_PressXYPos(comNo, seq, report, BOARD_TYPE_MULTI_IR);
            WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_TRACE, "[%d]IRMULTHID_PressXYPos return(%d)", comNo, result);
            lastTime = arrived;
            g_com_nNewEMIRLastTime = lastTime;
            // A heartbeat is answered and leaves the pen state alone. Any other result marks a pen
            // down, which the coordinator lifts 80 ms after the last report.
            if (result == IRMULT_HEARTBEAT)
                HID_SendHeartbeat(&device, 0, kReportLen);
            else
                g_com_nNewEMIRPenUp = 0;
        } else {
            WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_TRACE, "got [%s]", HexDump(report, n));
            const int64_t arrived = GetTickMs(); // as above
            const int result = EMCOM_PressXYPos(comNo, report, n, &windows, copy->boardType);
            WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_TRACE, "[%d]EMCOM_PressXYPos return(%d)", comNo, result);
            // A result of -1 is treated as no report: neither the time nor the pen state changes.
            if (result == -1) {
                SleepMs(1);
                continue;
            }
            lastTime = arrived;
            g_com_nNewEMIRLastTime = lastTime;
            if (result == 10)
                EMHID_SendReplyHB(&device, comNo, kReportLen);
            else
                g_com_nNewEMIRPenUp = 0;
        }
    }
    if (g_com_nNewEMIRState.load() < 2)
        WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_DETAIL, "[%d] status changed, thread exit( %04x )", comNo,
                      copy->subType);
    // Ended by the coordinator rather than by silence: leave the board as found.
    if (d.run.load() == 1 && HID_WB_SetWorkMode(&device, path, HID_WORKMODE_NO_DRIVER) != 0)
        WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_NOTICE, d.noDriverFailedLog, comNo);
    device.CloseHID();
    d.run = 0;
    WriteDebugLog(LOG_COM, d.fn, LOG_LEVEL_DETAIL, "%s", d.endLog);
    return 0;
}

// Adapters from the thread library's void-pointer entry to the half functions; each half's int
// result is returned as unsigned.
unsigned IRHalfEntry(void *arg)
{
    return static_cast<unsigned>(NEWEMIR_IRThreadFn(static_cast<CONNECTINFO *>(arg)));
}

unsigned EMHalfEntry(void *arg)
{
    return static_cast<unsigned>(NEWEMIR_EMThreadFn(static_cast<CONNECTINFO *>(arg)));
}

// Thread ids of the halves; both being 0 is taken to mean both halves have returned.
std::atomic<unsigned> g_irHalfThread{0};
std::atomic<unsigned> g_emHalfThread{0};

// Starts one half on its own copy of the record, which names the half's
// path; false when it could not.
bool StartHalf(const char *fn, std::atomic<unsigned> &id, VOS_THREAD_FN entry, const CONNECTINFO &rec,
               const QByteArray &path, const char *what)
{
    // Each half gets its own heap copy. After a successful create the thread owns and deletes it;
    // after a failed create it is deleted here.
    auto *copy = new CONNECTINFO(rec);
    std::memset(copy->sDeviceName, 0, sizeof copy->sDeviceName);
    // Clipped to one byte less than the field, leaving the zeroed last byte as the terminator.
    std::memcpy(copy->sDeviceName, path.constData(),
                static_cast<size_t>(std::min<int>(path.size(), CONNECT_DEVICE_NAME_LEN - 1)));
    if (VOS_CreateThread(&id, entry, copy) != 0) {
        delete copy;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s thread create failed.", what);
        return false;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "%s thread create success.", what);
    return true;
}

bool HalvesReturned()
{
    return g_irHalfThread.load() == 0 && g_emHalfThread.load() == 0;
}

// The halves run while the state is 2: it is set before they start. False
// when neither half runs.
bool StartHalves(const char *fn, const CONNECTINFO &rec, const QByteArray &irPath, const QByteArray &emPath)
{
    g_com_nNewEMIRState = 2;
    // A half starts only if the probe set its run word; a failed create clears the word again.
    if (g_com_nNewEMIRIRRun.load() == 1 && !StartHalf(fn, g_irHalfThread, &IRHalfEntry, rec, irPath, "ir"))
        g_com_nNewEMIRIRRun = 0;
    if (g_com_nNewEMIREMRun.load() == 1 && !StartHalf(fn, g_emHalfThread, &EMHalfEntry, rec, emPath, "em"))
        g_com_nNewEMIREMRun = 0;
    if (g_com_nNewEMIRIRRun.load() != 1 && g_com_nNewEMIREMRun.load() != 1)
        return false;
    // Only an IR record sets the single-half word here: 0 when only IR runs, 1 when only EM runs.
    // With both halves running the word keeps its value.
    if (rec.boardType == BOARD_TYPE_EMIR_IR) {
        if (g_com_nNewEMIREMRun.load() != 1)
            g_com_nNewEMIRHalf = 0;
        else if (g_com_nNewEMIRIRRun.load() != 1)
            g_com_nNewEMIRHalf = 1;
    }
    return true;
}

// Until the stop or both halves gone: lifts the pen the halves left down,
// and hands the record to the EM half when the IR half ends.
void WatchHalves(CONNECTINFO *conn, const char *fn, const CONNECTINFO &rec, int seq, const QByteArray &emPath)
{
    const int comNo = rec.comNo;
    for (;;) {
        // A stop flag below 2 drops the state word to 1, which ends both half loops.
        if (ConnFlagLoad(conn->nStopFlag) < 2) {
            g_com_nNewEMIRState = 1;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] status changed, thread exit( %04x )", comNo,
                          rec.subType);
            break;
        }
        // Example: with the pen down and the last report at tick 1000, the pen is lifted at tick
        // 1080 or on the first 5 ms pass after it, once for both halves.
        if (g_com_nNewEMIRPenUp.load() == 0 && GetElapsedMs(g_com_nNewEMIRLastTime.load()) >= kHalvesPenUpMs) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, emtime[%d], lastpenTime:%d", kHalvesPenUpMs,
                          static_cast<int>(g_com_nNewEMIRLastTime.load()));
            Pub_PenLeftBoard(comNo, 0, 0, 0);
            g_com_nNewEMIRPenUp = 1;
        }
        const bool irRun = g_com_nNewEMIRIRRun.load() == 1;
        const bool emRun = g_com_nNewEMIREMRun.load() == 1;
        if (!irRun && !emRun) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "em+ir disconnected");
            break;
        }
        // With the IR half gone, the pool record is repointed at the EM path, but only if the slot
        // still holds this board's comNo. This repeats on every pass while the IR half stays gone.
        if (!irRun) {
            g_com_nEMIRThreadNum = 1;
            g_com_nNewEMIRHalf = 1;
            std::lock_guard<PoolMutex> g(g_cPool.Lock());
            if (g_cPool.IsUsed(seq) && g_cPool.ConInfo[seq].comNo == comNo) {
                std::memset(g_cPool.ConInfo[seq].sDeviceName, 0, CONNECT_DEVICE_NAME_LEN);
                std::memcpy(g_cPool.ConInfo[seq].sDeviceName, emPath.constData(),
                            static_cast<size_t>(std::min<int>(emPath.size(), CONNECT_DEVICE_NAME_LEN - 1)));
            }
        } else if (!emRun) {
            g_com_nEMIRThreadNum = 1;
            g_com_nNewEMIRHalf = 0;
        }
        SleepMs(5);
    }
}

// Gives up after kHalfWaitMs and lets teardown go on even if a half is still running.
void WaitHalvesReturned(const char *fn)
{
    const int64_t waitStart = GetTickMs();
    while (!HalvesReturned()) {
        if (GetElapsedMs(waitStart) >= kHalfWaitMs) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "waiting too long...quit");
            break;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "waiting for sub thread to quit");
        SleepMs(10);
    }
}

} // namespace

int NEWEMIR_IRThreadFn(CONNECTINFO *copy)
{
    return HalfThread(Half::IR, copy);
}

int NEWEMIR_EMThreadFn(CONNECTINFO *copy)
{
    return HalfThread(Half::EM, copy);
}

int NEWEMIRHID_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "NEWEMIRHID_ThreadFn";
    if (!conn) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_ERROR, "invalid input parameter.");
        return 1;
    }
    CONNECTINFO rec;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        // The record is copied under the pool lock and used only from the copy, so later pool
        // edits do not change this connection's paths.
        rec = *conn;
    }
    const int comNo = rec.comNo;
    const int seq = g_cPool.GetSeq(comNo);
    if (!IsValidSeq(seq)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_ERROR, "GetSeq return [%d] error.", seq);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "emir main thread Begin");
    SleepMs(250);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "current board type[%d]", rec.boardType);

    const bool irRecord = rec.boardType == BOARD_TYPE_EMIR_IR;
    // The halves' paths, read once: the scan may pair boards anew meanwhile.
    const QByteArray own(rec.sDeviceName, static_cast<int>(strnlen(rec.sDeviceName, CONNECT_DEVICE_NAME_LEN)));
    // The map holds the paired interface: key 1 is read for an IR record and key 0 for an EM
    // record.
    const QByteArray second = g_com_mapNewEMIRDevName.value(irRecord ? 1 : 0).toLocal8Bit();
    // An EM record is paired only when the IR half is absent: its IR thread
    // then gets no path.
    const QByteArray irPath = irRecord ? own : QByteArray();
    const QByteArray emPath = irRecord ? second : own;
    HIDDevice first, other;
    // Failure path before the halves run: it resets the stop flag to idle, reports the board
    // disconnected and closes both devices.
    auto giveUp = [&] {
        ConnFlagStore(conn->nStopFlag, STOP_FLAG_IDLE);
        Pub_BoardDisconnected(comNo);
        g_com_nEMIRThreadNum = 0;
        first.CloseHID();
        other.CloseHID();
        return 1;
    };
    // Only EMIR_IR and EMIR_EM records are accepted. The first interface stays open until the end.
    if ((!irRecord && rec.boardType != BOARD_TYPE_EMIR_EM) || first.OpenHID(rec.sDeviceName) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]Open first hid failed.", comNo);
        return giveUp();
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]Open first board(%04x)OK.", comNo, rec.subType);

    // The first half is the record's own; the second is tried once.
    (irRecord ? g_com_nNewEMIRIRRun : g_com_nNewEMIREMRun) = 1;
    // The second interface is only probed: it is closed at once, and its half opens it again on
    // its own.
    if (other.OpenHID(second.constData()) > 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                      irRecord ? "[%d]Open second board(em) OK." : "[%d]Open second board(ir) OK.", comNo);
        (irRecord ? g_com_nNewEMIREMRun : g_com_nNewEMIRIRRun) = 1;
    } else {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE,
                      irRecord ? "[%d]Open second hid(em) failed." : "[%d]Open second hid(ir) failed.", comNo);
    }
    other.CloseHID();

    if (!StartHalves(fn, rec, irPath, emPath)) {
        g_com_nNewEMIRState = 0;
        return giveUp();
    }
    // A stop asked for while the halves were starting is kept.
    int idle = STOP_FLAG_IDLE;
    // A compare-exchange, so only an idle flag becomes running.
    __atomic_compare_exchange_n(&conn->nStopFlag, &idle, STOP_FLAG_RUNNING, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    // Fresh time and pen-up state, so the watcher lifts no pen left over from a previous
    // connection.
    g_com_nNewEMIRLastTime = GetTickMs();
    g_com_nNewEMIRPenUp = 1;

    WatchHalves(conn, fn, rec, seq, emPath);

    // Both halves must have returned before the board is reported gone: a
    // new connection of the same board starts new halves on the same words.
    g_com_nNewEMIRState = 1;
    WaitHalvesReturned(fn);
    // The shared words are reset only after the halves have returned or the wait has timed out.
    g_com_nEMIRThreadNum = 0;
    g_com_nNewEMIRHalf = -1;
    SleepMs(250);
    ConnFlagStore(conn->nStopFlag, STOP_FLAG_IDLE);
    g_com_nNewEMIRState = 1;
    Pub_BoardDisconnected(comNo);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] End(%04x)", comNo, rec.subType);
    first.CloseHID();
    return 0;
}
