/*
 * Finds touch crossings for one slot. RefreshAll first refreshes the slot's lines in g_cLinesInfo,
 * then, in work mode 2, intersects every unmerged line of kind g in 0..3 with every unmerged line
 * of kind g + 4 through IR_CrossPoint. Each crossing keeps both line indexes and its color, and
 * the per-color counts and the color with most crossings come out of the same pass. nSeq and
 * config must be set beforehand.
 */
#include "touch/irengine/cross_info.h"

#include <cmath>
#include <cstring>

#include "foundation/debug_log.h"
#include "touch/irengine/ir_display_mode.h"
#include "touch/irengine/lines_info.h"

CCrossInfo g_cCrossInfo[IR_SLOT_NUM];

namespace {

// Below this sine of the angle between two lines they count as parallel.
constexpr double kParallelSine = 1e-6;
// Crossings further than this beyond the frame's edges are dropped.
constexpr double kOutsideMargin = IR_ENGINE_UNITS / 4.0;

} // namespace

bool IR_CrossPoint(const LINEINFO &a, const LINEINFO &b, int *x, int *y)
{
    const double ax = a.nRcvX, ay = a.nRcvY;
    const double adx = a.nSndX - ax, ady = a.nSndY - ay;
    const double bx = b.nRcvX, by = b.nRcvY;
    const double bdx = b.nSndX - bx, bdy = b.nSndY - by;
    const double la = std::hypot(adx, ady), lb = std::hypot(bdx, bdy);
    // den is la * lb times the sine of the angle between the lines, so the test below compares
    // that sine with kParallelSine.
    const double den = adx * bdy - ady * bdx;
    if (la == 0 || lb == 0 || std::fabs(den) <= kParallelSine * la * lb)
        return false;
    // t places the crossing along a; it comes from solving a + t * ad = b + u * bd with 2D cross
    // products.
    const double t = ((bx - ax) * bdy - (by - ay) * bdx) / den;
    const double cx = ax + t * adx, cy = ay + t * ady;
    if (!(cx >= -kOutsideMargin && cx <= IR_ENGINE_UNITS + kOutsideMargin && cy >= -kOutsideMargin &&
          cy <= IR_ENGINE_UNITS + kOutsideMargin))
        return false;
    *x = static_cast<int>(std::trunc(cx));
    *y = static_cast<int>(std::trunc(cy));
    return true;
}

CCrossInfo::CCrossInfo() : nSeq(-1), nCrossNum(0), nMaxColor(-1)
{
    std::memset(&config, 0, sizeof config);
    std::memset(cross, 0, sizeof cross);
    std::memset(nColorNum, 0, sizeof nColorNum);
}

int CCrossInfo::RefreshAll()
{
    if (g_nIRDisplayMode.load(std::memory_order_relaxed) == IR_DISPLAY_FROZEN)
        return 0;
    if (nSeq < 0 || nSeq >= IR_SLOT_NUM)
        return 0;
    // Cleared before the mode test, so outside work mode 2 the round has no crossings.
    nCrossNum = 0;
    CLinesInfo &L = g_cLinesInfo[nSeq];
    L.RefreshAll();
    if (config.workMode != 2)
        return 1;

    std::memset(nColorNum, 0, sizeof nColorNum);
    nMaxColor = -1;
    int most = 0;
    for (int i = 0; i < L.nLineNum && nCrossNum < IR_MAX_CROSS_BUILT; ++i) {
        const LINEINFO &a = L.lines[i];
        if (a.nType == LINE_MERGED || a.nKind < 0 || a.nKind >= IR_COLOR_NUM)
            continue;
        for (int j = 0; j < L.nLineNum && nCrossNum < IR_MAX_CROSS_BUILT; ++j) {
            const LINEINFO &b = L.lines[j];
            if (b.nType == LINE_MERGED || b.nKind != a.nKind + IR_COLOR_NUM)
                continue;
            CROSSPOINT c{};
            if (!IR_CrossPoint(a, b, &c.x, &c.y))
                continue;
            c.nLineA = i;
            c.nLineB = j;
            c.nColor = a.nKind;
            cross[nCrossNum++] = c;
            // Strict greater-than keeps the color that reached a count first: if color 1 reaches 3
            // before color 0 does, nMaxColor stays 1.
            if (++nColorNum[a.nKind] > most) {
                most = nColorNum[a.nKind];
                nMaxColor = a.nKind;
            }
        }
    }
    if (nCrossNum > 0)
        WriteDebugLog(LOG_PUB, "CCrossInfo::RefreshAll", LOG_LEVEL_DETAIL, " CrossNum:%d(%d, %d, %d, %d), maxColor:%d",
                      nCrossNum, nColorNum[0], nColorNum[1], nColorNum[2], nColorNum[3], nMaxColor);
    return 1;
}
