// The configuration the driver runs with, written to the user-interface log
// (level 6; calibration points at level 7). Passwords are never written.
#pragma once

void PutConfigInfoToLog();
