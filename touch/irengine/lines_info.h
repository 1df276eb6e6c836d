// Shadow lines of one board slot's IR touch engine. A finger darkens, for
// each receiver, a short run of the senders it sees; every such run becomes
// the line from the receiver to the light-weighted centre of the run, along
// which the finger lies. Process thread only (nSeq and config are written by
// CBaseInfo when it publishes).
#pragma once

#include "touch/irengine/ir_engine_types.h"
#include "touch/irengine/ir_track_types.h"

class CLinesInfo {
public:
    CLinesInfo();

    // Builds the lines of the round; 0 when the display keeps the last ones.
    int RefreshAll();
    // Peaks of one receiver's change percentages into nPeakNum / nPeak.
    void FindPeaks(const RCVINFO &r);
    // One line from the weighting range a..b of a run s..e of receiver r.
    void AddLineFromRange(int a, int b, int s, int e, const RCVINFO &r);
    void AddLine(const LINEINFO &line);
    // Number of touches the lines suggest (work mode 2): the largest number
    // of lines that at least two kinds reach.
    int GetActPointNum();
    // How often a line of each kind may serve a touch, from the kind counts:
    // a kind with fewer lines than touches lets its lines serve several.
    // Returns GetActPointNum().
    int UpdateNeed();
    // 1 when the line exists, is not merged away and may still be used.
    int IsLineUsable(int index) const;
    // The color to seed the crossing groups from (0..3).
    int GetRightColor();

    int nHist[10];
    int nKindNum[IR_KIND_NUM];
    int nSeq;        // pool slot, -1 until set-up
    IRCONFIG config; // the slot's configuration copy
    int nPeakNum;
    int nPeak[IR_MAX_PEAKS];
    int nShadowThr;
    int nLineNum;
    LINEINFO lines[IR_MAX_LINES];
    int nNeed[IR_KIND_NUM];

private:
    void AddRunsOfPeak(int k, const RCVINFO &r, int gap);
    void MergeFacingLines();
};

extern CLinesInfo g_cLinesInfo[IR_SLOT_NUM];

// Kind of a line usable as an index of the per-kind tables.
inline bool IsValidKind(int kind)
{
    return kind >= 0 && kind < IR_KIND_NUM;
}
