// QX EM boards on serial ports: the handshake and queries, the scan of one
// port at one rate, the packet decoding and the reader thread that keeps the
// board awake.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "boardcomm/com_device.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/em_board.h"
#include "boardcomm/em_serial_handoff.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/qxem_board.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/connect_pool.h"
#include "touch/pen_emulation.h"
#include "touch/pub_board.h"

namespace {

// With no packet at all for this long, the reader gives up on the board.
constexpr int kSilenceMs = 8000;
// After a packet that leaves a pen-up pending, this much quiet reports the pen as gone.
constexpr int kPenUpMs = 80;
constexpr int kEndPauseMs = 200;
// Stored in every QX board's connection record and printed in the reader's logs.
constexpr int kSubType = 230;

// Adapts QXEMCOM_ThreadFn to the thread entry's form: the argument is the slot's CONNECTINFO, and
// the reader's result becomes the exit code.
unsigned QXEMCOMThread(void *arg)
{
    return static_cast<unsigned>(QXEMCOM_ThreadFn(static_cast<CONNECTINFO *>(arg)));
}
// Names the reader and its entry for EMCOM_HandOffBoard. A refusal does not count as a failure,
// and the message is logged when the thread cannot be created.
const EMSERIALHANDOFF kQXEMCOMHandOff = {
    {"QXEMCOM_ThreadFn", &QXEMCOMThread}, /*refusalFails=*/false, "create work thread failed", nullptr};

// A request: its leading bytes, then zero bytes up to the full length.
struct Request {
    // Zeroed, so every byte past the lead goes out as 0. The memcpy in the constructor needs count
    // to be at most QXEM_REQUEST_LEN.
    unsigned char bytes[QXEM_REQUEST_LEN] = {};
    explicit Request(const char *lead, int count) { std::memcpy(bytes, lead, static_cast<size_t>(count)); }
};

// Writes a query and reads its 2-byte reply: 0 / 1.
int Query(const char *fn, COMDevice *dev, char letter, unsigned char *reply)
{
    if (!dev || !reply) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "input parameters invalid.");
        return 1;
    }
    // The letter is the first byte of a 32-byte request. The whole padded request is written, and
    // only a WriteCom result of 1 counts as sent.
    const Request req(&letter, 1);
    if (dev->WriteCom(req.bytes, QXEM_REQUEST_LEN) != 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write com (%s) failed", HexDump(req.bytes, 1));
        return 1;
    }
    // Exactly two bytes must come back; a shorter read fails the query.
    if (dev->ReadCom(reply, 2) != 2) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read com failed");
        return 1;
    }
    return 0;
}

// The pool slot of a connection number, or -1 when the pool has none or gives an index outside
// 0..POOL_SLOT_NUM-1.
int PoolSlot(int comNo)
{
    const int seq = g_cPool.GetSeq(comNo);
    return seq >= 0 && seq < POOL_SLOT_NUM ? seq : -1;
}

int Coordinate(const unsigned char *p, int at)
{
    // Low byte first, with the second byte weighted by 128: bytes 0x10, 0x02 give 16 + 2*128 =
    // 272.
    return p[at] + 128 * p[at + 1];
}

} // namespace

int QXEMCOM_HandShake(COMDevice *dev, const char *path)
{
    static const char *const fn = "QXEMCOM_HandShake";
    if (!dev || !path) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "input parameters invalid.");
        return 1;
    }
    char lead[7];
    std::memcpy(lead, QXEM_HANDSHAKE_COMMAND, 5);
    lead[5] = '\r';
    lead[6] = '\n';
    // Five handshake letters plus CR LF make seven lead bytes, zero-padded to 32.
    const Request req(lead, 7);
    if (dev->WriteCom(req.bytes, QXEM_REQUEST_LEN) != 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write (%s) failed.", HexDump(req.bytes, 7));
        return 1;
    }
    unsigned char reply[5];
    if (dev->ReadCom(reply, 5) != 5) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed");
        return 1;
    }
    // The reply must be exactly five bytes and match QXEM_HANDSHAKE_REPLY byte for byte.
    if (std::memcmp(reply, QXEM_HANDSHAKE_REPLY, 5) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get data error(%s)", HexDump(reply, 5));
        return 1;
    }
    return 0;
}

int QXEMCOM_GetVer(COMDevice *dev, unsigned char *reply)
{
    // Sends the letter 'V'. The two answer bytes are judged by QXEMCOM_Scan, not here.
    return Query("QXEMCOM_GetVer", dev, 'V', reply);
}

int QXEMCOM_GetPenType(COMDevice *dev, unsigned char *reply)
{
    // The same exchange, with the letter 'M'.
    return Query("QXEMCOM_GetPenType", dev, 'M', reply);
}

