// The early EM board family on serial ports: the keyed handshake, the scan
// of one port, the report decoding and the reader thread.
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
#include "boardcomm/uvra_board.h"
#include "foundation/board_records.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/connect_pool.h"
#include "touch/pen_emulation.h"
#include "touch/pub_board.h"

namespace {

// Pause before the reader opens its port; also the step handed to EMCOM_FinishReader.
constexpr int kStepMs = 250;
// How long each read may wait for a 5-byte report between the loop's pen-up and silence checks.
constexpr int kReadMs = 100;
// When no report at all, heartbeats included, arrives for 8 s, the reader ends.
constexpr int kSilenceMs = 8000;
// Once a non-pen report has come, pen-up is published 40 ms after the last pen report, or 80 ms
// after the last data of any kind if reads then stay empty.
constexpr int kPenUpAfterPenMs = 40;
constexpr int kPenUpAfterDataMs = 80;
constexpr int kPauseMs = 1; // after an empty read and after a heartbeat
constexpr unsigned char kRequestStart = 0xFF;
// Compared with each report after the XOR, so the heartbeat is recognised whatever the key.
constexpr char kHeartbeat[UVRA_REPORT_LEN + 1] = "IDLE ";

// Adapts the reader to the thread signature of the hand-off record; the reader's result becomes
// the thread's exit value.
unsigned UvraThread(void *arg)
{
    return static_cast<unsigned>(EMCOM_UvraThreadFn(static_cast<CONNECTINFO *>(arg)));
}
const EMSERIALHANDOFF kUvraHandOff = {
    {"EMCOM_UvraThreadFn", &UvraThread}, /*refusalFails=*/true, "thread create failed.", "create thread success"};
// The greeting's hook ignores the port path; the handshake uses only the open device and the
// record.
int UvraHandShake(COMDevice *dev, const char *, CONNECTINFO *conn)
{
    return EMCOM_UvraHandShake(dev, conn);
}
// The greeting record given to EMCOM_GreetAndHandOff: the baud rate, the handshake hook and the
// log texts.
const EMSERIALGREETING kUvraGreeting = {UVRA_BAUD,
                                        &UvraHandShake,
                                        "Open COM %s failled (%d)(%s)!",
                                        "Open COM (%s) OK, baud=%d",
                                        "handshake failed.",
                                        "handshake OK",
                                        0};

// The connection's pool slot, or -1 when the number is not in the pool or maps outside
// 0..POOL_SLOT_NUM-1.
int PoolSlot(int comNo)
{
    const int seq = g_cPool.GetSeq(comNo);
    return seq >= 0 && seq < POOL_SLOT_NUM ? seq : -1;
}

// The types EMCOM_UvraPressXYPos returns for status bytes 0x83, 0x81 and 0x85; type 5 (0x87) and
// type 0 (any other byte) count as no pen.
bool IsPenType(int type)
{
    return type == 1 || type == 3 || type == 4;
}

} // namespace

bool UVRA_KeyAllowed(unsigned char key)
{
    // Besides the four fixed bytes, each letter rules out the key that would turn it into 0x7E:
    // 'T' is 0x54, and 0x54 ^ 0x2A = 0x7E, so 0x2A is refused.
    if (key == 0x00 || key == 0x7E || key == 0xCE || key == kRequestStart)
        return false;
    for (int i = 0; i < 4; ++i)
        if ((UVRA_HANDSHAKE_LETTERS[i] ^ key) == 0x7E)
            return false;
    return true;
}

unsigned char UVRA_DrawKey()
{
    // A generator of this call only: the process-wide C generator is left
    // alone, and the same second gives the same key, as any time seed would.
    uint32_t state = static_cast<uint32_t>(GetCurrentTimeMs() / 1000);
    for (;;) {
        // A linear congruential step. The key is bits 16 to 23 of the state, and a refused key
        // just moves on to the next step.
        state = state * 1103515245u + 12345u;
        const unsigned char key = static_cast<unsigned char>(state >> 16);
        if (UVRA_KeyAllowed(key))
            return key;
    }
}

unsigned char UVRA_KeyOf(const CONNECTINFO &conn)
{
    return static_cast<unsigned char>(conn.nPara[UVRA_PARA_KEY]);
}

