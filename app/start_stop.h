// The order in which the program brings its subsystems up and down: the
// start-up initialisation of the user-interface globals, the start of the
// pointer layer and the device side, and their stop.
#pragma once

#include <atomic>

class QMessageBox;

// Shared message boxes without parent, deleted on quit. Reach them through
// the calls below, which make each when it is first wanted.
extern QMessageBox *g_gui_updateMsgBox;
extern QMessageBox *g_gui_aboutMsgBox;
extern QMessageBox *g_gui_warningBox;

// The shared boxes (the update offer, About, warnings). GuiInit provides them,
// but each is made the first time it is asked for: a run that shows none pays
// nothing for them. Null before GuiInit, after DeleteMessageBoxes, and without
// the widget application (then "g_gui_...Box == NULL" is logged). A box a
// test sets in the global is handed out as it is. User-interface thread only.
QMessageBox *UpdateMsgBox();
QMessageBox *AboutMsgBox();
QMessageBox *WarningBox();
// Deletes the boxes and clears the globals; none is made again until the next
// GuiInit.
void DeleteMessageBoxes();

// 1 while the device scan and the application server run.
extern std::atomic<int> g_gui_nIsScanning;

// The previous executable the online updater leaves in the program folder.
extern const char *const kOldExecutableName; // "old_tavimo.exe"

// Hands the configuration loader the services of the layers above it that a
// load drives (the TUIO output). GuiInit does it first, so it is in place
// before serverconfig.dat is read.
void InstallConfigLoadHooks();

// Writes the driver version into ClientUpdate.xml, reads the language and the
// debug level, follows the locale when asked to, refreshes the screen data,
// removes the updater's old executable and provides the shared message boxes.
void GuiInit();

void StartPubAndDevices();
// Stops the application link, the device scan and the reader threads, when
// they run.
void StopScan();
