/*
 * Turns the six touched hotkey points into strip geometry and key rectangles, and sets the order
 * in which the page asks for them. The page calls SaveHotkeyCalibrateParm to measure each strip,
 * SumHotkeyNum to total named strips and clear the others' slots, then SetHotkeyBoundInfo to place
 * each used slot's rectangle. Two converters copy the key table to and from HOTKEYPOSINFO.
 */
#include "app/hotkey_geometry.h"

#include <cmath>
#include <cstdlib>

#include "foundation/debug_log.h"

// Shared results: board description, measured strip geometry, key table and the last touched
// points.
BOARDINFO g_stBoardInfo = {};
REALHOTKEYINFO g_stRealHotkeyInfo = {};
KEYINFO g_stKeyInfo = {};
CALPOINT g_pHotkeyCalibratePoints[HOTKEY_CAL_POINTS] = {};

namespace {

const char *const kSave = "HotkeyCalibrate::SaveHotkeyCalibrateParm";

struct Corners {
    int x0, y0, x1, y1;
};

// The first key's corners around the touched point p, ordered along the
// strip towards its last key (forward: the last key lies at larger values).
Corners FirstKey(CALPOINT p, int halfW, int halfH, bool forward)
{
    // With halfW 20 and halfH 15, p (100, 500) gives (80, 485, 120, 515) forward and the corners
    // swapped backward; abs mirrors a negative edge, so p.x 10 gives x0 10.
    if (forward)
        return {std::abs(p.x - halfW), std::abs(p.y - halfH), p.x + halfW, p.y + halfH};
    return {p.x + halfW, p.y + halfH, std::abs(p.x - halfW), std::abs(p.y - halfH)};
}

// A vertical strip of n keys touched at first and last: the scale from the
// nominal units to board units. A strip of one key, or a nominal key without
// height and gap, has no measured scale; the nominal size is kept.
double StripScale(CALPOINT first, CALPOINT last, int n, int h, int g)
{
    if (n <= 1 || h + g == 0) {
        WriteDebugLog(LOG_GUI, kSave, LOG_LEVEL_NOTICE,
                      "  strip of %d keys, key height + interval %d: nominal key size kept", n, h + g);
        return 1.0;
    }
    // Board distance per nominal key pitch: first y 1000, last y 10000, ten keys, height 400 and
    // gap 100 give 9000 / 9 / 500 = 2.0.
    return std::fabs(static_cast<double>(first.y) - last.y) / (n - 1) / (h + g);
}

void VerticalStrip(const BOARDINFO &b, int n, CALPOINT first, CALPOINT last, int *height, int *width, int *interval,
                   int *x0, int *y0, int *x1, int *y1)
{
    // An absent strip, or a first point with x 0 as the page leaves unnamed strips, keeps the
    // outputs as they were.
    if (n <= 0 || first.x <= 0)
        return;
    const double d = StripScale(first, last, n, b.nHotkeyHeight, b.nHotkeyInterval);
    *height = static_cast<int>(b.nHotkeyHeight * d);
    *width = static_cast<int>(b.nHotkeyWidth * d);
    *interval = static_cast<int>(b.nHotkeyInterval * d);
    // Forward when the first key lies above the last, at a smaller y.
    const Corners c = FirstKey(first, *width / 2, *height / 2, first.y < last.y);
    *x0 = c.x0;
    *y0 = c.y0;
    *x1 = c.x1;
    *y1 = c.y1;
}

} // namespace

