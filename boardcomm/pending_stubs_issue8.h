// Stand-ins for the connection pool and the bulk ring of the touch core,
// which are not built yet: only the calls the flash writers and the device
// requests make. Each mirrors a member of the real pool (g_cPool) or ring
// (g_cBulkBuffer[seq]); this pair goes away when they land.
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
// CBulkBuffer::SetStatus of the slot's bulk ring (0 full data).
void PendingBulk_SetStatus(int seq, int status);
int PendingBulk_Status(int seq);

// For tests until the pool lands: put a record into a slot / free it.
void PendingPool_TestPut(int seq, const CONNECTINFO &record);
void PendingPool_TestFree(int seq);
