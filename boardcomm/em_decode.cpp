// Decoding of EM report packets, shared by the serial, LAN and HID EM readers.
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/em_board.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/hid_transport.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/hotkeys.h"

namespace {

// Function name that every log line of the decoder carries, whichever helper writes it.
constexpr const char *kFn = "EMCOM_PressXYPos";
// Trailer byte that FrameEnd looks for at either of the two places a frame can end.
constexpr unsigned char kEnd = 0xCE;

// Brush and dual-pen state of one board. Each board's reader is its only
// user, so two boards never mix their strokes.
struct PenState {
    // Holds the last two-position result: a pen type from the windows, 11 while a brush is held,
    // or 13 after the brush's second window. TwoPositions treats 1, 4 and 5 as not a brush when
    // the pens are close.
    int brushState = 0;
    int brushMidX = 0;
    int brushMidY = 0;
    // Output of EM_CalcAngle for the last two-position delta, in degrees. It is resent by
    // RepeatBrushOrNothing and sent with state 13.
    int brushAngle = 0;
    // Tick of the last brush report; EMCOM_PressXYPos filters packets for 1000 ms after it.
    int64_t brushTime = 0;
    // Previous status byte of each dual pen, so that a pen whose last status was 7 gets one more
    // type-1 report.
    int dualPen[2] = {0, 0};
};

std::mutex g_statesLock;
std::map<int, PenState> g_states; // nodes stay put, so a reader keeps its pointer

// operator[] adds a zeroed PenState the first time a COM number is seen. The lock covers only that
// lookup, not later use of the reference.
PenState &StateOf(int comNo)
{
    std::lock_guard<std::mutex> lock(g_statesLock);
    return g_states[comNo];
}

// Little-endian 16-bit field at i and i+1: bytes 0x34 and 0x12 give 0x1234. The caller's length
// check must cover i+1.
int U16(const unsigned char *p, int i)
{
    return p[i] | p[i + 1] << 8;
}

// True when f lies between frequency entries pair and pair+1, with both ends included.
bool InPair(const FREQINFO *w, int pair, int f)
{
    return EM_FreqEntry(w, pair) <= f && f <= EM_FreqEntry(w, pair + 1);
}

struct Window {
    int pair;
    int type;
};
// FindType returns the first window that matches, so the order decides between overlapping ranges.
// The double table leaves out pair 2, which TwoPositions checks on its own.
constexpr Window kPen1[] = {{0, 3}, {2, 1}, {4, 4}, {6, 5}, {8, 6}};
constexpr Window kPen1Double[] = {{0, 3}, {4, 4}, {6, 5}, {8, 6}};
constexpr Window kPen2[] = {{16, 3}, {18, 1}, {20, 4}, {22, 5}};

// Returns 0 when no window holds f, and every caller takes 0 as nothing to send.
template <size_t N>
int FindType(const Window (&windows)[N], const FREQINFO *w, int f)
{
    for (const Window &win : windows)
        if (InPair(w, win.pair, f))
            return win.type;
    return 0;
}

void Send(int comNo, int pen, int type, int x, int y, int p1, int p2, int p3, int p4)
{
    HID_DeliverCursor(CURSORDATA{comNo, pen, type, x, y, p1, p2, p3, p4});
}

// Only the two EMIR board types are rate-transformed, and only while neither multi-point
// calibration nor a flash write is running. Otherwise raw coordinates go out.
bool Transforms(int boardType)
{
    return (boardType == BOARD_TYPE_EMIR_IR || boardType == BOARD_TYPE_EMIR_EM) && g_com_nMultiCalibrate.load() == 0 &&
           g_nWriteFlashMode.load() == 0;
}

void Position(int boardType, int x, int y, int *ox, int *oy)
{
    if (Transforms(boardType)) {
        CALPOINT p{};
        PosRateTransform(x, y, &p);
        *ox = p.x;
        *oy = p.y;
    } else {
        *ox = x;
        *oy = y;
    }
}

// Checks the low four bits from bit 0 upward and maps the first set bit to a slot counted down
// from 4: 0x06 gives 3, 0x08 gives 1, and 0x30 gives 0.
int TraySlot(int bits)
{
    if (bits & 0x01)
        return 4;
    if (bits & 0x02)
        return 3;
    if (bits & 0x04)
        return 2;
    if (bits & 0x08)
        return 1;
    return 0;
}

// Index of the frame's end byte, or -1. A serial packet ends at length - 1;
// a HID report is padded to its transport size and ends where its length
// byte says. Only bytes before the end byte are ever decoded.
int FrameEnd(const unsigned char *p, int length)
{
    if (length >= 2 && p[length - 1] == kEnd)
        return length - 1;
    // Example: a 64-byte HID report with p[1] = 10 has its end byte at index 11.
    const int byLength = length >= 2 ? p[1] + 1 : -1;
    if (byLength > 0 && byLength < length && p[byLength] == kEnd)
        return byLength;
    return -1;
}

// The last payload index the command reads.
int LastPayloadIndex(int command)
{
    // Each value is the highest index that the command's case reads. For example, the second
    // reading of 0x33/0x92 ends in U16(p, 15), which reads byte 16, and the end byte must lie
    // beyond it.
    switch (command) {
    case 0x11:
    case 0x31:
    case 0x91:
    case 0x32:
    case 0x13: return 10;
    case 0x33:
    case 0x92: return 16;
    case 0x41: return 15;
    case 0x15: return 5;
    default: return 4;
    }
}

// Command 0x52 yields 10 with nothing sent. A 0x33 packet while the brush is held repeats the last
// midpoint and angle and restarts brushTime, which extends the 1000 ms filter.
int RepeatBrushOrNothing(int comNo, int command, PenState &s)
{
    if (command == 0x52)
        return 10;
    if (s.brushState == 11 && command == 0x33) {
        Send(comNo, 1, 11, s.brushMidX, s.brushMidY, s.brushAngle, 1, 0, 0);
        s.brushTime = GetTickMs();
        return 11;
    }
    return 0;
}

int TwoPositions(int comNo, int command, const unsigned char *p, const FREQINFO *w, int boardType, PenState &s)
{
    const int rx1 = U16(p, 5), ry1 = U16(p, 7), f1 = U16(p, 9);
    const int rx2 = U16(p, 11), ry2 = U16(p, 13), f2 = U16(p, 15);
    // limit bounds both the raw pen distance that counts as close and the transformed Manhattan
    // distance a brush may span.
    const int limit = boardType == BOARD_TYPE_EMIR_IR || boardType == BOARD_TYPE_EMIR_EM ? 460 : 260;
    const bool close = std::abs(rx2 - rx1) <= limit && std::abs(ry2 - ry1) <= limit;
    // Close pens form a brush unless the last report was type 1, 4 or 5. Pens that are apart stay
    // a brush only while state 11 holds.
    const bool brush = close ? !(s.brushState == 1 || s.brushState == 4 || s.brushState == 5) : s.brushState == 11;

    int x1, y1;
    Position(boardType, rx1, ry1, &x1, &y1);
    WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_TRACE, "dx[%d], dy[%d], freq[%d], min[%d], max[%d]", x1, y1, f1,
                  w->nFREQ_PAIBIL_MIN, w->nFREQ_PAIBIL_MAX);
    // The first pen is reported on its own here; what the packet returns depends on the second
    // reading below.
    if (!brush) {
        const int type = FindType(kPen1Double, w, f1);
        if (type)
            Send(comNo, 1, type, x1, y1, f1, 1, 0, 0);
    } else if (InPair(w, 14, f1) && s.brushState == 11) {
        s.brushState = 13;
        Send(comNo, 1, 13, x1, y1, s.brushAngle, 1, f1, f2);
        return 13;
    }

