#include "touch/cal_mapping.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/cal_point.h"
#include "foundation/debug_log.h"
#include "foundation/matrix.h"
#include "foundation/ms_clock.h"
#include "touch/app_link.h"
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

namespace {

// Two lanes of the same arithmetic: each lane rounds exactly as the scalar
// operation does (IEEE add, multiply, divide and square root), so the mapping
// works out two distances at a time with the very same bits.
typedef double Lanes __attribute__((vector_size(16)));

// The reference lines of a calibration are fixed: the reference points in
// thirds and the length of every line between two of them are worked out
// once per calibration (per thread, for the last calibration it mapped with;
// a reader thread maps for its own board) instead of on every point.
struct ReferenceLines {
    CALPOINT points[kRefNum] = {};
    bool valid = false;
    double x[kRefNum] = {}, y[kRefNum] = {}; // in thirds, as LineDistance takes them
    double len[kRefNum][kRefNum] = {};
    // For the shortcut below: every point within +-kRawLimit (so products of
    // differences are exact in a double), and the lines' lengths in board
    // units with their inverses.
    bool small = false;
    double rawLen[kRefNum][kRefNum] = {}, invRawLen[kRefNum][kRefNum] = {};
    // Per cell (the four quadrants, then the four columns), its lines in the
    // lanes MapInCell uses: near (x, y), far (x, y). A line from A to B as
    // cross = e.x * p.y - e.y * p.x + k, with k = e.y * A.x - e.x * A.y.
    struct ShortLines {
        Lanes ex, ey, k, inv, len, ax, ay;
    };
    struct ShortCell {
        ShortLines nearL, farL;
    } shortCells[8];
    void makeShortCells();

