// The TCP server through which the whiteboard application takes the board's
// input.
#pragma once

// Starts the server thread when none runs and the configuration asks for it;
// 0 in every case.
int StartSocketThread();
// Drops the queued frames and stops the server thread, waiting for it.
void EndSocketThread();
