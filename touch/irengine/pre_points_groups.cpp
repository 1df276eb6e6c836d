// Crossing groups: crossings of all four colors that lie close together are
// collected into groups, and the best group is one touch.
#include <cmath>
#include <cstdlib>

#include "foundation/debug_log.h"
#include "touch/irengine/cross_info.h"
#include "touch/irengine/lines_info.h"
#include "touch/irengine/pre_points.h"

namespace {

constexpr double kJoinDist = 200;    // a crossing joins a group within this
constexpr double kRatingLimit = 900; // a chosen group's members lie closer on average
constexpr int kBorderSnap = 1500;    // a border touch lies closer to the border than this

double Dist(int x1, int y1, int x2, int y2)
{
    return std::hypot(double(x1) - x2, double(y1) - y2);
}

} // namespace

bool CPrePoints::IsCrossUsable(int index) const
{
    const CCrossInfo &C = g_cCrossInfo[nSeq];
    if (index < 0 || index >= C.nCrossNum || index >= IR_MAX_CROSS)
        return false;
    const CROSSPOINT &c = C.cross[index];
    const CLinesInfo &L = g_cLinesInfo[nSeq];
    return c.nUsed == 0 && L.IsLineUsable(c.nLineA) && L.IsLineUsable(c.nLineB);
}

// A touch seen from one pair of facing sides only lies at the border of the
// other axis: it is found from the lines alone. Border 1: only right/left
// lines (the touch lies on an x border); 2: only top/bottom lines.
int CPrePoints::BorderPoint(int border)
{
    const CLinesInfo &L = g_cLinesInfo[nSeq];
    WriteDebugLog(LOG_PUB, "CPrePoints::GetOneMostCloseGrp2", LOG_LEVEL_DETAIL, "     Near the border:%d", border);

    // The first line crosses the first line of each other kind present.
    bool flagged[IR_KIND_NUM] = {};
    long long sumX = 0, sumY = 0;
    int count = 0;
    const int lineNum = L.nLineNum < IR_MAX_LINES ? L.nLineNum : IR_MAX_LINES;
    for (int i = 0; i < lineNum; ++i) {
        const int ki = L.lines[i].nKind;
        if (!IsValidKind(ki) || flagged[ki])
            continue;
        flagged[ki] = true;
        for (int j = i + 1; j < lineNum; ++j) {
            const int kj = L.lines[j].nKind;
            if (!IsValidKind(kj) || flagged[kj])
                continue;
            flagged[kj] = true;
            int x, y;
            if (!IR_CrossPoint(L.lines[i], L.lines[j], &x, &y))
                continue;
            sumX += x;
            sumY += y;
            ++count;
        }
    }
    if (count == 0)
        return 0;
    int X = static_cast<int>(sumX / count), Y = static_cast<int>(sumY / count);
    WriteDebugLog(LOG_PUB, "CPrePoints::GetOneMostCloseGrp2", LOG_LEVEL_DETAIL, "     totalCross:%d, (%5d, %5d)", count,
                  X, Y);

    int &v = border == 1 ? X : Y;
    const int b1 = border == 1 ? config.nBorderX1 : config.nBorderY1;
    const int b2 = border == 1 ? config.nBorderX2 : config.nBorderY2;
    if (std::abs(v - b1) < kBorderSnap)
        v = b1;
    else if (std::abs(v - b2) < kBorderSnap)
        v = b2;
    else
        return 0;

    nGrpNum = 1;
    grp[0].nCount = 0;
    for (int &m : grp[0].nMember)
        m = -1;
    grp[0].x = X;
    grp[0].y = Y;
    grp[0].nAvgDist = 0;
    return 1;
}

void CPrePoints::GrowGroups(const int *usable, int usableNum)
{
    // Squared distances order the crossings as their distances do (and are
    // exact for engine positions), which keeps this pass cheap: it runs up
    // to 40 groups x 240 crossings for each touch of a round.
    const CCrossInfo &C = g_cCrossInfo[nSeq];
    const double limit = kJoinDist * kJoinDist;
    for (int g = 0; g < nGrpNum; ++g) {
        POINTGRP &G = grp[g];
        int best = -1;
        double bestDist = 0;
        for (int u = 0; u < usableNum; ++u) {
            const CROSSPOINT &c = C.cross[usable[u]];
            const double dx = double(G.x) - c.x, dy = double(G.y) - c.y;
            const double d = dx * dx + dy * dy;
            if (d <= limit && (best < 0 || d < bestDist)) {
                best = usable[u];
                bestDist = d;
            }
        }
        if (best < 0)
            continue;
        const int k = G.nCount;
        const int color = C.cross[best].nColor;
        G.nMember[color] = best;
        G.x = (k * G.x + C.cross[best].x) / (k + 1);
        G.y = (k * G.y + C.cross[best].y) / (k + 1);
        G.nCount = k + 1;
    }
}