    const ReferenceLines &use(const CALPOINT *S)
    {
        if (valid && std::memcmp(points, S, sizeof points) == 0)
            return *this;
        std::memcpy(points, S, sizeof points);
        small = true;
        for (int i = 0; i < kRefNum; ++i) {
            x[i] = S[i].x / 3.0;
            y[i] = S[i].y / 3.0;
            small = small && std::abs(S[i].x) <= kRawLimit && std::abs(S[i].y) <= kRawLimit;
        }
        for (int i = 0; i < kRefNum; ++i)
            for (int j = i; j < kRefNum; ++j) {
                len[i][j] = len[j][i] = Length(x[i], y[i], x[j], y[j]);
                const double dx = static_cast<double>(S[j].x) - S[i].x, dy = static_cast<double>(S[j].y) - S[i].y;
                rawLen[i][j] = rawLen[j][i] = std::sqrt(dx * dx + dy * dy);
                invRawLen[i][j] = invRawLen[j][i] = rawLen[i][j] > 0.0 ? 1.0 / rawLen[i][j] : 0.0;
            }
        if (small)
            makeShortCells();
        valid = true;
        return *this;
    }
};

thread_local ReferenceLines t_lines;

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

// The quadrants upper left, upper right, lower right, lower left.
constexpr Cell kQuadCells[4] = {
    MakeCell(kUL, 0.5, 0.0, 0.5, 0.0),
    MakeCell(kUR, 0.5, 32767.5, 0.5, 0.0),
    MakeCell(kLR, 0.5, 32767.5, 0.5, 32767.5),
    MakeCell(kLL, 0.5, 0.0, 0.5, 32767.5),
};
// The four columns of a camera board's upper half, left to right.
constexpr Cell kColumnCells[4] = {
    MakeCell(kCol1, 0.25, 0.0, 0.5, 0.0),
    MakeCell(kCol2, 0.25, 16383.75, 0.5, 0.0),
    MakeCell(kCol3, 0.25, 32767.5, 0.5, 0.0),
    MakeCell(kCol4, 0.25, 49151.25, 0.5, 0.0),
};

constexpr bool WellFormed(const Cell &c)
{
    for (int i = 0; i < 4; ++i)
        if (c.pt[i] < 0 || c.pt[i] >= kRefNum || c.a[i] < 0 || c.b[i] < 0)
            return false;
    return true;
}
static_assert(WellFormed(kQuadCells[0]) && WellFormed(kQuadCells[1]) && WellFormed(kQuadCells[2]) &&
                  WellFormed(kQuadCells[3]) && WellFormed(kColumnCells[0]) && WellFormed(kColumnCells[1]) &&
                  WellFormed(kColumnCells[2]) && WellFormed(kColumnCells[3]),
              "every cell joins four reference points");

inline Lanes SqrtLanes(Lanes v)
{
#if defined(__SSE2__)
    return _mm_sqrt_pd(v);
#else
    return Lanes{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// Heron(len, from a, from b) of two lines at once, as Dist and Heron above
// work it out for one: 0 for a line of no length.
inline Lanes HeronLanes(Lanes len, Lanes b, Lanes c)
{
    const Lanes s = (len + b + c) / 2;
    Lanes q = s * (s - len) * (s - b) * (s - c);
    q = q > 0.0 ? q : Lanes{0.0, 0.0}; // std::max(0.0, q), NaN included
    Lanes h = 2 * SqrtLanes(q) / len;
    h = len > 0.0 ? h : Lanes{0.0, 0.0};
    return h;
}

// The cell's x and y in absolute units, before rounding.
void MapInCell(const Cell &cell, const ReferenceLines &L, CALPOINT p, double *ox, double *oy)
{
    const double px = p.x / 3.0, py = p.y / 3.0;
    const int *pt = cell.pt;
    // The point's distance from each reference point: Length(S, p).
    const Lanes dx01 = Lanes{px, px} - Lanes{L.x[pt[0]], L.x[pt[1]]};
    const Lanes dy01 = Lanes{py, py} - Lanes{L.y[pt[0]], L.y[pt[1]]};
    const Lanes dx23 = Lanes{px, px} - Lanes{L.x[pt[2]], L.x[pt[3]]};
    const Lanes dy23 = Lanes{py, py} - Lanes{L.y[pt[2]], L.y[pt[3]]};
    const Lanes d01 = SqrtLanes(dx01 * dx01 + dy01 * dy01);
    const Lanes d23 = SqrtLanes(dx23 * dx23 + dy23 * dy23);
    const double from[4] = {d01[0], d01[1], d23[0], d23[1]};
    const int *a = cell.a, *b = cell.b;
    // Lanes: the near lines (x, y), then the far lines (x, y).
    const Lanes nearLen{L.len[pt[a[0]]][pt[b[0]]], L.len[pt[a[2]]][pt[b[2]]]};
    const Lanes farLen{L.len[pt[a[1]]][pt[b[1]]], L.len[pt[a[3]]][pt[b[3]]]};
    const Lanes nearD = HeronLanes(nearLen, Lanes{from[a[0]], from[a[2]]}, Lanes{from[b[0]], from[b[2]]});
    const Lanes farD = HeronLanes(farLen, Lanes{from[a[1]], from[a[3]]}, Lanes{from[b[1]], from[b[3]]});
    // near / (far + near) * 65535 * scale, 0 when both distances vanish (the
    // point lies on two reference lines at once, possible only on a corrupt
    // calibration).
    const Lanes sum = farD + nearD;
    Lanes r = nearD * 65535 / sum * Lanes{cell.scaleX, cell.scaleY};
    r = sum > 0.0 ? r : Lanes{0.0, 0.0};
    *ox = r[0] + cell.offX;
    *oy = r[1] + cell.offY;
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

int RoundAbs(double v)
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

// The shortcut: a cell's rounded result without the chain of square roots
// and divisions Heron's formula takes (the bulk of a report's time).
//
// A point's distance from a reference line is also |cross product| / length,
// and in board units (before the thirds) the cross product of small integers
// is exact. That value and Heron's, as the mapping rounds it, differ by an
// amount bounded from the triangle's shape: Heron's formula loses precision
// only on a needle-like triangle (the point close to the line compared with
// the triangle's perimeter), where the bound grows with perimeter^4 /
// cross^2. Whenever the cell's result, worked out the short way, lies
// farther than twice that bound from every step of RoundAbs (whole numbers,
// whole numbers + 0.6, 0 and 65534), both ways round to the same whole
// number, so the short way's is taken; otherwise (and for any calibration too
// large for exact products) the mapping works it out Heron's way.
//
// Per line, relative error bounds with u = 2^-53, P the triangle's perimeter
// (at most twice the line's length plus the point's L1 distance from one
// end), C the cross product: Heron's arithmetic on its inputs, 9.5u + 5.25u *
// P^4 / C^2 while that stays far below 1; rounding its inputs into thirds, at
// most 2.3 * 2^24 u (length + P) / C; the short way, 3u. Each is doubled
// below.
// The result 65535 * scale * near / (near + far) + offset moves by at most
// 8192 times the sum of the two lines' relative errors, and by 1e-10 from its
// last roundings.
constexpr double kU = 1.0 / 9007199254740992.0; // 2^-53
constexpr double kThinLimit = 1e11;             // P^4 / C^2 above which the bound is not used

// Both lanes of v rounded as RoundAbs rounds them, when each lies farther
// than its delta from every step RoundAbs takes; false otherwise.
inline bool RoundFarFromSteps(Lanes v, Lanes delta, int *ax, int *ay)
{
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(65534.0), one = _mm_set1_pd(1.0);
    const __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v)); // used only within (0, 65534]
    const __m128d frac = _mm_sub_pd(v, whole);
    const __m128d up = _mm_cmpge_pd(frac, _mm_set1_pd(0.6));
    const __m128d inside = _mm_and_pd(_mm_cmpgt_pd(v, zero), _mm_cmple_pd(v, top));
    const __m128d clearOfSteps =
        _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(frac, delta), _mm_cmpgt_pd(_mm_sub_pd(one, frac), delta)),
                   _mm_cmpgt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(frac, _mm_set1_pd(0.6))), delta));
    const __m128d below = _mm_cmplt_pd(v, _mm_sub_pd(zero, delta));
    const __m128d above = _mm_and_pd(_mm_cmpgt_pd(v, _mm_add_pd(top, delta)), _mm_cmplt_pd(v, _mm_set1_pd(1e300)));
    const __m128d ok = _mm_and_pd(_mm_cmplt_pd(delta, _mm_set1_pd(0.05)),
                                  _mm_or_pd(_mm_or_pd(below, above), _mm_and_pd(inside, clearOfSteps)));
    if (_mm_movemask_pd(ok) != 3)
        return false;
    // Inside: the whole part, one more from .6 on; above: 65535; below: 0.
    const __m128d rounded =
        _mm_or_pd(_mm_and_pd(inside, _mm_add_pd(whole, _mm_and_pd(up, one))), _mm_and_pd(above, _mm_set1_pd(65535.0)));
    const __m128i n = _mm_cvttpd_epi32(rounded);
    *ax = _mm_cvtsi128_si32(n);
    *ay = _mm_cvtsi128_si32(_mm_shuffle_epi32(n, _MM_SHUFFLE(1, 1, 1, 1)));
    return true;
