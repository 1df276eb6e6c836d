/*
 * Turns each changed receiver's percentage profile from g_cBaseInfo into shadow lines for one
 * slot. FindPeaks locates the peaks, AddRunsOfPeak widens each into a run, AddLineFromRange
 * weights the run's sender positions into the line's sender end, and AddLine stores the line. In
 * work mode 2, RefreshAll then merges lines seen from both ends, counts lines per kind and sets
 * nNeed, which IsLineUsable and GetRightColor read afterwards. nSeq and config must be set first.
 */
#include "touch/irengine/lines_info.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/debug_log.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/ir_display_mode.h"

CLinesInfo g_cLinesInfo[IR_SLOT_NUM];

namespace {

constexpr int kShadowThr = 30; // percent
constexpr int kPeakHysteresis = 15;
constexpr int kMergeDist = 800; // ends of two lines seen from both ends
constexpr int kWideRange = 7;   // a weighting range wider than this is LINE_WIDE

} // namespace

CLinesInfo::CLinesInfo() : nSeq(-1), nPeakNum(0), nShadowThr(kShadowThr), nLineNum(0)
{
    std::memset(nHist, 0, sizeof nHist);
    std::memset(nKindNum, 0, sizeof nKindNum);
    std::memset(&config, 0, sizeof config);
    std::memset(nPeak, 0, sizeof nPeak);
    std::memset(lines, 0, sizeof lines);
    // Each line may serve one touch until the first mode-2 refresh sets nNeed.
    for (int &n : nNeed)
        n = 1;
}

int CLinesInfo::RefreshAll()
{
    if (g_nIRDisplayMode.load(std::memory_order_relaxed) == IR_DISPLAY_FROZEN)
        return 0;
    if (nSeq < 0 || nSeq >= IR_SLOT_NUM)
        return 0;

    nShadowThr = kShadowThr;
    // gap is the largest fall between neighbouring senders that a run tolerates.
    const int gap = config.workMode == 1 ? 15 : 20;
    nLineNum = 0;
    std::memset(nKindNum, 0, sizeof nKindNum);

    const CBaseInfo &base = g_cBaseInfo[nSeq];
    const int rcvTotal = base.nRcvTotal < IR_MAX_RCV ? base.nRcvTotal : IR_MAX_RCV;
    for (int i = 0; i < rcvTotal; ++i) {
        const RCVINFO &r = base.rcv[i];
        // Receivers with no change, or whose sender count does not fit the per-sender arrays, add
        // no lines.
        if (r.nChanged == 0 || r.nSndNum < 1 || r.nSndNum > IR_RCV_SND_SLOTS)
            continue;
        FindPeaks(r);
        for (int p = 0; p < nPeakNum; ++p)
            AddRunsOfPeak(nPeak[p], r, gap);
    }

    if (config.workMode != 2)
        return 1;

    MergeFacingLines();
    for (int i = 0; i < nLineNum; ++i)
        if (lines[i].nType != LINE_MERGED && IsValidKind(lines[i].nKind))
            ++nKindNum[lines[i].nKind];

    const int n = UpdateNeed();
    if (nLineNum > 0)
        WriteDebugLog(LOG_PUB, "CLinesInfo::RefreshAll", LOG_LEVEL_DETAIL,
                      " Get line num:%d(%d, %d, %d, %d, %d, %d, %d, %d), GetActPointNum=%d", nLineNum, nKindNum[0],
                      nKindNum[1], nKindNum[2], nKindNum[3], nKindNum[4], nKindNum[5], nKindNum[6], nKindNum[7], n);
    return 1;
}

void CLinesInfo::AddRunsOfPeak(int k, const RCVINFO &r, int gap)
{
    const int *p = r.nPercent;
    const int last = r.nSndNum - 1;

    // A value below the threshold or a fall of more than gap from the
    // previous value ends the run; a rise does not.
    int l = k, prev = p[k];
    while (l > 0 && p[l] >= nShadowThr && prev - p[l] <= gap) {
        prev = p[l];
        --l;
    }
    int rr = k;
    prev = p[k];
    while (rr < last && p[rr] >= nShadowThr && prev - p[rr] <= gap) {
        prev = p[rr];
        ++rr;
    }

    // Work mode 1: the neighbouring runs a steep fall cut off.
    if (config.workMode == 1 && rr - l > 5) {
        // Only a boundary still above the threshold was cut off by a steep fall. The neighbouring
        // run beyond it is walked to its first value below the threshold, and a run of a single
        // sender adds no line.
        if (p[l] > nShadowThr) {
            int a = l;
            while (a > 0 && p[a] >= nShadowThr)
                --a;
            if (a + 1 != l)
                AddLineFromRange(a, l, a + 1, l, r);
        }
        if (p[rr] > nShadowThr) {
            int b = rr;
            while (b < last && p[b] >= nShadowThr)
                ++b;
            if (b - 1 != rr)
                AddLineFromRange(rr, b, rr, b - 1, r);
        }
    }

    // l and rr stop one past the run, so they bound the weighting range, while s and e mark the
    // run itself. With p = 5,35,60,40,10, k 2, threshold 30 and gap 20: the fall from 60 to 35
    // stops l at 1, and rr reaches the last index, 4. So s is 2, e is 3 (p[4] is below the
    // threshold), and the weighting range is 1..4.
    const int s = (l == 0 && p[0] >= nShadowThr) ? 0 : l + 1;
    const int e = (rr == last && p[rr] >= nShadowThr) ? rr : rr - 1;
    AddLineFromRange(l, rr, s, e, r);
}

