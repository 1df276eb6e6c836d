#include "touch/pipeline_state.h"

#include <cstring>

#include "touch/app_link.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"

std::mutex g_mutexCursorData;

int g_nPenReleased[PEN_SLOT_NUM][PEN_ID_NUM];
int g_nPenDownFlag[PEN_SLOT_NUM][PEN_ID_NUM];
int g_nPenState[PEN_SLOT_NUM][PEN_ID_NUM];
int g_nPenHadContact[PEN_SLOT_NUM][PEN_ID_NUM];
std::int64_t g_nPenReportTime[PEN_SLOT_NUM][PEN_ID_NUM];
std::int64_t g_nPenContactTime[PEN_SLOT_NUM][PEN_ID_NUM];
CALPOINT g_pPenLastRaw[PEN_SLOT_NUM][PEN_ID_NUM];
CALPOINT g_pPenPos[PEN_SLOT_NUM][PEN_ID_NUM];
CALPOINT g_pPenDownPos[PEN_SLOT_NUM][PEN_ID_NUM];
std::int64_t g_nPenDownTime[PEN_SLOT_NUM][PEN_ID_NUM];
CALPOINT g_pRoverBuf[PEN_SLOT_NUM][PEN_ID_NUM][ROVER_BUF_NUM];
int g_nRoverBufNum[PEN_SLOT_NUM][PEN_ID_NUM];

CALPOINT g_pSmoothHist[PEN_ID_NUM][SMOOTH_HIST_NUM];
int g_nSmoothCount[PEN_ID_NUM];

int g_nNeedCheckRightKey[PEN_SLOT_NUM];
std::int64_t g_nCalEndTime[PEN_SLOT_NUM];
int g_nPointCount[PEN_SLOT_NUM];

int g_nWorkPenID = 0;
int g_nCurrentSeqNo = -1;
int g_nEMIRFlag = -1;
int g_nEMIRPenFlag = -1;
int g_nEMStartFlag = 0;
int g_nIRStartFlag[PEN_ID_NUM];
int g_nIRDataNum[PEN_ID_NUM];
int g_nIRDataSeq = 0;
CALPOINT g_pIRQueue[EMIR_QUEUE_PENS][EMIR_QUEUE_DEPTH];
IRQUEUEREF g_stIRQueueOrder[EMIR_QUEUE_PENS * EMIR_QUEUE_DEPTH];
CALPOINT g_pEMLastPos[PEN_ID_NUM];
std::int64_t g_nEMLastTime[PEN_ID_NUM];
int g_nQuitCalibrateCount = 0;
int g_nCalSampleNum = 0;
long long g_nThresholdSum = 0;
int g_nThresholdNum = 0;
std::int64_t g_nStatStartTime = 0;
int g_nFilterRateState = 1;
int g_nRoverGiveUp = 0;
int g_nRoverAvgNum = 0;
CALPOINT g_pRoverAvg = {0, 0};
int g_nLongPressFlag = 0;
std::int64_t g_nHotkeyPressTime = 0;
int g_nWeakLowCount = 0;
int g_nTestLiftCount = 0;
int g_nAppStartPending = 0;

void ClearIRQueue()
{
    std::memset(g_nIRDataNum, 0, sizeof(g_nIRDataNum));
    g_nIRDataSeq = 0;
}

void ResetSlotPenState(int seq)
{
    if (seq < 0 || seq >= PEN_SLOT_NUM)
        return;
    for (int p = 0; p < PEN_ID_NUM; ++p) {
        g_nPenReleased[seq][p] = 1;
        g_nPenDownFlag[seq][p] = 0;
        g_nPenHadContact[seq][p] = 0;
        g_nPenState[seq][p] = 3;
        MT_FreePenID(seq, p);
        g_nPenReportTime[seq][p] = 0;
        g_nPenContactTime[seq][p] = 0;
        g_pPenLastRaw[seq][p] = {0, 0};
        g_pPenPos[seq][p] = {0, 0};
        g_pPenDownPos[seq][p] = {0, 0};
        g_nPenDownTime[seq][p] = 0;
        g_nRoverBufNum[seq][p] = 0;
    }
    ClearIRQueue();
    std::memset(g_pEMLastPos, 0, sizeof(g_pEMLastPos));
    std::memset(g_nEMLastTime, 0, sizeof(g_nEMLastTime));
    g_nEMStartFlag = 0;
    g_nWorkPenID = 0;
    g_nCalEndTime[seq] = 0;
    g_nPointCount[seq] = 0;
}
