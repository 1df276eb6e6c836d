/*
 * Finds IR boards on a serial line, directly or through a wireless dongle, or on USB, and hands
 * each to the connection pool. A scan opens the device, runs a handshake of stop, version, detect
 * size and start with one retry per step and repeated quit checks, then closes the device again.
 * It fills the connection record with fixed defaults, a hotkey layout from the model table and a
 * serial number, and HandOver registers it and starts the reader thread. Detect leaves the board
 * size in two program-wide variables that the handshake copies into the record. The file also sets
 * the response rate and maps pen-tray types.
 */
#include "boardcomm/ir_board.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "boardcomm/com_device.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/usb_device.h"
#include "foundation/debug_log.h"
#include "foundation/model_tables.h"
#include "foundation/ms_clock.h"
#include "touch/connect_pool.h"
#include "touch/hotkeys.h"
#include "touch/pub_board.h"

// Written only by a successful IRCOM_Detect and read right after by IRCOM_HandShake, so concurrent
// scans could overwrite each other's size.
int g_com_nIRBoardWidth = 0;
int g_com_nIRBoardHeight = 0;

namespace {

constexpr int kStepWaitMs = 25;
constexpr int kCommandLimitMs = 100;
constexpr int kStartLimitMs = 2000;
constexpr int kDetectAttempts = 11;
constexpr int kDetectWaitMs = 50;
constexpr int kWirelessExtra = 5;
constexpr int kWirelessOffset = 4;

// Adapters that give the reader functions the signature HIDREADERTHREAD expects.
unsigned IRCOMThread(void *arg)
{
    return static_cast<unsigned>(IRCOM_ThreadFn(static_cast<CONNECTINFO *>(arg)));
}
unsigned IRUSBThread(void *arg)
{
    return static_cast<unsigned>(IRUSB_ThreadFn(static_cast<CONNECTINFO *>(arg)));
}
const HIDREADERTHREAD kIRCOMReader = {"IRCOM_ThreadFn", &IRCOMThread};
const HIDREADERTHREAD kIRUSBReader = {"IRUSB_ThreadFn", &IRUSBThread};

// Told to quit: the scan is stopping, or the pool has no room left.
bool NoticedToQuit(const char *fn)
{
    if (g_com_nDeviceScanState.load() == 2 || !DeviceScan_HasRoom()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get noticed to quit.");
        return true;
    }
    return false;
}

// Accepts a reply code as sent or with its two top bits set, e.g. 0x15 or 0xD5.
bool Either(unsigned char b, unsigned char plain)
{
    return b == plain || b == (plain | 0xC0);
}

// One command and its reply check: length says how many of bytes are sent, limitMs bounds the
// whole wait for a good reply.
struct Command {
    const char *fn;
    unsigned char bytes[4];
    int length;
    int limitMs;
    bool (*good)(const unsigned char *r);
};

bool StopGood(const unsigned char *r)
{
    return r[0] == 0xFF && Either(r[1], 0x15) && r[2] == 0x20;
}
bool DetectGood(const unsigned char *r)
{
    return r[0] == 0xFF && Either(r[1], 0x10) && r[2] == 0x20;
}
bool VersionGood(const unsigned char *r)
{
    return r[0] == 0xFF && Either(r[1], 0x17);
}
bool StartGood(const unsigned char *r)
{
    return r[0] == 0xFF && Either(r[1], 0x16) && r[2] == 0x20;
}

const Command kStop = {"IRCOM_Stop", {0x15}, 1, kCommandLimitMs, &StopGood};
const Command kDetect = {"IRCOM_Detect", {0x10}, 1, kCommandLimitMs, &DetectGood};
const Command kVersion = {"IRCOM_GetVer", {0xFF, 0x17, 0x00, 0x00}, 4, kCommandLimitMs, &VersionGood};
const Command kStart = {"IRCOM_Start", {0xFF, 0x16, 0x00, 0x00}, 4, kStartLimitMs, &StartGood};

// Sends the command and polls every 25 ms for a good reply of replyLen bytes
// (5 more on a wireless link, the reply proper at byte 4). 0 with the reply
// in *reply, or 1.
int Exchange(const Command &c, COMDevice *dev, int replyLen, int connectType, int nodeId, unsigned char *reply)
{
    WriteDebugLog(LOG_COM, c.fn, LOG_LEVEL_DETAIL, "Begin");
    // Callers' reply buffers are 16 bytes, and the 32-byte input buffer holds replyLen plus the 5
    // wireless bytes.
    if (!dev || replyLen <= 0 || replyLen > 16) {
        WriteDebugLog(LOG_COM, c.fn, LOG_LEVEL_NOTICE, "get invalid input parameter.");
        return 1;
    }
    unsigned char cmd[12];
    int cmdLen = 0;
    const bool wireless = connectType == CONNECT_TYPE_DONGLE;
    // On a dongle the command is framed as 7E, length + 3, node id, 7B, the command, CE: stop
    // becomes 7E 04 node 7B 15 CE, six bytes.
    if (wireless) {
        cmd[cmdLen++] = 0x7E;
        cmd[cmdLen++] = static_cast<unsigned char>(c.length + 3);
        cmd[cmdLen++] = static_cast<unsigned char>(nodeId);
        cmd[cmdLen++] = 0x7B;
    }
    std::memcpy(cmd + cmdLen, c.bytes, static_cast<size_t>(c.length));
    cmdLen += c.length;
    if (wireless)
        cmd[cmdLen++] = 0xCE;
    if (IRCOM_SendCmd(dev, cmd, cmdLen) != 0)
        return 1;
    WriteDebugLog(LOG_COM, c.fn, LOG_LEVEL_DETAIL, "send (%s) to device.", HexDump(cmd, cmdLen));
    // For replyLen 16 on a dongle, 21 bytes are read and the reply proper starts at byte 4.
    const int readLen = replyLen + (wireless ? kWirelessExtra : 0);
    unsigned char in[32];
    const int64_t start = GetTickMs();
    for (;;) {
        // Sleeps before each read, so the first read comes 25 ms after the send; a reply that
        // fails the check is ignored and polling goes on.
        SleepMs(kStepWaitMs);
        if (dev->ReadCom(in, readLen) == readLen) {
            WriteDebugLog(LOG_COM, c.fn, LOG_LEVEL_DETAIL, "get (%s)", HexDump(in, readLen));
            const unsigned char *r = in + (wireless ? kWirelessOffset : 0);
            if (c.good(r)) {
                std::memcpy(reply, r, static_cast<size_t>(replyLen));
                return 0;
            }
        }
        // Checked after each read, so a 100 ms limit gives about four polls before giving up.
        if (GetElapsedMs(start) > c.limitMs) {
            WriteDebugLog(LOG_COM, c.fn, LOG_LEVEL_NOTICE, "waiting too long, give in to it.");
            return 1;
        }
    }
}

// Hands the board to the pool and starts its reader. 0 handled, 1 failed.
int HandOver(const char *fn, CONNECTINFO &conn, HOTKEYINFO &hotkey, int base, const HIDREADERTHREAD &reader,
             const char *badSlotText, const char *threadFailText)
{
    FREQINFO freq{};
    // A refusal from the pool is logged but returned as 0, so the scan counts the board as
    // handled.
    if (Pub_BoardConnected(conn, hotkey, freq) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "pool refused board[%d]", conn.comNo);
        return 0;
    }
    const int seq = g_cPool.GetSeq(conn.comNo);
    if (!IsValidSeq(seq)) {
        Pub_BoardDisconnected(conn.comNo);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, badSlotText, seq);
        return 1;
    }
    int slotComNo;
    {
        // The slot is read and its device handle cleared under the pool lock.
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        slotComNo = g_cPool.ConInfo[seq].comNo;
        g_cPool.ConInfo[seq].hDevice = 0;
    }
    // The reader starts only when the slot's comNo is above base; otherwise the board stays
    // registered without a thread and 0 is returned.
    if (slotComNo > base && HID_StartReaderThread(seq, reader) != 0) {
        Pub_BoardDisconnected(conn.comNo);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", threadFailText);
        return 1;
    }
    return 0;
}

