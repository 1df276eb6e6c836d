// EM pen boards of the serial generation: the framed 115200-baud protocol,
// the hardware query, the two subtype handshakes (the second of which may
// find an NFC module instead of a board), the pressure threshold, the
// heartbeat answer, the scan of one port and the reader thread.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "boardcomm/com_device.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/em_board.h"
#include "boardcomm/em_serial_handoff.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_reader_threads.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "foundation/platform_services.h"
#include "foundation/vos_thread.h"
#include "touch/connect_pool.h"
#include "touch/pen_emulation.h"
#include "touch/pub_board.h"
#include "touch/pub_com_class.h"

// Stays 0 until the new handshake finds an NFC module, then becomes 1 or 2 from its answer; only
// the first module found sets it.
std::atomic<int> g_com_nNFCDevType{0};
// Path of the NFC module's port, written before its thread is created.
char g_com_szNFCComName[256] = {};

namespace {

constexpr int kBaud = 115200;
// Pause used before a query's second try, before a handshake, between the two hardware queries,
// and before a reader opens or closes its port.
constexpr int kStepMs = 250;
// A reader leaves after this long without an accepted packet; a reported pen-up also restarts the
// count.
constexpr int kSilenceMs = 8000;
// With the pen down, this much quiet reports the pen leaving the board; dongle connections wait
// kWirelessPenUpMs instead.
constexpr int kPenUpMs = 75;
constexpr int kWirelessPenUpMs = 100;
// How long a board may take to answer: a hardware query, a subtype handshake.
constexpr int kQueryWaitS = 1;
constexpr int kShakeWaitS = 3;
// Lets the NFC thread take the port before the scan moves on.
constexpr int kNfcHandOverMs = 20;

// Adapter from the thread-entry signature to EMCOM_ThreadFn, which receives the pool slot's
// record.
unsigned EMCOMThread(void *arg)
{
    return static_cast<unsigned>(EMCOM_ThreadFn(static_cast<CONNECTINFO *>(arg)));
}
// For this family, a refused board counts as handled, and a started reader logs nothing extra.
const EMSERIALHANDOFF kEMCOMHandOff = {
    {"EMCOM_ThreadFn", &EMCOMThread}, false, "EMCOM_ThreadFn create failed.", nullptr};
// This family greets at 115200 baud with EMCOM_HandShake and gives the record -1 for
// FlashUsedTimes.
const EMSERIALGREETING kEMCOMGreeting = {kBaud,
                                         &EMCOM_HandShake,
                                         "Open COM (%s) failled (%d)(%s)!",
                                         "Open COM OK %s, baud=115200",
                                         "EMCOM_HandShake failed.",
                                         "EMCOM_HandShake OK",
                                         -1};

// Thread handle for the NFC reader, filled in by VOS_CreateThread.
std::atomic<unsigned> g_nfcThread{0};

unsigned NFCThread(void *)
{
    return static_cast<unsigned>(NFCCOM_ProcThread());
}

// Succeeds only when WriteCom returns exactly 1; a null device counts as a failed write.
bool Write(COMDevice *dev, const unsigned char *bytes, int count)
{
    return dev && dev->WriteCom(bytes, count) == 1;
}

// Up to two tries of one query; the reply is 11 bytes from 7E.
bool Query(COMDevice *dev, const unsigned char (&cmd)[9], bool (*good)(const unsigned char *), unsigned char *r)
{
    // A failed write skips the read and moves to the next try. r keeps the last bytes read even
    // when both tries fail.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0)
            SleepMs(kStepMs);
        if (!Write(dev, cmd, 9))
            continue;
        if (dev->GetData(r, 11, 0x7E, kQueryWaitS) == 11 && good(r))
            return true;
    }
    return false;
}

