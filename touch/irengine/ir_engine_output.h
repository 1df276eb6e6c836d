// Where the IR engine's computed touches leave it: the pointer pipeline, or
// the IR test page through the signal hub.
#pragma once

#include "touch/irengine/ir_track_types.h"

// Hands one round's reports of slot seq to the pointer pipeline as touches
// of the slot's board, then, with liftBoard, lifts every pen of the board.
// Enters the pipeline as its other callers do, under its mutex. Nothing
// happens while the slot holds no board.
void IREngine_Report(int seq, const ACTPOINT *out, int count, bool liftBoard);

// Asks the IR test page to repaint the frame.
void IREngine_RefreshTestDisplay();
