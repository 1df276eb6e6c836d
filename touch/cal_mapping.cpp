#include "touch/cal_mapping.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "foundation/cal_point.h"
#include "foundation/debug_log.h"
#include "foundation/matrix.h"
#include "foundation/ms_clock.h"
#include "touch/app_link.h"
#include "touch/cal_mapping_shortcut.h"
#include "touch/connect_pool.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_state.h"

namespace {
constexpr int kRawLimit = CAL_RAW_LIMIT;
constexpr int kRefNum = 13; // CALIBRATEINFO::StandardPoints

// Length of a segment given in thirds of board units. Coordinates are board
// values clamped to +-2^24 (or calibration points), so the squares stay far
// from overflow and the overflow-safe (and slow) hypot is not needed.
inline double Length(double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0, dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

// Height of a triangle over side a by Heron's formula, from its sides a (the
// reference line), b and c (the point's distances from the line's ends).
inline double Heron(double a, double b, double c)
{
    if (a <= 0.0)
        return 0.0;
    const double s = (a + b + c) / 2;
    // Rounding can take the product just below zero for a point on the line.
    const double q = std::max(0.0, s * (s - a) * (s - b) * (s - c));
    return 2 * std::sqrt(q) / a;
}

} // namespace

double LineDistance(CALPOINT A, CALPOINT B, CALPOINT P)
{
    const double ax = A.x / 3.0, ay = A.y / 3.0, bx = B.x / 3.0, by = B.y / 3.0, px = P.x / 3.0, py = P.y / 3.0;
    const double a = Length(ax, ay, bx, by);
    if (a <= 0.0)
        return 0.0;
    return Heron(a, Length(ax, ay, px, py), Length(bx, by, px, py));
}

int RoundAbsUnits(double v)
{
    if (!std::isfinite(v) || v <= 0.0)
        return 0;
    if (v > 65534.0)
        return 65535;
    int n = static_cast<int>(v);
    if (v - n >= 0.6 && n < 65535)
        ++n;
    return n > 65534 ? 65535 : n;
}

namespace {

// One cell of the mapping: four reference lines, each d(a, b) the distance
// of the point from line S[a]S[b] (LineDistance), and
//   out x = d(x near) / (d(x far) + d(x near)) * 65535 * scaleX + offX,
//   out y likewise with the y lines.
// The four lines of every cell join four reference points; the point's
// distance from each is worked out once.
struct Cell {
    int pt[4];      // the reference points
    int a[4], b[4]; // each line's ends, as indices into pt: x near, x far, y near, y far
    double scaleX, scaleY, offX, offY;
};

constexpr int IndexIn(const int (&pt)[4], int v)
{
    for (int i = 0; i < 4; ++i)
        if (pt[i] == v)
            return i;
    return -1;
}

// From the lines as d(a, b) pairs of reference points.
constexpr Cell MakeCell(const int (&line)[4][2], double scaleX, double offX, double scaleY, double offY)
{
    Cell c{{-1, -1, -1, -1}, {}, {}, scaleX, scaleY, offX, offY};
    int n = 0;
    for (int l = 0; l < 4; ++l)
        for (int e = 0; e < 2; ++e)
            if (IndexIn(c.pt, line[l][e]) < 0 && n < 4)
                c.pt[n++] = line[l][e];
    for (int l = 0; l < 4; ++l) {
        c.a[l] = IndexIn(c.pt, line[l][0]);
        c.b[l] = IndexIn(c.pt, line[l][1]);
    }
    return c;
}

constexpr int kUL[4][2] = {{8, 1}, {0, 2}, {1, 2}, {8, 0}};
constexpr int kUR[4][2] = {{0, 2}, {4, 3}, {2, 3}, {0, 4}};
constexpr int kLR[4][2] = {{0, 6}, {4, 5}, {0, 4}, {6, 5}};
constexpr int kLL[4][2] = {{8, 7}, {0, 6}, {8, 0}, {7, 6}};
constexpr int kCol1[4][2] = {{1, 8}, {9, 10}, {1, 9}, {8, 10}};
constexpr int kCol2[4][2] = {{9, 10}, {2, 0}, {9, 2}, {10, 0}};
constexpr int kCol3[4][2] = {{0, 2}, {11, 12}, {2, 11}, {0, 12}};
constexpr int kCol4[4][2] = {{12, 11}, {4, 3}, {11, 3}, {12, 4}};

// The quadrants upper left, upper right, lower right, lower left, then the
// four columns of a camera board's upper half, left to right.
constexpr int kQuadCell = 0, kColumnCell = 4, kCellNum = 8;
constexpr Cell kCells[kCellNum] = {
    MakeCell(kUL, 0.5, 0.0, 0.5, 0.0),         MakeCell(kUR, 0.5, 32767.5, 0.5, 0.0),
    MakeCell(kLR, 0.5, 32767.5, 0.5, 32767.5), MakeCell(kLL, 0.5, 0.0, 0.5, 32767.5),
    MakeCell(kCol1, 0.25, 0.0, 0.5, 0.0),      MakeCell(kCol2, 0.25, 16383.75, 0.5, 0.0),
    MakeCell(kCol3, 0.25, 32767.5, 0.5, 0.0),  MakeCell(kCol4, 0.25, 49151.25, 0.5, 0.0),
};
static_assert(kCellNum == MappingShortcut::kCells, "the shortcut knows every cell");

constexpr bool WellFormed(const Cell &c)
{
    for (int i = 0; i < 4; ++i)
        if (c.pt[i] < 0 || c.pt[i] >= kRefNum || c.a[i] < 0 || c.b[i] < 0)
            return false;
    return true;
}
static_assert(WellFormed(kCells[0]) && WellFormed(kCells[1]) && WellFormed(kCells[2]) && WellFormed(kCells[3]) &&
                  WellFormed(kCells[4]) && WellFormed(kCells[5]) && WellFormed(kCells[6]) && WellFormed(kCells[7]),
              "every cell joins four reference points");

// The reference lines of a calibration are fixed: the reference points in
// thirds and the length of every line between two of them are worked out
// once per calibration (per thread, for the last calibration it mapped with;
// a reader thread maps for its own board) instead of on every point.
struct ReferenceLines {
    CALPOINT points[kRefNum] = {};
    bool valid = false;
    double x[kRefNum] = {}, y[kRefNum] = {}; // in thirds, as LineDistance takes them
    double len[kRefNum][kRefNum] = {};
    MappingShortcut shortcut;

