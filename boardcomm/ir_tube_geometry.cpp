/*
 * Fills one IR engine slot, g_cBaseInfo[seq], with where a frame's senders and receivers sit, in
 * logical coordinates from IR_LogicPos. The positions come either from three flash blocks of the
 * board or from a PCB design record. On the flash path HID_GetFlashIRTubConfigInfo fixes the
 * order. The summary block gives counts, starting corner and direction. The sender block gives
 * size, pitches and first-tube offsets, from which sender positions are computed before
 * SetTubeNum. Then the receiver list is polled over HID and each receiver is placed through
 * SetRcvInfo. The design path copies positions and scan windows straight from the design.
 */
#include "boardcomm/ir_tube_geometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/flash_layout.h"
#include "boardcomm/hid_flash.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/connect_pool.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/ir_limits.h"

namespace {

// First index of each edge, as a T + b R, per starting corner and direction,
// in the order bottom, right, top, left. From the top-left corner counter-
// clockwise the top edge comes after the left, bottom and right edges, so it
// starts at T + 2R (not 2T + R, which would number T - R tubes twice and run
// past the last tube whenever the top edge is the longer one).
struct EdgeStart {
    // Multipliers of T and R; for example {1, 2} means the edge starts at T + 2R.
    int a, b;
};
// Indexed [startpos][scandir][edge]. With T 10 and R 6, startpos 0 and scandir 0 give bottom 0,
// right 10, top 16 and left 26, so the four edges cover 0..31 = 2T + 2R tubes without overlap.
constexpr EdgeStart kEdgeStart[4][2][4] = {
    {{{0, 0}, {1, 0}, {1, 1}, {2, 1}}, {{1, 2}, {1, 1}, {0, 1}, {0, 0}}},
    {{{1, 2}, {0, 0}, {0, 1}, {1, 1}}, {{0, 0}, {2, 1}, {1, 1}, {1, 0}}},
    {{{1, 1}, {2, 1}, {0, 0}, {1, 0}}, {{0, 1}, {0, 0}, {1, 2}, {1, 1}}},
    {{{0, 1}, {1, 1}, {1, 2}, {0, 0}}, {{1, 1}, {1, 0}, {0, 0}, {2, 1}}},
};

// Builds the 32-bit pattern from four little-endian bytes, so host byte order does not matter;
// memcpy moves the bits into the float without an aliasing cast.
float FloatAt(const unsigned char *p)
{
    const uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Little-endian unsigned 16-bit value, 0..65535; bytes 0x34, 0x12 give 0x1234.
int Get16(const unsigned char *p)
{
    return p[0] | p[1] << 8;
}

// Tubes on an edge: T on the bottom and top, R on the right and left.
int EdgeCount(int edge, int T, int R)
{
    return edge == IR_FIRST_BOTTOM || edge == IR_FIRST_TOP ? T : R;
}

// The geometry record and the engine number edges differently (bottom is 0 here and IR_EDGE_BOTTOM
// is 3), so every value outside 0..2 falls to left.
int EngineEdge(int edge)
{
    switch (edge) {
    case IR_FIRST_BOTTOM: return IR_EDGE_BOTTOM;
    case IR_FIRST_RIGHT: return IR_EDGE_RIGHT;
    case IR_FIRST_TOP: return IR_EDGE_TOP;
    default: return IR_EDGE_LEFT;
    }
}

// Fields not set here, nGrp among them when ledgrp is 0, stay zero from the memset.
RCVINFO ReceiverOf(int k, const IRRCVENTRY &e, int edge, int ledgrp, int x, int y)
{
    RCVINFO info;
    std::memset(&info, 0, sizeof info);
    info.nIndex = k;
    info.nSndFrom = e.submin;
    info.nSndTo = e.submax;
    // The board names no scanned ranges: the receiver's whole window is
    // scanned, so both ranges are that window (zeros would name sender 0).
    info.nRangeAFrom = info.nRangeBFrom = e.submin;
    info.nRangeATo = info.nRangeBTo = e.submax;
    info.nSndNum = e.sndnum;
    info.nSide = edge;
    info.nGrp = ledgrp;
    info.x = x;
    info.y = y;
    return info;
}

} // namespace

int IR_LogicPos(double p, double max)
{
    // A nonpositive, infinite or NaN size, or a NaN position, gives 0 instead of a division; the
    // negated comparison also catches a NaN max.
    if (!(max > 0) || !std::isfinite(max) || std::isnan(p))
        return 0;
    const double v = std::trunc(IR_LOGIC_MAX * p / max);
    // Zero and negative results land here. An infinite p with a finite max gives an infinite v
    // that the clamp below holds, so the cast only ever sees 0..IR_LOGIC_MAX. For example, p 50 on
    // max 100 gives trunc(16383.5) = 16383.
    if (!(v > 0))
        return 0;
    if (v > IR_LOGIC_MAX)
        return IR_LOGIC_MAX;
    return static_cast<int>(v);
}

int IR_TubeEdgeStart(int startpos, int scandir, int T, int R, int edge)
{
    // Ranges are checked before kEdgeStart is indexed, so the table is never read out of bounds.
    if (startpos < 0 || startpos > 3 || scandir < 0 || scandir > 1 || edge < 0 || edge > 3 || T < 0 || R < 0)
        return -1;
    const EdgeStart s = kEdgeStart[startpos][scandir][edge];
    return s.a * T + s.b * R;
}

bool IR_UnpackTubeSummary(const unsigned char *d, IRTUBESUMMARY *out)
{
    IRTUBESUMMARY s;
    s.tbsndnum = Get16(d);
    s.rlsndnum = Get16(d + 2);
    s.tbrcvnum = Get16(d + 4);
    s.rlrcvnum = Get16(d + 6);
    // A frame without right/left receivers gets pcbtype 1 whatever byte 9 holds; byte 8 is not
    // read.
    s.pcbtype = s.rlrcvnum == 0 ? 1 : d[9];
    s.startpos = d[10];
    s.scandir = d[11];
    *out = s;
    return IR_CheckTubeCounts(s.tbrcvnum, s.rlrcvnum, s.tbsndnum, s.rlsndnum) == IR_LIMITS_OK && s.startpos <= 3 &&
           s.scandir <= 1;
}

void IR_UnpackTubeSenders(const unsigned char *d, IRTUBEGEOMETRY *geo)
{
    // Bytes 0..15 give size and pitches, and the first-tube offsets are read from 16, 28, 32 and
    // 44. The four counts in geo are left to the caller.
    geo->maxX = FloatAt(d);
    geo->maxY = FloatAt(d + 4);
    geo->offsetX = FloatAt(d + 8);
    geo->offsetY = FloatAt(d + 12);
    geo->offsetfirst[IR_FIRST_BOTTOM] = FloatAt(d + 16);
    geo->offsetfirst[IR_FIRST_RIGHT] = FloatAt(d + 28);
    geo->offsetfirst[IR_FIRST_TOP] = FloatAt(d + 32);
    geo->offsetfirst[IR_FIRST_LEFT] = FloatAt(d + 44);
}

int HID_GetFlashIRTubSnderConfigInfo(HIDDevice *device, IRTUBEGEOMETRY *geo)
{
    static const char *const fn = "HID_GetFlashIRTubSnderConfigInfo";
    if (!device || !geo)
        return 1;
    unsigned char d[FLASH_DATA_LEN];
    // geo is written only after a successful read; any failure, like a null argument, returns 1.
    if (HID_FlashRead(device, FLASH_BLOCK_TUBE_SENDERS, d, HID_MAX_REPORT_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get sender config failed");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get sender(%s)", HexDump(d, FLASH_DATA_LEN));
    IR_UnpackTubeSenders(d, geo);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                  "maxX=%f, maxY=%f, offsetX=%f, offsetY=%f, offsetfirst[%f][%f][%f][%f]",
                  static_cast<double>(geo->maxX), static_cast<double>(geo->maxY), static_cast<double>(geo->offsetX),
                  static_cast<double>(geo->offsetY), static_cast<double>(geo->offsetfirst[0]),
                  static_cast<double>(geo->offsetfirst[1]), static_cast<double>(geo->offsetfirst[2]),
                  static_cast<double>(geo->offsetfirst[3]));
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get sender config OK");
    return 0;
}

int HID_CalcIRTubSnderLogicPosNew(int seq, int startpos, int scandir, const IRTUBEGEOMETRY *geo)
{
    static const char *const fn = "HID_CalcIRTubSnderLogicPosNew";
    // Returns -1 before anything in the slot is written.
    if (!IsValidSeq(seq) || seq >= IR_SLOT_NUM || !geo)
        return -1;
    const int T = geo->tbsndnum, R = geo->rlsndnum;
    // The edge-0 call only validates startpos and scandir, so the loop's calls cannot return -1.
    if (IR_CheckTubeCounts(geo->tbrcvnum, geo->rlrcvnum, T, R) != IR_LIMITS_OK ||
        IR_TubeEdgeStart(startpos, scandir, T, R, 0) < 0)
        return -1;
    CBaseInfo &engine = g_cBaseInfo[seq];
    // Clockwise numbering walks each edge the other way, so every pitch step changes sign.
    const double sign = scandir == 0 ? 1.0 : -1.0;
    for (int edge = 0; edge < 4; ++edge) {
        const int first = IR_TubeEdgeStart(startpos, scandir, T, R, edge);
        const int count = EdgeCount(edge, T, R);
        const double start = geo->offsetfirst[edge];
        for (int i = 0; i < count; ++i) {
            int x = 0, y = 0;
            switch (edge) {
            case IR_FIRST_BOTTOM:
                // Bottom senders step in x from offsetfirst, and top ones step the opposite way in
                // x; y is IR_LOGIC_MAX on the bottom and 0 on the top. For example, start 5, pitch
                // 2, maxX 100, i 3 and scandir 0 give 11, then trunc(32767 * 0.11) = 3604.
                x = IR_LogicPos(start + sign * i * geo->offsetX, geo->maxX);
                y = IR_LOGIC_MAX;
                break;
            case IR_FIRST_RIGHT:
                x = IR_LOGIC_MAX;
                // Right senders step against left ones in y, as the top and bottom do in x.
                y = IR_LogicPos(start - sign * i * geo->offsetY, geo->maxY);
                break;
            case IR_FIRST_TOP:
                x = IR_LogicPos(start - sign * i * geo->offsetX, geo->maxX);
                y = 0;
                break;
            default:
                x = 0;
                y = IR_LogicPos(start + sign * i * geo->offsetY, geo->maxY);
                break;
            }
            // The counts passed the engine's limits, so every index is
            // inside the sender table.
            const int index = first + i;
            engine.sndPos[index] = {x, y};
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "sndindex[%d], x=[%d], y=[%d]", index, x, y);
        }
    }
    return 0;
}

