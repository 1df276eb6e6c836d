// State of the pointer pipeline, in fixed arrays indexed by pool slot and pen
// id. Written under g_mutexCursorData by the pipeline and by the connect,
// disconnect and pen-up entries.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/cal_point.h"

constexpr int PEN_SLOT_NUM = 8;
constexpr int PEN_ID_NUM = 30; // pen ids 1..29; 0 is never used
constexpr int ROVER_BUF_NUM = 4;
constexpr int SMOOTH_HIST_NUM = 60;
constexpr int EMIR_QUEUE_PENS = 10; // composite IR queue: pen ids 0..9
constexpr int EMIR_QUEUE_DEPTH = 20;

inline bool IsValidPenID(int penID)
{
    return penID >= 1 && penID < PEN_ID_NUM;
}

// Button state of a pen's stroke (g_nPenState), kept by the injection.
enum : int {
    PEN_STATE_DOWN = 1, // the stroke's button is down
    PEN_STATE_UP = 3,   // no button down yet for this stroke
};

// The pipeline's lock. A report that finds it free takes it with one atomic
// operation and gives it back with a plain store (a report is otherwise
// dropped, so the free case is the hot one; a locked instruction there waits
// for every store of the report to drain). A thread that has to wait (a
// lift, a connect) marks the lock and sleeps on a condition variable; the
// unlock that sees the mark wakes it. A mark set between the unlock's look
// and its store goes unseen: such a sleeper looks again after at most 1 ms.
// tests/bench/pipeline_mutex_bench.cpp measures it against std::mutex: the
// free case costs a few nanoseconds less, a waiter may wait a little longer.
class PipelineMutex {
public:
    PipelineMutex() = default;
    PipelineMutex(const PipelineMutex &) = delete;
    PipelineMutex &operator=(const PipelineMutex &) = delete;

    bool try_lock() noexcept
    {
        int expected = kFree;
        return m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void lock()
    {
        if (!try_lock())
            lockWaiting();
    }
    void unlock()
    {
        const bool waited = m_state.load(std::memory_order_relaxed) == kHeldWaited;
        m_state.store(kFree, std::memory_order_release);
        if (waited)
            wakeWaiters();
    }

private:
    // kHeldWaited: held, and a thread may be asleep waiting for it.
    enum : int { kFree = 0, kHeld = 1, kHeldWaited = 2 };
    void lockWaiting();
    void wakeWaiters();
    std::atomic<int> m_state{kFree};
    std::mutex m_sleepLock; // guards the sleeps on m_wake, not the pipeline
    std::condition_variable m_wake;
};

extern PipelineMutex g_mutexCursorData;

struct IRQUEUEREF {
    int pen;
    int index;
};

// Everything the pipeline remembers between reports. The member values are
// the pipeline's starting values: a restart assigns a fresh object.
struct PipelineState {
    PipelineState();

    // Per slot and pen.
    int penReleased[PEN_SLOT_NUM][PEN_ID_NUM]; // 1 lifted (the start), 0 down
    int penDownFlag[PEN_SLOT_NUM][PEN_ID_NUM] = {};
    int penState[PEN_SLOT_NUM][PEN_ID_NUM];           // 3 no button down yet (the start), 1 down
    int penHadContact[PEN_SLOT_NUM][PEN_ID_NUM] = {}; // a contact was recorded
    std::int64_t penReportTime[PEN_SLOT_NUM][PEN_ID_NUM] = {};
    std::int64_t penContactTime[PEN_SLOT_NUM][PEN_ID_NUM] = {};
    CALPOINT penLastRaw[PEN_SLOT_NUM][PEN_ID_NUM] = {}; // raw position of the last contact
    CALPOINT penPos[PEN_SLOT_NUM][PEN_ID_NUM] = {};     // last absolute position
    CALPOINT penDownPos[PEN_SLOT_NUM][PEN_ID_NUM] = {}; // contact-down position (double-click assist)
    std::int64_t penDownTime[PEN_SLOT_NUM][PEN_ID_NUM] = {};
    CALPOINT roverBuf[PEN_SLOT_NUM][PEN_ID_NUM][ROVER_BUF_NUM] = {};
    int roverBufNum[PEN_SLOT_NUM][PEN_ID_NUM] = {};
    // False while every count of the slot's row is 0 (set when a point is
    // buffered): mostly nothing waits, and the row is not cleared again.
    bool roverBuffered[PEN_SLOT_NUM] = {};

