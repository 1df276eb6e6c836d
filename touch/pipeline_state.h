// State of the pointer pipeline, in fixed arrays indexed by pool slot and pen
// id. Written under g_mutexCursorData by the pipeline and by the connect,
// disconnect and pen-up entries.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/cal_point.h"

constexpr int PEN_SLOT_NUM = 8;
constexpr int PEN_ID_NUM = 30;          // pen ids 1..29; 0 is never used
constexpr int ROVER_BUF_NUM = 4;
constexpr int SMOOTH_HIST_NUM = 60;
constexpr int EMIR_QUEUE_PENS = 10;     // composite IR queue: pen ids 0..9
constexpr int EMIR_QUEUE_DEPTH = 20;

inline bool IsValidPenID(int penID) { return penID >= 1 && penID < PEN_ID_NUM; }

extern std::mutex g_mutexCursorData;

// Per slot and pen.
extern int g_nPenReleased[PEN_SLOT_NUM][PEN_ID_NUM];
extern int g_nPenDownFlag[PEN_SLOT_NUM][PEN_ID_NUM];
extern int g_nPenState[PEN_SLOT_NUM][PEN_ID_NUM];        // 3 no button down yet, 1 down
extern int g_nPenHadContact[PEN_SLOT_NUM][PEN_ID_NUM];   // a contact was recorded
extern std::int64_t g_nPenReportTime[PEN_SLOT_NUM][PEN_ID_NUM];
extern std::int64_t g_nPenContactTime[PEN_SLOT_NUM][PEN_ID_NUM];
extern CALPOINT g_pPenLastRaw[PEN_SLOT_NUM][PEN_ID_NUM];  // raw position of the last contact
extern CALPOINT g_pPenPos[PEN_SLOT_NUM][PEN_ID_NUM];      // last absolute position
extern CALPOINT g_pPenDownPos[PEN_SLOT_NUM][PEN_ID_NUM];  // contact-down position (double-click assist)
extern std::int64_t g_nPenDownTime[PEN_SLOT_NUM][PEN_ID_NUM];
extern CALPOINT g_pRoverBuf[PEN_SLOT_NUM][PEN_ID_NUM][ROVER_BUF_NUM];
extern int g_nRoverBufNum[PEN_SLOT_NUM][PEN_ID_NUM];

// Per multi-touch id: smoothing history.
extern CALPOINT g_pSmoothHist[PEN_ID_NUM][SMOOTH_HIST_NUM];
extern int g_nSmoothCount[PEN_ID_NUM];

// Per slot.
extern int g_nNeedCheckRightKey[PEN_SLOT_NUM];
extern std::int64_t g_nCalEndTime[PEN_SLOT_NUM];   // when the slot's last calibration ended (0 never)
extern int g_nPointCount[PEN_SLOT_NUM];            // reports since the last statistics line

// Process-wide.
extern int g_nWorkPenID;        // multi-touch id of the main pen, 0 none
extern int g_nCurrentSeqNo;     // slot being calibrated, -1 none
extern int g_nEMIRFlag;         // -1 undecided, 0 IR won, 1 EM won
extern int g_nEMIRPenFlag;      // 1 while the EM pen owns a composite board
extern int g_nEMStartFlag;
extern int g_nIRStartFlag[PEN_ID_NUM];
extern int g_nIRDataNum[PEN_ID_NUM];
extern int g_nIRDataSeq;        // queued composite IR points in order
extern CALPOINT g_pIRQueue[EMIR_QUEUE_PENS][EMIR_QUEUE_DEPTH];
struct IRQUEUEREF {
    int pen;
    int index;
};
extern IRQUEUEREF g_stIRQueueOrder[EMIR_QUEUE_PENS * EMIR_QUEUE_DEPTH];
extern CALPOINT g_pEMLastPos[PEN_ID_NUM];
extern std::int64_t g_nEMLastTime[PEN_ID_NUM];
extern int g_nQuitCalibrateCount;
extern int g_nCalSampleNum;
extern long long g_nThresholdSum;
extern int g_nThresholdNum;
extern std::int64_t g_nStatStartTime;
extern int g_nFilterRateState;  // 0 drop next, 1 and 2 pass
extern int g_nRoverGiveUp;
extern int g_nRoverAvgNum;
extern CALPOINT g_pRoverAvg;
extern int g_nLongPressFlag;
extern std::int64_t g_nHotkeyPressTime;
extern int g_nWeakLowCount;
extern int g_nTestLiftCount;
extern int g_nAppStartPending;

// Clears the composite IR queue.
void ClearIRQueue();
// Resets every pen of one slot as a newly connected board has them.
void ResetSlotPenState(int seq);
