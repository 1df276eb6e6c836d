// Checks a frame's tube table against the engine's capacities before the
// engine uses it. A tube table may come from the frame's own flash, so every
// count and sender number in it is outside input.
#pragma once

#include "touch/irengine/ir_engine_types.h"

// Returns nullptr when the table fits the engine, otherwise a short reason
// for the log. rcv holds nRcvTotal records (nRcvTotal is checked against the
// capacity before any record is read).
const char *CheckTubeTable(int tbrcvnum, int rlrcvnum, int tbsndnum, int rlsndnum, int nSndTotal, int nRcvTotal,
                           const RCVINFO *rcv);