// Accepts only replies whose fixed bytes match. The two checks differ at index 4 (0xFF in the type
// reply) and index 6 (0x02 in the version reply).
bool TypeReply(const unsigned char *r)
{
    return r[0] == 0x7E && r[3] == 0xFA && r[4] == 0xFF && r[5] == 0x03 && r[9] == 0x0C && r[10] == 0xCE;
}
bool VersionReply(const unsigned char *r)
{
    return r[0] == 0x7E && r[3] == 0xFA && r[5] == 0x03 && r[6] == 0x02 && r[9] == 0x0C && r[10] == 0xCE;
}

// Returns the pool sequence for the COM number, or -1 for anything outside 0..POOL_SLOT_NUM-1, so
// callers can index pool arrays with any non-negative result.
int PoolSlot(int comNo)
{
    const int seq = g_cPool.GetSeq(comNo);
    return seq >= 0 && seq < POOL_SLOT_NUM ? seq : -1;
}

} // namespace

// Runs the type query, then the version query; returns 0 when both answer and 1 otherwise.
// firmwareType[1] is stored before the version query, so a failed second query leaves it set next
// to a zeroed version.
int EMCOM_GetHardwareInfo(COMDevice *dev, CONNECTINFO *conn)
{
    static const char *const fn = "EMCOM_GetHardwareInfo";
    if (!dev || !conn)
        return 1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin.");
    std::memset(conn->firmwareVersion, 0, sizeof conn->firmwareVersion);
    static const unsigned char kType[9] = {0x7E, 0x07, 0x00, 0x7A, 0xFF, 0x03, 0x03, 0x0A, 0xCE};
    static const unsigned char kVersion[9] = {0x7E, 0x07, 0x00, 0x7A, 0xFF, 0x03, 0x02, 0x0A, 0xCE};
    unsigned char r[11];
    if (!Query(dev, kType, &TypeReply, r))
        return 1;
    conn->firmwareType[1] = r[8];
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "firmwareversion(%d, %d)", r[7], r[8]);
    SleepMs(kStepMs);
    if (!Query(dev, kVersion, &VersionReply, r))
        return 1;
    conn->firmwareVersion[2] = r[7];
    conn->firmwareVersion[3] = r[8];
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "firmwareversion(%d, %d)", r[7], r[8]);
    return 0;
}

int EMCOM_GetSubTypeOld(COMDevice *dev, CONNECTINFO *conn, unsigned char key)
{
    static const char *const fn = "EMCOM_GetSubTypeOld";
    if (!dev || !conn)
        return 1;
    // The key goes out in byte 5 and scrambles the four letters after it; the reply's model name
    // is unscrambled with the same key.
    unsigned char cmd[11] = {0x7E, 0x09, 0x00, 0x7A, 0x51, key};
    for (int i = 0; i < 4; ++i)
        cmd[6 + i] = static_cast<unsigned char>(EM_OLD_HANDSHAKE_LETTERS[i] ^ key);
    cmd[10] = 0xCE;
    if (!Write(dev, cmd, 11))
        return 1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Send old handshake protocol(11 Bytes)");
    unsigned char r[11];
    // Only the head and the length byte are checked before reply bytes 5 to 9 become the
    // five-character model.
    if (dev->GetData(r, 11, 0x7E, kShakeWaitS) != 11 || r[0] != 0x7E || r[1] < 2)
        return 1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "return(%s)", HexDump(r, 11));
    // The sixth byte stays zero and ends the string for the log and for EMCOM_SubTypeFromModel.
    char model[6] = {};
    for (int i = 0; i < 5; ++i)
        model[i] = static_cast<char>(r[5 + i] ^ key);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "board name (%s)", model);
    conn->subType = 0;
    conn->subType = EMCOM_SubTypeFromModel(model);
    return 0;
}