int HID_GetFlashIRTubRcverConfigInfo(HIDDevice *device, int seq, float *fcurrcvx, float *fcurrcvy, IRRCVENTRY *entries)
{
    static const char *const fn = "HID_GetFlashIRTubRcverConfigInfo";
    if (!device || !fcurrcvx || !fcurrcvy || !entries || !IsValidSeq(seq) || seq >= IR_SLOT_NUM)
        return -1;
    const CBaseInfo &engine = g_cBaseInfo[seq];
    // Both totals are read from the slot. HID_GetFlashIRTubConfigInfo calls SetTubeNum on it
    // before this function.
    const int total = engine.nRcvTotal;
    const int sndTotal = engine.nSndTotal;
    if (total < 1 || total > IR_MAX_RCV) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "receiver count [%d] out of range", total);
        return 1;
    }
    // One request names block 0x62; the loop then reads 0xF3 replies until one ends at the last
    // receiver.
    unsigned char req[HID_MAX_REPORT_LEN] = {0x02, 0xF2, FLASH_BLOCK_TUBE_RECEIVERS, 0x00};
    if (device->WriteHID(req, HID_MAX_REPORT_LEN) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    // Read failures and foreign reports only restart the loop. It ends on a refused record, a
    // complete list or the IR_RCV_LIST_WAIT_MS deadline, and each pass first sleeps 60 ms.
    const int64_t start = GetTickMs();
    while (GetElapsedMs(start) < IR_RCV_LIST_WAIT_MS) {
        SleepMs(60);
        unsigned char in[HID_MAX_REPORT_LEN] = {};
        if (device->ReadHID(in, HID_MAX_REPORT_LEN) <= 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed.");
            continue;
        }
        if (in[0] != 0x02 || in[1] != 0xF3 || in[2] != FLASH_BLOCK_TUBE_RECEIVERS || in[3] != 0x00) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get data error");
            continue;
        }
        const int startId = in[5], endId = in[6];
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "startrcvid[%d], endrcvid[%d]", startId, endId);
        // The header's id range gives the record count; ids 8..11 give four records at bytes 7,
        // 20, 33 and 46.
        int count = endId - startId + 1;
        if (count < 1) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get data error");
            continue;
        }
        // Only whole records inside the report are taken.
        if (count > IR_RCV_RECORDS_PER_REPLY)
            count = IR_RCV_RECORDS_PER_REPLY;
        int lastId = -1;
        for (int j = 0; j < count; ++j) {
            // Each record holds an id byte, x and y floats at +1 and +5, and submin and submax as
            // 16-bit values at +9 and +11.
            const unsigned char *rec = in + 7 + IR_RCV_RECORD_BYTES * j;
            const int id = rec[0];
            const float x = FloatAt(rec + 1);
            const float y = FloatAt(rec + 5);
            const int submin = Get16(rec + 9);
            const int submax = Get16(rec + 11);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                          "index[%d], rcvid[%d], submin[%d], submax[%d], fcurrcvx[%f], fcurrcvy[%f]", j, id, submin,
                          submax, static_cast<double>(x), static_cast<double>(y));
            // Ids and sender windows come from the board: each must name a
            // receiver of this frame and senders it has.
            const int fits = IR_CheckRcvSenders(sndTotal, submin, submax, -1, -1, -1, -1);
            // The id is a byte, so it is never negative but must stay below total. One bad record
            // ends the whole call with 1, and records already stored stay in the arrays.
            if (id >= total || fits != IR_LIMITS_OK || !std::isfinite(x) || !std::isfinite(y)) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE,
                              "receiver record refused: rcvid[%d] of %d, senders %d..%d of %d (%s)", id, total, submin,
                              submax, sndTotal, IR_LimitText(fits));
                return 1;
            }
            // sndnum counts the window inclusively; senders 3..20 give 18.
            entries[id] = {id, submin, submax, submax - submin + 1};
            fcurrcvx[id] = x;
            fcurrcvy[id] = y;
            lastId = id;
        }
        // The list counts as complete when a reply's last record names receiver total - 1. With
        // total 40 and four records per reply, that is the reply carrying id 39. Receivers never
        // sent keep the caller's rcvid -1.
        if (lastId + 1 >= total) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get receiver config OK");
            return 0;
        }
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "receiver list incomplete after %d ms", IR_RCV_LIST_WAIT_MS);
    return 1;
}

