// The program's default serverconfig.dat.
#pragma once

class IniFile;

// Writes a complete default file at path (UTF-8): every key the default file
// holds, the six zeroed calibration groups and sixteen empty presets. Clears
// g_pCalibratePoints, g_nIEEE1 and g_nIEEE2 first. 0 when written, -1 when
// the file could not be written.
int CreateDefaultConfig(const char *path);

// Puts every entry of the default file into ini, the calibration groups
// with the current points and the driver version of this build; touches no
// setting. The key set is the same whatever the globals hold.
void FillDefaultConfig(IniFile &ini);

// Writes the default file into the program's Config folder when it is
// missing; an existing file is left as it is.
void CreateDefaultConfigIfMissing();
