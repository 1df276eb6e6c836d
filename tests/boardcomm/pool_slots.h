// Puts connection records into chosen slots of the connection pool, as the
// connection code would, and frees them, as a reader thread's end does.
#pragma once

#include <mutex>

#include "touch/connect_pool.h"

namespace tavimo::test {

inline void PutInPool(int seq, const CONNECTINFO &record)
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    if (g_cPool.Slot[seq] == -1)
        ++g_cPool.m_nTotalNum;
    g_cPool.Slot[seq] = 1;
    g_cPool.ConInfo[seq] = record;
}

// Leaves the record as it was, as the pool does.
inline void FreePoolSlot(int seq)
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    if (g_cPool.Slot[seq] != -1) {
        g_cPool.Slot[seq] = -1;
        --g_cPool.m_nTotalNum;
    }
}

inline void FreeAllPoolSlots()
{
    for (int i = 0; i < POOL_SLOT_NUM; ++i)
        FreePoolSlot(i);
}

} // namespace tavimo::test