int HID_CalcIRTubRcverLogicPos(int seq, int startpos, int scandir, const IRTUBEGEOMETRY *geo, const IRRCVENTRY *entries,
                               const float *fcurrcvx, const float *fcurrcvy)
{
    static const char *const fn = "HID_CalcIRTubRcverLogicPos";
    if (!IsValidSeq(seq) || seq >= IR_SLOT_NUM || !geo || !entries || !fcurrcvx || !fcurrcvy)
        return -1;
    // Same corner and direction as the senders, but numbered with the receiver counts.
    const int T = geo->tbrcvnum, R = geo->rlrcvnum;
    if (IR_CheckTubeCounts(T, R, geo->tbsndnum, geo->rlsndnum) != IR_LIMITS_OK ||
        IR_TubeEdgeStart(startpos, scandir, T, R, 0) < 0)
        return -1;
    CBaseInfo &engine = g_cBaseInfo[seq];
    for (int edge = 0; edge < 4; ++edge) {
        const int first = IR_TubeEdgeStart(startpos, scandir, T, R, edge);
        const int count = EdgeCount(edge, T, R);
        for (int i = 0; i < count; ++i) {
            const int k = first + i;
            const IRRCVENTRY &e = entries[k];
            // Entries still marked -1, or stored under another id, leave that receiver unset in
            // the slot.
            if (e.rcvid != k) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "receiver [%d] not in the board's list", k);
                continue;
            }
            int x = 0, y = 0, ledgrp = 0;
            switch (edge) {
            case IR_FIRST_BOTTOM:
                x = IR_LogicPos(fcurrcvx[k], geo->maxX);
                y = IR_LOGIC_MAX;
                // Bottom and top receivers fall in LED groups 2 and 3, right and left in 0 and 1.
                // The group alternates with the parity of k, of k - T on the right and of k - R on
                // the top. For example, R 6 and top receiver 17 give (11 & 1) | 2 = 3.
                ledgrp = (k & 1) | 2;
                break;
            case IR_FIRST_RIGHT:
                x = IR_LOGIC_MAX;
                y = IR_LogicPos(fcurrcvy[k], geo->maxY);
                ledgrp = (k - T) & 1;
                break;
            case IR_FIRST_TOP:
                x = IR_LogicPos(fcurrcvx[k], geo->maxX);
                y = 0;
                ledgrp = ((k - R) & 1) | 2;
                break;
            default:
                x = 0;
                y = IR_LogicPos(fcurrcvy[k], geo->maxY);
                ledgrp = k & 1;
                break;
            }
            engine.SetRcvInfo(ReceiverOf(k, e, EngineEdge(edge), ledgrp, x, y));
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE,
                          "rcvindex[%d], submin[%d], submax[%d], x[%d], y[%d], ledgrp[%d]", k, e.submin, e.submax, x, y,
                          ledgrp);
        }
    }
    return 0;
}