    const ReferenceLines &use(const CALPOINT *S)
    {
        if (valid && std::memcmp(points, S, sizeof points) == 0)
            return *this;
        std::memcpy(points, S, sizeof points);
        for (int i = 0; i < kRefNum; ++i) {
            x[i] = S[i].x / 3.0;
            y[i] = S[i].y / 3.0;
        }
        for (int i = 0; i < kRefNum; ++i)
            for (int j = i; j < kRefNum; ++j)
                len[i][j] = len[j][i] = Length(x[i], y[i], x[j], y[j]);
        ShortcutCellLines cells[kCellNum];
        for (int c = 0; c < kCellNum; ++c) {
            const Cell &cell = kCells[c];
            for (int l = 0; l < 4; ++l) {
                cells[c].from[l] = S[cell.pt[cell.a[l]]];
                cells[c].to[l] = S[cell.pt[cell.b[l]]];
            }
            cells[c].scaleX = cell.scaleX;
            cells[c].scaleY = cell.scaleY;
            cells[c].offX = cell.offX;
            cells[c].offY = cell.offY;
        }
        shortcut.prepare(S, kRefNum, cells);
        valid = true;
        return *this;
    }
};

thread_local ReferenceLines t_lines;

// The cell's x and y in absolute units, before rounding: Heron's way.
void MapInCell(const Cell &cell, const ReferenceLines &L, CALPOINT p, double *ox, double *oy)
{
    const double px = p.x / 3.0, py = p.y / 3.0;
    const int *pt = cell.pt, *a = cell.a, *b = cell.b;
    double from[4]; // the point's distance from each reference point
    for (int i = 0; i < 4; ++i)
        from[i] = Length(L.x[pt[i]], L.y[pt[i]], px, py);
    double d[4]; // from each line: x near, x far, y near, y far
    for (int l = 0; l < 4; ++l)
        d[l] = Heron(L.len[pt[a[l]]][pt[b[l]]], from[a[l]], from[b[l]]);
    // near / (far + near) * 65535 * scale, 0 when both distances vanish (the
    // point lies on two reference lines at once, possible only on a corrupt
    // calibration).
    const auto share = [](double nearD, double farD, double scale) {
        const double sum = farD + nearD;
        return sum > 0.0 ? nearD * 65535 / sum * scale : 0.0;
    };
    *ox = share(d[0], d[1], cell.scaleX) + cell.offX;
    *oy = share(d[2], d[3], cell.scaleY) + cell.offY;
}

// std::trunc(v) for the quadrant and column bounds, which are only ever
// compared with board values: within int range the integer conversion
// truncates the same way (a -0.0 turning +0.0 compares equal), and only
// beyond it (or for NaN from a corrupt calibration) the library call is made.
inline double TruncBound(double v)
{
    if (std::fabs(v) < 2147483648.0)
        return static_cast<double>(static_cast<int>(v));
    return std::trunc(v);
}

thread_local MappingShortcutCounts t_shortcutCounts;
std::atomic<bool> g_shortcutOn{true};

// The cell's result rounded to absolute units: the shortcut's where it
// vouches for it, else Heron's way.
void RoundedInCell(int cellIndex, const ReferenceLines &L, CALPOINT p, int *ax, int *ay)
{
    if (g_shortcutOn.load(std::memory_order_relaxed)) {
        if (L.shortcut.map(cellIndex, p, ax, ay)) {
            ++t_shortcutCounts.taken;
            return;
        }
        ++t_shortcutCounts.declined;
    }
    double fx = 0, fy = 0;
    MapInCell(kCells[cellIndex], L, p, &fx, &fy);
    *ax = RoundAbsUnits(fx);
    *ay = RoundAbsUnits(fy);
}

// Axis helpers: "towards the outer side" flips with a mirrored axis.
struct Axis {
    bool normal;
    bool le(double a, double b) const { return normal ? a <= b : a >= b; }
    bool ge(double a, double b) const { return normal ? a >= b : a <= b; }
    bool gt(double a, double b) const { return normal ? a > b : a < b; }
    bool lt(double a, double b) const { return normal ? a < b : a > b; }
    int noSmaller(int v, int edge) const { return normal ? std::max(v, edge) : std::min(v, edge); }
    int noLarger(int v, int edge) const { return normal ? std::min(v, edge) : std::max(v, edge); }
};

template <class Cal>
void MapUpperFourColumns(const Cal &c, bool left, CALPOINT p, int *ax, int *ay)
{
    const CALPOINT *S = c.StandardPoints;
    const Axis X{c.nRLFlag == 1}, Y{c.nUDFlag == 1};
    int col;
    if (left) {
        const double xq = TruncBound(S[10].x + static_cast<double>(p.y - S[10].y) * c.R5);
        col = X.gt(p.x, xq) ? 2 : 1;
    } else {
        const double xq = TruncBound(S[12].x + static_cast<double>(p.y - S[12].y) * c.R6);
        col = X.gt(p.x, xq) ? 4 : 3;
    }
    static const int tops[5][2] = {{0, 0}, {1, 9}, {9, 2}, {2, 11}, {11, 3}};
    p.y = Y.noSmaller(p.y, (S[tops[col][0]].y + S[tops[col][1]].y) / 2);
    if (col == 1)
        p.x = X.noSmaller(p.x, (S[1].x + S[8].x) / 2);
    else if (col == 4)
        p.x = X.noLarger(p.x, (S[3].x + S[4].x) / 2);
    RoundedInCell(kColumnCell + col - 1, t_lines.use(S), p, ax, ay);
}

// Cal: CALIBRATEINFO, or the part of it a report copies.
template <class Cal>
void MapWithCal(const Cal &c, int boardType, int mapType, int x, int y, CALPOINT *out)
{
    const CALPOINT *S = c.StandardPoints;
    const Axis X{c.nRLFlag == 1}, Y{c.nUDFlag == 1};
    // Far beyond any board; keeps the integer arithmetic below in range for
    // whatever a board sends.
    x = std::clamp(x, -kRawLimit, kRawLimit);
    y = std::clamp(y, -kRawLimit, kRawLimit);
    const double dy = static_cast<double>(y - S[0].y), dx = static_cast<double>(x - S[0].x);
    const double xUp = TruncBound(S[0].x + dy * c.R1);
    const double xDown = TruncBound(S[0].x + dy * c.R3);
    const double yLeft = TruncBound(S[0].y + dx * c.R2);
    const double yRight = TruncBound(S[0].y + dx * c.R4);

    enum { UL, UR, LR, LL } quad;
    if (X.le(x, xUp) && Y.le(y, yLeft))
        quad = UL;
    else if (X.ge(x, xUp) && Y.le(y, yRight))
        quad = UR;
    else if (X.gt(x, xDown) || Y.lt(y, yLeft))
        quad = LR;
    else
        quad = LL;

    int ax = 0, ay = 0;
    CALPOINT p{x, y};
    if (boardType == BOARD_TYPE_CCD && (quad == UL || quad == UR)) {
        MapUpperFourColumns(c, quad == UL, p, &ax, &ay);
    } else {
        switch (quad) {
        case UL:
            p.x = X.noSmaller(p.x, (S[1].x + S[8].x) / 2);
            p.y = Y.noSmaller(p.y, (S[2].y + S[1].y) / 2);
            break;
        case UR:
            p.x = X.noLarger(p.x, (S[3].x + S[4].x) / 2);
            p.y = Y.noSmaller(p.y, (S[2].y + S[3].y) / 2);
            break;
        case LR:
            p.x = X.noLarger(p.x, (S[5].x + S[4].x) / 2);
            p.y = Y.noLarger(p.y, (S[6].y + S[5].y) / 2);
            break;
        case LL:
            p.x = X.noSmaller(p.x, (S[8].x + S[7].x) / 2);
            p.y = Y.noLarger(p.y, (S[6].y + S[7].y) / 2);
            break;
        }
        RoundedInCell(kQuadCell + quad, t_lines.use(S), p, &ax, &ay);
    }
    switch (mapType) {
    case 1: ax = ax / 2; break;
    case 2: ax = ax / 2 + 32767; break;
    case 3:
        ax = ax / 2;
        ay = ay / 2;
        break;
    case 4:
        ax = ax / 2;
        ay = ay / 2 + 32767;
        break;
    case 5:
        ax = ax / 2 + 32767;
        ay = ay / 2;
        break;
    case 6:
        ax = ax / 2 + 32767;
        ay = ay / 2 + 32767;
        break;
    default: break;
    }
    *out = {ax, ay};
}

int MapWithReportBoard(const CConnectPool::ReportBoard &rb, int x, int y, CALPOINT *out, bool *hotkeysOn)
{
    if (rb.cal.IsCalibrateOK == 0)
        return -1;
    if (hotkeysOn)
        *hotkeysOn = rb.hotkeysMayHit;
    MapWithCal(rb.cal, rb.boardType, rb.mapType, x, y, out);
    return 0;
}

// Maps with the slot's calibration under the pool lock; with hotkeysOn, also
// says whether the board's hotkey strips could be hit (read under the same
// lock).
int MapByCalInfo(int comNo, int x, int y, CALPOINT *out, bool *hotkeysOn)
{
    if (out == nullptr)
        return -1;
    if (const CConnectPool::ReportBoard *rb = CConnectPool::CurrentBoard(comNo))
        return MapWithReportBoard(*rb, x, y, out, hotkeysOn);
    // Mapped in place: a copy of the 328-byte record costs more than the
    // mapping holds the lock.
    std::lock_guard<PoolMutex> guard(g_cPool.Lock());
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0 || g_cPool.CalInfo[seq].IsCalibrateOK == 0)
        return -1;
    const CALIBRATEINFO &c = g_cPool.CalInfo[seq];
    if (hotkeysOn)
        *hotkeysOn = HotkeysMayHit(g_cPool.HotInfo[seq], c);
    MapWithCal(c, g_cPool.ConInfo[seq].boardType, g_cPool.ConInfo[seq].mapType, x, y, out);
    return 0;
}

} // namespace

