// System services of the driver: the system's name, whether one adapter drives
// two monitors, the screen resolution, start at log-on and a random number.
#pragma once

#include <QString>

extern QString g_strOSVersion; // the system's name and edition
extern int g_nMTSupport;       // 1 when the system takes injected touch input
extern int g_nIsWin8;          // 1 selects the contact hold-back of one old system; never here

// 0, or -1 when the system's name cannot be had.
int GetOSVersion();
// 2 when one display adapter drives two active monitors (index 0 and 1), else 0.
int GetDisplayMonitorMode();
// The result code of the change (0 success, -2 no such mode, -1 failed).
int ChangeDesktopResolution(int width, int height);
// Starts the program at log-on (enable) or no longer; 0 or -1.
int Pub_ConfigAppAutoStart(bool enable);
// 0..32767, from a generator seeded with the millisecond clock at every call.
int GetRandomNumber();
