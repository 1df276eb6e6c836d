// Start-up of the program, callable from tests without the executable's main.
#pragma once

class QApplication;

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