void SetMappingShortcut(bool on)
{
    g_shortcutOn.store(on);
}

MappingShortcutCounts MappingShortcutCountsOfThisThread()
{
    return t_shortcutCounts;
}

int Pub_MapWBByCalInfo(int comNo, int x, int y, CALPOINT *out)
{
    return MapByCalInfo(comNo, x, y, out, nullptr);
}

void Pub_SetCalibrateEndTime(int seq)
{
    if (IsValidSeq(seq))
        pipeline.calEndTime[seq] = GetTickMs();
}

int Pub_MapWBToAbsulate(int comNo, int penID, int penType, int x, int y, CALPOINT *out)
{
    return MapReportToAbsolute(g_cPool.GetSeq(comNo), CConnectPool::CurrentBoard(comNo), comNo, penID, penType, x, y,
                               out);
}

int MapReportToAbsolute(int seq, const CConnectPool::ReportBoard *rb, int comNo, int penID, int penType, int x, int y,
                        CALPOINT *out)
{
    if (seq < 0)
        return -1;
    if (pipeline.calEndTime[seq] != 0 && GetTickMs() - pipeline.calEndTime[seq] < 2000)
        return -2;
    *out = {0, 0};
    bool hotkeysOn = false;
    const int mapped =
        rb != nullptr ? MapWithReportBoard(*rb, x, y, out, &hotkeysOn) : MapByCalInfo(comNo, x, y, out, &hotkeysOn);
    if (mapped != 0) {
        WriteDebugLog(LOG_PUB, "Pub_MapWBToAbsulate", LOG_LEVEL_DETAIL, "   Not yet calibrated!");
        return 2;
    }
    int key = 0, side = KEY_SIDE_NONE, offX = 0, offY = 0, keyX = 0, keyY = 0;
    if (!hotkeysOn || HotkeyHitTest(comNo, x, y, &key, &side, &offX, &offY, &keyX, &keyY) == KEY_SIDE_NONE) {
        g_nPreButtonNo = -1;
        return 0;
    }
    WriteDebugLog(LOG_PUB, "Pub_MapWBToAbsulate", LOG_LEVEL_DETAIL, "   Express Button(side:%d, KeyNo:%d, (%d, %d))",
                  side, key, keyX, keyY);
    Pub_ProcessKeyPress(comNo, penID, penType, key, side, offX, offY, keyX, keyY);
    return 3;
}