    int x2, y2;
    Position(boardType, rx2, ry2, &x2, &y2);
    WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_TRACE, "dxx[%d], dyy[%d], freq[%d], min[%d], max[%d]", x2, y2, f2,
                  w->nFREQ_PAIBIH_MIN, w->nFREQ_PAIBIH_MAX);
    const int dx = x2 - x1, dy = y2 - y1;
    const int sum = std::abs(dx) + std::abs(dy);
    // The angle is updated for every packet that gets this far, brush or not, so a later repeat
    // uses the latest value.
    s.brushAngle = EM_CalcAngle(static_cast<float>(dx), static_cast<float>(dy));
    WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_TRACE, "relx[%f], rely[%f], rate[%d], sumxy[%d]", static_cast<double>(dx),
                  static_cast<double>(dy), s.brushAngle, sum);

    if (!brush) {
        const int type = FindType(kPen2, w, f2);
        if (type) {
            // A second pen of type 3 or 1 also makes a first pen in pair 2 report as type 1.
            if ((type == 3 || type == 1) && InPair(w, 2, f1))
                Send(comNo, 1, 1, x1, y1, f1, 1, 0, 0);
            Send(comNo, 2, type, x2, y2, f2, 1, 0, 0);
            s.brushState = type;
            return type;
        }
    } else if (InPair(w, 10, f1) && InPair(w, 12, f2) && sum < limit) {
        s.brushMidX = (x1 + x2) / 2;
        s.brushMidY = (y1 + y2) / 2;
        s.brushState = 11;
        Send(comNo, 1, 11, s.brushMidX, s.brushMidY, s.brushAngle, 1, f1, f2);
        s.brushTime = GetTickMs();
        return 11;
    }
    return RepeatBrushOrNothing(comNo, command, s);
}