// The response-rate command, on whichever line: write sends the four bytes,
// read takes the eight-byte answer; each says whether it succeeded.
template <class Write, class Read>
int SetParamRateOn(const char *fn, int kind, unsigned value, Write write, Read read)
{
    // Kind 1 sends 0x18, any other kind 0x19; the last byte is their sum: kind 1 with value 100
    // sends 18 64 00 7C.
    const unsigned char cmd = kind == 1 ? 0x18 : 0x19;
    const unsigned char out[4] = {cmd, static_cast<unsigned char>(value), 0,
                                  static_cast<unsigned char>((cmd + value) & 0xFF)};
    if (!write(out)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write response rate failed");
        return 1;
    }
    SleepMs(kStepWaitMs);
    unsigned char r[8] = {};
    if (!read(r)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read response rate failed");
        return 1;
    }
    // A good answer echoes the command with 0xC0 added (0xD8 for 0x18) and the value in byte 2.
    if (r[0] == 0xFF && r[1] == cmd + 0xC0 && r[2] == value) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set response rate success");
        return 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get (%s)", HexDump(r, 8));
    return 1;
}

// A step the board may miss once: it is asked again after a pause. The
// first miss is logged when the caller gives a text for it.
template <class Step>
bool SucceedsOnRetry(Step step, const char *fn = nullptr, const char *firstMissLog = nullptr)
{
    // Two tries in all with a 25 ms pause between; only the first miss is logged, and only when a
    // text is given.
    if (step() == 0)
        return true;
    SleepMs(kStepWaitMs);
    if (firstMissLog)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", firstMissLog);
    return step() == 0;
}

} // namespace

