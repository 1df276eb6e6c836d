// Capacities of the IR touch engine's tube tables, and the one check that a
// tube table fits them. A PCB design is refused by it before it is handed
// out, and the engine's set-up checks the table it is given with it, so the
// two can never disagree on what fits.
#pragma once

// The capacities themselves: IR_MAX_RCV, IR_MAX_SND, IR_MAX_RCV_SND, IR_MAX_VALUES.
#include "touch/irengine/ir_engine_types.h"

enum IrLimitResult {
    IR_LIMITS_OK = 0,
    IR_LIMITS_BAD_COUNTS,   // a side count is negative, or no receiver or sender on the tb sides
    IR_LIMITS_TOO_MANY_RCV, // more receivers than IR_MAX_RCV
    IR_LIMITS_TOO_MANY_SND, // more senders than IR_MAX_SND (or values than IR_MAX_VALUES)
    IR_LIMITS_SND_WINDOW,   // a receiver's senders are not 0 <= from <= to < total
    IR_LIMITS_SND_COUNT,    // a receiver sees more than IR_MAX_RCV_SND senders
    IR_LIMITS_RANGE,        // a scanned range names no sender, or walks outside the receiver's senders
};

// The per-side counts (each of the two tb sides carries tbrcvnum receivers and
// tbsndnum senders, each rl side rlrcvnum and rlsndnum).
int IR_CheckTubeCounts(int tbrcvnum, int rlrcvnum, int tbsndnum, int rlsndnum);

// One receiver: it sees senders sndFrom..sndTo of sndTotal, and scans the
// ranges A and B (a range is unset when both ends are -1; one whose first
// end lies beyond its last is empty).
int IR_CheckRcvSenders(int sndTotal, int sndFrom, int sndTo, int rangeAFrom, int rangeATo, int rangeBFrom,
                       int rangeBTo);

// Short text of a result for the log lines of the callers.
const char *IR_LimitText(int result);
