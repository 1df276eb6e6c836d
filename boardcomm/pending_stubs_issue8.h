// Stand-ins for the connection pool of the touch core and the composite
// calibration's result, which are not built yet: only what the flash writers
// and the device requests use. Each mirrors a member of the real pool
// (g_cPool) or the real global; this pair goes away when they land.
#pragma once

#include "touch/connect_info.h"

// The pool's own record of a used slot (GetSeq / ConInfo[seq]); null for a
// free slot or a slot outside 0..7.
CONNECTINFO *PendingPool_SlotRecord(int seq);
// CConnectPool::GetSeq: the slot of comNo, -1 when it is not in the pool.
int PendingPool_SlotOfComNo(int comNo);
// CConnectPool::GetValidSeq: the slot of the n-th used slot, -1 when none.
int PendingPool_ValidSeq(int n);
// CConnectPool::m_nTotalNum.
int PendingPool_UsedCount();

// For tests until the pool lands: put a record into a slot / free it.
void PendingPool_TestPut(int seq, const CONNECTINFO &record);
void PendingPool_TestFree(int seq);

// The eight EM-to-IR rates the composite-board calibration page computes
// (weak: the real definition wins).
extern float g_fTransforParam[8];
