// The control threads of frames in bulk mode.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/ir_tube_geometry.h"
#include "boardcomm/irmult_bulk.h"
#include "boardcomm/irmult_hid.h"
#include "boardcomm/libusb_device.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "foundation/vos_thread.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/bulk_buffer.h"
#include "touch/irengine/pcb_design.h"
#include "touch/pub_board.h"

namespace {

// The board type passed to IRMULTHID_PressXYPos for each HID report that is not filtered out.
constexpr int kBoardTypeOfReports = 8;
// Name of a design as the record carries it (the firmware name of the frame).
constexpr int kFirmwareNameOffset = 16; // in BomText
// The name is copied into m_firmwareName with a terminator at index 20, so a name that fills all
// 20 bytes is still terminated.
constexpr int kFirmwareNameLen = 20;

// Mode records of the three data modes: simple full data, baseline full
// data, difference data.
const unsigned char kModeRecord[3][4] = {{0x00, 0x00, 0x00, 0x00}, {0x01, 0x00, 0x1E, 0x00}, {0x02, 0x00, 0x1E, 0x00}};
// Indexed like kModeRecord; used only for the log line of a mode switch.
const char *const kModeText[3] = {"simple full data", "benchmark full data", "diff data"};

// Adapts the worker functions to the VOS thread signature; the argument is the connection record.
unsigned RcvThread(void *arg)
{
    return static_cast<unsigned>(IRMULTLIBUSBRcv_ThreadFn(static_cast<CONNECTINFO *>(arg)));
}

unsigned ProcThread(void *arg)
{
    return static_cast<unsigned>(IRMULTLIBUSBProc_ThreadFn(static_cast<CONNECTINFO *>(arg)));
}

// Holds one frame's control-thread state. The order is Begin, then Open and one of the set-ups,
// then RoundFits, then Run; GiveUp is used when a step fails before Run. m_seq and m_firmwareName
// are public so the thread functions can read them.
class BulkControl {
public:
    BulkControl(const char *fn, CONNECTINFO *conn) : m_fn(fn), m_conn(conn) {}

