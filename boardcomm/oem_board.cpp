// Connecting an OEM board and reading it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/oem_board.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/connect_pool.h"
#include "touch/cursor_pipeline.h"
#include "touch/pen_emulation.h"
#include "touch/pub_board.h"

namespace {

// Ten records of 6 bytes from byte 1, bytes 1 to 60 of the report.
constexpr int kContacts = 10;
constexpr int kPenUpMs = 80;
constexpr int kSilenceMs = 6000;

// Adapts OEMIRM_ThreadFn to the unsigned(void *) entry that HID_StartReaderThread takes.
unsigned OemEntry(void *arg)
{
    return static_cast<unsigned>(OEMIRM_ThreadFn(static_cast<CONNECTINFO *>(arg)));
}

// Used for failures after the device opened: it closes the device, logs and gives the scan's
// failure result 1.
int Fail(HIDDevice &device, const char *fn, const char *text)
{
    device.CloseHID();
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", text);
    return 1;
}

} // namespace

int OEMIRM_PressXYPos(const unsigned char *report, int comNo)
{
    // A 0xFE report is a heartbeat (10) only when byte 1 is 0xA5, else nothing (0). 0x01 carries
    // contacts, and anything else is -1.
    if (!report)
        return -1;
    if (report[0] == 0xFE)
        return report[1] == 0xA5 ? 10 : 0;
    if (report[0] != 0x01)
        return -1;
    int net = 0;
    for (int k = 0; k < kContacts; ++k) {
        const unsigned char *e = report + 1 + 6 * k;
        // Record layout: state, id, x low, x high, y low, y high. State 7 is a contact and 4 a
        // lift.
        const int id = e[1];
        // A record stands at most one place after its id.
        if (id >= kContacts || k > id + 1)
            continue;
        if (e[0] != 7 && e[0] != 4)
            continue;
        const int penType = e[0] == 7 ? PEN_TYPE_CONTACT : PEN_TYPE_LIFT;
        net += e[0] == 7 ? 1 : -1;
        // The cursor id is the record id plus one, so ids 0 to 9 become 1 to 10.
        HID_DeliverCursor(CURSORDATA{comNo, id + 1, penType, e[2] | e[3] << 8, e[4] | e[5] << 8, 0, 0, 0, 0});
    }
    // Answers 3 only when lifts outnumber contacts. A report with no valid record answers 1.
    return net < 0 ? 3 : 1;
}

void OEM_BoardInfoToConnInfo(HOTKEYINFO *hotkey, const BOARDINFO *info, CONNECTINFO *conn)
{
    if (!hotkey || !info || !conn)
        return;
    hotkey->expressKey = info->nExpressKey;
    // CheckKey is 1 when any of the left, right or bottom sides has hotkeys.
    hotkey->CheckKey = info->nLeftHotkeyNum || info->nRightHotkeyNum || info->nBottomHotkeyNum ? 1 : 0;
    hotkey->nHasLeftKey = info->nLeftHotkeyNum;
    hotkey->nHasRightKey = info->nRightHotkeyNum;
    hotkey->nHasLevelKey = info->nBottomHotkeyNum;
    hotkey->nWidth = info->nHotkeyWidth;
    hotkey->nHeight = info->nHotkeyHeight;
    hotkey->nInterval = info->nHotkeyInterval;

    // Flash texts need not be terminated: read them within their fields.
    char subType[BOARDINFO_SUBTYPE_LEN + 1] = {};
    std::memcpy(subType, info->acSubType, BOARDINFO_SUBTYPE_LEN);
    char serial[BOARDINFO_SN_LEN + 1] = {};
    std::memcpy(serial, info->acSerialNum, BOARDINFO_SN_LEN);
    // atoi reads the leading number before the blank cut. For example, sub type "12 AB" and serial
    // "XYZ" give subType 12 and SN "12-XYZ".
    conn->subType = std::atoi(subType);
    if (char *blank = std::strchr(subType, ' '))
        *blank = '\0';
    // The text ends within its own field; the BOM number that follows it
    // is a text of its own.
    std::memset(conn->SN, 0, CONNECT_SN_LEN);
    std::snprintf(conn->SN, CONNECT_SN_LEN, "%s-%s", subType, serial);
    std::memset(conn->BomText, 0, 16);
    // The BOM number is copied raw, all 16 bytes.
    std::memcpy(conn->BomText, info->acBomNo, 16);
}

