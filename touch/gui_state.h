// User-interface state that the output stage reads from the device threads.
#pragma once

#include <atomic>

// 1 while a tool opened from the tray is on screen; the tools clear it when
// they close.
extern std::atomic<int> g_gui_bToolDlgOpen;