int IRCOM_SendCmd(COMDevice *dev, const unsigned char *bytes, int length)
{
    if (!dev || !bytes || length <= 0) {
        WriteDebugLog(LOG_COM, "IRCOM_SendCmd", LOG_LEVEL_NOTICE, "get invalid input parameter.");
        return 1;
    }
    // Bytes go one at a time with 25 ms before the first and after each, so a four-byte command
    // spends at least 125 ms sleeping.
    SleepMs(kStepWaitMs);
    for (int i = 0; i < length; ++i) {
        if (dev->WriteCom(bytes + i, 1) != 1) {
            WriteDebugLog(LOG_COM, "IRCOM_SendCmd", LOG_LEVEL_NOTICE, "write byte %d failed.", i);
            return 1;
        }
        SleepMs(kStepWaitMs);
    }
    return 0;
}

int IRCOM_Stop(COMDevice *dev, int replyLen, int connectType, int nodeId)
{
    unsigned char r[16];
    return Exchange(kStop, dev, replyLen, connectType, nodeId, r);
}

int IRCOM_Detect(COMDevice *dev, int replyLen, int connectType, int nodeId)
{
    unsigned char r[16];
    if (Exchange(kDetect, dev, replyLen, connectType, nodeId, r) != 0)
        return 1;
    // Sizes are big-endian: r[3] = 0x07 and r[4] = 0x80 give a width of 1920.
    const int width = r[3] * 256 + r[4];
    const int height = r[5] * 256 + r[6];
    // Scaled positions divide by this size: a board that reports none is refused.
    if (width == 0 || height == 0) {
        WriteDebugLog(LOG_COM, "IRCOM_Detect", LOG_LEVEL_NOTICE, "board size %d x %d refused.", width, height);
        return 1;
    }
    g_com_nIRBoardWidth = width;
    g_com_nIRBoardHeight = height;
    return 0;
}

int IRCOM_GetVer(COMDevice *dev, CONNECTINFO *conn, int replyLen, int connectType, int nodeId)
{
    unsigned char r[16];
    if (!conn) {
        WriteDebugLog(LOG_COM, "IRCOM_GetVer", LOG_LEVEL_NOTICE, "get invalid input parameter.");
        return 1;
    }
    if (Exchange(kVersion, dev, replyLen, connectType, nodeId, r) != 0)
        return 1;
    // A reply code of exactly 0x17 carries ASCII digits read as hex nibbles: "1234" gives subType
    // 0x1234; a code with the top bits set carries binary fields, subType from bytes 2 and 3 and
    // the firmware type reversed from bytes 7 to 4.
    if (r[1] == 0x17) {
        conn->subType = (r[2] - '0') * 4096 + (r[3] - '0') * 256 + (r[4] - '0') * 16 + (r[5] - '0');
        for (int i = 0; i < 4; ++i)
            conn->firmwareVersion[i] = static_cast<std::uint8_t>(r[2 + i] - '0');
    } else {
        conn->subType = r[2] * 256 + r[3];
        for (int i = 0; i < 6; ++i)
            conn->firmwareVersion[i] = r[2 + i];
        conn->firmwareType[0] = r[7];
        conn->firmwareType[1] = r[6];
        conn->firmwareType[2] = r[5];
        conn->firmwareType[3] = r[4];
    }
    return 0;
}

