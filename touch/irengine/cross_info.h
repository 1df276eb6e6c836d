// Crossings of shadow lines of one board slot's IR touch engine: in work
// mode 2 a line of group g (top/bottom) and a line of group g + 4
// (right/left) cross where a finger is. Process thread only.
#pragma once

#include "touch/irengine/ir_engine_types.h"
#include "touch/irengine/ir_track_types.h"

class CCrossInfo {
public:
    CCrossInfo();

    // Builds the round's lines and, in work mode 2, their crossings; 0 when
    // the display keeps the last ones.
    int RefreshAll();

    int nSeq;        // pool slot, -1 until set-up
    IRCONFIG config; // the slot's configuration copy
    int nCrossNum;   // crossings of the current round
    CROSSPOINT cross[IR_MAX_CROSS];
    int nColorNum[IR_COLOR_NUM];
    int nMaxColor; // color with most crossings, -1 none
};

extern CCrossInfo g_cCrossInfo[IR_SLOT_NUM];

// Where the line through a's receiver and sender centre crosses the one
// through b's. False when the two are (nearly) parallel or degenerate, or
// when they cross far outside the frame: such a point stands for no finger.
bool IR_CrossPoint(const LINEINFO &a, const LINEINFO &b, int *x, int *y);