int EMCOM_UvraSubTypeFromModel(const char *model)
{
    if (!model)
        return -1;
    // Only the first 5 characters are compared, so a longer string with a known prefix still
    // matches; three of the six models map to subType 0, which still counts as success.
    static const struct {
        const char *name;
        int subType;
    } kModels[] = {{"KP310", 786}, {"KP320", 0}, {"KP330", 274}, {"KP340", 0}, {"KP350", 786}, {"KP360", 0}};
    for (const auto &m : kModels)
        if (std::strncmp(model, m.name, 5) == 0)
            return m.subType;
    return -1;
}

int EMCOM_UvraHandShake(COMDevice *dev, CONNECTINFO *conn)
{
    static const char *const fn = "EMCOM_UvraHandShake";
    if (!dev || !conn) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid input parameters");
        return -1;
    }
    const unsigned char key = UVRA_DrawKey();
    // The request is 7 bytes: 0xFF, the key, the four letters XORed with the key, then 0x00.
    unsigned char req[7] = {kRequestStart, key};
    for (int i = 0; i < 4; ++i)
        req[2 + i] = static_cast<unsigned char>(UVRA_HANDSHAKE_LETTERS[i] ^ key);
    req[6] = 0x00;
    if (dev->WriteCom(req, 7) != 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write (%s) failed", HexDump(req, 7));
        return 1;
    }
    unsigned char reply[UVRA_REPORT_LEN];
    // Exactly 5 bytes must come back; a short read fails the handshake.
    if (dev->ReadCom(reply, UVRA_REPORT_LEN) != UVRA_REPORT_LEN) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed");
        return 1;
    }
    // Zero-initialised with one spare byte, so the decoded model is always terminated.
    char model[UVRA_REPORT_LEN + 1] = {};
    for (int i = 0; i < UVRA_REPORT_LEN; ++i)
        model[i] = static_cast<char>(reply[i] ^ key);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get (%s)",
                  HexDump(reinterpret_cast<const unsigned char *>(model), 5));
    const int subType = EMCOM_UvraSubTypeFromModel(model);
    if (subType < 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "uvra handshake failed");
        return 1;
    }
    // Nothing in conn is written until the model is known, so a failed handshake leaves the record
    // as it was; on success the key is stored in nPara[UVRA_PARA_KEY] for the reader.
    conn->boardType = BOARD_TYPE_EM;
    conn->connectType = 0;
    conn->subType = subType;
    conn->calibrateFlag = 1;
    conn->nFamilyParam = 1024;
    conn->CalibratePoints = 50;
    conn->CalibrateOffset = 50;
    conn->CalibrateJump = 500;
    conn->nPara[UVRA_PARA_KEY] = key;
    return 0;
}

int EMCOM_UvraPressXYPos(int comNo, const unsigned char *r)
{
    static const char *const fn = "EMCOM_UvraPressXYPos";
    if (!r)
        return -1;
    // Bytes 1 to 4 are 7-bit coordinate halves; if any has its high bit set, the whole report is
    // rejected before anything is delivered.
    for (int i = 1; i < UVRA_REPORT_LEN; ++i)
        if (r[i] >= 0x80)
            return -1;
    int type;
    switch (r[0]) {
    case 0x81: type = 3; break;
    case 0x83: type = 1; break;
    case 0x85: type = 4; break;
    case 0x87: type = 5; break;
    default: type = 0; break;
    }
    // The low 7 bits come first, then the high part times 128: r[1]=0x10 and r[2]=0x03 give 16 +
    // 384 = 400, so each axis runs from 0 to 16383.
    const int x = r[1] + 128 * r[2];
    const int y = r[3] + 128 * r[4];
    // Delivered for every status byte, type 0 included.
    HID_DeliverCursor(CURSORDATA{comNo, 1, type, x, y, 0, 0, 0, 0});
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "pentype[%d], x[%d], y[%d]", type, x, y);
    return type;
}

int EMCOM_UvraScan(int port, const char *path, int base)
{
    static const char *const fn = "EMCOM_UvraScan";
    if (port < 0 || base < 0 || !path) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid input parameters");
        return -1;
    }
    // A full connection table returns 1 (not -1), before the port is touched.
    if (!DeviceScan_HasRoom()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "reach max connect num [%d]", DeviceScan_ConnectedCount());
        return 1;
    }
    return EMCOM_GreetAndHandOff(fn, path, port, base, 0, kUvraGreeting, kUvraHandOff);
}

