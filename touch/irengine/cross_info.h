// Crossings of shadow lines of one board slot's IR touch engine. This holds
// what the engine's set-up and round flushing use of it: the slot number and
// the configuration copy that CBaseInfo publishes, and the crossing count of
// the round.
#pragma once

#include "touch/irengine/ir_engine_types.h"

class CCrossInfo {
public:
    CCrossInfo();

    int nSeq;        // pool slot, -1 until set-up
    IRCONFIG config; // the slot's configuration copy
    int nCrossNum;   // crossings of the current round
};

extern CCrossInfo g_cCrossInfo[IR_SLOT_NUM];
