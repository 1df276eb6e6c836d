// Shadow lines of one board slot's IR touch engine. This holds what the
// engine's set-up and round flushing use of it: the slot number and the
// configuration copy that CBaseInfo publishes, and the line count of the
// round.
#pragma once

#include "touch/irengine/ir_engine_types.h"

class CLinesInfo {
public:
    CLinesInfo();

    // Number of touches the lines of the round suggest.
    int GetActPointNum();

    int nSeq;        // pool slot, -1 until set-up
    IRCONFIG config; // the slot's configuration copy
    int nLineNum;    // lines of the current round
};

extern CLinesInfo g_cLinesInfo[IR_SLOT_NUM];
