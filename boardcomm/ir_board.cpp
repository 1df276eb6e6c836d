#include "boardcomm/ir_board.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "boardcomm/com_device.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/usb_device.h"
#include "foundation/debug_log.h"
#include "foundation/model_tables.h"
#include "foundation/ms_clock.h"
#include "touch/connect_pool.h"
#include "touch/hotkeys.h"
#include "touch/pub_board.h"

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
        WriteDebugLog(LOG_COM, fn, 3, "get noticed to quit.");
        return true;
    }
    return false;
}

bool Either(unsigned char b, unsigned char plain)
{
    return b == plain || b == (plain | 0xC0);
}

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
    WriteDebugLog(LOG_COM, c.fn, 6, "Begin");
    if (!dev || replyLen <= 0 || replyLen > 16) {
        WriteDebugLog(LOG_COM, c.fn, 3, "get invalid input parameter.");
        return 1;
    }
    unsigned char cmd[12];
    int cmdLen = 0;
    const bool wireless = connectType == CONNECT_TYPE_DONGLE;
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
    WriteDebugLog(LOG_COM, c.fn, 6, "send (%s) to device.", HexDump(cmd, cmdLen));
    const int readLen = replyLen + (wireless ? kWirelessExtra : 0);
    unsigned char in[32];
    const int64_t start = GetTickMs();
    for (;;) {
        SleepMs(kStepWaitMs);
        if (dev->ReadCom(in, readLen) == readLen) {
            WriteDebugLog(LOG_COM, c.fn, 6, "get (%s)", HexDump(in, readLen));
            const unsigned char *r = in + (wireless ? kWirelessOffset : 0);
            if (c.good(r)) {
                std::memcpy(reply, r, static_cast<size_t>(replyLen));
                return 0;
            }
        }
        if (GetElapsedMs(start) > c.limitMs) {
            WriteDebugLog(LOG_COM, c.fn, 3, "waiting too long, give in to it.");
            return 1;
        }
    }
}

// The pen-tray slot bytes: tray keys 1..5 from T1, else a pen taken from
// the tray (10..13) when T2 changed since the parser's last record.
int PentrayCode(unsigned char t1, unsigned char t2, std::atomic<int> &lastT2)
{
    int code = 0;
    if (t1 & 0x01)
        code = 1;
    if (t1 & 0x02)
        code = 2;
    if (t1 & 0x08)
        code = 3;
    if (t1 & 0x04)
        code = 4;
    if (t1 & 0x10)
        return 5;
    if (code != 0)
        return code;
    if (lastT2.exchange(t2) == t2)
        return 0;
    if (t2 & 0x08)
        code = 10;
    if (t2 & 0x04)
        code = 11;
    if (t2 & 0x02)
        code = 12;
    if (t2 & 0x01)
        code = 13;
    return code;
}

std::atomic<int> g_lastT2Com16{-1};
std::atomic<int> g_lastT2Com8{-1};
std::atomic<int> g_lastT2Usb8{-1};
std::atomic<int> g_lastT2UsbLegacy{-1};

// The whole and split coordinates of an 8-byte record.
struct Split {
    double X, Y, x1, xh, y1, yh;
};

Split SplitOf(const unsigned char *d)
{
    const int s = d[1];
    Split p;
    p.X = d[2] + 128 * ((s >> 2) & 3);
    p.Y = d[5] + 128 * (s & 3);
    const double lx = (256.0 - d[3] - d[4]) / 2;
    const double ly = (256.0 - d[6] - d[7]) / 2;
    p.x1 = (p.X * (lx + d[4]) + (p.X + 1) * (lx + d[3])) / 256;
    p.xh = ((p.X + 0.5) * (lx + d[4]) + (p.X + 1.5) * (lx + d[3])) / 256;
    p.y1 = (p.Y * (ly + d[7]) + (p.Y + 1) * (ly + d[6])) / 256;
    p.yh = ((p.Y + 0.5) * (ly + d[7]) + (p.Y + 1.5) * (ly + d[6])) / 256;
    return p;
}

