// The program's default serverconfig.dat.
#pragma once

// Writes a complete default file at path (UTF-8): every key the default file
// holds, the six zeroed calibration groups and sixteen empty presets. Clears
// g_pCalibratePoints, g_nIEEE1 and g_nIEEE2 first. 0 when written, -1 when
// the file could not be written.
int CreateDefaultConfig(const char *path);

// Writes the default file into the program's Config folder when it is
// missing; an existing file is left as it is.
void CreateDefaultConfigIfMissing();
