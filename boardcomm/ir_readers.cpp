// The reader threads of the IR boards on serial ports and on the USB
// interrupt library. Like the HID readers they work on the pool slot's own
// record: a stop asked for while the thread starts is kept, and the board is
// reported disconnected exactly once when the reader ends or cannot start.
#include <cstring>

#include "boardcomm/com_device.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/ir_board.h"
#include "boardcomm/usb_device.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/connect_pool.h"
#include "touch/cursor_pipeline.h"
#include "touch/hotkeys.h"
#include "touch/pen_emulation.h"
#include "touch/pub_board.h"

namespace {

constexpr int kPenUpMs = 40;
constexpr int kStartWaitMs = 25; // before a reader opens its board
constexpr int kSerialMaxErrors = 15;
constexpr int kSerialReadMs = 100;
constexpr int kSerialMissPauseMs = 10;  // after a record that did not come
constexpr int kSerialStopPauseMs = 200; // after each of the closing stop commands
constexpr int kUsbMaxErrors = 500;
constexpr int kUsbSilenceMs = 6000;
constexpr int kUsbIdleMs = 1;      // after an empty read
constexpr int kUsbStopWaitMs = 25; // before the stop command, and before closing a device that did not open
constexpr int kUsbCloseWaitMs = 1; // before closing the device

struct ReaderStart {
    int comNo = 0;
    int subType = 0;
    int baudrate = 0;
    int connectType = 0;
    int width = 0;
    int height = 0;
    char path[CONNECT_DEVICE_NAME_LEN] = {};
};

ReaderStart CopyStart(const CONNECTINFO *conn)
{
    ReaderStart s;
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    s.comNo = conn->comNo;
    s.subType = conn->subType;
    s.baudrate = conn->baudrate;
    s.connectType = conn->connectType;
    s.width = conn->nPara[IR_PARA_WIDTH];
    s.height = conn->nPara[IR_PARA_HEIGHT];
    std::memcpy(s.path, conn->sDeviceName, sizeof s.path);
    s.path[sizeof s.path - 1] = '\0';
    return s;
}

// 2 unless a stop was asked for while the thread was starting.
void MarkRunning(CONNECTINFO *conn)
{
    int idle = STOP_FLAG_IDLE;
    __atomic_compare_exchange_n(&conn->nStopFlag, &idle, STOP_FLAG_RUNNING, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

bool Running(CONNECTINFO *conn)
{
    return ConnFlagLoad(conn->nStopFlag) >= STOP_FLAG_RUNNING;
}

// What both readers do before they open their board and after they close
// it: the start record copied under the pool's lock, and on every way out
// the board handed back once (flag cleared, disconnect reported). Declared
// before the reader's device, so the device is closed first.
class ReaderFrame {
public:
    ReaderFrame(const char *fn, CONNECTINFO *conn) : m_fn(fn), m_conn(conn)
    {
        if (!conn) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid input parameter.");
            return;
        }
        m_start = CopyStart(conn);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin");
        SleepMs(kStartWaitMs);
    }
    ~ReaderFrame()
    {
        if (!m_conn)
            return;
        ConnFlagStore(m_conn->nStopFlag, STOP_FLAG_IDLE);
        Pub_BoardDisconnected(m_start.comNo);
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "[%d] End(%04x)", m_start.comNo, m_start.subType);
    }
    ReaderFrame(const ReaderFrame &) = delete;
    ReaderFrame &operator=(const ReaderFrame &) = delete;

    bool started() const { return m_conn != nullptr; }
    const ReaderStart &start() const { return m_start; }

private:
    const char *m_fn;
    CONNECTINFO *m_conn;
    ReaderStart m_start;
};

// Hands the board the rates the settings ask for through setRate(which,
// rate), which 1 the response rate and 0 the equable one: the stored pair on
// the reader's first turn when the rate menu is shown (and, unless
// storedEvenIfZero, one of the two is set), then each rate asked for since.
template <typename SetRate>
void SendAskedRates(bool &storedSent, bool storedEvenIfZero, SetRate setRate)
{
    if (!storedSent) {
        storedSent = true;
        if (g_nIRShowSetMenu == 1 && (storedEvenIfZero || g_nIRLMD != 0 || g_nIRWDD != 0)) {
            setRate(1, static_cast<unsigned>(g_nIRLMD));
            setRate(0, static_cast<unsigned>(g_nIRWDD));
        }
    }
    const int response = g_com_nIRResponseRate.exchange(-1);
    if (response != -1)
        setRate(1, static_cast<unsigned>(response));
    const int equable = g_com_nIREquableRate.exchange(-1);
    if (equable != -1)
        setRate(0, static_cast<unsigned>(equable));
}

int Truncate(double v)
{
    if (!(v > -2e9 && v < 2e9))
        return 0;
    return static_cast<int>(v);
}

void Cursor(int comNo, int penType, int x, int y)
{
    CURSORDATA cd{};
    cd.comNo = comNo;
    cd.penID = 1;
    cd.penType = penType;
    cd.Xpos = x;
    cd.Ypos = y;
    Pub_ProcessCursorData(cd);
}

// The pen of a serial IR reader between records.
struct SerialPen {
    bool penUp = true;
    int penSlot = 0;
    int64_t lastPen = 0;
    int screenW = 0;
    int screenH = 0;
};

// What a decoder made of one record.
struct Decoded {
    double x, y;
    int key;
};

// One decoded record (r, its decoder's result) handed on.
void ServeRecord(const char *fn, const ReaderStart &s, SerialPen &pen, int r, const Decoded &d,
                 const unsigned char *buf, int recLen)
{
    switch (r) {
    case IR_REC_POSITION:
        // The record's own time, taken before the pipeline (and
        // whatever it wakes) sees the pen.
        pen.penUp = false;
        pen.lastPen = GetTickMs();
        Cursor(s.comNo, 1, Truncate(d.x * 100), Truncate(d.y * 100));
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]IRCOM_Data PenDown (dx=%05d,dy=%05d)", s.comNo, Truncate(d.x),
                      Truncate(d.y));
        break;
    case IR_REC_PENTRAY:
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]IRCOM_Data heart-beat (%s)", s.comNo, HexDump(buf, recLen));
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "pen[%d], flag[%d]", pen.penSlot, d.key);
        if (d.key == 0)
            break;
        if (d.key >= 10 && d.key <= 13)
            pen.penSlot = d.key - 9;
        Pub_ProcessPentrayData(s.comNo, pen.penSlot, d.key);
        break;
    case IR_REC_SCALED:
        pen.penUp = false;
        pen.lastPen = GetTickMs();
        if (COM_IRGetRealScreenXY(s.comNo, &pen.screenW, &pen.screenH) != 0)
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]COM_IRGetRealScreenXY failed.", s.comNo);
        // The handshake refuses a board without a size; a record
        // cannot be scaled without one.
        if (s.width > 0 && s.height > 0)
            Cursor(s.comNo, 8, Truncate(static_cast<double>(pen.screenW) * d.x / s.width),
                   Truncate(static_cast<double>(pen.screenH) * d.y / s.height));
        break;
    default: break;
    }
}

} // namespace

