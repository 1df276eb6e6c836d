// Services the start-up sequence calls: language and debug level, the single
// running instance, the screens, and starting and stopping the device side.
#pragma once

#include <atomic>

class QMessageBox;

// Shared message boxes without parent, created by GuiInit and deleted on quit.
extern QMessageBox *g_gui_updateMsgBox;
extern QMessageBox *g_gui_aboutMsgBox;
extern QMessageBox *g_gui_warningBox;

extern int g_nScreenCount;
extern int g_gui_nPriScreenIndex;
// 1 while the device scan and the application server run.
extern std::atomic<int> g_gui_nIsScanning;

// The previous executable the online updater leaves in the program folder.
extern const char *const kOldExecutableName; // "old_tavimo.exe"

// Writes the driver version into ClientUpdate.xml, reads the language and the
// debug level, follows the locale when asked to, refreshes the screen data,
// removes the updater's old executable and creates the shared message boxes.
void GuiInit();

// 0 when this is the only running instance (it stays marked as running for
// the life of the process); 1 when the program must quit.
int check_app_run();

// Number of screens and the index of the primary one.
void GetScreenInfo();

void StartPubAndDevices();
// Stops the application link, the device scan and the reader threads, when
// they run.
void StopScan();
