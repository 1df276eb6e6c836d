// The driver version, made from the program's build date.
#pragma once

extern int g_nDriverVersion; // (year-2000) << 16 | month << 8 | day

// The build date the program was made with, in the compiler's form "Jul  2 2015".
const char *BuildDateText();
// Replaces the build date (tests); nullptr restores the real one.
void SetBuildDateForTest(const char *date);

// Splits "Mmm dd yyyy": year - 2000, month 1..12 (unchanged for an unknown
// name), day.
void ParseBuildDate(const char *date, int *year, int *month, int *day);

// Writes "%02d.%02d.%02d" (needs 9 characters) and sets g_nDriverVersion.
void GetDriverVersion(char *text);