    // Argument and slot checks, "Begin" and the start-up wait. false: return 1.
    bool Begin()
    {
        if (!m_conn) {
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_ERROR, "invalid input parameter.");
            return false;
        }
        {
            // The record's fields are copied under the pool lock so they come from one consistent
            // state. The path is terminated at its last byte even if the record's is not.
            std::lock_guard<PoolMutex> g(g_cPool.Lock());
            m_comNo = m_conn->comNo;
            m_subType = m_conn->subType;
            std::memcpy(m_path, m_conn->sDeviceName, sizeof m_path);
            m_path[sizeof m_path - 1] = '\0';
            std::memcpy(m_firmwareName, m_conn->BomText + kFirmwareNameOffset, kFirmwareNameLen);
            m_firmwareName[kFirmwareNameLen] = '\0';
        }
        // The slot index selects the engine, the ring and the per-slot bulk words; -1 stays until
        // this succeeds.
        m_seq = g_cPool.GetSeq(m_comNo);
        // Slots 0..7 only: each has its engine slot and its bulk words.
        if (!IsValidSeq(m_seq) || m_seq >= IR_SLOT_NUM) {
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_ERROR, "GetSeq return [%d] error.", m_seq);
            return false;
        }
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "Begin");
        SleepMs(250);
        return true;
    }

    bool Open()
    {
        if (m_device.OpenHID(m_path) <= 0) {
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]Open hid(%s) failed.", m_comNo, m_path);
            m_device.CloseHID();
            return false;
        }
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "[%d]Open hid (type:%04x)OK.", m_comNo, m_subType);
        return true;
    }

    // The board is given up before its threads ran: closed, stopped,
    // disconnected.
    int GiveUp(int result)
    {
        m_device.CloseHID();
        ConnFlagStore(m_conn->nStopFlag, STOP_FLAG_IDLE);
        Pub_BoardDisconnected(m_comNo);
        return result;
    }

    // Tube tables from the board's flash; false after the last attempt.
    bool SetUpFromFlash()
    {
        // Each attempt must both read the flash configuration and get a nonzero FinishSet, with 60
        // ms between attempts. m_workMode is set only on success, and TestRead depends on it.
        CBaseInfo &engine = g_cBaseInfo[m_seq];
        for (int attempt = 0; attempt < IRBULK_SETUP_TRIES; ++attempt) {
            int mode = 0;
            if (HID_GetFlashIRTubConfigInfo(&m_device, m_comNo, &mode) != 0) {
                SleepMs(60);
                continue;
            }
            engine.SetWorkMode(mode);
            if (engine.FinishSet(m_seq) == 0) {
                SleepMs(60);
                continue;
            }
            m_workMode = mode;
            return true;
        }
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]fetch irtube config failed too much", m_comNo);
        return false;
    }

    // Tube tables from the named design of the catalogue. false when the
    // design is not in the catalogue or does not fit the engine: the tables
    // are then never built from an unfilled record.
    bool SetUpFromDesign(const char *name, bool withGains)
    {
        // Heap-allocated and owned by unique_ptr, so it is freed on every return.
        std::unique_ptr<PCBDESIGNINFO> design(new PCBDESIGNINFO());
        if (g_cPcbDesign.GetParam(name, design.get()) != 1) {
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]pcb design (%s) not available", m_comNo, name);
            return false;
        }
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "sndernum[%d], rcvernum[%d], name(%s)", design->sndNum,
                      design->rcvNum, name);
        if (HID_GetIRTubConfigInfoFromPcbdesign(design.get(), m_seq) != 0) {
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]pcb design (%s) refused", m_comNo, name);
            return false;
        }
        if (withGains)
            HandOverGains();
        // FinishSet's result is only logged; the design set-up reports success either way.
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "finishset return[%d]", g_cBaseInfo[m_seq].FinishSet(m_seq));
        return true;
    }

    void HandOverGains()
    {
        // A copy of the global increment info is taken, so all four gains come from one read.
        const INCRINFO incr = g_com_stIncrInfo;
        g_cBaseInfo[m_seq].SetGain(incr.nGain[0], incr.nGain[1], incr.nGain[2], incr.nGain[3]);
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "set gain[%d %d %d %d]", incr.nGain[0], incr.nGain[1],
                      incr.nGain[2], incr.nGain[3]);
    }

    // A scan round must fit the receiver's buffer.
    bool RoundFits() const
    {
        // For example, 2 packs are refused, while 1000 packs make 64000 bytes, exactly the
        // receiver's buffer.
        const int packs = g_cBaseInfo[m_seq].GetBulkPackNum();
        if (packs >= IRBULK_MIN_PACKS && packs <= IRBULK_MAX_PACKS)
            return true;
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]scan round of %d packets refused", m_comNo, packs);
        return false;
    }

    // Only for work modes 0 and 1. Opens libusb on the HID path, logs one 64-byte read and closes
    // it again; the result does not affect the start. Close is called even when the open failed.
    void TestRead()
    {
        if (m_workMode != 0 && m_workMode != 1)
            return;
        LIBUSBDevice usb;
        if (usb.Open(m_path) >= 1) {
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "open libusb OK");
            unsigned char buf[64] = {};
            const int n = usb.Read(buf, 64);
            if (n > 0)
                WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "libusb read[%d](%s)", n, HexDump(buf, n));
            else
                WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "libusb read failed");
        }
        usb.Close();
    }

    // Bulk mode, the two workers and the loop; 0.
    int Run(int silenceMs)
    {
        m_silenceMs = silenceMs;
        if (HID_WB_SetWorkMode(&m_device, m_path, HID_WORKMODE_RAW_DATA) != 0) {
            GiveUp(0);
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]set to bulk transport mode(T0=%d) failed", m_comNo,
                          HID_WORKMODE_RAW_DATA);
            return 0;
        }
        // A stop asked for while the thread was starting is kept.
        int idle = STOP_FLAG_IDLE;
        // When a stop was asked for, the compare fails, Running() is false and the loop is
        // skipped, but End still runs to restore the mode and join the workers.
        __atomic_compare_exchange_n(&m_conn->nStopFlag, &idle, STOP_FLAG_RUNNING, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE);
        // Stamped before the workers start, so the silence timer counts from now and not from an
        // older round.
        Stamp();
        // A failed thread creation is only logged; the loop still runs, and JoinWorkers later
        // waits on that slot's identifier.
        const bool rcv = VOS_CreateThread(&g_com_anBulkRcvThreadId[m_seq], &RcvThread, m_conn) == 0;
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "%s",
                      rcv ? "create receiver thread OK" : "create receiver thread failed");
        const bool proc = VOS_CreateThread(&g_com_anBulkProcThreadId[m_seq], &ProcThread, m_conn) == 0;
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "%s",
                      proc ? "create process thread OK" : "create process thread failed");

        if (!Running()) {
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "[%d] Status changed, thread exit( %04x )", m_comNo,
                          m_subType);
            g_com_nIRMultConnStatus.store(0);
        }
        while (Running()) {
            if (!Pass())
                break;
            if (!Running()) {
                WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "[%d] Status changed, thread exit( %04x )", m_comNo,
                              m_subType);
                g_com_nIRMultConnStatus.store(0);
            }
        }
        End();
        return 0;
    }

