// Requests of the user interface to the boards' reader threads.
//
// The user-interface thread stores a request's record, then raises its word
// (release); the reader thread that serves it reads the word (acquire), then
// the record, carries the request out on its own device and stores the
// outcome in the word once. The user interface polls the word with the
// matching _Status function.
//
// Requests that write to one board's flash (calibration write-back,
// automatic calibration, sleep intervals, increment record, capacitive LMD)
// name their board: the pool slot the user interface works on is turned into
// the board's connection number when the request is raised, and only that
// board's reader takes it. When that board leaves the pool before its request
// is served, the request reports failure.
#pragma once

#include <atomic>

#include "boardcomm/flash_records.h"
#include "foundation/connect_info.h"

// Request words and their records.
extern std::atomic<int> g_com_nSetAutoCaliStatus; // 0 idle/done, 1 pending, -1 failed
extern AUTOCALIPARAM g_com_stAutoCaliParam;
extern std::atomic<int> g_com_nSetSleepStatus; // 0 idle/done, 1 pending, else the failure code
extern SLEEPINTERVAL g_com_stSleepInterval;
extern std::atomic<int> g_com_nSetIncrStatus; // 0 idle/done, 1 pending, -1 failed
extern INCRINFO g_com_stIncrInfo;
extern std::atomic<int> g_com_nCapSetLMDStatus; // 0 idle/taken, 1..3 pending command, -1 board gone
extern std::atomic<int> g_com_nCapSetLMDValue;
extern std::atomic<int> g_com_nIRHIDPenStatus;     // -1 idle, 0/1 the pen state to send
extern std::atomic<int> g_com_nIRResponseRate;     // -1 idle
extern std::atomic<int> g_com_nIREquableRate;      // -1 idle
extern std::atomic<int> g_com_nPSThresholdRequest; // 0 idle, 1 pending
extern std::atomic<int> g_com_nPSThreshold;
extern std::atomic<int> g_com_nMultiCalibrate;
extern std::atomic<int> g_com_nIRMultTestResetAvg;
extern std::atomic<int> g_com_nIRMultConnStatus;

// The board-directed requests, for the serving side.
enum DevRequestKind : int {
    DEVREQ_AUTOCALI = 0,
    DEVREQ_SLEEP,
    DEVREQ_INCR,
    DEVREQ_CAPLMD,
    DEVREQ_KIND_NUM,
};

// Connection number the pending request of this kind is aimed at (0 none).
int DevReq_Target(DevRequestKind kind);
// The reader thread of board comNo asks whether a pending request of this
// kind is its own to serve; it then reads the request's record and, when
// done, stores the outcome with DevReq_Done. A request aimed at another
// board is left alone.
bool DevReq_IsMine(DevRequestKind kind, int comNo);
// Stores the outcome of board comNo's request; a request raised meanwhile
// for another board is left pending for that board.
void DevReq_Done(DevRequestKind kind, int comNo, int outcome);

// Calibration write-back of a pool slot.
int SaveHIDCalibrateInfoToFlash_Start(int seq);
int SaveHIDCalibrateInfoToFlash_Status(int seq);
// For the slot's reader thread: true when a write-back of its board is
// pending; Done stores its outcome (0 written, -1 failed).
bool SaveHIDCalibrateInfoToFlash_IsMine(int seq, int comNo);
void SaveHIDCalibrateInfoToFlash_Done(int seq, int comNo, int outcome);

// Computes the automatic calibration of points into out and asks the board
// of pool slot seq to store it. Null points: nothing happens.
void SetAutoCalibrateInfo_Start(const CALPOINT *points, AUTOCALIPARAM *out, int seq);
int SetAutoCalibrateInfo_Status();

void SetSleepInterval_Start(const SLEEPINTERVAL *interval, int seq);
int SetSleepInterval_Status();
void GetSleepInterval(SLEEPINTERVAL *out);

// 0 raised, -1 no record or no board in that slot.
int SetIncrInfo_Start(const INCRINFO *incr, int seq);
int SetIncrInfo_Status();

// Command 1 apply, 2 save, 3 restore the default; LMD 0..255. 0 accepted,
// -1 refused or no board in that slot.
int CAPHIDAdjustLMD_Start(int cmdType, int lmd, int seq);
int CAPHIDAdjustLMD_Status();

void IRHIDSwitchPenStatus0_Start();
void IRHIDSwitchPenStatus1_Start();
// 0 stored, 1 refused (response rate above 254 or equable rate above 100).
int SetIRParamRate_Start(int responseRate, int equableRate);
// Threshold 300..3000; apply 1 asks the EM boards with pen pressure to take
// it. 0, or -1 refused.
int SetPSThreshold_Start(int threshold, int apply);
int MultiCalibrate_Start();
int MultiCalibrate_Stop();
void IRMULTDeviceTest_ResetAvg();
int *IRMULTDeviceTest_GetConnStatus(int *out);
