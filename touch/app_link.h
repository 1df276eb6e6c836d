// The calls of the whiteboard-application link that the pipeline and the
// output stage make, in message mode: the least of the link the touch core
// needs until the whole link is built.
#pragma once

#include <atomic>
#include <cstdint>

extern long long g_hAppWnd;
extern int g_nAppRunning;
extern int g_nAppState;                  // 3 normal, 6/8 special states (8 rover), 11 brush
extern std::atomic<int> g_nAppSensorSel; // composite boards: 2 both sensors (written by the link, read by readers)
extern int g_nRoverMode;                 // 1 the driver pans, 0 the application does
extern int g_nEnableTouch;
extern int g_nSendMainPenToApp; // 1: the main pen is also reported as a pen message
extern int g_nPreParm;

// 1 when the application is attached, else 0.
int IsAppRuning();
inline bool IsAppRunning()
{
    return IsAppRuning() == 1;
}
int APP_Start(int type);
void WinApp_ConnectedChanged(int connected);
void APP_SwitchToPen(int seq, int absX, int absY);
void WinAPP_SwitchToPen_MT(int seq, int mtID, int x, int y);
void APP_EnterSpecialStatus(int seq, int state, int preParm);
void APP_SendPenSignal(int comNo, int penID, int penType, int absX, int absY, int parm1, int parm2);
void APP_SendButtonToApp(int comNo, int penID, int penType, int solutionID, int keyNo, int posFlag, int pixX, int pixY);
void KZR_SetPenNoSignal(int seq, int penID, int noSignal, int penType, int absX, int absY);
// Posts a pen message (0x593) to the attached application.
void APP_PostPenMessage(std::int64_t wParam, std::int64_t lParam);
