// Touch tracking and output of one board slot's IR touch engine. This holds
// what the engine's set-up and round flushing use of it: the slot number and
// the configuration copy that CBaseInfo publishes, the counts of the round,
// and the hand-over of a computed round.
#pragma once

#include "touch/irengine/ir_engine_types.h"

class CPrePoints {
public:
    CPrePoints();

    // Computes the touches of a round whose values have been compared with
    // the baseline.
    int RefreshAll();

    int nSeq;        // pool slot, -1 until set-up
    IRCONFIG config; // the slot's configuration copy
    int nPreNum;     // candidate points of the current round
    int nOutNum;     // reports of the current round
};

extern CPrePoints g_cPrePoints[IR_SLOT_NUM];