void CLinesInfo::FindPeaks(const RCVINFO &r)
{
    // While rising, ref follows the maximum; a fall of more than kPeakHysteresis from a maximum
    // above the threshold records that peak and turns to falling. While falling, ref follows the
    // minimum until a rise of more than kPeakHysteresis starts a new peak. For
    // 10,40,60,50,40,20,50, peaks 2 and 6 are recorded, the last by the check after the loop.
    nPeakNum = 0;
    const int count = r.nSndNum < IR_RCV_SND_SLOTS ? r.nSndNum : IR_RCV_SND_SLOTS;
    bool falling = false;
    int ref = 0, peak = 0;
    // Peaks beyond IR_MAX_PEAKS are dropped.
    auto record = [this](int index) {
        if (nPeakNum < IR_MAX_PEAKS)
            nPeak[nPeakNum++] = index;
    };
    for (int i = 0; i < count; ++i) {
        const int v = r.nPercent[i];
        if (!falling) {
            if (v >= ref) {
                ref = v;
                peak = i;
            } else if (ref > nShadowThr && ref - v > kPeakHysteresis) {
                record(peak);
                falling = true;
                ref = v;
            }
        } else {
            if (v < ref) {
                ref = v;
            } else if (v > ref + kPeakHysteresis) {
                falling = false;
                peak = i;
                ref = v;
            }
        }
    }
    if (!falling && ref > nShadowThr)
        record(peak);
}

void CLinesInfo::AddLineFromRange(int a, int b, int s, int e, const RCVINFO &r)
{
    if (nLineNum >= IR_MAX_LINES_BUILT || nSeq < 0 || nSeq >= IR_SLOT_NUM)
        return;
    if (a < 0)
        a = 0;
    if (b > r.nSndNum - 1)
        b = r.nSndNum - 1;
    if (b >= IR_RCV_SND_SLOTS)
        b = IR_RCV_SND_SLOTS - 1;
    if (a > b)
        return;

    const CBaseInfo &base = g_cBaseInfo[nSeq];
    const int sndTotal = base.nSndTotal < IR_MAX_SND ? base.nSndTotal : IR_MAX_SND;
    double total = 0;
    for (int i = a; i <= b; ++i)
        total += r.nPercent[i];

    // A sender outside the table stands where the previous one of the range
    // stands.
    double sx = 0, sy = 0;
    int px = 0, py = 0;
    for (int i = a; i <= b; ++i) {
        const int sender = r.nSndFrom + i;
        if (sender >= 0 && sender < sndTotal) {
            px = base.sndPos[sender].x;
            py = base.sndPos[sender].y;
        }
        // Percentages that sum to nothing cannot weight: the range's plain
        // mean stands in (valid percentages always hold a peak above the
        // threshold, so this does not arise from them).
        const double w = total > 0 ? r.nPercent[i] / total : 1.0 / (b - a + 1);
        sx += w * px;
        sy += w * py;
    }

    LINEINFO line;
    line.nUseNum = 0;
    line.nKind = config.workMode == 1 ? 0 : r.nGrp;
    // b - a above kWideRange means more than 8 senders; LINE_WIDE takes precedence over the end
    // types.
    if (b - a > kWideRange)
        line.nType = LINE_WIDE;
    else if (s == 0)
        line.nType = LINE_AT_FIRST;
    else if (e == r.nSndNum - 1)
        line.nType = LINE_AT_LAST;
    else
        line.nType = LINE_INSIDE;
    line.nRcvX = r.x;
    line.nRcvY = r.y;
    line.nSndX = static_cast<int>(std::trunc(sx));
    line.nSndY = static_cast<int>(std::trunc(sy));
    AddLine(line);
}