int EMCOM_GetSubTypeNew(COMDevice *dev, const char *path, CONNECTINFO *conn, unsigned char key)
{
    static const char *const fn = "EMCOM_GetSubTypeNew";
    if (!dev || !conn)
        return 1;
    unsigned char cmd[12] = {0x7E, 0x0A, 0x00, 0x7A, 0x10, key};
    for (int i = 0; i < 5; ++i)
        cmd[6 + i] = static_cast<unsigned char>(EM_NEW_HANDSHAKE_LETTERS[i] ^ key);
    cmd[11] = 0xCE;
    if (!Write(dev, cmd, 12))
        return 1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Send new handshake protocol(12 Bytes)");
    unsigned char r[13];
    // The reply must be 13 bytes with head 0x7E, a length of at least 2, 0xFA at index 3 and the
    // echoed command 0x10 at index 4.
    if (dev->GetData(r, 13, 0x7E, kShakeWaitS) != 13 || r[0] != 0x7E || r[1] < 2 || r[3] != 0xFA || r[4] != 0x10)
        return 1;
    // The checksum is the low byte of the sum of bytes 5 to 10: a sum of 0x1A3 must match r[11] =
    // 0xA3.
    unsigned sum = 0;
    for (int i = 5; i <= 10; ++i)
        sum += r[i];
    if ((sum & 0xFF) != r[11]) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Failed, check sum error(%02X:%02X)!!", r[11], sum & 0xFF);
        return 1;
    }
    // Unscrambled bytes keep their reply indices, and indices 0 to 4 stay zero.
    unsigned char a[11] = {};
    for (int i = 5; i <= 10; ++i)
        a[i] = static_cast<unsigned char>(r[i] ^ key);
    // Any first character other than '0' or '1' means a board. Its character becomes boardType,
    // and bytes 6, 8 and 9 fill the firmware fields. The subtype code is applied only when
    // g_nManufacture is not 2.
    if (a[5] != '0' && a[5] != '1') {
        conn->boardType = a[5];
        conn->firmwareType[1] = a[6];
        conn->firmwareVersion[1] = a[6];
        conn->firmwareVersion[2] = a[8];
        conn->firmwareVersion[3] = a[9];
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "from hardware subType is [%02x].", a[7]);
        conn->subType = 0;
        if (g_nManufacture != 2)
            EMCOM_SubTypeFromCode(conn, a[7]);
        return 0;
    }
    // An NFC module answered: it is handed to its own thread, once.
    if (g_com_nNFCDevType != 0)
        return 1;
    // '0' gives type 1 and '1' gives type 2; only type 2 refreshes the menu.
    g_com_nNFCDevType = a[5] == '0' ? 1 : 2;
    if (g_com_nNFCDevType == 2)
        g_cPubComClass.EmitRefreshMenu();
    std::snprintf(g_com_szNFCComName, sizeof g_com_szNFCComName, "%s", path ? path : "");
    // The port is closed and the path saved before the NFC thread starts. The function returns 1
    // so the scan does not register the module as a board.
    dev->CloseCom();
    const int id = VOS_CreateThread(&g_nfcThread, &NFCThread, nullptr);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "create nfc thread %d", id);
    SleepMs(kNfcHandOverMs);
    return 1;
}

// Only values from 300 to 3000 inclusive are sent, low byte first: 1000 (0x03E8) goes out as E8
// 03. Out-of-range values are logged and dropped.
void PS_SetThreshold(COMDevice *dev, unsigned threshold)
{
    static const char *const fn = "PS_SetThreshold";
    if (threshold < 300 || threshold > 3000) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid parameter (%d)", static_cast<int>(threshold));
        return;
    }
    const unsigned char lo = static_cast<unsigned char>(threshold), hi = static_cast<unsigned char>(threshold >> 8);
    const unsigned char cmd[14] = {0x7E, 0x0C, 0x00, 0x7A, 0x53, lo, hi, 0, 0, 0, 0, 0, 0, 0xCE};
    if (Write(dev, cmd, 14))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Set ps threshold[%d](%x %x) OK.", static_cast<int>(threshold), lo,
                      hi);
    else
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set ps threshold failed!");
}

