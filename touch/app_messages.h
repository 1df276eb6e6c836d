// Messages the whiteboard application sends to the driver's main window.
// Answers go back with the reply to a sent message.
#pragma once

#include <cstdint>

// UM_WBCOMMANDMSG: a command code and its value.
void WinAPP_ProcessWinMsg(int code, int value);
// WM_BOARD_COMM: a board query or registration; the reply goes to window.
void WinAPP_ProcessWinMsg_Boardcom(int wParam, std::int64_t window);
// WM_BOARD_DUALPENCHK: the dual-pen check.
void WinAPP_ProcessWinMsg_DualPenCheck(int wParam, int lParam);

// The driver's language number for a Windows language id (code 228).
int LanguageFromWindowsId(int id);
