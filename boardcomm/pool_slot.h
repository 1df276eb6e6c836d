// The pool's own connection record of a used slot, for the flash writers
// and the device requests that name a board by its slot.
#pragma once

#include "touch/connect_pool.h"

// Null for a free slot or one outside 0..7.
inline CONNECTINFO *PoolSlotRecord(int seq)
{
    return g_cPool.IsUsed(seq) ? &g_cPool.ConInfo[seq] : nullptr;
}
