// SIGTERM and SIGINT end the program through its quit sequence: a desktop
// session ends tray programs with SIGTERM at log-out, and the settings must
// not be lost. The handler only writes a byte into a pipe; the event loop
// reads it and runs the quit on the user-interface thread.
#pragma once

#include <functional>

class QObject;

// Installs the handlers early in start-up: a signal that comes before the
// event loop runs waits in the pipe. false when that failed.
bool PrepareQuitSignals();
// onQuit runs in the event loop of the calling (user-interface) thread, once
// for each batch of signals received.
void ConnectQuitSignals(QObject *context, std::function<void()> onQuit);