// id is echoed in byte 2; the reader passes byte 2 of the packet it answers.
void EMCOM_SendReplyHB(COMDevice *dev, int comNo, int id)
{
    static const char *const fn = "EMCOM_SendReplyHB";
    const unsigned char cmd[6] = {0x7E, 0x04, static_cast<unsigned char>(id), 0x7A, 0x52, 0xCE};
    if (Write(dev, cmd, 6))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]SendBackIdle (%s)", comNo, HexDump(cmd, 6));
    else
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "wirte (%s) failed", HexDump(cmd, 6));
}

int EMCOM_HandShake(COMDevice *dev, const char *path, CONNECTINFO *conn)
{
    static const char *const fn = "EMCOM_HandShake";
    if (!dev || !conn)
        return 1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin.");
    SleepMs(kStepMs);
    // A new key is drawn for each handshake, using the low byte of the random number.
    const unsigned char key = static_cast<unsigned char>(GetRandomNumber());
    // With g_nIsAPNFC set, the hardware query is skipped and firmware type 33 forces the new
    // handshake, where an NFC module can answer.
    if (g_nIsAPNFC != 0) {
        conn->firmwareType[1] = 33;
    } else if (EMCOM_GetHardwareInfo(dev, conn) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "EMCOM_GetHardwareInfo failed, return (%u).", 1u);
        return 1;
    }
    // Firmware below 33 uses the old handshake and is always board type 1; from 33 on, the new
    // handshake sets boardType itself.
    if (conn->firmwareType[1] < 33) {
        if (EMCOM_GetSubTypeOld(dev, conn, key) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "EMCOM_GetSubTypeOld failed.");
            return 1;
        }
        conn->boardType = 1;
    } else if (EMCOM_GetSubTypeNew(dev, path, conn, key) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[EMCOM_HandShake]EMCOM_GetSubTypeNew failed.");
        if (g_nIsAPNFC != 0 && g_com_nNFCDevType == 0)
            g_cPubComClass.EmitSignalMessageWidget("Warning", "NFC Is Not Working!");
        return 1;
    }
    // These calibration defaults apply to every board and are replaced for the pressure board,
    // which also gets the configured threshold.
    conn->connectType = 0;
    conn->calibrateFlag = 1;
    conn->nFamilyParam = 1024;
    conn->CalibratePoints = 50;
    conn->CalibrateOffset = 50;
    conn->CalibrateJump = 500;
    if (conn->boardType == BOARD_TYPE_EM_PRESSURE) {
        PS_SetThreshold(dev, static_cast<unsigned>(g_com_nPSThreshold.load()));
        conn->nFamilyParam = 0;
        conn->CalibratePoints = 60;
        conn->CalibrateOffset = 10;
        conn->CalibrateJump = 100;
    }
    // The last board type is recorded only after a successful handshake.
    g_com_nLastBoardType = conn->boardType;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "EMCOM_HandShake OK!!(firmver:%d, boardType:%d, subType:%d, sn[%s])",
                  conn->firmwareType[1], conn->boardType, conn->subType, conn->SN);
    return 0;
}

void EMCOM_StartReading(CONNECTINFO *conn)
{
    int idle = 0;
    // The flag becomes 2 only if it still holds 0; any other value is left as it is.
    __atomic_compare_exchange_n(&conn->nStopFlag, &idle, 2, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

bool EMCOM_StopAsked(CONNECTINFO *conn, const char *fn, int comNo, int subType)
{
    // Values of 2 and above mean reading continues.
    if (ConnFlagLoad(conn->nStopFlag) >= 2)
        return false;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] Status changed, thread exit( %04x )", comNo, subType);
    return true;
}

void EMCOM_FinishReader(COMDevice &dev, CONNECTINFO *conn, const char *fn, int comNo, int subType, int pauseMs)
{
    SleepMs(pauseMs);
    EMCOM_EndReader(dev, conn, comNo);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]End(%04x)", comNo, subType);
}

