// The output stage after the pointer pipeline, in its first, smallest form:
// multi-touch ids, plain-mouse injection, the pen-up entry, the IR and EM
// mouse emulation of contacts and lifts, the application link calls the
// pipeline makes, and the hotkey hit test hook. Press-and-hold, double
// clicks, the rover gestures, native touch, hotkey keys and the full
// application protocol come with the complete output stage.
#pragma once

#include "foundation/cal_point.h"

// Multi-touch ids per slot and pen (1..29, 0 none) and their use flags.
extern int g_nMTPenID[8][30];
extern int g_nMTIDUsed[30];
int MT_AllocPenID(int seq, int penID);
void MT_FreePenID(int seq, int penID);
int MT_FindPenByContact(int mtID);
void MT_ClearAll();

// Injection mode state: 0 not tried, 1 touch device ready, 2 plain mouse.
extern int g_nIsMTOK;
extern int g_nLeftDown;
void InitMT();
void SimulateMouseDown(int flag, int comNo, int absX, int absY);
void SimulateMouseUp(int flag, int comNo, int absX, int absY);
void SimulateMouseMove(int comNo, int absX, int absY);
// Absolute position of a board to virtual-desktop pixels; false for a board
// not in the pool.
bool AbsToPixel(int comNo, int absX, int absY, int *px, int *py);

// Application link state and calls.
extern long long g_hAppWnd;
extern int g_nAppRunning;
extern int g_nAppState;       // 3 normal, 8 rover, ...
extern int g_nAppSensorSel;   // composite boards: 2 both sensors
extern int g_nRoverMode;
extern int g_nEnableTouch;
bool IsAppRunning();
int APP_Start(int type);
void WinApp_ConnectedChanged(int connected);
void APP_SwitchToPen(int seq, int absX, int absY);
void APP_EnterSpecialStatus(int seq, int state, int preParm);
void APP_SendPenSignal(int comNo, int penID, int penType, int absX, int absY, int parm1, int parm2);
void KZR_SetPenNoSignal(int seq, int penID, int noSignal, int penType, int absX, int absY);

// Pen-up and mouse emulation.
void Pub_PenLeftBoard(int comNo, int penID, int leftType, int position);
void ProcessIRData(int comNo, int penID, int penType, int x, int y, int parm1, int parm2, int parm3, int parm4);
void ProcessEMData(int comNo, int penID, int penType, int x, int y, int parm1, int parm2, int parm3, int parm4);
int Pub_GetPenNum(int seq);

// Hotkey strips: 1 when the raw point lies on a strip of the slot (then
// side, key and the key's absolute position are set), else 0.
struct HOTKEYHIT {
    int side;      // 0 left, 1 right, 2 level
    int key;
    int across;
    int along;
    CALPOINT keyPos;
};
int HotkeyHitTest(int seq, int x, int y, HOTKEYHIT *hit);
void Pub_ProcessKeyPress(int comNo, int penID, int penType, int key, int side, int across, int along, int keyX,
                         int keyY);
// The pending hotkey key (-1 none).
extern int g_nPreButtonNo;
