// The single entry of every touch or pen report.
#pragma once

#include "foundation/cal_point.h"
#include "touch/cursor_data.h"

// Called once per point on the reporting thread. A contact that arrives
// while another thread is inside is dropped; a lift waits for its turn.
void Pub_ProcessCursorData(CURSORDATA cd);
// A board that wants its own slow-writing smoothing sets it here for as long
// as it is connected (-1: none, the setting COMMON/slowsmoothLMD holds). The
// user's setting itself is never changed, so it is saved as the user left it.
void Pub_SetSlowSmoothOverride(int value);
int Pub_SlowSmoothLMD();
// Smooths a contact of a multi-touch id (1..29) in place.
void Pub_SmoothPoints(int boardType, int mtID, CALPOINT *point);
