// Start of the pointer pipeline, and the entries that bracket the life of
// each board in the touch core.
#pragma once

#include "foundation/board_records.h"
#include "foundation/connect_info.h"

void PubInit();
// 0, or -1 when the pool is full.
int Pub_BoardConnected(CONNECTINFO ci, HOTKEYINFO hk, FREQINFO fr);
// -1 when the board is not in the pool, else 0.
int Pub_BoardDisconnected(int comNo);
// Calibration group 0..5 of a board, or -1.
int GetCalibrateSeq(CONNECTINFO ci);

// Double-click assist time and offset as the application sets them.
extern int g_DclickTime;
extern int g_DclickOffset;