// Status bytes sit at 9 and 14. Pen 1's position is at 5/7 and pen 2's at 10/12; both are sent
// untransformed and without pressure.
int DualPen(int comNo, const unsigned char *p, PenState &s)
{
    const int status[2] = {p[9], p[14]};
    // When both pens are idle, byte 15 carries tray bits, and only a recognised slot is delivered.
    if (status[0] == 0 && status[1] == 0) {
        const int slot = TraySlot(p[15]);
        if (slot)
            HID_DeliverPentray(comNo, slot, p[15]);
        return 0;
    }
    int last = 0;
    for (int pen = 0; pen < 2; ++pen) {
        const int st = status[pen];
        int type = 0;
        // Status 7 gives type 1 and status 2 gives type 3. Any other status gives type 1 once more
        // if the pen's last status was 7, then nothing, because the new status is stored.
        if (st == 7)
            type = 1;
        else if (st == 2)
            type = 3;
        else if (s.dualPen[pen] == 7)
            type = 1;
        if (!type)
            continue;
        const int at = pen == 0 ? 5 : 10;
        const int x = U16(p, at), y = U16(p, at + 2);
        Send(comNo, pen + 1, type, x, y, 0, 0, 0, 0);
        WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_TRACE, "[%d]pen id[%d]type[%d]x[%d]y[%d]preflag[%d]curflag[%d]", comNo,
                      pen + 1, type, x, y, s.dualPen[pen], st);
        s.dualPen[pen] = st;
        last = type;
    }
    // Returns the type of the last pen sent, so pen 2 wins when both are sent.
    return last;
}

} // namespace

void EM_ResetPenStates()
{
    std::lock_guard<std::mutex> lock(g_statesLock);
    g_states.clear();
}

