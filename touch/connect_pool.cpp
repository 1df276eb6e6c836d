/*
 * Keeps the table of connected boards: eight slots, each holding a connection record, hotkey info,
 * frequency info and calibration state, where Slot[i] == -1 marks a free slot and m_nTotalNum
 * counts the used ones. Every change and most reads happen under m_lock. GetSeq and AreaOf first
 * try the calling thread's ReportSlot, the copy made when a report was admitted, so pipeline
 * stages can skip the lock. Adding and removing a board notify the application outside the lock,
 * and CloseAllConnect relies on the reader threads to remove their own slots.
 */
#include "touch/connect_pool.h"

#include <cstring>

#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/app_link.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"

CConnectPool g_cPool;

CConnectPool::CConnectPool() : m_nTotalNum(0)
{
    // Zeroed calibration leaves IsCalibrateOK at 0, so no slot starts out calibrated.
    std::memset(ConInfo, 0, sizeof(ConInfo));
    std::memset(HotInfo, 0, sizeof(HotInfo));
    std::memset(FreqInfo, 0, sizeof(FreqInfo));
    std::memset(CalInfo, 0, sizeof(CalInfo));
    for (int &s : Slot)
        s = -1;
}

void CConnectPool::LogSlots(const char *func, const char *what, int seq, int comNo)
{
    WriteDebugLog(LOG_PUB, func, LOG_LEVEL_DETAIL,
                  "%s(seq=%d, comNo=%d) OK, m_nTotalNum=%d, Slot(%d, %d, %d, %d, %d, %d, %d, %d)", what, seq, comNo,
                  m_nTotalNum, Slot[0], Slot[1], Slot[2], Slot[3], Slot[4], Slot[5], Slot[6], Slot[7]);
}

// Takes the lowest free slot. For example, with Slot (1, -1, 1, ...) the new board gets seq 1.
// Returns -1 when all eight slots are in use, and 0 otherwise. WinApp_ConnectedChanged(1) fires on
// every successful add, after the lock is released.
int CConnectPool::AddToPool(CONNECTINFO ci, HOTKEYINFO hk, FREQINFO fr)
{
    int seq = -1;
    {
        std::lock_guard<PoolMutex> guard(m_lock);
        if (m_nTotalNum >= POOL_SLOT_NUM)
            return -1;
        for (int i = 0; i < POOL_SLOT_NUM; ++i) {
            if (Slot[i] == -1) {
                seq = i;
                break;
            }
        }
        if (seq < 0)
            return -1;
        ConInfo[seq] = ci;
        HotInfo[seq] = hk;
        FreqInfo[seq] = fr;
        // A reused slot must not keep the calibration of the board that held it before.
        std::memset(&CalInfo[seq], 0, sizeof(CALIBRATEINFO));
        Slot[seq] = 1;
        ++m_nTotalNum;
        WriteDebugLog(LOG_PUB, "AddToPool", LOG_LEVEL_DETAIL,
                      "AddToPool OK, (seq=%d, comNo=%d) OK, m_nTotalNum=%d, Slot(%d, %d, %d, %d, %d, %d, %d, %d)", seq,
                      ci.comNo, m_nTotalNum, Slot[0], Slot[1], Slot[2], Slot[3], Slot[4], Slot[5], Slot[6], Slot[7]);
    }
    WinApp_ConnectedChanged(1);
    return 0;
}

int CConnectPool::GetFirstSeq()
{
    std::lock_guard<PoolMutex> guard(m_lock);
    for (int i = 0; i < POOL_SLOT_NUM; ++i)
        if (Slot[i] != -1)
            return i;
    return -1;
}

void CConnectPool::CloseAllConnect()
{
    {
        std::lock_guard<PoolMutex> guard(m_lock);
        WriteDebugLog(LOG_PUB, "CloseAllConnect", LOG_LEVEL_DETAIL, "Threads Stoping(total:%d) .....", m_nTotalNum);
        // All eight records are flagged, free slots included; only the readers of used slots will
        // act on it.
        for (CONNECTINFO &ci : ConInfo)
            ConnFlagStore(ci.nStopFlag, STOP_FLAG_STOP);
    }
    // The reader threads remove their own slots when they see the flag, so
    // the lock must not be held while they get there.
    SleepMs(2500);
}

