// The About text kept in about.dat of the configuration folder, and the log
// package mailed by the remote diagnosis.
#pragma once

#include <QString>

#include "foundation/folders.h"

// Copies the text of about.dat into the log.
void AboutDatToLog();
// The text of about.dat; empty when the file is missing or unreadable.
QString GetAboutData();

// The folder the last log package was built in (the log folder).
extern char g_szLogPackageDir[CONFIG_PATH_LEN];

// Packs the three channel logs of the log folder into debug.zip there,
// replacing an older package. A log file that does not exist is left out.
// 0 success; -4 the log folder cannot be made; -6 the package could not be
// written whole (no debug.zip is left behind then).
int MakeLogPackage();
