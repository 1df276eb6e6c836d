// Touch tracking and output of one board slot's IR touch engine, the last
// stage of a computed round: it watches for disturbed rounds (and asks for
// a new baseline), collects one candidate point per expected touch from the
// crossing groups, matches candidates to up to 29 tracked touches and
// reports touches going down, moving and lifting. Process thread only.
#pragma once

#include "touch/irengine/ir_engine_types.h"
#include "touch/irengine/ir_track_types.h"

class CPrePoints {
public:
    CPrePoints();

    // Computes and reports the touches of a round whose values have been
    // compared with the baseline.
    int RefreshAll();
    void AddToPreList(PREPOINT c);
    // Collects the crossings that lie close together into groups and puts
    // the best one into grp[0]; returns the number of groups (0: no further
    // touch in this round). `act` is only logged.
    int GetOneMostCloseGrp2(int act);
    // Matches the candidates to the tracks, reports, lifts.
    int PostProcess2();
    // Frees every track and forgets the last round's reports (a new set-up
    // of the slot).
    void ResetTracks();

    int nSeq;        // pool slot, -1 until set-up
    IRCONFIG config; // the slot's configuration copy
    int nPreNum;
    PREPOINT pre[IR_MAX_PRE];
    int nGrpNum;
    POINTGRP grp[IR_MAX_GROUPS];
    TRACKINFO track[IR_TRACK_NUM];
    int nOutNum;
    int nLastOutNum;
    ACTPOINT out[IR_TRACK_NUM];
    IRPOINT prevPos[IR_TRACK_NUM];

private:
    int BorderPoint(int border);
    // One pass: each group takes the nearest of these crossings (all of
    // one color) within reach.
    void GrowGroups(const int *usable, int usableNum);
    bool IsCrossUsable(int index) const;
    void SpendChosenGroup();
    void Output();
};

extern CPrePoints g_cPrePoints[IR_SLOT_NUM];