int HID_CalcIR2TubRcverLogicPos(int seq, const IRTUBEGEOMETRY *geo, const IRRCVENTRY *entries, const float *fcurrcvx)
{
    static const char *const fn = "HID_CalcIR2TubRcverLogicPos";
    if (!IsValidSeq(seq) || seq >= IR_SLOT_NUM || !geo || !entries || !fcurrcvx)
        return -1;
    const int T = geo->tbrcvnum;
    if (IR_CheckTubeCounts(T, 0, geo->tbsndnum, geo->rlsndnum) != IR_LIMITS_OK)
        return -1;
    static const int kTopGroup[4] = {2, 1, 0, 3};
    CBaseInfo &engine = g_cBaseInfo[seq];
    // Receivers 0..T-1 sit on the bottom and T..2T-1 on the top; the summary's corner and
    // direction are not used, and only x comes from the list.
    for (int k = 0; k < 2 * T; ++k) {
        const IRRCVENTRY &e = entries[k];
        if (e.rcvid != k) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "receiver [%d] not in the board's list", k);
            continue;
        }
        const bool bottom = k < T;
        const int x = IR_LogicPos(fcurrcvx[k], geo->maxX);
        const int y = bottom ? IR_LOGIC_MAX : 0;
        // Bottom groups cycle 0, 1, 2, 3 with k, and top groups cycle 2, 1, 0, 3 counted from T.
        // For example, T 10 and k 11 give kTopGroup[1] = 1.
        const int ledgrp = bottom ? k % 4 : kTopGroup[(k - T) % 4];
        engine.SetRcvInfo(ReceiverOf(k, e, bottom ? IR_EDGE_BOTTOM : IR_EDGE_TOP, ledgrp, x, y));
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "rcvindex[%d], submin[%d], submax[%d], x[%d], y[%d], ledgrp[%d]", k,
                      e.submin, e.submax, x, y, ledgrp);
    }
    return 0;
}