// The position of status nibble 00..A0 (the 8-byte table); false above A0.
bool PickPosition(const Split &p, int nibble, double *x, double *y)
{
    switch (nibble) {
    case 0x00:
    case 0x30:
    case 0x70:
        *x = p.X;
        *y = p.Y;
        return true;
    case 0x10:
        *x = p.X;
        *y = p.y1;
        return true;
    case 0x20:
        *x = p.X;
        *y = p.yh;
        return true;
    case 0x40:
        *x = p.x1;
        *y = p.Y;
        return true;
    case 0x50:
        *x = p.x1;
        *y = p.y1;
        return true;
    case 0x60:
        *x = p.x1;
        *y = p.yh;
        return true;
    case 0x80:
        *x = p.xh;
        *y = p.Y;
        return true;
    case 0x90:
        *x = p.xh;
        *y = p.y1;
        return true;
    case 0xA0:
        *x = p.xh;
        *y = p.yh;
        return true;
    default: return false;
    }
}

const int k16ByteIds[] = {
    0x1202, 0x1206, 0x2202, 0x4165, 0x4201, 0x4202, 0x4205, 0x4206, 0x4207, 0x4210, 0x4211, 0x4216,
    0x4226, 0x4247, 0x4290, 0x4301, 0x4302, 0x4305, 0x4310, 0x4311, 0x4312, 0x4316, 0x4320, 0x4321,
    0x4322, 0x4401, 0x4416, 0x4501, 0x4502, 0x4516, 0x4567, 0x4575, 0x4603, 0x4901, 0x4902, 0x4916,
    0x5101, 0x5142, 0x5155, 0x5201, 0x5202, 0x5205, 0x5206, 0x5207, 0x5208, 0x5209, 0x5210, 0x5211,
    0x5216, 0x5220, 0x5301, 0x5311, 0x5313, 0x5314, 0x5320, 0x5321, 0x5322, 0x5501, 0x5601, 0x5610,
};

// Hands the board to the pool and starts its reader. 0 handled, 1 failed.
int HandOver(const char *fn, CONNECTINFO &conn, HOTKEYINFO &hotkey, int base, const HIDREADERTHREAD &reader,
             const char *badSlotText, const char *threadFailText)
{
    FREQINFO freq{};
    if (Pub_BoardConnected(conn, hotkey, freq) != 0) {
        WriteDebugLog(LOG_COM, fn, 3, "pool refused board[%d]", conn.comNo);
        return 0;
    }
    const int seq = g_cPool.GetSeq(conn.comNo);
    if (!IsValidSeq(seq)) {
        Pub_BoardDisconnected(conn.comNo);
        WriteDebugLog(LOG_COM, fn, 3, badSlotText, seq);
        return 1;
    }
    int slotComNo;
    {
        std::lock_guard<std::recursive_mutex> g(g_cPool.Lock());
        slotComNo = g_cPool.ConInfo[seq].comNo;
        g_cPool.ConInfo[seq].hDevice = 0;
    }
    if (slotComNo > base && HID_StartReaderThread(seq, reader) != 0) {
        Pub_BoardDisconnected(conn.comNo);
        WriteDebugLog(LOG_COM, fn, 3, "%s", threadFailText);
        return 1;
    }
    return 0;
}

} // namespace

bool IR_Uses16ByteRecords(int subType)
{
    for (int id : k16ByteIds)
        if (id == subType)
            return true;
    return false;
}

