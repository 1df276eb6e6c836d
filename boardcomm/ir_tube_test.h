// The light-tube fixture: a HID device of the multi-point frame family with a
// motor that turns a single IR tube step by step in front of a reference
// tube. The test window switches its mode, turns the motor back, runs a
// measurement and stops it; two worker threads follow the fixture's reports
// (one while the motor resets, one while a measurement runs).
#pragma once

#include <atomic>
#include <map>
#include <mutex>

// The fixture's device path; found once, cleared by IRTubeDevTest_Stop.
extern char g_com_szIRTubeDevName[256];
// 1 stops both fixture threads; 0 while one runs.
extern std::atomic<int> g_com_nIRTubeStop;
// The mode last sent: 1 scales values by the sender gain, 0 by the receiver
// gain, other values leave them raw.
extern std::atomic<int> g_com_nIRTubeTestMode;
// The fixture's gains, 1.0 when they cannot be read or are unusable.
extern float g_com_fIRTubeSndGain;
extern float g_com_fIRTubeRcvGain;
extern float g_com_fIRTubeStdSndGain;
extern float g_com_fIRTubeStdRcvGain;
// Rotate count reached during a motor reset.
extern std::atomic<int> g_ulIrTubeResetCurRotateNum;
// Rotate index → light value of the running measurement. Written by the
// measurement thread: hold g_mutexIrTubeValues for every access.
extern std::map<int, int> g_mapIrTubeRotateNumAndValue;
extern std::mutex g_mutexIrTubeValues;
// Sender currents of the tube under test and of the reference, as reported.
extern std::atomic<int> g_com_nTubeTestSnd;
extern std::atomic<int> g_com_nTubeStdSnd;
// Centre step of the last end-of-run report.
extern std::atomic<int> g_com_nTubeCenterStep;
// 1 once the running measurement's end report has arrived (so its centre
// step belongs to it); cleared when a measurement starts or stops.
extern std::atomic<int> g_com_nIRTubeRunEnded;

// Step counts a measurement accepts (magnitude): below 30 the evaluation
// has too few samples; the fixture turns a half circle in 1320 steps.
constexpr int IRTUBE_MIN_STEPS = 30;
constexpr int IRTUBE_MAX_STEPS = 1320;
// Values one value report carries at most (64-byte report, 5 header bytes).
constexpr int IRTUBE_MAX_PACKET_VALUES = 29;
// The largest gain magnitude taken from the fixture: a 16-bit sample times
// the gain must stay a plain integer with room for the plot's arithmetic.
constexpr float IRTUBE_MAX_GAIN = 1000.0f;

// True for a gain that can scale samples (finite, magnitude at most
// IRTUBE_MAX_GAIN).
bool IRTube_GainUsable(float gain);
// The stored value of one raw sample under the mode and gains.
int IRTube_ScaleValue(int raw, int mode, float sndGain, float rcvGain);
// A copy of the sample map taken under its lock.
std::map<int, int> IRTube_Values();

class HIDDevice;

// Takes the first HID device found as the fixture: 0 when it is one, else 1
// (and no path is kept).
int IRTubeSearchDev();
// Writes report id `reportId` with the command bytes (at most 10) and reads
// the echo: 0 for 06 + the command's first byte, 1 otherwise.
int IRTubeDevSndCmd(HIDDevice *device, int reportId, const unsigned char *cmd, int cmdLen);
// 0 when the fixture answers the handshake with work mode `expect`.
int IRTubeDevHandshake(HIDDevice *device, int expect);
int IRTubeDevTestSwitchMode_Start(int mode);
// Turns the motor by `steps` (sign = direction) and follows it with the
// reset thread: 0 when the thread runs, 1 on failure.
int IRTubeTestMotor_Reset(int steps);
// Starts a measurement: 0 when the measurement thread runs, 1 on failure.
// The gains are copied to the four out arguments.
int IRTubeDevTest_Start(int scanCircle, int stepNum, int sampleCircle, int lightType, float *sndGain, float *rcvGain,
                        float *stdSndGain, float *stdRcvGain);
// 0 stopped; 1 when the fixture cannot be found or opened.
int IRTubeDevTest_Stop();
// The worker threads (argument: the target rotate count for the reset).
unsigned IRTubeDevRst_ThreadFn(void *arg);
unsigned IRTubeDevTst_ThreadFn(void *arg);
// True while a fixture thread runs.
bool IRTube_ThreadRunning();