private:
    bool Running() const { return ConnFlagLoad(m_conn->nStopFlag) >= STOP_FLAG_RUNNING; }
    void Stamp() { g_com_nBulkLastRcvTime[m_seq].store(GetTickMs(), std::memory_order_release); }

    // One pass of the loop; false when the frame is to be given up.
    bool Pass()
    {
        // The calibration points and the flash use count are copied under the pool lock and
        // written without holding it. The stamp afterwards keeps the write's duration from
        // counting as silence.
        const bool writeBack = SaveHIDCalibrateInfoToFlash_IsMine(m_seq, m_comNo);
        if (writeBack) {
            CALPOINT points[CAL_POINT_COUNT];
            int writeCount;
            {
                std::lock_guard<PoolMutex> g(g_cPool.Lock());
                std::memcpy(points, g_cPool.CalInfo[m_seq].Points, sizeof points);
                writeCount = g_cPool.ConInfo[m_seq].FlashUsedTimes;
            }
            const int r = HID_WriteBackCal(&m_device, m_seq, writeCount, CAL_POINT_COUNT, points);
            SaveHIDCalibrateInfoToFlash_Done(m_seq, m_comNo, r == 0 ? 0 : -1);
            Stamp();
        }

        const int64_t last = g_com_nBulkLastRcvTime[m_seq].load(std::memory_order_acquire);
        // For example, with m_silenceMs at 2000 and the last stamp 2100 ms ago, the frame is given
        // up unless a calibration save for it is still pending, in which case the timer restarts.
        if (GetElapsedMs(last) >= m_silenceMs) {
            if (SaveHIDCalibrateInfoToFlash_IsMine(m_seq, m_comNo)) {
                Stamp();
                return true;
            }
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d] End(%04x), long time no data!!", m_comNo, m_subType);
            ResetUnlessTestStopped();
            return false;
        }

        // The sleep interval is copied from the global and written to flash; the pass is stamped
        // afterwards.
        if (DevReq_IsMine(DEVREQ_SLEEP, m_comNo)) {
            const SLEEPINTERVAL interval = g_com_stSleepInterval;
            DevReq_Done(DEVREQ_SLEEP, m_comNo, HID_WriteFlashSleepInterval(&m_device, m_seq, &interval));
            Stamp();
        }
        // Any nonzero result from the increment write is reported as -1.
        if (DevReq_IsMine(DEVREQ_INCR, m_comNo))
            DevReq_Done(DEVREQ_INCR, m_comNo, IRMULTHID_BulkSetIncrInfo(&m_device) == 0 ? 0 : -1);

        if (!SwitchDataMode())
            return false;

        unsigned char report[HID_MAX_REPORT_LEN] = {};
        const int n = m_device.ReadHID(report, HID_MAX_REPORT_LEN);
        if (n <= 0) {
            SleepMs(1);
            return true;
        }
        Stamp();
        if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_TRACE, "[%d]get data[%d]:(%s)", m_comNo, n, HexDump(report, n));
        // Reports matching this status pattern, or beginning 01 07 or 01 04, are dropped before
        // IRMULTHID_PressXYPos.
        static const unsigned char kBulkStatus[6] = {0x05, 0x08, 0x01, 0x08, 0x08, 0x08};
        if (std::memcmp(report, kBulkStatus, sizeof kBulkStatus) == 0 ||
            (report[0] == 0x01 && (report[1] == 0x07 || report[1] == 0x04))) {
            // The board's own status, or touches of its own: the touches
            // come from the engine.
            SleepMs(1);
            return true;
        }
        const int r = IRMULTHID_PressXYPos(m_comNo, m_seq, report, kBoardTypeOfReports);
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_TRACE, "[%d]IRMULTHID_PressXYPos return(%d)", m_comNo, r);
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_TRACE, "[%d]end one process data circle.", m_comNo);
        return true;
    }

    // Carries the engine's data mode to the board. The pending switch is
    // cleared only when the board took it; after IRBULK_SWITCH_TRIES refusals
    // in a row the frame is given up. false then.
    bool SwitchDataMode()
    {
        // Ring statuses 3, 4 and 5 select index 0, 1 and 2 of kModeRecord; e.g. status 4 sends
        // record 1, logged as benchmark full data. Any other status needs no switch.
        CBulkBuffer &ring = g_cBulkBuffer[m_seq];
        const int s = ring.GetStatus();
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_TRACE, "get status [%d]", s);
        if (s < 3 || s > 5)
            return true;
        const int r = IRMULTHID_BulkSwitchMode(&m_device, kModeRecord[s - 3]);
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "switch to %s mode return(%d)", kModeText[s - 3], r);
        if (r == 0) {
            // Reset on success, so only refusals in a row count: nine refusals and a success start
            // over, while the tenth refusal in a row gives the frame up.
            m_switchFailures = 0;
            // Cleared only for the status that was sent: a new status the
            // engine asked for meanwhile stays pending.
            if (ring.GetStatus() == s)
                ring.nSwitchPending.store(0, std::memory_order_relaxed);
            return true;
        }
        if (++m_switchFailures < IRBULK_SWITCH_TRIES)
            return true;
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]data mode switch failed %d times", m_comNo,
                      m_switchFailures);
        return false;
    }

    void ResetUnlessTestStopped()
    {
        // A stopped frame test leaves the firmware running without a reset.
        if (g_com_nIRMultStop.load() == 1)
            return;
        HID_ResetFirmware(&m_device);
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]End(%04x)reset firmware", m_comNo, m_subType);
        SleepMs(500);
    }

    // Waits for the slot's receiver and process threads to return.
    bool JoinWorkers()
    {
        // Polls until both workers have cleared their identifiers, giving up after IRBULK_JOIN_MS.
        const int64_t start = GetTickMs();
        for (;;) {
            if (g_com_anBulkRcvThreadId[m_seq].load() == 0 && g_com_anBulkProcThreadId[m_seq].load() == 0)
                return true;
            if (GetElapsedMs(start) >= IRBULK_JOIN_MS)
                return false;
            // A real pause as well: on a test clock the program's time
            // does not wait for the workers.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            SleepMs(1);
        }
    }

    void End()
    {
        // Order: no-driver mode, receiver stop, HID close, idle flag, join the workers, then
        // report the disconnect. The slot is given back only after the join or its timeout.
        SleepMs(250);
        if (HID_WB_SetWorkMode(&m_device, m_path, HID_WORKMODE_NO_DRIVER) != 0)
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]set to no driver mode(T0=%d) failed", m_comNo,
                          HID_WORKMODE_NO_DRIVER);
        SleepMs(250);
        g_com_nBulkRcvStop[m_seq].store(1, std::memory_order_release);
        m_device.CloseHID();
        ConnFlagStore(m_conn->nStopFlag, STOP_FLAG_IDLE);
        // The workers use the slot's engine and the pool record: the slot is
        // given back only once they have returned.
        if (!JoinWorkers())
            WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]receiver or process thread still running after %d ms",
                          m_comNo, IRBULK_JOIN_MS);
        Pub_BoardDisconnected(m_comNo);
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "[%d] End(%04x)", m_comNo, m_subType);
        // After a frame-test stop, the global returns to -1 (normal operation) after 500 ms.
        if (g_com_nIRMultStop.load() == 1) {
            SleepMs(500);
            g_com_nIRMultStop.store(-1);
        }
        g_com_nIRMultConnStatus.store(0);
    }