int IRCOM_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "IRCOM_ThreadFn";
    const ReaderFrame frame(fn, conn);
    if (!frame.started())
        return 0;
    const ReaderStart &s = frame.start();
    COMDevice dev;
    const bool wireless = s.connectType == CONNECT_TYPE_DONGLE;
    int stopReplyLen = 8;
    if (dev.OpenCom(s.path, s.baudrate, 8, '1', 'N') == 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "m_Com_OpenCom OK( %04x )", s.subType);
        MarkRunning(conn);
        int errors = 0;
        SerialPen pen;
        pen.lastPen = GetTickMs();
        bool paramsSent = false;
        const int recLen = (IR_Uses16ByteRecords(s.subType) ? 16 : 8) + (wireless ? 5 : 0);
        unsigned char buf[32];
        while (Running(conn)) {
            if (errors > kSerialMaxErrors) {
                Pub_PenLeftBoard(s.comNo, 0, 0, 0);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]have no patient on so much error data.", s.comNo);
                dev.CloseCom();
                return 0;
            }
            if (!pen.penUp && GetElapsedMs(pen.lastPen) >= kPenUpMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, lastpendownTime:%d",
                              static_cast<int>(pen.lastPen));
                Pub_PenLeftBoard(s.comNo, 0, 0, 0);
                pen.lastPen = GetTickMs();
                pen.penUp = true;
            }
            SendAskedRates(paramsSent, /*storedEvenIfZero=*/false,
                           [&dev](int which, unsigned rate) { IRCOM_SetParamRate(&dev, which, rate); });

            if (dev.GetIRData(buf, recLen, kSerialReadMs) != recLen) {
                ++errors;
                SleepMs(kSerialMissPauseMs);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "IRCOM_Data Error (%03d)", errors);
                continue;
            }
            const unsigned char *rec = buf + (wireless ? 4 : 0);
            const int len = recLen - (wireless ? 5 : 0);
            double x = 0;
            double y = 0;
            int key = 0;
            unsigned char flags = 0;
            const int r = len == 16 ? IRCOM_PressXYPos16(rec, len, &x, &y, &key, &flags)
                                    : IRCOM_PressXYPos8(rec, len, &x, &y, &key, &flags);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]get len[%d], penstatus[%d](%s)", s.comNo, recLen, r,
                          HexDump(buf, recLen));
            if (r < 0) {
                ++errors;
                continue;
            }
            errors = 0;
            ServeRecord(fn, s, pen, r, Decoded{x, y, key}, buf, recLen);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one data process circle.", s.comNo);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d] Status nStatus[%d],nErr[%04d]", s.comNo, 1, errors);
        }
        stopReplyLen = (s.subType == 0x4210 || s.subType == 0x4302) ? 16 : 8;
    }
    for (int i = 0; i < 2; ++i) {
        IRCOM_Stop(&dev, stopReplyLen, s.connectType, 0xFF);
        SleepMs(kSerialStopPauseMs);
    }
    dev.CloseCom();
    return 0;
}