int Pub_PixlMap(int comNo, int x, int y, CALPOINT *out)
{
    CALPOINT abs;
    if (out == nullptr || Pub_MapWBByCalInfo(comNo, x, y, &abs) != 0)
        return -1;
    std::lock_guard<PoolMutex> guard(g_cPool.Lock());
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return -1;
    const CONNECTINFO &ci = g_cPool.ConInfo[seq];
    out->x = static_cast<int>(ci.ActScreenX * (abs.x / double{ABS_COORD_SPAN}) + ci.ActScreenStartX);
    out->y = static_cast<int>(ci.ActScreenY * (abs.y / double{ABS_COORD_SPAN}) + ci.ActScreenStartY);
    return 0;
}

int Pub_CalcTransforParam(const CALPOINT P[4], const CALPOINT Q[4], double c[8])
{
    double m[4][4];
    double *rows[4] = {m[0], m[1], m[2], m[3]};
    for (int i = 0; i < 4; ++i) {
        m[i][0] = P[i].x;
        m[i][1] = P[i].y;
        m[i][2] = static_cast<double>(P[i].x) * P[i].y;
        m[i][3] = 1.0;
    }
    // Points on one line (or repeated) admit no fit; an un-inverted matrix
    // must not become a transform.
    if (!MatrixInverse(rows, 4))
        return -1;
    double qx[4], qy[4];
    for (int i = 0; i < 4; ++i) {
        qx[i] = Q[i].x;
        qy[i] = Q[i].y;
    }
    MatrixMultiply(rows, qx, c, 4, 1, 4);
    MatrixMultiply(rows, qy, c + 4, 4, 1, 4);
    return 0;
}

int LineIntersect(CALPOINT A, CALPOINT B, CALPOINT C, CALPOINT D, CALPOINT *out)
{
    const double k = 0.01;
    const double divX = k * (A.y - B.y) * (D.x - C.x) - k * (C.y - D.y) * (B.x - A.x);
    const double divY = k * (D.y - C.y) * (A.x - B.x) - k * (C.x - D.x) * (B.y - A.y);
    if (divX == 0.0 || divY == 0.0)
        return 0;
    const double nx = k * (D.x - C.x) * (B.x - A.x) * (A.y - C.y) + k * (B.x - A.x) * (D.y - C.y) * C.x -
                      k * (D.x - C.x) * (B.y - A.y) * A.x;
    const double ny = k * (A.y - B.y) * (D.y - C.y) * (D.x - B.x) + k * (D.y - C.y) * (A.x - B.x) * B.y -
                      k * (B.y - A.y) * (C.x - D.x) * D.y;
    out->x = static_cast<int>(nx / divX);
    out->y = static_cast<int>(ny / divY);
    return 1;
}
