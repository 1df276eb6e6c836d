// Switches the driver's TUIO output on and off.
#pragma once

// Starts the global TUIO server towards host:port. -1 for a missing host, or a
// port outside 1..65535 (the server is then left as it was); otherwise 0. A
// server already running keeps its target until TUIO_Stop.
int TUIO_Start(const char *host, int port);

// Stops the global TUIO server (it announces an empty set); 0.
int TUIO_Stop();