void CLinesInfo::AddLine(const LINEINFO &line)
{
    // Work mode 1 keeps at most IR_MAX_LINES_MODE1 lines and drops exact repeats of kind and both
    // ends.
    if (config.workMode == 1) {
        if (nLineNum >= IR_MAX_LINES_MODE1)
            return;
        for (int i = 0; i < nLineNum; ++i) {
            const LINEINFO &o = lines[i];
            if (o.nKind == line.nKind && o.nRcvX == line.nRcvX && o.nRcvY == line.nRcvY && o.nSndX == line.nSndX &&
                o.nSndY == line.nSndY)
                return;
        }
    } else if (nLineNum >= IR_MAX_LINES) {
        return;
    }
    lines[nLineNum++] = line;
}

void CLinesInfo::MergeFacingLines()
{
    auto endsMeet = [](const LINEINFO &a, const LINEINFO &b) {
        return std::abs(a.nRcvX - b.nSndX) < kMergeDist && std::abs(a.nRcvY - b.nSndY) < kMergeDist &&
               std::abs(b.nRcvX - a.nSndX) < kMergeDist && std::abs(b.nRcvY - a.nSndY) < kMergeDist;
    };
    auto atAnEnd = [](const LINEINFO &l) { return l.nType == LINE_AT_FIRST || l.nType == LINE_AT_LAST; };
    // Two end lines of one kind whose ends lie within kMergeDist of each other crosswise are
    // merged: a takes the midpoints, and b is marked merged, so the outer loop skips it. For
    // example, a (0,1000)-(30000,1200) and b (30100,1150)-(200,1000) merge into
    // (100,1000)-(30050,1175).
    for (int i = 0; i < nLineNum; ++i) {
        LINEINFO &a = lines[i];
        if (!atAnEnd(a))
            continue;
        for (int j = i + 1; j < nLineNum; ++j) {
            LINEINFO &b = lines[j];
            if (!atAnEnd(b) || b.nKind != a.nKind || !endsMeet(a, b))
                continue;
            a.nRcvX = (a.nRcvX + b.nSndX) / 2;
            a.nRcvY = (a.nRcvY + b.nSndY) / 2;
            a.nSndX = (a.nSndX + b.nRcvX) / 2;
            a.nSndY = (a.nSndY + b.nRcvY) / 2;
            b.nType = LINE_MERGED;
        }
    }
}

int CLinesInfo::GetActPointNum()
{
    if (config.workMode != 2)
        return 0;
    std::memset(nHist, 0, sizeof nHist);
    // nHist[j] counts the kinds with at least j lines, for j up to 9, and the result is the
    // largest j that at least two kinds reach. Counts 3,2,0,0,3,1,0,0 give nHist 4, 3 and 2 for j
    // 1..3, so the result is 3.
    for (int g = 0; g < IR_KIND_NUM; ++g)
        for (int j = 1; j <= nKindNum[g] && j <= 9; ++j)
            ++nHist[j];
    for (int j = 9; j >= 1; --j)
        if (nHist[j] >= 2)
            return j;
    return 0;
}

int CLinesInfo::UpdateNeed()
{
    const int n = GetActPointNum();
    for (int g = 0; g < IR_KIND_NUM; ++g) {
        // A kind with fewer lines than n lets each of its lines serve more touches: with n 3, a
        // kind with one line gets need 3, and a kind with three lines gets need 1.
        nNeed[g] = n - nKindNum[g] + 1;
        if (nNeed[g] < 1)
            nNeed[g] = 1;
    }
    return n;
}

int CLinesInfo::IsLineUsable(int index) const
{
    if (index < 0 || index >= nLineNum || index >= IR_MAX_LINES)
        return 0;
    const LINEINFO &l = lines[index];
    if (l.nType == LINE_MERGED || !IsValidKind(l.nKind))
        return 0;
    return l.nUseNum < nNeed[l.nKind] ? 1 : 0;
}

int CLinesInfo::GetRightColor()
{
    const int n = GetActPointNum();
    // Prefers a color whose two kinds both have n lines, then a top/bottom kind with n lines, then
    // a right/left kind; the result is 0 when none has n.
    for (int g = 0; g < IR_COLOR_NUM; ++g)
        if (nKindNum[g] == n && nKindNum[g + 4] == n)
            return g;
    for (int g = 0; g < IR_COLOR_NUM; ++g)
        if (nKindNum[g] == n)
            return g;
    for (int g = 4; g < IR_KIND_NUM; ++g)
        if (nKindNum[g] == n)
            return g - 4;
    return 0;
}