void SaveHotkeyCalibrateParm(const BOARDINFO &b, int count, const CALPOINT *P, REALHOTKEYINFO &geo)
{
    WriteDebugLog(LOG_GUI, kSave, LOG_LEVEL_DETAIL, "HotkeyCalibrate::SaveHotkeyCalibrateParm   pointsNum[%d]", count);
    // Null points or a negative count change nothing; at most HOTKEY_CAL_POINTS points are copied,
    // the rest stay zero and so mark their strips unmeasured.
    if (!P || count < 0)
        return;
    CALPOINT pts[HOTKEY_CAL_POINTS] = {};
    for (int i = 0; i < count && i < HOTKEY_CAL_POINTS; ++i) {
        pts[i] = P[i];
        g_pHotkeyCalibratePoints[i] = P[i];
        WriteDebugLog(LOG_GUI, kSave, LOG_LEVEL_DETAIL, "g_pHotkeyCalibratePoints[%d] x:%d, y:%d", i, P[i].x, P[i].y);
    }
    VerticalStrip(b, b.nLeftHotkeyNum, pts[0], pts[1], &geo.nHeight, &geo.nWidth, &geo.nInterval, &geo.nX0L, &geo.nY0L,
                  &geo.nX1L, &geo.nY1L);
    VerticalStrip(b, b.nRightHotkeyNum, pts[2], pts[3], &geo.nHeightR, &geo.nWidthR, &geo.nIntervalR, &geo.nX0R,
                  &geo.nY0R, &geo.nX1R, &geo.nY1R);
    // The bottom strip keeps the nominal key size unscaled and runs forward when its last key lies
    // to the right.
    if (b.nBottomHotkeyNum > 0 && pts[4].x > 0) {
        geo.nWidthB = b.nHotkeyWidth;
        geo.nHeightB = b.nHotkeyHeight;
        geo.nIntervalB = b.nHotkeyInterval;
        const Corners c = FirstKey(pts[4], b.nHotkeyWidth / 2, b.nHotkeyHeight / 2, pts[4].x < pts[5].x);
        geo.nX0B = c.x0;
        geo.nY0B = c.y0;
        geo.nX1B = c.x1;
        geo.nY1B = c.y1;
    }
    const int *v = &geo.nHeight;
    static const char *const names[21] = {
        "nHeight", "nWidth",     "nInterval", "nHeightR", "nWidthR", "nIntervalR", "nHeightB",
        "nWidthB", "nIntervalB", "nX0L",      "nY0L",     "nX1L",    "nY1L",       "nX0R",
        "nY0R",    "nX1R",       "nY1R",      "nX0B",     "nY0B",    "nX1B",       "nY1B",
    };
    for (int i = 0; i < 21; ++i)
        WriteDebugLog(LOG_GUI, kSave, LOG_LEVEL_DETAIL, "g_stRealHotkeyInfo.%s == %d", names[i], v[i]);
}

int SetHotkeyBoundInfo(KEYINFO &t, const REALHOTKEYINFO &g, const CALPOINT *P)
{
    const char *fn = "HotkeyCalibrate::SetHotkeyBoundInfo";
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "SetHotkeyBoundInfo()");
    CALPOINT pts[HOTKEY_CAL_POINTS] = {};
    for (int i = 0; P && i < HOTKEY_CAL_POINTS; ++i)
        pts[i] = P[i];
    // Slots 0 to 49 are the left strip, 50 to 99 the right, the rest the bottom; each used slot is
    // its strip's first key shifted by index times key pitch.
    for (int j = 0; j < HOTKEY_KEY_NUM; ++j) {
        if (t.nSeqNo[j] == 0)
            continue;
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "g_stKeyInfo.nSeqNo[%d] == %d", j, t.nSeqNo[j]);
        if (j < 50) {
            // Left slot 3 with height 400 and gap 100, last key below: Y0 is nY0L plus 1500; the
            // products are long long before narrowing to int.
            const long long s = static_cast<long long>(j) * (g.nHeight + g.nInterval);
            const long long sign = pts[0].y < pts[1].y ? 1 : -1;
            t.X0[j] = g.nX0L;
            t.X1[j] = g.nX1L;
            t.Y0[j] = static_cast<int>(g.nY0L + sign * s);
            t.Y1[j] = static_cast<int>(g.nY1L + sign * s);
        } else if (j < 100) {
            const long long s = static_cast<long long>(j - 50) * (g.nHeightR + g.nIntervalR);
            const long long sign = pts[2].y < pts[3].y ? 1 : -1;
            t.X0[j] = g.nX0R;
            t.X1[j] = g.nX1R;
            t.Y0[j] = static_cast<int>(g.nY0R + sign * s);
            t.Y1[j] = static_cast<int>(g.nY1R + sign * s);
        } else {
            const long long s = static_cast<long long>(j - 100) * (g.nWidthB + g.nIntervalB);
            const long long sign = pts[4].x < pts[5].x ? 1 : -1;
            t.Y0[j] = g.nY0B;
            t.Y1[j] = g.nY1B;
            t.X0[j] = static_cast<int>(g.nX0B + sign * s);
            t.X1[j] = static_cast<int>(g.nX1B + sign * s);
        }
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  g_stKeyInfo.X0[%d] == %d", j, t.X0[j]);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  g_stKeyInfo.X1[%d] == %d", j, t.X1[j]);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  g_stKeyInfo.Y0[%d] == %d", j, t.Y0[j]);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  g_stKeyInfo.Y1[%d] == %d", j, t.Y1[j]);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  g_stKeyInfo.K0[%d] == %X", j, t.K0[j]);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  g_stKeyInfo.K1[%d] == %X", j, t.K1[j]);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  g_stKeyInfo.K3[%d] == %X", j, t.K3[j]);
    }
    // Layout 16 overwrites bottom slots 100 to 102 with the fixed rectangles below, used or not,
    // replacing anything computed.
    if (t.nLayout == 16) {
        static const int fixed[3][4] = {
            {588, 14297, 31757, 32298},
            {18417, 32158, 31990, 32474},
            {15452, 17426, 31941, 32442},
        };
        for (int k = 0; k < 3; ++k) {
            t.X0[100 + k] = fixed[k][0];
            t.X1[100 + k] = fixed[k][1];
            t.Y0[100 + k] = fixed[k][2];
            t.Y1[100 + k] = fixed[k][3];
        }
    }
    return 0;
}