int IRCOM_SendCmd(COMDevice *dev, const unsigned char *bytes, int length)
{
    if (!dev || !bytes || length <= 0) {
        WriteDebugLog(LOG_COM, "IRCOM_SendCmd", 3, "get invalid input parameter.");
        return 1;
    }
    SleepMs(kStepWaitMs);
    for (int i = 0; i < length; ++i) {
        if (dev->WriteCom(bytes + i, 1) != 1) {
            WriteDebugLog(LOG_COM, "IRCOM_SendCmd", 3, "write byte %d failed.", i);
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
    const int width = r[3] * 256 + r[4];
    const int height = r[5] * 256 + r[6];
    // Scaled positions divide by this size: a board that reports none is refused.
    if (width == 0 || height == 0) {
        WriteDebugLog(LOG_COM, "IRCOM_Detect", 3, "board size %d x %d refused.", width, height);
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
        WriteDebugLog(LOG_COM, "IRCOM_GetVer", 3, "get invalid input parameter.");
        return 1;
    }
    if (Exchange(kVersion, dev, replyLen, connectType, nodeId, r) != 0)
        return 1;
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
    WriteDebugLog(LOG_COM, fn, 6, "Begin");
    auto fail = [&](const char *text) {
        WriteDebugLog(LOG_COM, fn, 3, "%s", text);
        dev->CloseCom();
        return 1;
    };
    if (!dev || !conn)
        return 1;
    if (NoticedToQuit(fn))
        return 1;
    SleepMs(kStepWaitMs);
    if (IRCOM_Stop(dev, replyLen, connectType, nodeId) != 0) {
        SleepMs(kStepWaitMs);
        if (NoticedToQuit(fn))
            return 1;
        if (IRCOM_Stop(dev, replyLen, connectType, nodeId) != 0)
            return fail("stop Error!");
    }
    WriteDebugLog(LOG_COM, fn, 6, "stop OK.");
    if (NoticedToQuit(fn))
        return 1;
    SleepMs(kStepWaitMs);
    if (IRCOM_GetVer(dev, conn, replyLen, connectType, nodeId) != 0) {
        SleepMs(kStepWaitMs);
        if (NoticedToQuit(fn))
            return 1;
        if (IRCOM_GetVer(dev, conn, replyLen, connectType, nodeId) != 0)
            return fail("get version Error!");
    }
    WriteDebugLog(LOG_COM, fn, 6, "get version OK.");
    bool detected = false;
    for (int i = 0; i < kDetectAttempts && !detected; ++i) {
        if (NoticedToQuit(fn))
            return 1;
        SleepMs(kDetectWaitMs);
        detected = IRCOM_Detect(dev, replyLen, connectType, nodeId) == 0;
    }
    if (!detected)
        return fail("detect Error!");
    conn->nPara[IR_PARA_WIDTH] = g_com_nIRBoardWidth;
    conn->nPara[IR_PARA_HEIGHT] = g_com_nIRBoardHeight;
    WriteDebugLog(LOG_COM, fn, 6, "detect OK.");
    if (NoticedToQuit(fn))
        return 1;
    SleepMs(kStepWaitMs);
    if (IRCOM_Start(dev, conn, replyLen, connectType, nodeId) != 0) {
        SleepMs(kStepWaitMs);
        if (NoticedToQuit(fn))
            return 1;
        if (IRCOM_Start(dev, conn, replyLen, connectType, nodeId) != 0)
            return fail("start Error!");
    }
    WriteDebugLog(LOG_COM, fn, 6, "start OK.");
    if (NoticedToQuit(fn))
        return 1;
    WriteDebugLog(LOG_COM, fn, 6, "handshake OK.");
    return 0;
}

int IRCOM_SetParamRate(COMDevice *dev, int kind, unsigned value)
{
    static const char *const fn = "IRCOM_SetParamRate";
    const unsigned limit = kind == 1 ? 254 : 100;
    if (!dev || (kind != 0 && kind != 1) || value > limit)
        return 1;
    const unsigned char cmd = kind == 1 ? 0x18 : 0x19;
    const unsigned char out[4] = {cmd, static_cast<unsigned char>(value), 0,
                                  static_cast<unsigned char>((cmd + value) & 0xFF)};
    if (dev->WriteCom(out, 4) != 1) {
        WriteDebugLog(LOG_COM, fn, 3, "write response rate failed");
        return 1;
    }
    SleepMs(kStepWaitMs);
    unsigned char r[8];
    if (dev->ReadCom(r, 8) != 8) {
        WriteDebugLog(LOG_COM, fn, 3, "read response rate failed");
        return 1;
    }
    if (r[0] == 0xFF && r[1] == cmd + 0xC0 && r[2] == value) {
        WriteDebugLog(LOG_COM, fn, 6, "set response rate success");
        return 0;
    }
    WriteDebugLog(LOG_COM, fn, 3, "get (%s)", HexDump(r, 8));
    return 1;
}

int IRUSB_SetParamRate(USBDevice *dev, int kind, unsigned value)
{
    static const char *const fn = "IRUSB_SetParamRate";
    const unsigned limit = kind == 1 ? 254 : 100;
    if (!dev || (kind != 0 && kind != 1) || value < 1 || value > limit)
        return 1;
    const unsigned char cmd = kind == 1 ? 0x18 : 0x19;
    const unsigned char out[4] = {cmd, static_cast<unsigned char>(value), 0,
                                  static_cast<unsigned char>((cmd + value) & 0xFF)};
    if (dev->WriteUSB(out, 4) == 0) {
        WriteDebugLog(LOG_COM, fn, 3, "write response rate failed");
        return 1;
    }
    SleepMs(kStepWaitMs);
    unsigned char r[8] = {};
    if (dev->ReadUSB(r, 8) <= 0) {
        WriteDebugLog(LOG_COM, fn, 3, "read response rate failed");
        return 1;
    }
    if (r[0] == 0xFF && r[1] == cmd + 0xC0 && r[2] == value) {
        WriteDebugLog(LOG_COM, fn, 6, "set response rate success");
        return 0;
    }
    WriteDebugLog(LOG_COM, fn, 3, "get (%s)", HexDump(r, 8));
    return 1;
}

int IRUSB_HandShake(USBDevice *dev, CONNECTINFO *conn)
{
    static const char *const fn = "IRUSB_HandShake";
    WriteDebugLog(LOG_COM, fn, 6, "Begin!");
    if (!dev || !conn)
        return 1;
    auto fail = [&](const char *text) {
        WriteDebugLog(LOG_COM, fn, 3, "%s", text);
        dev->CloseUSB();
        return 1;
    };
    if (dev->CMD_Stop() != 0) {
        SleepMs(kStepWaitMs);
        WriteDebugLog(LOG_COM, fn, 3, "CMD_Stop Error!");
        if (dev->CMD_Stop() != 0)
            return fail("CMD_Stop Error!");
    }
    WriteDebugLog(LOG_COM, fn, 6, "CMD_Stop OK!");
    SleepMs(kStepWaitMs);
    if (dev->CMD_GetVer(conn) != 0) {
        SleepMs(kStepWaitMs);
        if (dev->CMD_GetVer(conn) != 0)
            return fail("CMD_GetVer Error!");
    }
    WriteDebugLog(LOG_COM, fn, 6, "CMD_GetVer OK!");
    SleepMs(kStepWaitMs);
    if (dev->CMD_Detect() != 0) {
        SleepMs(kStepWaitMs);
        if (dev->CMD_Detect() != 0)
            return fail("CMD_Detect Error.");
    }
    WriteDebugLog(LOG_COM, fn, 6, "CMD_Detect OK!");
    SleepMs(kStepWaitMs);
    if (dev->CMD_Start() != 0) {
        SleepMs(kStepWaitMs);
        if (dev->CMD_Start() != 0)
            return fail("CMD_Start Error.");
    }
    WriteDebugLog(LOG_COM, fn, 6, "CMD_Start OK!");
    SleepMs(kStepWaitMs);
    WriteDebugLog(LOG_COM, fn, 6, "End.");
    return 0;
}

int IRCOM_PressXYPos16(const unsigned char *d, int length, double *x, double *y, int *keyCode, unsigned char *flags)
{
    if (!d || !x || !y || !keyCode || !flags || length < 16)
        return IR_REC_NONE;
    *flags = 0;
    if (d[0] != 0xFF)
        return IR_REC_NONE;
    int sum = 0;
    for (int i = 1; i <= 13; ++i)
        sum += d[i];
    if (d[14] != ((sum - 1) & 0xFF))
        return -1;
    switch (d[1]) {
    case 0x7F:
    case 0x7A: {
        const int wx = d[2] + d[5];
        const int wy = d[8] + d[11];
        if (wx == 0 || wy == 0)
            return IR_REC_IGNORED; // no weights: no position to give
        *x = ((d[4] + 128.0 * d[3]) * d[5] + d[2] * (d[7] + 128.0 * d[6])) / wx;
        *y = ((d[10] + 128.0 * d[9]) * d[11] + d[8] * (d[13] + 128.0 * d[12])) / wy;
        if (d[1] == 0x7A) {
            *flags = 0x30;
            return IR_REC_SCALED;
        }
        return IR_REC_POSITION;
    }
    case 0x80: return IR_REC_KEEPALIVE;
    case 0x9F: *keyCode = PentrayCode(d[12], d[13], g_lastT2Com16); return IR_REC_PENTRAY;
    default: return IR_REC_IGNORED;
    }
}

int IRCOM_PressXYPos8(const unsigned char *d, int length, double *x, double *y, int *keyCode, unsigned char *flags)
{
    if (!d || !x || !y || !keyCode || !flags || length < 8)
        return IR_REC_NONE;
    const int s = d[1];
    *flags = static_cast<unsigned char>(s & 0xF0);
    if (d[0] != 0xFF)
        return IR_REC_NONE;
    if (d[2] == 0x80 && d[5] == 0x80)
        return IR_REC_KEEPALIVE;
    if (s >= 0xB0 && s <= 0xEF)
        return IR_REC_IGNORED;
    if (s >= 0xF0) {
        *keyCode = PentrayCode(d[6], d[7], g_lastT2Com8);
        return IR_REC_PENTRAY;
    }
    PickPosition(SplitOf(d), s & 0xF0, x, y);
    return (s & 0xF0) == 0x30 ? IR_REC_SCALED : IR_REC_POSITION;
}

int IRUSB_PressXYPos8(const unsigned char *d, int length, double *x, double *y, int *keyCode, unsigned char *flags)
{
    if (!d || !x || !y || !keyCode || !flags || length < 8)
        return -1;
    const int s = d[1];
    *flags = static_cast<unsigned char>(s & 0xF0);
    if (d[0] != 0xFF)
        return -1;
    if (s >= 0xB0 && s <= 0xEF)
        return IR_REC_NO_POSITION;
    if (s >= 0xF0) {
        *keyCode = PentrayCode(d[6], d[7], g_lastT2Usb8);
        return IR_REC_PENTRAY;
    }
    PickPosition(SplitOf(d), s & 0xF0, x, y);
    if ((s & 0xF0) == 0x70)
        return IR_REC_IGNORED;
    if ((s & 0xF0) == 0x30)
        return IR_REC_SCALED;
    return d[2] == 0x80 && d[5] == 0x80 ? IR_REC_LIFT : IR_REC_POSITION;
}

int IRUSB_PressXYPos8Legacy(const unsigned char *d, int length, double *x, double *y, int *keyCode,
                            unsigned char *flags)
{
    if (!d || !x || !y || !keyCode || !flags || length < 8)
        return -1;
    const int s = d[1];
    *flags = static_cast<unsigned char>(s & 0xC0);
    if (d[0] != 0xFF)
        return -1;
    if (s >= 0x80 && s <= 0xBF)
        return IR_REC_IGNORED;
    if (s >= 0xC0) {
        *keyCode = PentrayCode(d[6], d[7], g_lastT2UsbLegacy);
        return IR_REC_PENTRAY;
    }
    const Split p = SplitOf(d);
    if (s >= 0x40) {
        *x = p.X;
        *y = p.Y;
        return IR_REC_SCALED;
    }
    *x = (s & 0x20) ? p.x1 : p.X;
    *y = (s & 0x10) ? p.y1 : p.Y;
    return d[2] == 0x80 && d[5] == 0x80 ? IR_REC_NONE : IR_REC_POSITION;
}

void IRCOM_InitConnInfo(CONNECTINFO *conn, int connectType)
{
    if (!conn)
        return;
    const bool usb = connectType == CONNECT_TYPE_USB_INTERRUPT;
    conn->baudrate = usb ? 0 : (connectType == CONNECT_TYPE_DONGLE ? 115200 : 57600);
    conn->boardType = BOARD_TYPE_IR;
    conn->connectType = connectType;
    conn->calibrateFlag = 1;
    conn->nFamilyParam = 256;
    conn->CalibratePoints = 50;
    conn->CalibrateOffset = usb ? 500 : 1200;
    conn->CalibrateJump = 3200;
    conn->nStatus = 1;
    conn->nStopFlag = 0;
    conn->FlashUsedTimes = -1;
}

void IR_SetHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey)
{
    if (!conn || !hotkey)
        return;
    const IRUSBINFO *model = nullptr;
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
    std::snprintf(conn->SN, sizeof conn->SN, "%.29s", sn);
    WriteDebugLog(LOG_COM, "IR_SetSnInfo", 6, "set sn[%s]", conn->SN);
}

void IR_ProcessPentrayType(int comNo, int type)
{
    if (type >= 1 && type <= 4)
        Pub_ProcessPentrayData(comNo, 5 - type, 14 - type);
}

int IRCOM_Scan(int port, const char *path, int connectType, int base, int nodeId)
{
    static const char *const fn = "IRCOM_Scan";
    if (!path) {
        WriteDebugLog(LOG_COM, fn, 3, "get device name null.");
        return 1;
    }
    if (!DeviceScan_HasRoom()) {
        WriteDebugLog(LOG_COM, fn, 3, "reach max connect num [%d]", DeviceScan_ConnectedCount());
        return 1;
    }
    const int baud = connectType == CONNECT_TYPE_DONGLE ? 115200 : 57600;
    COMDevice dev;
    if (dev.OpenCom(path, baud, 8, '1', 'N') != 1) {
        const int e = dev.LastOpenError();
        WriteDebugLog(LOG_COM, fn, 3, "Open COM (%s) failled with errno(%d), error(%s)!", path, e, std::strerror(e));
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, 6, "OpenCom(%s) OK, baud=%d", path, baud);
    CONNECTINFO conn{};
    if (IRCOM_HandShake(&dev, &conn, baud == 115200 ? 16 : 8, connectType, nodeId) != 0) {
        dev.CloseCom();
        WriteDebugLog(LOG_COM, fn, 3, "IRCOM_HandShake failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, 6, "IRCOM_HandShake OK");
    dev.CloseCom(); // the reader opens it again
    HOTKEYINFO hotkey{};
    IRCOM_InitConnInfo(&conn, connectType);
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
        WriteDebugLog(LOG_COM, fn, 3, "reach max connect num [%d]", DeviceScan_ConnectedCount());
        return 1;
    }
    char name[CONNECT_DEVICE_NAME_LEN];
    std::snprintf(name, sizeof name, "/dev/pznwb-usb%d", index);
    USBDevice dev;
    // 0 (a call missing, or the device not opened) is as much a failure as
    // a library that does not load.
    const int opened = dev.OpenUSB();
    if (opened <= 0) {
        WriteDebugLog(LOG_COM, fn, 3, "Open USB %s failled with errno(%d)(%s)!", name, opened,
                      dev.errorString().toLocal8Bit().constData());
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, 6, "OpenUSB(%s) OK", name);
    CONNECTINFO conn{};
    if (IRUSB_HandShake(&dev, &conn) != 0) {
        dev.CloseUSB();
        WriteDebugLog(LOG_COM, fn, 3, "IRUSB_HandShake failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, 6, "IRUSB_HandShake OK");
    dev.CloseUSB();
    HOTKEYINFO hotkey{};
    IRCOM_InitConnInfo(&conn, CONNECT_TYPE_USB_INTERRUPT);
    conn.comNo = index + 301;
    std::snprintf(conn.sDeviceName, sizeof conn.sDeviceName, "%s", name);
    IR_SetHotkeyInfo(&conn, &hotkey);
    IR_SetSnInfo(&conn, &hotkey);
    return HandOver(fn, conn, hotkey, 300, kIRUSBReader, "connect pool get invalid number(%d)",
                    "IRUSB_ThreadFn create failed");
}