void EMCOM_EndReader(COMDevice &dev, CONNECTINFO *conn, int comNo)
{
    dev.CloseCom();
    ConnFlagStore(conn->nStopFlag, STOP_FLAG_IDLE);
    Pub_BoardDisconnected(comNo);
}

int EMCOM_HandOffBoard(const char *fn, const CONNECTINFO &conn, const HOTKEYINFO &hotkey, const FREQINFO &freq,
                       int base, const EMSERIALHANDOFF &how)
{
    if (Pub_BoardConnected(conn, hotkey, freq) != 0) {
        if (how.refusalFails) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "put to connect pool failed");
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "pool refused board[%d]", conn.comNo);
        return 0;
    }
    // The slot is looked up only after the pool has accepted the board, so a failure here must
    // disconnect it again.
    const int seq = PoolSlot(conn.comNo);
    if (seq < 0) {
        Pub_BoardDisconnected(conn.comNo);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "connect pool return invalid number(%d)",
                      g_cPool.GetSeq(conn.comNo));
        return 1;
    }
    int slotComNo;
    {
        // Under the pool lock, the slot's COM number is read and its hDevice is cleared.
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        slotComNo = g_cPool.ConInfo[seq].comNo;
        g_cPool.ConInfo[seq].hDevice = 0;
    }
    // Slots whose COM number is not above base get no reader, yet the call still counts as
    // connected.
    if (slotComNo <= base)
        return 0;
    if (HID_StartReaderThread(seq, how.reader) != 0) {
        Pub_BoardDisconnected(conn.comNo);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", how.startFailedLog);
        return 1;
    }
    if (how.startedLog)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "%s", how.startedLog);
    return 0;
}

int EMCOM_Scan(int port, const char *path, int connectType, int base)
{
    static const char *const fn = "EMCOM_Scan";
    // A null path fails at once; the room check is skipped while g_nIsAPNFC is set.
    if (!path) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get device name null.");
        return 1;
    }
    if (!DeviceScan_HasRoom() && g_nIsAPNFC == 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "reach max connect num [%d]", DeviceScan_ConnectedCount());
        return 1;
    }
    return EMCOM_GreetAndHandOff(fn, path, port, base, connectType, kEMCOMGreeting, kEMCOMHandOff);
}

int EMCOM_GreetAndHandOff(const char *fn, const char *path, int port, int base, int connectType,
                          const EMSERIALGREETING &greeting, const EMSERIALHANDOFF &how)
{
    // The handshake fills conn inside the block, and the port is closed whatever the outcome
    // before the record goes to the pool; the reader thread opens the port again.
    CONNECTINFO conn{};
    {
        COMDevice dev;
        if (dev.OpenCom(path, greeting.baud, 8, '1', 'N') != 1) {
            const int e = dev.LastOpenError();
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, greeting.openFailedLog, path, e, std::strerror(e));
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, greeting.openedLog, path, greeting.baud);
        const int shake = greeting.handShake(&dev, path, &conn);
        dev.CloseCom();
        if (shake != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", greeting.shakeFailedLog);
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "%s", greeting.shakeOkLog);
    }
    // Example: port 3 with base 100 gives COM number 104.
    conn.comNo = port + base + 1;
    conn.baudrate = greeting.baud;
    conn.connectType = connectType;
    conn.FlashUsedTimes = greeting.flashUsedTimes;
    conn.nStatus = 1;
    conn.nStopFlag = STOP_FLAG_IDLE;
    std::snprintf(conn.sDeviceName, sizeof conn.sDeviceName, "%s", path);
    FREQINFO freq{};
    HOTKEYINFO hotkey{};
    EM_SetDefaultRecords(&conn, &freq, &hotkey);
    return EMCOM_HandOffBoard(fn, conn, hotkey, freq, base, how);
}

