// Raw board points to the absolute space 0..65535 through a board's
// calibration, and the geometry helpers the calibration code shares.
#pragma once

#include "foundation/cal_point.h"
#include "touch/connect_pool.h"

// Out set to 0..65535 each; returns 0 when mapped, -1 (out untouched) when no
// slot has the board or it is not calibrated.
int Pub_MapWBByCalInfo(int comNo, int x, int y, CALPOINT *out);
// -1 board not in the pool, -2 within 2000 ms after its calibration ended,
// 2 not calibrated, 3 the point is on a hotkey strip (handled), 0 mapped.
int Pub_MapWBToAbsulate(int comNo, int penID, int penType, int x, int y, CALPOINT *out);
// Pub_MapWBToAbsulate for a report in progress, with its board's slot and the
// copy of it taken when the report was admitted (null: read the pool).
int MapReportToAbsolute(int seq, const CConnectPool::ReportBoard *rb, int comNo, int penID, int penType, int x, int y,
                        CALPOINT *out);
// Out in desktop pixels; untouched when the board is not in the pool or not
// calibrated (then -1, else 0).
int Pub_PixlMap(int comNo, int x, int y, CALPOINT *out);
// Fits q = c0*x + c1*y + c2*x*y + c3 (x part c[0..3], y part c[4..7]) through
// four point pairs. -1 (c untouched) when the source points admit no fit.
int Pub_CalcTransforParam(const CALPOINT P[4], const CALPOINT Q[4], double c[8]);
// Distance of P from the line AB, in thirds of board units.
double LineDistance(CALPOINT A, CALPOINT B, CALPOINT P);
// Crossing of line AB with line CD into out; 1, or 0 (out untouched) for
// parallel lines.
int LineIntersect(CALPOINT A, CALPOINT B, CALPOINT C, CALPOINT D, CALPOINT *out);

// The mapping's shortcut (the same results without Heron's chain whenever
// they are provably the same; on by default) can be switched off to compare
// it with the long way; the counts say how often this thread's mappings took
// it or declined it.
struct MappingShortcutCounts {
    long long taken = 0, declined = 0;
};
void SetMappingShortcut(bool on);
MappingShortcutCounts MappingShortcutCountsOfThisThread();

// Marks the end of a slot's calibration; points are ignored for 2000 ms.
void Pub_SetCalibrateEndTime(int seq);