int HID_GetFlashIRTubConfigInfo(HIDDevice *device, int comNo, int *pcbtype)
{
    static const char *const fn = "HID_GetFlashIRTubConfigInfo";
    if (!device)
        return -1;
    // The connection pool maps comNo to the engine slot; a connection not in the pool gives -1
    // before any flash read.
    const int seq = g_cPool.GetSeq(comNo);
    if (!IsValidSeq(seq) || seq >= IR_SLOT_NUM) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "GetSeq return (%d).", seq);
        return -1;
    }

    unsigned char d[FLASH_DATA_LEN];
    if (HID_FlashRead(device, FLASH_BLOCK_TUBE_SUMMARY, d, HID_MAX_REPORT_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get irtube summary config failed");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get tube(%s)", HexDump(d, FLASH_DATA_LEN));
    IRTUBESUMMARY s;
    const bool fits = IR_UnpackTubeSummary(d, &s);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                  "irtube summary config: tbsndnum=%d, rlsndnum=%d, tbrcvnum=%d, rlrcvnum=%d, pcbtype=%d, startpos=%d, "
                  "scandir=%d",
                  s.tbsndnum, s.rlsndnum, s.tbrcvnum, s.rlrcvnum, s.pcbtype, s.startpos, s.scandir);
    // The refusal text comes from the counts alone, re-checked here. A refused summary returns
    // before pcbtype or the slot is touched.
    if (!fits) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "irtube summary refused: %s",
                      IR_LimitText(IR_CheckTubeCounts(s.tbrcvnum, s.rlrcvnum, s.tbsndnum, s.rlsndnum)));
        return 1;
    }
    // pcbtype is optional.
    if (pcbtype)
        *pcbtype = s.pcbtype;

    IRTUBEGEOMETRY geo;
    // Zeroed so that only the summary counts and the sender block's floats reach SetTubeNum.
    std::memset(&geo, 0, sizeof geo);
    geo.tbrcvnum = s.tbrcvnum;
    geo.rlrcvnum = s.rlrcvnum;
    geo.tbsndnum = s.tbsndnum;
    geo.rlsndnum = s.rlsndnum;
    if (HID_GetFlashIRTubSnderConfigInfo(device, &geo) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get irtube sender config failed");
        return 1;
    }
    // Sender positions are written before SetTubeNum. The receiver list is requested only after
    // it, because HID_GetFlashIRTubRcverConfigInfo takes its totals from this slot.
    HID_CalcIRTubSnderLogicPosNew(seq, s.startpos, s.scandir, &geo);
    CBaseInfo &engine = g_cBaseInfo[seq];
    engine.SetTubeNum(geo.tbrcvnum, geo.rlrcvnum, geo.tbsndnum, geo.rlsndnum, geo.maxX, geo.maxY, geo.offsetX,
                      geo.offsetY, geo.offsetfirst);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get irtube sender config OK");

    IRRCVENTRY entries[IR_MAX_RCV];
    // rcvid -1 marks a receiver the board never sent; both receiver Calc functions skip it.
    for (IRRCVENTRY &e : entries)
        e = {-1, 0, 0, 0};
    float rx[IR_MAX_RCV] = {}, ry[IR_MAX_RCV] = {};
    if (HID_GetFlashIRTubRcverConfigInfo(device, seq, rx, ry, entries) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get irtube receiver config failed");
        return 1;
    }
    // A frame with receivers on two edges only is decided by its own
    // summary; the engine's work mode is only set after this returns.
    if (s.rlrcvnum == 0)
        HID_CalcIR2TubRcverLogicPos(seq, &geo, entries, rx);
    else
        HID_CalcIRTubRcverLogicPos(seq, s.startpos, s.scandir, &geo, entries, rx, ry);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get irtube receiver config OK");
    return 0;
}

