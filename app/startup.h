// Start-up of the program, callable from tests without the executable's main.
#pragma once

class QApplication;

// Runs the start-up sequence and, once the program is resident, its event
// loop. Returns the process exit code.
int TavimoMain(QApplication &app);