int OEM_Scan(int index)
{
    static const char *const fn = "OEM_Scan";
    // Steps: room check, open, handshake, flash state, flash info and calibration, close, pool
    // entry, seq, calibration into the pool, then the reader thread. Each failure returns 1.
    if (!DeviceScan_HasRoom()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "reach max connect num [%d]", g_nTotalConnectNum.load());
        return 1;
    }
    if (index < 0 || index >= HID_DEV_LIST_NUM)
        return 1;
    CONNECTINFO conn;
    HOTKEYINFO hotkey;
    FREQINFO freq;
    BOARDINFO info;
    HOTKEYPOSINFO keys;
    CALPOINT points[CAL_POINT_COUNT];
    std::memset(&conn, 0, sizeof conn);
    std::memset(&hotkey, 0, sizeof hotkey);
    std::memset(&freq, 0, sizeof freq);
    std::memset(&info, 0, sizeof info);
    std::memset(&keys, 0, sizeof keys);
    std::memset(points, 0, sizeof points);
    std::strncpy(conn.sDeviceName, g_com_astHidDevList[index].szDevName, CONNECT_DEVICE_NAME_LEN - 1);
    HIDDevice device;
    if (device.OpenHID(conn.sDeviceName) <= 0) {
        device.CloseHID();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Open (%s) failed.", conn.sDeviceName);
        return 1;
    }
    unsigned char id[OEM_REPORT_LEN] = {};
    if (OEM_HandShake(&device, id, 8) != 0)
        return Fail(device, fn, "hid handshake failed.");

    // Index 0 becomes comNo 601.
    conn.comNo = 601 + index;
    conn.baudrate = 254;
    conn.boardType = BOARD_TYPE_MULTI_IR;
    conn.connectType = CONNECT_TYPE_HID;
    // The firmware version is the first bytes of the handshake answer.
    std::memcpy(conn.firmwareVersion, id, sizeof conn.firmwareVersion);
    conn.CalibratePoints = 50;
    conn.CalibrateOffset = 500;
    conn.CalibrateJump = 1200;
    conn.nStatus = 1;
    conn.nStopFlag = STOP_FLAG_IDLE;
    conn.FlashUsedTimes = 0;
    g_com_nNewEMIRFlag = 0;

    bool calibrated = false;
    const int state = OEM_GetFlashState(&device);
    if (state == OEM_FLASH_READ_FAILED)
        return Fail(device, fn, "OEM_GetFlashState failed.");
    // Uninitialised flash still connects, with SN "none" and no flash info or calibration.
    if (state == OEM_FLASH_UNINIT) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "HID_GetFlashState get new protocol, but uninit flash");
        std::strcpy(conn.SN, "none");
    } else {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "get new protocol.");
        if (OEM_GetFlashInfo(&device, &info, &keys) != 0)
            return Fail(device, fn, "HID_GetFlashInfo failed.");
        conn.nTouchNum = info.aucParm[0];
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get flash info OK");
        OEM_BoardInfoToConnInfo(&hotkey, &info, &conn);
        // A failed calibration read does not stop the connection. FlashUsedTimes -1 records it,
        // and the pool keeps no points from flash.
        if (OEM_GetCalibrateInfo(&device, points) == 0) {
            conn.FlashUsedTimes = 1;
            calibrated = true;
        } else {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set calibrate info to pool failed");
            conn.FlashUsedTimes = -1;
        }
    }
    // The scan's handle is closed before the board enters the pool; the reader thread opens its
    // own by path.
    device.CloseHID();
    if (Pub_BoardConnected(conn, hotkey, freq) != 0) {
        // Not connected: the scan tries again in a later pass.
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "pool refused board[%d]", conn.comNo);
        return 1;
    }
    const int seq = g_cPool.GetSeq(conn.comNo);
    if (!IsValidSeq(seq)) {
        Pub_BoardDisconnected(conn.comNo);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "getseq from pool is [%d]", seq);
        return 1;
    }
    // Points go into the pool only once the board has a seq.
    if (calibrated)
        g_cPool.SetCalInfo(seq, CAL_POINT_COUNT, points);
    std::memset(g_com_szIRMultDevName, 0, sizeof g_com_szIRMultDevName);
    // The name is truncated so the global stays terminated.
    std::memcpy(g_com_szIRMultDevName, conn.sDeviceName, strnlen(conn.sDeviceName, sizeof g_com_szIRMultDevName - 1));
    // A failed thread start takes the board out of the pool again.
    if (HID_StartReaderThread(seq, HIDREADERTHREAD{"OEMIRM_ThreadFn", &OemEntry}) != 0) {
        Pub_BoardDisconnected(conn.comNo);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "thread create failed.");
        return 1;
    }
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        g_cPool.ConInfo[seq].hDevice = 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread create success.");
    return 0;
}