int HID_GetIRTubConfigInfoFromPcbdesign(const PCBDESIGNINFO *design, int seq)
{
    static const char *const fn = "HID_GetIRTubConfigInfoFromPcbdesign";
    if (!design) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid parameter");
        return -1;
    }
    if (!IsValidSeq(seq) || seq >= IR_SLOT_NUM) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "GetSeq return (%d).", seq);
        return -1;
    }
    const PCBDESIGNINFO &d = *design;
    const int T = d.tbsndnum, R = d.rlsndnum;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                  "irtube summary config: tbsndnum=%d, rlsndnum=%d, tbrcvnum=%d, rlrcvnum=%d", T, R, d.tbrcvnum,
                  d.rlrcvnum);
    const int counts = IR_CheckTubeCounts(d.tbrcvnum, d.rlrcvnum, T, R);
    // The loop below reads sndX and sndY for each of the 2T + 2R senders, so that total is held to
    // PCB_MAX_SND.
    if (counts != IR_LIMITS_OK || 2 * T + 2 * R > PCB_MAX_SND) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "design refused: %s", IR_LimitText(counts));
        return -1;
    }
    CBaseInfo &engine = g_cBaseInfo[seq];
    // Unlike the flash path, this path sets work mode 1 itself for a frame without right/left
    // receivers, and does so before SetTubeNum.
    if (d.rlrcvnum == 0)
        engine.SetWorkMode(1);

    const int sndTotal = 2 * T + 2 * R;
    // Positions come from the design's own coordinates, so no corner or direction numbering is
    // applied.
    for (int s = 0; s < sndTotal; ++s)
        engine.sndPos[s] = {IR_LogicPos(d.sndX[s], d.maxx), IR_LogicPos(d.sndY[s], d.maxy)};

    // First tubes: sender 0 on the bottom, T on the right, T + R on the top,
    // 2T + R on the left (a frame without right/left senders has its top
    // starting at T and no left edge).
    auto sndAt = [&](int s, const double *v) { return s < sndTotal ? v[s] : 0.0; };
    float first[4];
    first[IR_FIRST_BOTTOM] = static_cast<float>(sndAt(0, d.sndX));
    first[IR_FIRST_RIGHT] = static_cast<float>(sndAt(T, d.sndY));
    // Top and left offsets are measured from the far end; maxx 1000 and sender T + R at x 980 give
    // 20.
    first[IR_FIRST_TOP] = static_cast<float>(d.maxx - sndAt(T + R, d.sndX));
    first[IR_FIRST_LEFT] = static_cast<float>(d.maxy - sndAt(2 * T + R, d.sndY));
    const float maxX = static_cast<float>(d.maxx), maxY = static_cast<float>(d.maxy);
    const float offX = static_cast<float>(d.offsetx), offY = static_cast<float>(d.offsety);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                  "maxX=%f, maxY=%f, offsetX=%f, offsetY=%f, offsetfirst[%f][%f][%f][%f]", d.maxx, d.maxy, d.offsetx,
                  d.offsety, static_cast<double>(first[0]), static_cast<double>(first[1]),
                  static_cast<double>(first[2]), static_cast<double>(first[3]));
    engine.SetTubeNum(d.tbrcvnum, d.rlrcvnum, T, R, maxX, maxY, offX, offY, first);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get irtube sender config OK");

    // Held to 0..PCB_MAX_RCV before rcvInfo is indexed; a negative count places no receivers.
    int rcvNum = d.rcvNum;
    if (rcvNum < 0)
        rcvNum = 0;
    if (rcvNum > PCB_MAX_RCV)
        rcvNum = PCB_MAX_RCV;
    for (int k = 0; k < rcvNum; ++k) {
        const PCBRCVINFO &r = d.rcvInfo[k];
        RCVINFO info;
        std::memset(&info, 0, sizeof info);
        info.nIndex = k;
        info.nSndFrom = r.minSnd;
        info.nSndTo = r.maxSnd;
        // The design names scan ranges A and B, so they are copied instead of both being set to
        // the whole window as ReceiverOf does.
        info.nRangeAFrom = r.rangeA[0];
        info.nRangeATo = r.rangeA[1];
        info.nRangeBFrom = r.rangeB[0];
        info.nRangeBTo = r.rangeB[1];
        info.nSndNum = r.sndCount;
        // The side is stored as the design gives it, without EngineEdge, and nGrp stays 0 from the
        // memset, as the log line shows.
        info.nSide = r.side;
        info.x = IR_LogicPos(r.x, d.maxx);
        info.y = IR_LogicPos(r.y, d.maxy);
        engine.SetRcvInfo(info);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "rcvindex[%d], submin[%d], submax[%d], x[%d], y[%d], ledgrp[%d]", k,
                      r.minSnd, r.maxSnd, info.x, info.y, 0);
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get irtube receiver config OK");
    return 0;
}