int IRUSB_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "IRUSB_ThreadFn";
    const ReaderFrame frame(fn, conn);
    if (!frame.started())
        return 0;
    const ReaderStart &s = frame.start();
    USBDevice dev;
    if (dev.OpenUSB() <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]openUSB(%s) failed.", s.comNo, s.path);
        SleepMs(kUsbStopWaitMs);
        dev.CloseUSB();
        return 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] m_Usb_OpenUSB OK( %04x )", s.comNo, s.subType);
    MarkRunning(conn);
    int64_t lastData = GetTickMs();
    int errors = 0;
    int records = 0;
    bool penTimer = false;
    bool paramsSent = false;
    unsigned char buf[8];
    for (;;) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d] Status nStatus = %04d,nDataCount = %04d,nErr = %04d", s.comNo,
                      1, records, errors);
        if (!Running(conn))
            break;
        if (errors > kUsbMaxErrors) {
            Pub_PenLeftBoard(s.comNo, 0, 0, 0);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Pub_PenLeftBoard, [%d]have no patient on so much error data.",
                          s.comNo);
            SleepMs(kUsbCloseWaitMs);
            dev.CloseUSB();
            return 0;
        }
        SendAskedRates(paramsSent, /*storedEvenIfZero=*/true,
                       [&dev](int which, unsigned rate) { IRUSB_SetParamRate(&dev, which, rate); });

        std::memset(buf, 0, sizeof buf);
        const int n = dev.ReadUSB(buf, sizeof buf);
        if (n <= 0) {
            if (penTimer && GetElapsedMs(lastData) >= kPenUpMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, preTime:%d",
                              static_cast<int>(lastData));
                Pub_PenLeftBoard(s.comNo, 0, 0, 0);
                penTimer = false;
            }
            if (GetElapsedMs(lastData) >= kUsbSilenceMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]End(%04x), long time no data!!", s.comNo, s.subType);
                break;
            }
            SleepMs(kUsbIdleMs);
            ++errors;
            continue;
        }
        lastData = GetTickMs();
        ++records;
        double x = 0;
        double y = 0;
        int key = 0;
        unsigned char flags = 0;
        const int r = s.subType == 0x2202 ? IRUSB_PressXYPos8Legacy(buf, n, &x, &y, &key, &flags)
                                          : IRUSB_PressXYPos8(buf, n, &x, &y, &key, &flags);
        if (r < 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]IRUSB_PressXYPos8 return -1", s.comNo);
            ++errors;
            continue;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]IRUSB_PressXYPos8 return nPenStatus(%d)-(%s).", s.comNo, r,
                      HexDump(buf, n));
        errors = 0;
        penTimer = true;
        switch (r) {
        case IR_REC_POSITION:
            penTimer = false;
            Cursor(s.comNo, 1, Truncate(x * 100), Truncate(y * 100));
            break;
        case IR_REC_PENTRAY:
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "pentray Pub_PenLeftBoard2222");
            Pub_PenLeftBoard(s.comNo, 0, 0, 0);
            if (key >= 10 && key <= 13)
                Pub_ProcessPentrayData(s.comNo, key - 9, key);
            else if (key != 0)
                Pub_ProcessPentrayData(s.comNo, 0, key);
            break;
        case IR_REC_IGNORED:
        case IR_REC_SCALED: Cursor(s.comNo, r, Truncate(x * 100), Truncate(y * 100)); break;
        default:
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard4444");
            Pub_PenLeftBoard(s.comNo, 0, 0, 0);
            break;
        }
    }
    SleepMs(kUsbStopWaitMs);
    dev.CMD_Stop();
    SleepMs(kUsbCloseWaitMs);
    dev.CloseUSB();
    return 0;
}
