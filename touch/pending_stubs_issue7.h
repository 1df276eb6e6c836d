// Stand-ins for what the output stage uses of the user interface and that is
// not built yet. This pair goes away when they land.
#pragma once

// 1 while a tool opened from the tray is on screen.
extern int g_gui_bToolDlgOpen;