namespace {

// The frame's reports until a stop is asked for or the frame falls silent;
// a calibration saved meanwhile is written to the frame's flash.
void ReadUntilStopped(const char *fn, HIDDevice &device, CONNECTINFO *conn, int comNo, int seq, int subType)
{
    int idle = STOP_FLAG_IDLE;
    // Moves idle to running only if still idle, so a stop already asked for is not overwritten.
    __atomic_compare_exchange_n(&conn->nStopFlag, &idle, STOP_FLAG_RUNNING, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    int64_t lastData = GetTickMs();
    int64_t lastContact = lastData;
    bool penUp = true;
    while (ConnFlagLoad(conn->nStopFlag) >= STOP_FLAG_RUNNING) {
        // The save runs between reads. Both timers restart afterwards, so the write's time counts
        // as neither silence nor pen-up.
        if (SaveHIDCalibrateInfoToFlash_IsMine(seq, comNo)) {
            CALPOINT points[CAL_POINT_COUNT];
            {
                std::lock_guard<PoolMutex> g(g_cPool.Lock());
                std::memcpy(points, g_cPool.CalInfo[seq].Points, sizeof points);
            }
            SaveHIDCalibrateInfoToFlash_Done(seq, comNo, OEM_SaveCalibrateInfo(&device, points, seq) == 0 ? 0 : -1);
            lastData = lastContact = GetTickMs();
        }
        // Fires 80 ms after the last contact result even while other reports keep arriving.
        if (!penUp && GetElapsedMs(lastContact) >= kPenUpMs) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, lastpendownTime:%d",
                          static_cast<int>(lastContact));
            Pub_PenLeftBoard(comNo, 0, 0, 0);
            lastContact = GetTickMs();
            penUp = true;
        }
        unsigned char report[OEM_REPORT_LEN] = {};
        const int n = device.ReadHID(report, OEM_REPORT_LEN);
        if (n > 0) {
            if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]get data[%d]:(%s)", comNo, n, HexDump(report, n));
            const int result = OEMIRM_PressXYPos(report, comNo);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]PressXYPos return(%d)", comNo, result);
            lastData = GetTickMs();
            // Heartbeats are answered and do not lower the pen. Any other result marks the pen
            // down, and only a contact result (1) refreshes lastContact.
            if (result == 10) {
                if (OEM_ReplyHeartbeat(&device) != 0)
                    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send reply heartbeat failed");
            } else {
                penUp = false;
                if (result == 1)
                    lastContact = lastData;
            }
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one process data circle.", comNo);
        } else {
            // With no data, the pen is lifted after 80 ms of silence.
            if (!penUp && GetElapsedMs(lastData) >= kPenUpMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, preTime:%d",
                              static_cast<int>(lastData));
                Pub_PenLeftBoard(comNo, 0, 0, 0);
                penUp = true;
            }
            // After 6000 ms of silence the loop ends, unless a calibration save is pending, which
            // restarts the count.
            if (GetElapsedMs(lastData) < kSilenceMs) {
                SleepMs(1);
            } else if (SaveHIDCalibrateInfoToFlash_IsMine(seq, comNo)) {
                lastData = GetTickMs();
            } else {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d] End(%04x), long time no data!!", comNo, subType);
                break;
            }
        }
        // Checked after every pass, so a stop asked for during a read ends the loop at once.
        if (ConnFlagLoad(conn->nStopFlag) < STOP_FLAG_RUNNING) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] Status changed, thread exit( %04x )", comNo, subType);
            break;
        }
    }
}

} // namespace

int OEMIRM_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "OEMIRM_ThreadFn";
    if (!conn)
        return 1;
    int comNo, subType;
    char path[CONNECT_DEVICE_NAME_LEN];
    {
        // Pool fields are copied under the lock, and the path is terminated within its buffer.
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        comNo = conn->comNo;
        subType = conn->subType;
        std::memcpy(path, conn->sDeviceName, sizeof path);
        path[sizeof path - 1] = '\0';
    }
    const int seq = g_cPool.GetSeq(comNo);
    if (!IsValidSeq(seq)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_ERROR, "GetSeq return [%d] error.", seq);
        return 1;
    }
    // These frames smooth their own points: the pipeline adds none of its
    // slow-writing smoothing while the board is here, without touching the
    // user's setting.
    Pub_SetSlowSmoothOverride(0);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin");
    HIDDevice device;
    // Every exit after the seq check runs this. It closes the device, sets the stop flag to 0,
    // restores the smoothing setting and removes the board from the pool.
    auto lost = [&] {
        device.CloseHID();
        ConnFlagStore(conn->nStopFlag, 0);
        Pub_SetSlowSmoothOverride(-1);
        Pub_BoardDisconnected(comNo);
    };
    if (device.OpenHID(path) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]Open hid(%s) failed.", comNo, path);
        lost();
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]Open hid (type:%04x)OK.", comNo, subType);
    // Reading starts only after work mode 1 is set. Its failure ends the thread with 0, unlike an
    // open failure, which gives 1.
    if (OEM_SetWorkMode(&device, 1) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]HID_SetWorkMode T0=%d failed.", comNo, 1);
        lost();
        return 0;
    }
    ReadUntilStopped(fn, device, conn, comNo, seq, subType);
    // Waits 60 ms before returning the board to work mode 0; a failure there is only logged.
    SleepMs(60);
    if (OEM_SetWorkMode(&device, 0) != 0)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]HID_SetWorkMode T0=%d failed.", comNo, 0);
    lost();
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] End(%04x)", comNo, subType);
    return 0;
}
