// Start-up services of the foundation: the single running instance and the
// screens.
#pragma once

extern int g_nScreenCount;
extern int g_gui_nPriScreenIndex;

// 0 when this is the only running instance (it stays marked as running for
// the life of the process); 1 when the program must quit.
int check_app_run();

// Number of screens and the index of the primary one.
void GetScreenInfo();