#else
    const auto far = [](double x, double d) {
        if (!(d < 0.05))
            return false;
        if (!(x > 0.0))
            return x < -d;
        if (x > 65534.0)
            return std::isfinite(x) && x > 65534.0 + d;
        const double frac = x - static_cast<int>(x);
        return frac > d && 1.0 - frac > d && std::fabs(frac - 0.6) > d;
    };
    if (!far(v[0], delta[0]) || !far(v[1], delta[1]))
        return false;
    *ax = RoundAbs(v[0]);
    *ay = RoundAbs(v[1]);
    return true;
#endif
}

thread_local MappingShortcutCounts t_shortcutCounts;
std::atomic<bool> g_shortcutOn{true};

void ReferenceLines::makeShortCells()
{
    for (int c = 0; c < 8; ++c) {
        const Cell &cell = c < 4 ? kQuadCells[c] : kColumnCells[c - 4];
        ShortLines *lines[2] = {&shortCells[c].nearL, &shortCells[c].farL};
        // Line l of the cell: near x 0, far x 1, near y 2, far y 3.
        for (int l = 0; l < 4; ++l) {
            ShortLines &out = *lines[l % 2];
            const int lane = l / 2;
            const CALPOINT A = points[cell.pt[cell.a[l]]], B = points[cell.pt[cell.b[l]]];
            const double ex = static_cast<double>(B.x - A.x), ey = static_cast<double>(B.y - A.y);
            out.ex[lane] = ex;
            out.ey[lane] = ey;
            out.k[lane] = ey * A.x - ex * A.y;
            out.len[lane] = rawLen[cell.pt[cell.a[l]]][cell.pt[cell.b[l]]];
            out.inv[lane] = invRawLen[cell.pt[cell.a[l]]][cell.pt[cell.b[l]]];
            out.ax[lane] = A.x;
            out.ay[lane] = A.y;
        }
    }
}