int IRCOM_Start(COMDevice *dev, CONNECTINFO *conn, int replyLen, int connectType, int nodeId)
{
    unsigned char r[16];
    return Exchange(kStart, dev, replyLen, connectType, nodeId, r);
}

int IRCOM_HandShake(COMDevice *dev, CONNECTINFO *conn, int replyLen, int connectType, int nodeId)
{
    static const char *const fn = "IRCOM_HandShake";
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin");
    // Each failure closes the port, so the caller's own CloseCom after a failed handshake finds it
    // closed.
    auto fail = [&](const char *text) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", text);
        dev->CloseCom();
        return 1;
    };
    if (!dev || !conn)
        return 1;
    if (NoticedToQuit(fn))
        return 1;
    SleepMs(kStepWaitMs);
    // A step that fails is tried once more after a pause: 0 done, 1 failed or
    // told to quit (the port is closed on failure).
    auto step = [&](int (*run)(COMDevice *, CONNECTINFO *, int, int, int), const char *done, const char *error) {
        if (run(dev, conn, replyLen, connectType, nodeId) != 0) {
            SleepMs(kStepWaitMs);
            if (NoticedToQuit(fn))
                return 1;
            if (run(dev, conn, replyLen, connectType, nodeId) != 0)
                return fail(error);
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "%s", done);
        return NoticedToQuit(fn) ? 1 : 0;
    };
    // Wraps IRCOM_Stop, which takes no record, to fit the step signature.
    auto stop = [](COMDevice *d, CONNECTINFO *, int len, int type, int node) { return IRCOM_Stop(d, len, type, node); };
    if (step(stop, "stop OK.", "stop Error!") != 0)
        return 1;
    SleepMs(kStepWaitMs);
    if (step(IRCOM_GetVer, "get version OK.", "get version Error!") != 0)
        return 1;
    bool detected = false;
    // Detect gets up to 11 tries, each after 50 ms and a quit check, since a board reporting zero
    // size is refused and may need time.
    for (int i = 0; i < kDetectAttempts && !detected; ++i) {
        if (NoticedToQuit(fn))
            return 1;
        SleepMs(kDetectWaitMs);
        detected = IRCOM_Detect(dev, replyLen, connectType, nodeId) == 0;
    }
    if (!detected)
        return fail("detect Error!");
    // The size is copied from the program-wide variables straight after the detect that set them.
    conn->nPara[IR_PARA_WIDTH] = g_com_nIRBoardWidth;
    conn->nPara[IR_PARA_HEIGHT] = g_com_nIRBoardHeight;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "detect OK.");
    if (NoticedToQuit(fn))
        return 1;
    SleepMs(kStepWaitMs);
    if (step(IRCOM_Start, "start OK.", "start Error!") != 0)
        return 1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "handshake OK.");
    return 0;
}

int IRCOM_SetParamRate(COMDevice *dev, int kind, unsigned value)
{
    // Kind 1 allows up to 254 and kind 0 up to 100; here 0 is accepted, whereas the USB form
    // requires at least 1.
    const unsigned limit = kind == 1 ? 254 : 100;
    if (!dev || (kind != 0 && kind != 1) || value > limit)
        return 1;
    return SetParamRateOn(
        "IRCOM_SetParamRate", kind, value, [dev](const unsigned char *out) { return dev->WriteCom(out, 4) == 1; },
        [dev](unsigned char *r) { return dev->ReadCom(r, 8) == 8; });
}

int IRUSB_SetParamRate(USBDevice *dev, int kind, unsigned value)
{
    const unsigned limit = kind == 1 ? 254 : 100;
    if (!dev || (kind != 0 && kind != 1) || value < 1 || value > limit)
        return 1;
    return SetParamRateOn(
        "IRUSB_SetParamRate", kind, value, [dev](const unsigned char *out) { return dev->WriteUSB(out, 4) != 0; },
        [dev](unsigned char *r) { return dev->ReadUSB(r, 8) > 0; });
}

