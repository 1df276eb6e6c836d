// The calibrations kept in serverconfig.dat: the six groups by board kind
// (PointInfo0..5), the eight classroom presets (Class1..8) and the eight
// per-board presets keyed by serial number (Auto1..8).
#pragma once

class IniFile;

// Reads the six groups into g_pCalibratePoints (missing points read 0).
void ReadCalibrationGroups(const IniFile &ini);
// Writes the six groups from g_pCalibratePoints.
void WriteCalibrationGroups(IniFile &ini);

// Section readers of the presets: a non-empty name replaces the entry's name
// (cut to the field), an empty one leaves it; the 17 points are read.
void ReadBoardClassField(const IniFile &ini);
void ReadAutoClassField(const IniFile &ini);

// Writes the eight entries of a preset table under "<prefix>1".."<prefix>8"
// ("Class" or "Auto"), empty entries included.
struct CLASSCALINFO;
void WriteCalPresets(IniFile &ini, const char *prefix, const CLASSCALINFO *table);

// Writes all six groups into the INI file at path, creating it when missing.
// 0 when written, -1 for a null path or a failed write.
int ChangeCalibrateInfo(const char *path);

// Writes the eight per-board presets into the user's serverconfig.dat; a
// missing file is not created. 0 when written, -1 otherwise.
int SaveAutoCalInfo();

// Writes the six groups to the log at level 7, each line starting with prefix.
void LogCalibrationGroups(const char *functionName, const char *prefix);