int CPrePoints::GetOneMostCloseGrp2(int act)
{
    if (nSeq < 0 || nSeq >= IR_SLOT_NUM)
        return 0;
    nGrpNum = 0;
    for (POINTGRP &G : grp) {
        G.nCount = 0;
        for (int &m : G.nMember)
            m = -1;
    }

    CLinesInfo &L = g_cLinesInfo[nSeq];
    const CCrossInfo &C = g_cCrossInfo[nSeq];
    int tbLines = 0, rlLines = 0;
    for (int g = 0; g < IR_KIND_NUM; ++g)
        (g < IR_COLOR_NUM ? tbLines : rlLines) += L.nKindNum[g];
    if (L.GetActPointNum() == 1 && (tbLines == 0 || rlLines == 0))
        return BorderPoint(tbLines == 0 ? 1 : 2);

    const int rc = L.GetRightColor();
    WriteDebugLog(LOG_PUB, "CPrePoints::GetOneMostCloseGrp2", LOG_LEVEL_DETAIL,
                  "  actNum=%d, totalCross=%d, rightColor=%d", act, C.nCrossNum, rc);

    for (int i = 0; i < C.nCrossNum && nGrpNum < IR_MAX_GROUPS; ++i) {
        if (C.cross[i].nColor != rc || !IsCrossUsable(i))
            continue;
        POINTGRP &G = grp[nGrpNum++];
        G.nCount = 1;
        G.nMember[rc] = i;
        G.x = C.cross[i].x;
        G.y = C.cross[i].y;
        G.nAvgDist = 0;
    }
    // Usability does not change during the search: list the usable
    // crossings of each color once.
    int usable[IR_COLOR_NUM][IR_MAX_CROSS];
    int usableNum[IR_COLOR_NUM] = {};
    for (int i = 0; i < C.nCrossNum && i < IR_MAX_CROSS; ++i) {
        const int color = C.cross[i].nColor;
        if (color >= 0 && color < IR_COLOR_NUM && IsCrossUsable(i))
            usable[color][usableNum[color]++] = i;
    }
    for (int pass = 1; pass < IR_COLOR_NUM; ++pass) {
        const int color = (rc + pass) % IR_COLOR_NUM;
        GrowGroups(usable[color], usableNum[color]);
    }
    if (nGrpNum == 0)
        return 0;

    int maxNum = 1;
    for (int g = 0; g < nGrpNum; ++g)
        if (grp[g].nCount > maxNum)
            maxNum = grp[g].nCount;

    int chosen = -1;
    double chosenMean = 0;
    for (int g = 0; g < nGrpNum; ++g) {
        POINTGRP &G = grp[g];
        if (!(maxNum < 3 || G.nCount >= maxNum - 1))
            continue;
        double sum = 0;
        for (int c = 0; c < IR_COLOR_NUM; ++c)
            if (G.nMember[c] >= 0)
                sum += Dist(G.x, G.y, C.cross[G.nMember[c]].x, C.cross[G.nMember[c]].y);
        const double mean = sum / G.nCount;
        G.nAvgDist = static_cast<int>(mean);
        if (mean < kRatingLimit && (chosen < 0 || mean < chosenMean)) {
            chosen = g;
            chosenMean = mean;
        }
    }
    // Without a group under the rating limit there is no further touch.
    if (chosen < 0)
        return 0;
    grp[0] = grp[chosen];
    WriteDebugLog(LOG_PUB, "CPrePoints::GetOneMostCloseGrp2", LOG_LEVEL_DETAIL,
                  "   GrpNum=%d，PointGrp(%5d, %5d), totalNum=%d, avgDist=%d, maxNum=%d", nGrpNum, grp[0].x, grp[0].y,
                  grp[0].nCount, grp[0].nAvgDist, maxNum);
    return nGrpNum;
}