int IRUSB_HandShake(USBDevice *dev, CONNECTINFO *conn)
{
    static const char *const fn = "IRUSB_HandShake";
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin!");
    if (!dev || !conn)
        return 1;
    auto fail = [&](const char *text) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", text);
        dev->CloseUSB();
        return 1;
    };
    // Only the stop step logs its first miss; the other steps log only the final failure.
    if (!SucceedsOnRetry([&] { return dev->CMD_Stop(); }, fn, "CMD_Stop Error!"))
        return fail("CMD_Stop Error!");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "CMD_Stop OK!");
    SleepMs(kStepWaitMs);
    if (!SucceedsOnRetry([&] { return dev->CMD_GetVer(conn); }))
        return fail("CMD_GetVer Error!");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "CMD_GetVer OK!");
    SleepMs(kStepWaitMs);
    if (!SucceedsOnRetry([&] { return dev->CMD_Detect(); }))
        return fail("CMD_Detect Error.");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "CMD_Detect OK!");
    SleepMs(kStepWaitMs);
    if (!SucceedsOnRetry([&] { return dev->CMD_Start(); }))
        return fail("CMD_Start Error.");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "CMD_Start OK!");
    SleepMs(kStepWaitMs);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "End.");
    return 0;
}

void IRCOM_InitConnInfo(CONNECTINFO *conn, int connectType)
{
    if (!conn)
        return;
    const bool usb = connectType == CONNECT_TYPE_USB_INTERRUPT;
    // USB has no baud rate; a dongle runs at 115200 and a direct serial line at 57600, matching
    // IRCOM_Scan.
    conn->baudrate = usb ? 0 : (connectType == CONNECT_TYPE_DONGLE ? 115200 : 57600);
    conn->boardType = BOARD_TYPE_IR;
    conn->connectType = connectType;
    conn->calibrateFlag = 1;
    conn->nFamilyParam = 256;
    conn->CalibratePoints = 50;
    conn->CalibrateOffset = usb ? 500 : 1200;
    conn->CalibrateJump = 3200;
    conn->nStatus = 1;
    conn->nStopFlag = STOP_FLAG_IDLE;
    conn->FlashUsedTimes = -1;
}

void IR_SetHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey)
{
    if (!conn || !hotkey)
        return;
    const IRUSBINFO *model = nullptr;
    // A subType not in the table falls back to an all-zero model: no keys, so CheckKey ends as 0.
    for (const IRUSBINFO &m : g_astIRUSBInfo)
        if (m.type == conn->subType) {
            model = &m;
            break;
        }
    const IRUSBINFO none{};
    if (!model)
        model = &none;
    hotkey->expressKey = model->expresskey;
    hotkey->nHasLeftKey = model->lefthotkeynum;
    hotkey->nHasRightKey = model->righthotkeynum;
    hotkey->nHasLevelKey = model->levelhotkeynum;
    hotkey->nHeight = model->height;
    hotkey->nWidth = model->width;
    hotkey->nInterval = model->interval;
    hotkey->CheckKey = model->lefthotkeynum > 0 || model->righthotkeynum > 0 || model->levelhotkeynum > 0 ? 1 : 0;
    hotkey->nKeyType = 0;
    hotkey->LeftRect = {};
    hotkey->RightRect = {};
    hotkey->LevelRect = {};
    hotkey->LeftOff = hotkey->RightOff = hotkey->LevelOff = 0;
}

void IR_SetSnInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey)
{
    if (!conn || !hotkey || conn->boardType != BOARD_TYPE_IR)
        return;
    char id[16];
    // Only serial and USB boards get a serial number; a dongle record keeps whatever SN it had.
    if (conn->connectType == CONNECT_TYPE_SERIAL)
        std::snprintf(id, sizeof id, "C%x", static_cast<unsigned>(conn->subType));
    else if (conn->connectType == CONNECT_TYPE_USB_INTERRUPT)
        std::snprintf(id, sizeof id, "U%x", static_cast<unsigned>(conn->subType));
    else
        return;
    const int l = hotkey->nHasLeftKey;
    const int r = hotkey->nHasRightKey;
    const int b = hotkey->nHasLevelKey;
    char suffix[16];
    // Branch order decides the suffix: with 2 left, 2 right and no level keys, subType 0x1234 on
    // serial gives MVI-C1234-V32; left and level keys without right keys match no branch and give
    // -V5xx.
    if (l > 0 && r > 0 && b > 0)
        std::snprintf(suffix, sizeof suffix, "-V4%d", l);
    else if (l > 0 && r > 0)
        std::snprintf(suffix, sizeof suffix, "-V3%d", l);
    else if (l > 0 && b <= 0)
        std::snprintf(suffix, sizeof suffix, "-V1%d", l);
    else if (l <= 0 && r > 0 && b <= 0)
        std::snprintf(suffix, sizeof suffix, "-V2%d", r);
    else if (l <= 0 && r <= 0 && b > 0)
        std::snprintf(suffix, sizeof suffix, "-V0%d", b);
    else
        std::snprintf(suffix, sizeof suffix, "-V5xx");
    char sn[64];
    std::snprintf(sn, sizeof sn, "MVI-%s%s", id, suffix);
    // The serial number is cut to 29 characters whatever the SN buffer's size.
    std::snprintf(conn->SN, sizeof conn->SN, "%.29s", sn);
    WriteDebugLog(LOG_COM, "IR_SetSnInfo", LOG_LEVEL_DETAIL, "set sn[%s]", conn->SN);
}

