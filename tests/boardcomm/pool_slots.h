// Puts connection records into chosen slots of the connection pool, as the
// connection code would, and frees them, as a reader thread's end does; and
// tells whether a slot's reader thread runs.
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

// Whether the reader thread of the board connected as comNo runs. A reader
// marks itself running last in its start, once the board has taken its work
// mode: until then it drops every report that is not that answer, so a test
// waits for this before the board sends anything.
inline bool ReaderRunning(int comNo)
{
    const int s = g_cPool.GetSeq(comNo);
    return s >= 0 && ConnFlagLoad(g_cPool.ConInfo[s].nStopFlag) == STOP_FLAG_RUNNING;
}

} // namespace tavimo::test