int EMCOM_UvraThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "EMCOM_UvraThreadFn";
    if (!conn)
        return 0;
    int comNo, subType;
    unsigned char key;
    char path[CONNECT_DEVICE_NAME_LEN];
    {
        // The record is read under the pool lock and copied to locals, so the loop below does not
        // read those fields again; a connection already gone from the pool ends the thread with 0.
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        comNo = conn->comNo;
        if (PoolSlot(comNo) < 0)
            return 0;
        subType = conn->subType;
        key = UVRA_KeyOf(*conn);
        std::memcpy(path, conn->sDeviceName, sizeof path);
        path[sizeof path - 1] = '\0';
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin");
    SleepMs(kStepMs);
    COMDevice dev;
    // On failure EMCOM_EndReader gets the unopened device and the record, and the thread returns
    // 1.
    if (dev.OpenCom(path, UVRA_BAUD, 8, '1', 'N') != 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open com (%s) failed", path);
        EMCOM_EndReader(dev, conn, comNo);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]OpenCom(%s) OK, subType(%04x).", comNo, path, subType);
    EMCOM_StartReading(conn);
    int64_t lastData = GetTickMs();
    int64_t lastPen = lastData;
    bool penUpPending = false;
    unsigned char r[UVRA_REPORT_LEN];
    while (ConnFlagLoad(conn->nStopFlag) >= STOP_FLAG_RUNNING) {
        // The 40 ms rule is checked on every pass, before the read, against the last pen report.
        // After publishing, lastPen is moved to now so the rule does not fire again at once.
        if (penUpPending && GetElapsedMs(lastPen) >= kPenUpAfterPenMs) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, lastpendownTime:%d",
                          static_cast<int>(lastPen));
            Pub_PenLeftBoard(comNo, 0, 0, 0);
            lastPen = GetTickMs();
            penUpPending = false;
        }
        const int n = dev.GetIRData(r, UVRA_REPORT_LEN, kReadMs);
        if (n != UVRA_REPORT_LEN) {
            // The 80 ms rule applies only on a pass whose read brought no full report.
            if (penUpPending && GetElapsedMs(lastData) >= kPenUpAfterDataMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, preTime:%d, curTime:%d",
                              static_cast<int>(lastData), static_cast<int>(GetTickMs()));
                Pub_PenLeftBoard(comNo, 0, 0, 0);
                penUpPending = false;
            }
            if (GetElapsedMs(lastData) >= kSilenceMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d] End(%04x), long time no receive!!", comNo, subType);
                break;
            }
            SleepMs(kPauseMs);
        } else {
            // Every byte of the report, the status byte too, is XORed with the handshake's key.
            for (unsigned char &b : r)
                b = static_cast<unsigned char>(b ^ key);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d] return (%d), get (%s)", comNo, n, HexDump(r, n));
            // Any full report, heartbeat included, restarts the silence timer.
            lastData = GetTickMs();
            if (std::memcmp(r, kHeartbeat, UVRA_REPORT_LEN) == 0) {
                SleepMs(kPauseMs);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "get heart beat");
            } else if (r[0] >= 0x80 && r[0] <= 0x90) {
                const int result = EMCOM_UvraPressXYPos(comNo, r);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]EMCOM_PressXYPos return(%d)", comNo, result);
                if (IsPenType(result)) {
                    lastPen = lastData; // the report's own time, taken before the pipeline saw it
                    penUpPending = false;
                } else {
                    // A non-pen report starts the pen-up wait instead of publishing pen-up at
                    // once.
                    penUpPending = true;
                }
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one data process circle.", comNo);
            } else {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]Data type error(%02X)", comNo, r[0]);
            }
        }
        // Checked after every pass, whether or not data came.
        if (EMCOM_StopAsked(conn, fn, comNo, subType))
            break;
    }
    // Both the silence break and a stop end here.
    EMCOM_FinishReader(dev, conn, fn, comNo, subType, kStepMs);
    return 0;
}