inline Lanes AbsLanes(Lanes v)
{
#if defined(__SSE2__)
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
#else
    return Lanes{std::fabs(v[0]), std::fabs(v[1])};
#endif
}

// Relative error bound of one pair of lines (see above); 1 where it cannot
// be used (a point on a line, a needle too thin, NaN).
inline Lanes ErrorBound(const ReferenceLines::ShortLines &L, Lanes cross, Lanes px, Lanes py)
{
    // Perimeter: c <= a + b, so P <= 2 (a + b), b at most the L1 distance.
    const Lanes per = 2 * (L.len + AbsLanes(px - L.ax) + AbsLanes(py - L.ay));
    const Lanes invC = 1.0 / cross;
    const Lanes t = per * per * invC;
    const Lanes thin = t * t;
    const Lanes r = 31 * kU + 10.5 * kU * thin + (18.0 * kRawLimit * kU) * per * invC;
    return thin < kThinLimit ? r : Lanes{1.0, 1.0};
}

bool ShortcutInCell(int cellIndex, const ReferenceLines &L, CALPOINT p, int *ax, int *ay)
{
    if (!L.small)
        return false;
    const ReferenceLines::ShortCell &c = L.shortCells[cellIndex];
    const Lanes px{static_cast<double>(p.x), static_cast<double>(p.x)};
    const Lanes py{static_cast<double>(p.y), static_cast<double>(p.y)};
    // Exact: integers below 2^53 throughout.
    const Lanes crossN = AbsLanes(c.nearL.ex * py - c.nearL.ey * px + c.nearL.k);
    const Lanes crossF = AbsLanes(c.farL.ex * py - c.farL.ey * px + c.farL.k);
    const Lanes nearD = crossN * c.nearL.inv, farD = crossF * c.farL.inv;
    const Cell &cell = cellIndex < 4 ? kQuadCells[cellIndex] : kColumnCells[cellIndex - 4];
    const Lanes v = nearD * 65535 / (farD + nearD) * Lanes{cell.scaleX, cell.scaleY} + Lanes{cell.offX, cell.offY};
    const Lanes delta = 8200 * (ErrorBound(c.nearL, crossN, px, py) + ErrorBound(c.farL, crossF, px, py)) + 1e-9;
    return RoundFarFromSteps(v, delta, ax, ay);
}

// The cell's result rounded to absolute units.
void RoundedInCell(int cellIndex, const ReferenceLines &L, CALPOINT p, int *ax, int *ay)
{
    if (g_shortcutOn.load(std::memory_order_relaxed)) {
        if (ShortcutInCell(cellIndex, L, p, ax, ay)) {
            ++t_shortcutCounts.taken;
            return;
        }
        ++t_shortcutCounts.declined;
    }
    double fx = 0, fy = 0;
    MapInCell(cellIndex < 4 ? kQuadCells[cellIndex] : kColumnCells[cellIndex - 4], L, p, &fx, &fy);
    *ax = RoundAbs(fx);
    *ay = RoundAbs(fy);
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
    RoundedInCell(4 + col - 1, t_lines.use(S), p, ax, ay);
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
        RoundedInCell(quad, t_lines.use(S), p, &ax, &ay);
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
        WriteDebugLog(LOG_PUB, "Pub_MapWBToAbsulate", 6, "   Not yet calibrated!");
        return 2;
    }
    int key = 0, side = KEY_SIDE_NONE, offX = 0, offY = 0, keyX = 0, keyY = 0;
    if (!hotkeysOn || HotkeyHitTest(comNo, x, y, &key, &side, &offX, &offY, &keyX, &keyY) == KEY_SIDE_NONE) {
        g_nPreButtonNo = -1;
        return 0;
    }
    WriteDebugLog(LOG_PUB, "Pub_MapWBToAbsulate", 6, "   Express Button(side:%d, KeyNo:%d, (%d, %d))", side, key, keyX,
                  keyY);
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