int SumHotkeyNum(KEYINFO &t, const BOARDINFO &b)
{
    const int present[3] = {b.nLeftHotkeyNum, b.nRightHotkeyNum, b.nBottomHotkeyNum};
    const int counts[3] = {t.nLeftNum, t.nRightNum, t.nLevelNum};
    int total = 0;
    // Named strips add their key counts from the table; an unnamed strip clears its 50 slots, so
    // SetHotkeyBoundInfo skips them. Left 4 and bottom 6 with no right strip give 10 and clear
    // slots 50 to 99.
    for (int s = 0; s < 3; ++s) {
        if (present[s] != 0) {
            total += counts[s];
            continue;
        }
        for (int j = 50 * s; j < 50 * (s + 1); ++j)
            t.nSeqNo[j] = 0;
    }
    t.nTotalNum = total;
    return total;
}

// First entry of the first named strip, in left, right, bottom order; -1 when none.
int HotkeyFirstEntry(const BOARDINFO &b)
{
    if (b.nLeftHotkeyNum != 0)
        return 0;
    if (b.nRightHotkeyNum != 0)
        return 2;
    if (b.nBottomHotkeyNum != 0)
        return 4;
    return -1;
}

int HotkeyNextEntry(const BOARDINFO &b, int entry)
{
    // An even entry goes to its strip's last key, an odd one to the next named strip's first entry
    // or -1; with only left and bottom strips, 1 leads to 4 and 5 to -1.
    if (entry < 0 || entry >= 5)
        return -1;
    if (entry % 2 == 0)
        return entry + 1;
    const int present[3] = {b.nLeftHotkeyNum, b.nRightHotkeyNum, b.nBottomHotkeyNum};
    for (int s = entry / 2 + 1; s < 3; ++s)
        if (present[s] != 0)
            return 2 * s;
    return -1;
}

HOTKEYPOSINFO KeyInfoToHotkeyPos(const KEYINFO &t)
{
    // Copies every key slot field by field; the assertion keeps both loops within both records'
    // arrays.
    static_assert(HOTKEY_KEY_NUM == HOTKEYPOS_KEY_NUM, "both records hold the same key slots");
    HOTKEYPOSINFO k{};
    k.nKeyNum = t.nTotalNum;
    for (int i = 0; i < HOTKEY_KEY_NUM; ++i) {
        k.anPresent[i] = t.nSeqNo[i];
        k.anX0[i] = t.X0[i];
        k.anX1[i] = t.X1[i];
        k.anY0[i] = t.Y0[i];
        k.anY1[i] = t.Y1[i];
        k.aucK0[i] = t.K0[i];
        k.aucK1[i] = t.K1[i];
        k.aucK3[i] = t.K3[i];
    }
    return k;
}

KEYINFO HotkeyPosToKeyInfo(const HOTKEYPOSINFO &k)
{
    // Only the fields copied below come from the record; nLayout and the per-strip counts are not
    // filled.
    KEYINFO t{};
    t.nTotalNum = k.nKeyNum;
    for (int i = 0; i < HOTKEY_KEY_NUM; ++i) {
        t.nSeqNo[i] = k.anPresent[i];
        t.X0[i] = k.anX0[i];
        t.X1[i] = k.anX1[i];
        t.Y0[i] = k.anY0[i];
        t.Y1[i] = k.anY1[i];
        t.K0[i] = k.aucK0[i];
        t.K1[i] = k.aucK1[i];
        t.K3[i] = k.aucK3[i];
    }
    return t;
}
