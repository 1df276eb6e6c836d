// The whiteboard-application link as the pipeline sees it: whether the
// application is attached, its start, and the operations that reach it by
// window messages or, with COMMON/usesocket 1, as frames of the TCP server.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/cal_point.h"

// Messages to the application.
enum AppLinkMessage : unsigned {
    APP_MSG_COMMAND = 0x591,    // notices of the driver; commands of the application
    APP_MSG_BUTTON = 0x592,     // a board or hotkey button
    APP_MSG_PEN = 0x593,        // a pen that does not drive the mouse
    APP_MSG_KEY_DOWN = 0x5F4,   // customised keys
    APP_MSG_KEY_UP = 0x5F5,     //
    APP_MSG_BOARD_COMM = 0x630, // application: registration and query
    APP_MSG_DUALPENCHK = 0x636, // application: dual-pen query
    APP_MSG_MAIN_PEN = 0x63B,   // partner edition: the main pen switched
    APP_MSG_OTHER_PEN = 0x644,  // partner edition: a pen that is not the main pen
    APP_MSG_DUAL_PEN = 0x645,   // dual-pen state
    APP_MSG_COPY_DATA = 0x4A,   // NFC text
};

// Application states (g_nAppState). The special states carry the number of
// the pen kind or special-status request that enters them (eraser 6, rover 8,
// brush 11; 14 and 15 as requested).
enum : int {
    APP_STATE_NORMAL = 3,
    APP_STATE_ERASER = 6,
    APP_STATE_ROVER = 8,
    APP_STATE_BRUSH = 11,
};

// Requests of APP_EnterSpecialStatus; 14 and 15 enter the special states of
// the same numbers.
enum : int {
    APP_SPECIAL_EM_WINDOW = 5,
    APP_SPECIAL_ERASER_ON = 6,
    APP_SPECIAL_ERASER_OFF = 7,
    APP_SPECIAL_ROVER_ON = 8,
    APP_SPECIAL_ROVER_OFF = 9,
    APP_SPECIAL_PEN_COLOUR = 10,
    APP_SPECIAL_IR_SENSOR = 16, // a composite board's IR sensor won
    APP_SPECIAL_EM_SENSOR = 17, // a composite board's EM pen won
};

// The atomics below are set by the application's commands (window messages on
// the UI thread, frames on the TCP server's thread) while readers run the
// pipeline; each is a lone setting, so no ordering beyond its own is needed.
extern std::atomic<long long> g_hAppWnd;
extern std::atomic<int> g_nAppRunning;   // written by the server thread in TCP mode
extern int g_nAppState;                  // APP_STATE_*, or special state 14 or 15
extern std::atomic<int> g_nAppSensorSel; // composite boards: 2 both sensors (written by the link, read by readers)
extern std::atomic<int> g_nRoverMode;    // 1 the driver pans, 0 the application does
extern std::atomic<int> g_nEnableTouch;
extern std::atomic<int> g_nSendMainPenToApp; // 1: the main pen is also reported as a pen message
extern std::atomic<int> g_nAppPenCoordMode;  // 1: other pens in pixels and every multi-touch id
extern int g_nPreParm;                       // last pen colour parameter sent as a message; -1 none
extern int g_nPreParm2;                      // last pen colour sent as a frame; -1 none
extern std::atomic<int> g_nDualPenNoticeSent;
extern int g_nKZRPen1Down;
extern int g_nKZROtherDown;
extern int g_nKZRMainPen;               // partner edition: the main pen last announced (1 before any)
extern std::atomic<int> g_gui_nPenMode; // 1 single pen, 2 double pen

// 1 when the application is attached, else 0.
int IsAppRuning();
inline bool IsAppRunning()
{
    return IsAppRuning() == 1;
}
int APP_Start(int type);
void NFCStartApp(const char *text);
void WinApp_ConnectedChanged(int connected);

void APP_SwitchToPen(int seq, int absX, int absY);
void WinAPP_SwitchToPen(int seq, int mtID, int absX, int absY);
void WinAPP_SwitchToPen_MT(int seq, int mtID, int x, int y);
void APP_EnterSpecialStatus(int seq, int state, int preParm);
void WinAPP_EnterSpecialStatus(int seq, int state, int preParm);
void APP_SendPenSignal(int comNo, int penID, int penType, int absX, int absY, int parm1, int parm2);
void WinAPP_SendPenSignal(int comNo, int penID, int penType, int absX, int absY, int parm1, int parm2);
void APP_SendButtonToApp(int comNo, int penID, int penType, int solutionID, int keyNo, int posFlag, int pixX, int pixY);
void WinAPP_SendButtonToApp(int comNo, int penID, int penType, int solutionID, int keyNo, int posFlag, int pixX,
                            int pixY);
// The last position of the pen in pixels; false when there is none.
bool WinAPP_ProcessDualModePoint(int seq, int state, int penID, CALPOINT *out);

void KZR_SetPenNoSignal(int seq, int penID, int noSignal, int penType, int absX, int absY);
void KZR_SendMsgToApp(int msg, int wParam, int lParam);
// Partner edition (manufacturer 10 with the OEM software switch).
bool PartnerEdition();
// Partner edition: tells the application when the main pen becomes pen 1
// or another pen than the one it last heard of.
void KZR_AnnounceMainPen(int penID);
void KZR_PostMsgToApp(int pen, int msg, int wParam, int x, int y);

// Posts a pen message (0x593) to the attached application.
void APP_PostPenMessage(std::int64_t wParam, std::int64_t lParam);

// x:y in one parameter: x in the high 16 bits, y in the low ones, each half
// cut to 16 bits so a negative coordinate cannot spill into the other.
inline std::int64_t PackXY(int x, int y)
{
    return (static_cast<std::int64_t>(x & 0xFFFF) << 16) | (y & 0xFFFF);
}
// The button message's lParam: (penID * 1000 + key) * 10000 + y, with y kept
// within its four decimal places so it cannot change the key.
std::int64_t PackButton(int penID, int key, int pixY);