public:
    const char *m_fn;
    CONNECTINFO *m_conn;
    int m_comNo = 0;
    int m_subType = 0;
    int m_seq = -1;
    int m_workMode = 0;
    int m_silenceMs = IRBULK_SILENCE_MS;
    int m_switchFailures = 0;
    char m_path[CONNECT_DEVICE_NAME_LEN] = {};
    char m_firmwareName[kFirmwareNameLen + 1] = {};
    HIDDevice m_device;
};

} // namespace

// Opens HID first, then builds the tables either from flash (SetUpFromFlash plus HandOverGains) or
// from the configured design with gains. The design path allows 30 s of silence instead of 2 s.
int IRMULTCtrlHID_ThreadFn(CONNECTINFO *conn)
{
    BulkControl c("IRMULTCtrlHID_ThreadFn", conn);
    if (!c.Begin())
        return 1;
    if (!c.Open())
        return c.GiveUp(1);
    int silence = IRBULK_SILENCE_MS;
    if (g_nUsePcbCfg == 0) {
        if (!c.SetUpFromFlash())
            return c.GiveUp(1);
        c.HandOverGains();
    } else {
        char name[sizeof g_szPcbCfgName];
        // Copies the configured name into a local, terminated buffer of the same size.
        std::snprintf(name, sizeof name, "%s", g_szPcbCfgName);
        if (!c.SetUpFromDesign(name, true))
            return c.GiveUp(1);
        silence = IRBULK_PCB_SILENCE_MS;
    }
    if (!c.RoundFits())
        return c.GiveUp(1);
    g_com_nBulkRcvStop[c.m_seq].store(0, std::memory_order_release);
    c.TestRead();
    return c.Run(silence);
}

// Builds the tables from a design before opening HID, without gains, and always uses 2 s of
// silence. The name buffer holds 21 bytes, so a configured name is cut to 20 characters.
int IRMCtrlBulk_ThreadFn(CONNECTINFO *conn)
{
    BulkControl c("IRMCtrlBulk_ThreadFn", conn);
    if (!c.Begin())
        return 1;
    char name[sizeof c.m_firmwareName];
    if (g_nUsePcbCfg == 1)
        std::snprintf(name, sizeof name, "%s", g_szPcbCfgName);
    else
        std::snprintf(name, sizeof name, "%s", c.m_firmwareName);
    if (!c.SetUpFromDesign(name, false) || !c.RoundFits())
        return c.GiveUp(1);
    if (!c.Open())
        return c.GiveUp(1);
    // Cleared before Run creates the receiver; a 1 left by an earlier End would otherwise stop it
    // at once.
    g_com_nBulkRcvStop[c.m_seq].store(0, std::memory_order_release);
    return c.Run(IRBULK_SILENCE_MS);
}
