// The round's hand-over into touch computation, and the candidate list.
#include "touch/irengine/pre_points.h"

#include <cmath>
#include <cstring>

#include "foundation/debug_log.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/bulk_buffer.h"
#include "touch/irengine/cross_info.h"
#include "touch/irengine/ir_display_mode.h"
#include "touch/irengine/ir_engine_output.h"
#include "touch/irengine/lines_info.h"

// One engine instance per board slot; each instance reads the crossing, line, baseline and
// bulk-buffer objects of the same slot through nSeq.
CPrePoints g_cPrePoints[IR_SLOT_NUM];

// nSeq starts at -1, so RefreshAll and GetOneMostCloseGrp2 return 0 at once until the slot is set
// up.
CPrePoints::CPrePoints() : nSeq(-1), nPreNum(0), nGrpNum(0), nOutNum(0), nLastOutNum(0)
{
    std::memset(&config, 0, sizeof config);
    std::memset(pre, 0, sizeof pre);
    std::memset(grp, 0, sizeof grp);
    std::memset(out, 0, sizeof out);
    ResetTracks();
}

void CPrePoints::ResetTracks()
{
    for (int k = 0; k < IR_TRACK_NUM; ++k) {
        // A track's ID is its own index, and every track starts free. PostProcess2 only walks
        // indices from 1, so track 0 is never matched or reported.
        track[k] = TRACKINFO{k, 0, TRACK_FREE, 0, 0, 0, 0};
        // {-1, -1} means no earlier position; Output logs the jump of a report against this.
        prevPos[k] = {-1, -1};
    }
    nPreNum = 0;
    nOutNum = 0;
    nLastOutNum = 0;
}

int CPrePoints::RefreshAll()
{
    if (nSeq < 0 || nSeq >= IR_SLOT_NUM)
        return 0;
    const int changes = g_cBaseInfo[nSeq].nChangeNum;
    // A round with more signal changes than config.nMaxChangeNum counts as disturbed. The bulk
    // buffer gets status 1, which the log calls the start of adaptive processing, no crossings are
    // computed and the round yields 0.
    if (changes > config.nMaxChangeNum) {
        WriteDebugLog(LOG_PUB, "CPrePoints::RefreshAll", LOG_LEVEL_DETAIL,
                      "   信号变化总数量：%d, 启动自适应处理 ！！！！", changes);
        g_cBulkBuffer[nSeq].SetStatus(1);
        return 0;
    }

    g_cCrossInfo[nSeq].RefreshAll();
    // Only work mode 2 goes on to candidates and tracking. Any other mode ends after the
    // crossings, returning 1, and refreshes the test display if that mode is active.
    if (config.workMode != 2) {
        if (g_nIRDisplayMode.load(std::memory_order_relaxed) == IR_DISPLAY_TEST)
            IREngine_RefreshTestDisplay();
        return 1;
    }

    nPreNum = 0;
    const int n = g_cLinesInfo[nSeq].GetActPointNum();
    // One group search per expected touch. The loop stops early as soon as no rated group is left.
    for (int t = 0; t < n; ++t) {
        if (GetOneMostCloseGrp2(n) == 0)
            break;
        AddToPreList(PREPOINT{1, 0, grp[0].x, grp[0].y});
        // This must follow each pick, or the next search would find the same crossings again.
        SpendChosenGroup();
    }
    PostProcess2();
    return 0;
}

// The next search avoids this touch's crossings and spends its lines.
void CPrePoints::SpendChosenGroup()
{
    CCrossInfo &C = g_cCrossInfo[nSeq];
    CLinesInfo &L = g_cLinesInfo[nSeq];
    // Every crossing's nUsed is cleared first, so only the group just chosen stays marked. Lines
    // of earlier picks keep their raised nUseNum counts.
    for (int i = 0; i < C.nCrossNum && i < IR_MAX_CROSS; ++i)
        C.cross[i].nUsed = 0;
    for (int c = 0; c < IR_COLOR_NUM; ++c) {
        const int m = grp[0].nMember[c];
        // A member of -1 means the group has no crossing of that color.
        if (m < 0 || m >= C.nCrossNum || m >= IR_MAX_CROSS)
            continue;
        CROSSPOINT &cp = C.cross[m];
        cp.nUsed = 1;
        for (int line : {cp.nLineA, cp.nLineB})
            if (line >= 0 && line < L.nLineNum && line < IR_MAX_LINES)
                ++L.lines[line].nUseNum;
    }
}

void CPrePoints::AddToPreList(PREPOINT c)
{
    if (nPreNum >= IR_MAX_PRE_USED)
        return;
    for (int j = 0; j < nPreNum; ++j) {
        const double d = std::hypot(double(c.x) - pre[j].x, double(c.y) - pre[j].y);
        // A candidate within config.nMergeDist of one already listed is not added. In work mode 2
        // the two are averaged with integer halving: (100, 200) and (111, 200) give (105, 200).
        if (d < config.nMergeDist) {
            if (config.workMode == 2) {
                pre[j].x = (pre[j].x + c.x) / 2;
                pre[j].y = (pre[j].y + c.y) / 2;
            }
            WriteDebugLog(LOG_PUB, "CPrePoints::AddToPreList", LOG_LEVEL_DETAIL, "  Merge PrePonit (%d)！！！！", j);
            return;
        }
    }
    int at = nPreNum;
    // Insertion keeps pre ordered by ascending nOrder, with a new entry placed after equal orders:
    // orders 0, 0, 2 plus a new 1 give at = 2.
    for (int j = 0; j < nPreNum; ++j)
        if (pre[j].nOrder > c.nOrder) {
            at = j;
            break;
        }
    for (int j = nPreNum; j > at; --j)
        pre[j] = pre[j - 1];
    pre[at] = c;
    ++nPreNum;
}
