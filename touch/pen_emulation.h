// Pen-up and mouse emulation: the end of a stroke, and the IR and EM
// emulations that turn the main pen into the mouse (press-and-hold right
// click, double-click assist, the several-finger rover) and send the other
// pens to the application.
#pragma once

#include <cstdint>

#include "foundation/cal_point.h"
#include "touch/connect_pool.h"

// The emulation's state lives in pen_emulation.cpp; these are its parts the
// rest of the program knows by name. Per slot:
extern int (&g_nHoldForRightKey)[8];
extern int (&g_nRightKeyMode)[8];
extern int (&g_nNeedARightKey)[8];
// Process-wide.
extern int &g_nHoldNum;
extern int &g_nIsClick0;
extern int &g_nIsClick1;
extern std::int64_t &g_nLastRoverTime;
extern int &g_nMouseRate;

// Clears the emulation state (pipeline start).
void ResetPenEmulationState();

// Ends a stroke of one pen, or of every pen of the board (penID 0). Takes the
// pipeline mutex (polling every 1 ms): the entry for callers outside the
// pipeline (user interface, board reader threads).
void Pub_PenLeftBoard(int comNo, int penID, int leftType, int position);
// The same for callers that already hold the pipeline mutex.
void Pub_PenLeftBoardLocked(int comNo, int penID, int leftType, int position);

void ProcessIRData(int comNo, int penID, int penType, int x, int y, int parm1, int parm2, int parm3, int parm4);
// ProcessIRData for a report in progress: the pipeline hands over its
// board's slot and the copy of it taken when the report was admitted (null
// to read the pool), so they are not looked up again.
void ProcessIRDataFor(int seq, const CConnectPool::ReportBoard *rb, int comNo, int penID, int penType, int x, int y,
                      int parm1, int parm2);
void ProcessEMData(int comNo, int penID, int penType, int x, int y, int parm1, int parm2, int parm3, int parm4);
int Pub_GetPenNum(int seq);
