// Desktop input made from the pipeline's decisions: multi-touch ids for every
// pen, the binding of the multi-touch / virtual-mouse library, the mouse of
// the main pen in the three injection modes, and the key strokes of hotkey
// functions.
#pragma once

#include <atomic>
#include <cstdint>

#include "touch/connect_pool.h"

// Multi-touch ids per slot and pen (1..29, 0 none) and their use flags.
extern int g_nMTPenID[8][30];
extern int g_nMTIDUsed[30];
int MT_AllocPenID(int seq, int penID);
void MT_FreePenID(int seq, int penID);
int MT_FindPenByContact(int mtID);
void MT_ClearAll();

// Library binding: 0 not tried, 1 loaded and initialised, 2 plain mode.
// The scan thread binds the library (InitMT) while readers inject: 1 is
// stored with release once g_stTouchCalls is filled, and a reader that reads
// 1 with acquire (MTReady) may call through g_stTouchCalls.
extern std::atomic<int> g_nIsMTOK;
inline bool MTReady()
{
    return g_nIsMTOK.load(std::memory_order_acquire) == 1;
}
void InitMT();
void VirtualMouseDown();
// Unbinds the library (the program's end and tests).
void UninitMT();

// The three modes; each mouse operation picks one per call.
enum class InjectMode { Plain, VirtualMouse, NativeTouch };
InjectMode InjectModeFor(int seq);

// Mouse state: one cursor for all boards.
extern int g_nLeftDown;
extern int g_nLastRelX;
extern int g_nLastRelY;

// Native-touch state per multi-touch id.
extern int g_nMTDownFlag[30];
extern int g_nMTWorkPenID;
constexpr int MT_QUEUE_DEPTH = 20;
extern int g_nMTPending[30];
extern int g_nMTQueueCount[30];
extern int g_nMTQueueX[30][MT_QUEUE_DEPTH];
extern int g_nMTQueueY[30][MT_QUEUE_DEPTH];
extern std::int64_t g_nMTLastUpTime;
extern int g_nMTLastUpID;
// Clears the mouse and native-touch state (pipeline start).
void ResetInjectionState();

// Absolute position (0..ABS_COORD_MAX) of a board to virtual-desktop pixels; false
// for a board not in the pool.
bool AbsToPixel(int comNo, int absX, int absY, int *px, int *py);

void SimulateMouseDown(int flag, int comNo, int absX, int absY);
void SimulateMouseUp(int flag, int comNo, int absX, int absY);
void SimulateMouseMove(int comNo, int absX, int absY);
// SimulateMouseMove with the board's slot and its report copy already known
// (rb null: read from the pool).
void SimulateMouseMoveFor(int seq, const CConnectPool::ReportBoard *rb, int comNo, int absX, int absY);
void SimulateMouseDClick(int flag, int comNo, int absX, int absY);
void SimulateMouseRight(int flag, int comNo, int absX, int absY);
void SimulateMouseWheel(int delta);
void SimulateMiddleClick(int data);
void SimulateMiddleUp(int data);
void MT_MouseDown(int seq, int penID, int x, int y);
void MT_MouseUp(int seq, int penID);

// Key strokes: a combination of virtual keys, pressed in order and released
// in the same order.
void SimulateKeyCombination(const int *keys, int count);
void SimulateFunctionKey(int comNo, int functionID);
void VantrelSimulateKeyPress(unsigned functionID);
void LumetraSimulateKeyPress(unsigned functionID);