int QXEMCOM_SendActiveHB(COMDevice *dev)
{
    static const char *const fn = "QXEMCOM_SendActiveHB";
    if (!dev) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "input parameters invalid");
        return 1;
    }
    const Request req("C", 1);
    // The heartbeat is the letter 'C' padded to 32 bytes, written with WriteQXCom to the port that
    // OpenQXCom opened. No reply is read.
    if (dev->WriteQXCom(req.bytes, QXEM_REQUEST_LEN) != 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write com (%s) failed", HexDump(req.bytes, 1));
        return 1;
    }
    return 0;
}

int QXEMCOM_PressXYPos(int comNo, const unsigned char *p, int length, FREQINFO *)
{
    if (!p || length < 5)
        return 0;
    // The heartbeat is compared before the 6-byte length check, so a packet shorter than a
    // position packet can still be a heartbeat.
    if (std::memcmp(p, QX_HEARTBEAT, sizeof QX_HEARTBEAT) == 0)
        return 10;
    if (length < 6)
        return 0;
    // Byte 0 picks the pen: 0xF1 is pen 1, 0xF2 is pen 2, and any other value drops the packet.
    const int pen = p[0] == 0xF1 ? 1 : (p[0] == 0xF2 ? 2 : 0);
    if (!pen)
        return 0;
    int type;
    // Byte 1 sets the returned type: 0x81 gives 3, 0x83 gives 1, 0x85 gives 4. Any other value
    // delivers nothing.
    switch (p[1]) {
    case 0x81: type = 3; break;
    case 0x83: type = 1; break;
    case 0x85: type = 4; break;
    default: return 0;
    }
    // Example: F1 83 10 02 20 01 delivers pen 1, type 1, at x 272 and y 32 + 128 = 160, and
    // returns 1.
    HID_DeliverCursor(CURSORDATA{comNo, pen, type, Coordinate(p, 2), Coordinate(p, 4), 0, 0, 0, 0});
    return type;
}

int QXEMCOM_GetDefaultHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *h)
{
    if (!conn || !h)
        return 1;
    // The same values for every QX board. conn is only checked for null and never read; all key
    // rectangles and offsets are zeroed.
    h->expressKey = 9;
    h->CheckKey = 1;
    h->nKeyType = 0;
    h->nKeyNum = 13;
    h->nHasLeftKey = 0;
    h->nHasRightKey = 0;
    h->nHasLevelKey = 13;
    h->nHeight = 250;
    h->nWidth = 400;
    h->nInterval = 100;
    h->LeftRect = HOTKEYRECT{};
    h->RightRect = HOTKEYRECT{};
    h->LevelRect = HOTKEYRECT{};
    h->LeftOff = 0;
    h->RightOff = 0;
    h->LevelOff = 0;
    return 0;
}

int QXEMCOM_Scan(int port, const char *path, int base, int baud)
{
    static const char *const fn = "QXEMCOM_Scan";
    if (!path) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "input device name null");
        return 1;
    }
    if (!DeviceScan_HasRoom()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "reach max connect num [%d]", DeviceScan_ConnectedCount());
        return 1;
    }
    // Only the two rates the boards answer at are accepted; COMDEV_Scan tries 57600 first and
    // 19200 next.
    if (baud != 57600 && baud != 19200) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "input baudrate invalid (%d)", baud);
        return 1;
    }
    {
        COMDevice dev;
        if (dev.OpenCom(path, baud, 8, '1', 'N') != 1) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open com(%s), baudrate(%d) failed", path, baud);
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "open com(%s), baudrate(%d) success.", path, baud);
        if (QXEMCOM_HandShake(&dev, path) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "handshake failed");
            return 1;
        }
        unsigned char r[2] = {};
        if (QXEMCOM_GetVer(&dev, r) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get version failed (%s)", HexDump(r, 2));
            return 1;
        }
        // Exactly two version answers are accepted, logged as new and old board; any other pair
        // rejects the port.
        if (r[0] == 0x30 && r[1] == 0x01) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "new board version");
        } else if (r[0] == 0x59 && r[1] == 0x02) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "old board version");
        } else {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "unknown version(%s)", HexDump(r, 2));
            return 1;
        }
        if (QXEMCOM_GetPenType(&dev, r) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get pen type failed.");
            return 1;
        }
        // The first byte of the pen-type answer must be one of two values. The second byte only
        // picks the log line, so an unknown pen still connects.
        if (r[0] != 0x44 && r[0] != 0x42) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "unknown pen type(%s)", HexDump(r, 2));
            return 1;
        }
        if ((r[0] == 0x44 && r[1] == 0x55) || (r[0] == 0x42 && r[1] == 0x51))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "double pen");
        else if ((r[0] == 0x44 && r[1] == 0x66) || (r[0] == 0x42 && r[1] == 0x62))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "single pen");
        else
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "unknown pen");
        // Frees the probe port before the handoff, after which the reader opens the port again
        // with OpenQXCom.
        dev.CloseCom();
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "handshake success");

    CONNECTINFO conn{};
    // Port 3 on the plain serial pass (base 0) becomes comNo 4, the same number that COMDEV_Scan
    // checks with InPool(port + 1).
    conn.comNo = port + base + 1;
    conn.baudrate = baud;
    conn.boardType = BOARD_TYPE_EM;
    conn.subType = kSubType;
    conn.CalibratePoints = 50;
    conn.CalibrateOffset = 500;
    conn.CalibrateJump = 1200;
    // The reader loop runs only while this flag is at or above STOP_FLAG_RUNNING.
    conn.nStopFlag = STOP_FLAG_IDLE;
    std::snprintf(conn.sDeviceName, sizeof conn.sDeviceName, "%s", path);
    FREQINFO freq{};
    HOTKEYINFO hotkey{};
    // The result is ignored: both pointers are local, so the null check cannot fail.
    QXEMCOM_GetDefaultHotkeyInfo(&conn, &hotkey);
    return EMCOM_HandOffBoard(fn, conn, hotkey, freq, base, kQXEMCOMHandOff);
}

