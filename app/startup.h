// Start-up of the program, callable from tests without the executable's main.
#pragma once

#include "foundation/user_notice.h"

class QApplication;
class QObject;

// Runs the start-up sequence up to the event loop. Returns true when the
// program is resident (the caller runs the event loop); false with the exit
// code in *exitCode when it must end (-1: no usable configuration, 0: another
// instance runs).
bool TavimoStart(QApplication &app, int *exitCode);

// Start-up and, once resident, the event loop. Returns the exit code.
int TavimoMain(QApplication &app);

// Whether start-up scans for boards and serves the whiteboard application:
// not in the multi-IR frame test nor as the light-tube test tool, and only
// when connecting is configured.
bool StartupScans(int multiIRTest, int needConnect, int lightTest = 0);

// Whether start-up runs in the factory's burning mode (COMMON/writeflash 1 in
// the user's file, outside the multi-IR frame test): the burning entry's
// tool opens, nothing scans, and the tray keeps the burning entry.
bool StartupBurnMode(int writeFlash, int multiIRTest);

// Hands notices for the user to the shell's pop-up: queued to `window`'s
// thread, their texts joined under the warning title.
UserNoticeSink PopUpNoticeSink(QObject *window);