int EMCOM_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "EMCOM_ThreadFn";
    if (!conn)
        return 0;
    int comNo, subType, boardType, connectType;
    char path[CONNECT_DEVICE_NAME_LEN];
    FREQINFO windows;
    {
        // Everything the loop needs is copied under the pool lock, including a snapshot of the
        // slot's frequency windows. Later changes to the pool record are not seen by this reader.
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        comNo = conn->comNo;
        const int seq = PoolSlot(comNo);
        // A slot that is gone ends the thread without touching the port or the stop flag.
        if (seq < 0)
            return 0;
        windows = g_cPool.FreqInfo[seq];
        subType = conn->subType;
        boardType = conn->boardType;
        connectType = conn->connectType;
        std::memcpy(path, conn->sDeviceName, sizeof path);
        path[sizeof path - 1] = '\0';
    }
    const int penUpMs = connectType == CONNECT_TYPE_DONGLE ? kWirelessPenUpMs : kPenUpMs;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin");
    SleepMs(kStepMs);
    COMDevice dev;
    if (dev.OpenCom(path, kBaud, 8, '1', 'N') != 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]open (%s) failed", comNo, path);
        // A port that does not open still clears the flag and disconnects the board.
        EMCOM_EndReader(dev, conn, comNo);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]OpenCom(%s) OK, subType(%04x).", comNo, path, subType);
    EMCOM_StartReading(conn);
    int64_t lastData = GetTickMs();
    bool penDown = false;
    unsigned char packet[32];
    while (ConnFlagLoad(conn->nStopFlag) >= STOP_FLAG_RUNNING) {
        // exchange(0) consumes a pending threshold request, so each request is sent only by the
        // first reader that sees it.
        if (g_com_nPSThresholdRequest.exchange(0) == 1)
            PS_SetThreshold(&dev, static_cast<unsigned>(g_com_nPSThreshold.load()));
        const int n = dev.GetOnePack(packet, &g_nMouseRate);
        if (n <= 0) {
            // A pen-up is reported once per pen-down, and lastData is reset so the silence count
            // starts from it.
            if (penDown && GetElapsedMs(lastData) >= penUpMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, preTime:%d",
                              static_cast<int>(lastData));
                Pub_PenLeftBoard(comNo, 0, 0, 0);
                lastData = GetTickMs();
                penDown = false;
            }
            if (GetElapsedMs(lastData) >= kSilenceMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d] End(%04x), long time no receive!!", comNo, subType);
                break;
            }
            SleepMs(1);
            continue;
        }
        // len is clamped to the 32-byte buffer before decoding.
        const int len = n < static_cast<int>(sizeof packet) ? n : static_cast<int>(sizeof packet);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d] Get data(%d):%02X %02X, g_nMouseRate = %d", comNo, len,
                      packet[3], packet[4], g_nMouseRate);
        // A packet that is too short or lacks 0xFA at index 3 is logged, not decoded, and does not
        // refresh lastData.
        if (len < 5 || packet[3] != 0xFA) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]Data type error(%02X:%02X)", comNo, packet[3], packet[4]);
        } else {
            // The packet's own time, taken before the pipeline (and whatever
            // it wakes) sees the pen.
            const int64_t arrived = GetTickMs();
            const int result = EMCOM_PressXYPos(comNo, packet, len, &windows, boardType);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]EMCOM_PressXYPos return(%d)", comNo, result);
            // A result of -1, a packet dropped during a brush hold, does not count as data for the
            // silence timeout.
            if (result != -1)
                lastData = arrived;
            // Result 10 gets the heartbeat reply; every other result, 0 and -1 included, marks the
            // pen as down.
            if (result == 10)
                EMCOM_SendReplyHB(&dev, comNo, packet[2]);
            else
                penDown = true;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one data process circle.", comNo);
        }
        // The stop flag is checked after each packet; the no-data path rechecks it only through
        // the loop condition.
        if (EMCOM_StopAsked(conn, fn, comNo, subType))
            break;
    }
    // The reader leaves after a kStepMs pause by closing the port, clearing the flag and
    // disconnecting the board.
    EMCOM_FinishReader(dev, conn, fn, comNo, subType, kStepMs);
    return 0;
}