int QXEMCOM_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "QXEMCOM_ThreadFn";
    if (!conn)
        return 0;
    int comNo, subType, baud;
    char path[CONNECT_DEVICE_NAME_LEN];
    {
        // The record belongs to the pool, so its fields are copied under the pool lock. A
        // connection no longer in the pool ends the reader at once.
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        comNo = conn->comNo;
        if (PoolSlot(comNo) < 0)
            return 0;
        subType = conn->subType;
        baud = conn->baudrate;
        std::memcpy(path, conn->sDeviceName, sizeof path);
        // Forces termination in case sDeviceName filled the whole buffer.
        path[sizeof path - 1] = '\0';
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin");
    COMDevice dev;
    // The rate the board answered its handshake at: a board found at 19200
    // baud sends nothing readable at any other rate.
    if (dev.OpenQXCom(path, baud, 8, '1', 'N') != 1) {
        EMCOM_EndReader(dev, conn, comNo);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open com(%s) failed", path);
        return 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]open com(%s) OK, baudrate(%d), subType(%04x).", comNo, path, baud,
                  subType);
    EMCOM_StartReading(conn);
    // Both clocks start when the port opens, so the first active heartbeat goes out just after
    // 1500 ms and silence is counted from the open.
    int64_t lastData = GetTickMs();
    int64_t lastHeartbeat = lastData;
    bool penUpPending = false;
    unsigned char packet[8];
    while (ConnFlagLoad(conn->nStopFlag) >= STOP_FLAG_RUNNING) {
        // The heartbeat is sent whether or not data arrives; a failed write ends the reader.
        if (GetElapsedMs(lastHeartbeat) > QXEM_HEARTBEAT_MS) {
            if (QXEMCOM_SendActiveHB(&dev) != 0) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send active heartbeat failed");
                break;
            }
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "send active heartbeat success");
            lastHeartbeat = GetTickMs();
        }
        const int n = dev.ReadQXCom(packet, static_cast<int>(sizeof packet));
        if (n > 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d] Get datalen(%d)(%s)", comNo, n, HexDump(packet, n));
            lastData = GetTickMs();
            const int result = QXEMCOM_PressXYPos(comNo, packet, n, nullptr);
            // x and y are decoded again here only for the log, and stay 0 for packets shorter than
            // 6 bytes.
            const int x = n >= 6 ? Coordinate(packet, 2) : 0;
            const int y = n >= 6 ? Coordinate(packet, 4) : 0;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]QXEMCOM_PressXYPos return(%d)X[%d]Y[%d]", comNo, result, x,
                          y);
            // A heartbeat (10) leaves the pen state alone. A result of 1 clears a pending pen-up;
            // any other result arms it, including 0 for an undecodable packet.
            if (result != 10)
                penUpPending = result != 1;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one data process circle.", comNo);
        } else {
            // Example: a type-3 packet at time t and nothing more by t + 80 ms calls
            // Pub_PenLeftBoard once. The flag is then cleared, so the call is not repeated.
            if (penUpPending && GetElapsedMs(lastData) >= kPenUpMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, preTime:%d",
                              static_cast<int>(lastData));
                Pub_PenLeftBoard(comNo, 0, 0, 0);
                penUpPending = false;
            }
            // Every read that returns bytes updates lastData, heartbeats included, so only full
            // silence reaches 8000 ms.
            if (GetElapsedMs(lastData) >= kSilenceMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d] End(%04x), long time no receive!!", comNo, subType);
                break;
            }
        }
        // Checked again after processing, so a stop request that comes during a read ends the loop
        // before the next heartbeat.
        if (ConnFlagLoad(conn->nStopFlag) < STOP_FLAG_RUNNING) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] status changed, thread exit(%04x)", comNo, subType);
            break;
        }
    }
    // Every loop exit after a successful open ends here.
    EMCOM_FinishReader(dev, conn, fn, comNo, subType, kEndPauseMs);
    return 0;
}