void IR_ProcessPentrayType(int comNo, int type)
{
    // Only the HID IR parser comes here, so delivery goes through the HID
    // report sink (the pipeline unless a test installed its own). The serial
    // IR readers hand their tray keys to Pub_ProcessPentrayData themselves.
    if (type >= 1 && type <= 4)
        HID_DeliverPentray(comNo, 5 - type, 14 - type);
}

int IRCOM_Scan(int port, const char *path, int connectType, int base, int nodeId)
{
    static const char *const fn = "IRCOM_Scan";
    if (!path) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get device name null.");
        return 1;
    }
    if (!DeviceScan_HasRoom()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "reach max connect num [%d]", DeviceScan_ConnectedCount());
        return 1;
    }
    const int baud = connectType == CONNECT_TYPE_DONGLE ? 115200 : 57600;
    COMDevice dev;
    if (dev.OpenCom(path, baud, 8, '1', 'N') != 1) {
        const int e = dev.LastOpenError();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Open COM (%s) failled with errno(%d), error(%s)!", path, e,
                      std::strerror(e));
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "OpenCom(%s) OK, baud=%d", path, baud);
    CONNECTINFO conn{};
    if (IRCOM_HandShake(&dev, &conn, baud == 115200 ? 16 : 8, connectType, nodeId) != 0) {
        dev.CloseCom();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "IRCOM_HandShake failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "IRCOM_HandShake OK");
    // Closed before handing over because the reader thread opens the port itself.
    dev.CloseCom(); // the reader opens it again
    HOTKEYINFO hotkey{};
    IRCOM_InitConnInfo(&conn, connectType);
    // The port and base give the pool number: port 2 with base 0 gives comNo 3.
    conn.comNo = port + base + 1;
    std::snprintf(conn.sDeviceName, sizeof conn.sDeviceName, "%s", path);
    IR_SetHotkeyInfo(&conn, &hotkey);
    IR_SetSnInfo(&conn, &hotkey);
    return HandOver(fn, conn, hotkey, base, kIRCOMReader, "connect pool return invalid number(%d)",
                    "IRCOM_ThreadFn create failed.");
}

int IRUSB_Scan(int index)
{
    static const char *const fn = "IRUSB_Scan";
    if (!DeviceScan_HasRoom()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "reach max connect num [%d]", DeviceScan_ConnectedCount());
        return 1;
    }
    char name[CONNECT_DEVICE_NAME_LEN];
    // The name is only used for the log and the record; OpenUSB takes no path.
    std::snprintf(name, sizeof name, "/dev/pznwb-usb%d", index);
    USBDevice dev;
    // 0 (a call missing, or the device not opened) is as much a failure as
    // a library that does not load.
    const int opened = dev.OpenUSB();
    if (opened <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Open USB %s failled with errno(%d)(%s)!", name, opened,
                      dev.errorString().toLocal8Bit().constData());
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "OpenUSB(%s) OK", name);
    CONNECTINFO conn{};
    if (IRUSB_HandShake(&dev, &conn) != 0) {
        dev.CloseUSB();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "IRUSB_HandShake failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "IRUSB_HandShake OK");
    dev.CloseUSB();
    HOTKEYINFO hotkey{};
    IRCOM_InitConnInfo(&conn, CONNECT_TYPE_USB_INTERRUPT);
    // USB boards are numbered from 301, above the base of 300 passed to HandOver, so their reader
    // is started.
    conn.comNo = index + 301;
    std::snprintf(conn.sDeviceName, sizeof conn.sDeviceName, "%s", name);
    IR_SetHotkeyInfo(&conn, &hotkey);
    IR_SetSnInfo(&conn, &hotkey);
    return HandOver(fn, conn, hotkey, 300, kIRUSBReader, "connect pool get invalid number(%d)",
                    "IRUSB_ThreadFn create failed");
}