    // Per multi-touch id: smoothing history.
    CALPOINT smoothHist[PEN_ID_NUM][SMOOTH_HIST_NUM] = {};
    int smoothCount[PEN_ID_NUM] = {};

    // Per slot.
    std::int64_t calEndTime[PEN_SLOT_NUM] = {}; // when the slot's last calibration ended (0 never)
    int pointCount[PEN_SLOT_NUM] = {};          // reports since the last statistics line

    // Process-wide.
    int workPenID = 0;     // multi-touch id of the main pen, 0 none
    int currentSeqNo = -1; // slot being calibrated, -1 none
    int emirFlag = -1;     // -1 undecided, 0 IR won, 1 EM won
    int emirPenFlag = -1;  // 1 while the EM pen owns a composite board
    int emStartFlag = 0;
    int irStartFlag[PEN_ID_NUM] = {};
    int irDataNum[PEN_ID_NUM] = {};
    int irDataSeq = 0; // queued composite IR points in order
    CALPOINT irQueue[EMIR_QUEUE_PENS][EMIR_QUEUE_DEPTH] = {};
    IRQUEUEREF irQueueOrder[EMIR_QUEUE_PENS * EMIR_QUEUE_DEPTH] = {};
    CALPOINT irLastPos[PEN_ID_NUM] = {};
    CALPOINT emLastPos[PEN_ID_NUM] = {};
    std::int64_t emLastTime[PEN_ID_NUM] = {};
    int quitCalibrateCount = 0;
    int calSampleNum = 0;
    long long thresholdSum = 0;
    int thresholdNum = 0;
    std::int64_t statStartTime = 0;
    int filterRateState = 1; // 0 drop next, 1 and 2 pass
    int roverGiveUp = 0;
    int roverAvgNum = 0;
    CALPOINT roverAvg = {0, 0};
    int longPressFlag = 0;
    std::int64_t hotkeyPressTime = 0;
    int weakLowCount = 0;
    int testLiftCount = 0;
    int appStartPending = 0;
};

extern PipelineState pipeline;

// The pipeline's state the rest of the program shares, each under its one
// name: the members behind these are named only where the record starts
// them (its constructor and these definitions).
extern int (&g_nPenReleased)[PEN_SLOT_NUM][PEN_ID_NUM];
extern int (&g_nPenDownFlag)[PEN_SLOT_NUM][PEN_ID_NUM];
extern int (&g_nPenState)[PEN_SLOT_NUM][PEN_ID_NUM];
extern CALPOINT (&g_pPenPos)[PEN_SLOT_NUM][PEN_ID_NUM];
extern int &g_nWorkPenID;
extern int &g_nCurrentSeqNo;
extern int &g_nEMIRFlag;
extern int &g_nEMIRPenFlag;
extern int &g_nEMStartFlag;
extern int (&g_nIRStartFlag)[PEN_ID_NUM];
extern int (&g_nIRDataNum)[PEN_ID_NUM];
extern int &g_nIRDataSeq;

// Per slot: set with the board's screen area, so it outlives a restart of
// the pipeline. The scan (a board connects) and the screen settings write it
// while readers read it.
extern std::atomic<int> g_nNeedCheckRightKey[PEN_SLOT_NUM];

// Clears the composite IR queue.
void ClearIRQueue();
// Resets every pen of one slot as a newly connected board has them.
void ResetSlotPenState(int seq);
