#include "touch/cal_mapping_shortcut.h"

#include <cmath>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "touch/connect_pool.h"

// Why the shortcut gives Heron's results:
//
// A point's distance from a reference line is also |cross product| / length,
// and in board units (before the thirds) the cross product of small integers
// is exact. That value and Heron's, as the mapping rounds it, differ by an
// amount bounded from the triangle's shape: Heron's formula loses precision
// only on a needle-like triangle (the point close to the line compared with
// the triangle's perimeter), where the bound grows with perimeter^4 /
// cross^2. Whenever the cell's result, worked out the short way, lies
// farther than twice that bound from every step of the mapping's rounding
// (whole numbers, whole numbers + 0.6, 0 and 65534), both ways round to the
// same whole number, so the short way's is taken; otherwise (and for any
// calibration too large for exact products) the mapping works it out Heron's
// way.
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

namespace {

typedef MappingShortcut::Lanes Lanes;

constexpr int kRawLimit = CAL_RAW_LIMIT;
constexpr double kU = 1.0 / 9007199254740992.0; // 2^-53
constexpr double kThinLimit = 1e11;             // P^4 / C^2 above which the bound is not used

inline Lanes AbsLanes(Lanes v)
{
#if defined(__SSE2__)
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
#else
    return Lanes{std::fabs(v[0]), std::fabs(v[1])};
#endif
}

// Both lanes of v rounded as the mapping rounds them, when each lies farther
// than its delta from every step the rounding takes; false otherwise.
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
    *ax = RoundAbsUnits(v[0]);
    *ay = RoundAbsUnits(v[1]);
    return true;
#endif
}

} // namespace

void MappingShortcut::prepare(const CALPOINT *points, int count, const ShortcutCellLines (&cells)[kCells])
{
    m_usable = true;
    for (int i = 0; i < count; ++i)
        m_usable = m_usable && std::abs(points[i].x) <= kRawLimit && std::abs(points[i].y) <= kRawLimit;
    if (!m_usable)
        return;
    for (int c = 0; c < kCells; ++c) {
        const ShortcutCellLines &in = cells[c];
        Cell &out = m_cells[c];
        Lines *lines[2] = {&out.nearL, &out.farL};
        // Line l of the cell: near x 0, far x 1, near y 2, far y 3.
        for (int l = 0; l < 4; ++l) {
            Lines &pair = *lines[l % 2];
            const int lane = l / 2;
            const CALPOINT A = in.from[l], B = in.to[l];
            const double ex = static_cast<double>(B.x - A.x), ey = static_cast<double>(B.y - A.y);
            const double len = std::sqrt(ex * ex + ey * ey);
            pair.ex[lane] = ex;
            pair.ey[lane] = ey;
            pair.k[lane] = ey * A.x - ex * A.y;
            pair.len[lane] = len;
            pair.inv[lane] = len > 0.0 ? 1.0 / len : 0.0;
            pair.ax[lane] = A.x;
            pair.ay[lane] = A.y;
        }
        out.scale = Lanes{in.scaleX, in.scaleY};
        out.offset = Lanes{in.offX, in.offY};
    }
}

namespace {

// Relative error bound of one pair of lines (see above); 1 where it cannot
// be used (a point on a line, a needle too thin, NaN).
template <class Lines>
inline Lanes ErrorBound(const Lines &L, Lanes cross, Lanes px, Lanes py)
{
    // Perimeter: c <= a + b, so P <= 2 (a + b), b at most the L1 distance.
    const Lanes per = 2 * (L.len + AbsLanes(px - L.ax) + AbsLanes(py - L.ay));
    const Lanes invC = 1.0 / cross;
    const Lanes t = per * per * invC;
    const Lanes thin = t * t;
    const Lanes r = 31 * kU + 10.5 * kU * thin + (18.0 * kRawLimit * kU) * per * invC;
    return thin < kThinLimit ? r : Lanes{1.0, 1.0};
}

} // namespace

bool MappingShortcut::map(int cell, CALPOINT p, int *ax, int *ay) const
{
    if (!m_usable || cell < 0 || cell >= kCells)
        return false;
    const Cell &c = m_cells[cell];
    const Lanes px{static_cast<double>(p.x), static_cast<double>(p.x)};
    const Lanes py{static_cast<double>(p.y), static_cast<double>(p.y)};
    // Exact: integers below 2^53 throughout.
    const Lanes crossN = AbsLanes(c.nearL.ex * py - c.nearL.ey * px + c.nearL.k);
    const Lanes crossF = AbsLanes(c.farL.ex * py - c.farL.ey * px + c.farL.k);
    const Lanes nearD = crossN * c.nearL.inv, farD = crossF * c.farL.inv;
    const Lanes v = nearD * 65535 / (farD + nearD) * c.scale + c.offset;
    const Lanes delta = 8200 * (ErrorBound(c.nearL, crossN, px, py) + ErrorBound(c.farL, crossF, px, py)) + 1e-9;
    return RoundFarFromSteps(v, delta, ax, ay);
}
