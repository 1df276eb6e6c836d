#include "touch/pipeline_state.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "touch/input_injection.h"

PipelineMutex g_mutexCursorData;

void PipelineMutex::lockWaiting()
{
    std::unique_lock<std::mutex> sleep(m_sleepLock);
    // Marked as waited for before sleeping, under the sleep lock: the unlock
    // that sees the mark wakes the sleepers, and it cannot do so before this
    // thread sleeps. Whoever takes the lock here keeps the mark (others may
    // still sleep), so its unlock wakes them too. The time limit covers a
    // mark the unlock stored over without seeing it.
    while (m_state.exchange(kHeldWaited, std::memory_order_acquire) != kFree)
        m_wake.wait_for(sleep, std::chrono::milliseconds(1));
}

void PipelineMutex::wakeWaiters()
{
    const std::lock_guard<std::mutex> sleep(m_sleepLock);
    m_wake.notify_all();
}

PipelineState::PipelineState()
{
    for (auto &slot : penReleased)
        std::fill(std::begin(slot), std::end(slot), 1);
    for (auto &slot : penState)
        std::fill(std::begin(slot), std::end(slot), PEN_STATE_UP);
}

PipelineState pipeline;

int (&g_nPenReleased)[PEN_SLOT_NUM][PEN_ID_NUM] = pipeline.penReleased;
int (&g_nPenDownFlag)[PEN_SLOT_NUM][PEN_ID_NUM] = pipeline.penDownFlag;
int (&g_nPenState)[PEN_SLOT_NUM][PEN_ID_NUM] = pipeline.penState;
CALPOINT (&g_pPenPos)[PEN_SLOT_NUM][PEN_ID_NUM] = pipeline.penPos;
int &g_nWorkPenID = pipeline.workPenID;
int &g_nCurrentSeqNo = pipeline.currentSeqNo;
int &g_nEMIRFlag = pipeline.emirFlag;
int &g_nEMIRPenFlag = pipeline.emirPenFlag;
int &g_nEMStartFlag = pipeline.emStartFlag;
int (&g_nIRStartFlag)[PEN_ID_NUM] = pipeline.irStartFlag;
int (&g_nIRDataNum)[PEN_ID_NUM] = pipeline.irDataNum;
int &g_nIRDataSeq = pipeline.irDataSeq;

std::atomic<int> g_nNeedCheckRightKey[PEN_SLOT_NUM] = {};

void ClearIRQueue()
{
    std::memset(g_nIRDataNum, 0, sizeof(g_nIRDataNum));
    g_nIRDataSeq = 0;
}

void ResetSlotPenState(int seq)
{
    if (seq < 0 || seq >= PEN_SLOT_NUM)
        return;
    PipelineState &s = pipeline;
    for (int p = 0; p < PEN_ID_NUM; ++p) {
        g_nPenReleased[seq][p] = 1;
        g_nPenDownFlag[seq][p] = 0;
        s.penHadContact[seq][p] = 0;
        g_nPenState[seq][p] = PEN_STATE_UP;
        MT_FreePenID(seq, p);
        s.penReportTime[seq][p] = 0;
        s.penContactTime[seq][p] = 0;
        s.penLastRaw[seq][p] = {0, 0};
        g_pPenPos[seq][p] = {0, 0};
        s.penDownPos[seq][p] = {0, 0};
        s.penDownTime[seq][p] = 0;
        s.roverBufNum[seq][p] = 0;
    }
    ClearIRQueue();
    std::memset(s.emLastPos, 0, sizeof(s.emLastPos));
    std::memset(s.emLastTime, 0, sizeof(s.emLastTime));
    g_nEMStartFlag = 0;
    g_nWorkPenID = 0;
    s.calEndTime[seq] = 0;
    s.pointCount[seq] = 0;
}