// Returns the index of the n-th used slot, counting from 0. For example, with Slot (1, -1, 1, ...)
// and n = 1 the result is 2. Returns -1 when fewer than n + 1 slots are used.
int CConnectPool::GetValidSeq(int n)
{
    std::lock_guard<PoolMutex> guard(m_lock);
    int k = 0;
    for (int i = 0; i < POOL_SLOT_NUM; ++i) {
        if (Slot[i] == -1)
            continue;
        if (k == n)
            return i;
        ++k;
    }
    return -1;
}

const CConnectPool::ReportBoard *CConnectPool::CurrentBoard(int comNo)
{
    const ReportSlot *r = ReportSlot::t_innermost;
    // Only the innermost scope answers, so an inner report of another board hides an outer one for
    // this board.
    return r != nullptr && r->m_comNo == comNo ? r->m_board : nullptr;
}

CConnectPool::ScreenArea CConnectPool::AreaOf(int seq)
{
    // An out-of-range seq yields an all-zero area instead of indexing the arrays.
    if (seq < 0 || seq >= POOL_SLOT_NUM)
        return {0, 0, 0, 0};
    if (const ReportBoard *rb = CurrentBoard(ConInfo[seq].comNo))
        return {rb->actScreenX, rb->actScreenY, rb->actScreenStartX, rb->actScreenStartY};
    const std::lock_guard<PoolMutex> guard(m_lock);
    const CONNECTINFO &ci = ConInfo[seq];
    return {ci.ActScreenX, ci.ActScreenY, ci.ActScreenStartX, ci.ActScreenStartY};
}

// Copies only the calibration fields the mapping reads. hotkeysMayHit is worked out once here, so
// it is not recomputed for each stage.
void CConnectPool::ReadReportBoard(int seq, ReportBoard *out)
{
    const CONNECTINFO &ci = ConInfo[seq];
    const CALIBRATEINFO &c = CalInfo[seq];
    MapCalibration &m = out->cal;
    m.IsCalibrateOK = c.IsCalibrateOK;
    m.nRLFlag = c.nRLFlag;
    m.nUDFlag = c.nUDFlag;
    std::memcpy(m.StandardPoints, c.StandardPoints, sizeof m.StandardPoints);
    m.R1 = c.R1;
    m.R2 = c.R2;
    m.R3 = c.R3;
    m.R4 = c.R4;
    m.R5 = c.R5;
    m.R6 = c.R6;
    out->boardType = ci.boardType;
    out->mapType = ci.mapType;
    out->hotkeysMayHit = HotkeysMayHit(HotInfo[seq], CalInfo[seq]);
    out->actScreenX = ci.ActScreenX;
    out->actScreenY = ci.ActScreenY;
    out->actScreenStartX = ci.ActScreenStartX;
    out->actScreenStartY = ci.ActScreenStartY;
}

int CConnectPool::FindSeqLocked(int comNo) const
{
    for (int i = 0; i < POOL_SLOT_NUM; ++i)
        if (Slot[i] != -1 && ConInfo[i].comNo == comNo)
            return i;
    return -1;
}

int CConnectPool::GetSeq(int comNo)
{
    // The fast path returns the admitted seq without looking at Slot again.
    if (const ReportSlot *r = ReportSlot::t_innermost; r != nullptr && r->m_comNo == comNo)
        return r->m_seq;
    std::lock_guard<PoolMutex> guard(m_lock);
    return FindSeqLocked(comNo);
}

bool CConnectPool::IsUsed(int seq)
{
    if (!IsValidSeq(seq))
        return false;
    std::lock_guard<PoolMutex> guard(m_lock);
    return Slot[seq] != -1;
}

// Returns -1 when no used slot has this comNo. The records stay in place and only Slot marks the
// slot free; AddToPool overwrites them later.
int CConnectPool::RemoveFromPool(int comNo)
{
    WriteDebugLog(LOG_PUB, "RemoveFromPool", LOG_LEVEL_DETAIL, "RemoveFromPool(comNo=%d)....", comNo);
    bool empty = false;
    {
        std::lock_guard<PoolMutex> guard(m_lock);
        int seq = -1;
        for (int i = 0; i < POOL_SLOT_NUM; ++i) {
            if (Slot[i] != -1 && ConInfo[i].comNo == comNo) {
                seq = i;
                break;
            }
        }
        if (seq < 0)
            return -1;
        Slot[seq] = -1;
        --m_nTotalNum;
        LogSlots("RemoveFromPool", "RemoveFromPool", seq, comNo);
        empty = m_nTotalNum == 0;
    }
    // The application hears 0 only when the last board leaves, and only after the lock is
    // released.
    if (empty)
        WinApp_ConnectedChanged(0);
    return 0;
}
