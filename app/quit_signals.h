// SIGTERM and SIGINT end the program through its quit sequence: a desktop
// session ends tray programs with SIGTERM at log-out, and the settings must
// not be lost. The handler only writes a byte into a pipe; the event loop
// reads it and runs the quit on the user-interface thread.
#pragma once

#include <functional>

class QObject;

// Installs the handlers early in start-up: until ConnectQuitSignals, a
// signal ends the program at once (exit code 128 + the signal), since
// start-up has nothing to save. false when that failed.
bool PrepareQuitSignals();
// From now on a signal goes through the pipe: onQuit runs in the event loop
// of the calling (user-interface) thread, once for each batch received.
void ConnectQuitSignals(QObject *context, std::function<void()> onQuit);