// Computes the angle in degrees by quadrant. dx = 0, dy = 5 gives 0; dx = -1, dy = 1 gives atan(1)
// * 180 / 3.1415, about 45; dx = 1, dy = 1 gives about 315. The cast truncates toward zero.
int EM_CalcAngle(float dx, float dy)
{
    constexpr double kPi = 3.1415;
    double a;
    if (dx == 0)
        a = dy < 0 ? 180 : 0;
    else if (dy == 0)
        a = dx < 0 ? 90 : 270;
    else if (dx < 0 && dy > 0)
        a = std::atan(-dx / dy) * 180 / kPi;
    else if (dx < 0 && dy < 0)
        a = std::atan(dy / dx) * 180 / kPi + 90;
    else if (dx > 0 && dy < 0)
        a = std::atan(-dx / dy) * 180 / kPi + 180;
    else
        a = std::atan(dy / dx) * 180 / kPi + 270;
    return static_cast<int>(a);
}

// Returns the reported type, 6 for a 0x13 pen, 10 for 0x52, 11 or 13 for brush states, 0 when
// nothing is sent, and -1 for a packet dropped during the brush hold.
int EMCOM_PressXYPos(int comNo, const unsigned char *p, int length, FREQINFO *w, int boardType)
{
    if (!p || !w || length < 6) // the shortest frame: head, length, source, FA, command, CE
        return 0;
    // COM numbers 601 to 799 accept 0x80 as the head and all others 0x7E; 0xFE is accepted for
    // every COM number.
    const bool hidNumber = comNo >= 601 && comNo <= 799;
    const bool headOk = p[0] == 0xFE || p[0] == (hidNumber ? 0x80 : 0x7E);
    const int end = FrameEnd(p, length);
    const int command = p[4];
    // Rejected frames are hex-dumped and give 0 before any pen state is created or touched.
    if (!headOk || p[3] != 0xFA || end < 0 || end <= LastPayloadIndex(command)) {
        WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_TRACE, "(%s)", HexDump(p, length));
        return 0;
    }
    PenState &s = StateOf(comNo);

    // Button data is handled before the brush filter, so it is passed on even for a packet the
    // filter then drops.
    if (command == 0x15 && p[1] == 5)
        Pub_ProcessButtonData(comNo, p[5]);

    // For 1000 ms after a brush report, only 0x33 and the matching second command get through:
    // 0x52 after state 11, 0x51 after state 13. Other commands return -1.
    if ((s.brushState == 11 || s.brushState == 13) && GetTickMs() - s.brushTime <= 1000) {
        const int other = s.brushState == 11 ? 0x52 : 0x51;
        if (command != 0x33 && command != other) {
            if (s.brushState == 11)
                WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_DETAIL, "invalid data in 2 seconds, abandon...");
            else
                WriteDebugLog(LOG_COM, kFn, LOG_LEVEL_DETAIL, "maybe invalid data in 2 seconds, abandon....");
            return -1;
        }
    }

    switch (command) {
    case 0x11:
    case 0x31:
    case 0x91:
    case 0x32: {
        const bool pen1 = command == 0x11 || command == 0x31;
        int x, y;
        Position(boardType, U16(p, 5), U16(p, 7), &x, &y);
        const int f = U16(p, 9);
        const int type = pen1 ? FindType(kPen1, w, f) : FindType(kPen2, w, f);
        if (type) {
            Send(comNo, pen1 ? 1 : 2, type, x, y, f, 1, 0, 0);
            return type;
        }
        break;
    }
    case 0x33:
    case 0x92: return TwoPositions(comNo, command, p, w, boardType, s);
    case 0x13: {
        const int x = U16(p, 5), y = U16(p, 7);
        // A non-zero position is pen 1 with pressure byte p[10]. A zero position reports the tray
        // from p[9], even when TraySlot finds no slot.
        if (x != 0 || y != 0) {
            Send(comNo, 1, 1, x, y, p[10], 1, 0, 0);
            return 6;
        }
        HID_DeliverPentray(comNo, TraySlot(p[9]), p[9]);
        return 0;
    }
    case 0x41: return DualPen(comNo, p, s);
    default: break;
    }
    // Unmatched commands, and readings outside every window, end in the 0x52 and brush-repeat
    // handling.
    return RepeatBrushOrNothing(comNo, command, s);
}
