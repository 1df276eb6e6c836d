// Loading serverconfig.dat into the configuration globals.
#pragma once

#include <QString>

class IniFile;

// Services of other layers that loading drives and that do not exist in
// this build yet; their owners install them at start-up. An empty entry is
// skipped.
struct ConfigLoadHooks {
    // Hands the pressure threshold to the board readers (accepted 300..3000).
    void (*setPSThreshold)(int threshold, int) = nullptr;
    // Switch the TUIO output on towards host:port, or off, as the TUIO
    // section says.
    int (*tuioStart)(const char *host, int port) = nullptr;
    int (*tuioStop)() = nullptr;
};
void SetConfigLoadHooks(const ConfigLoadHooks &hooks);
const ConfigLoadHooks &GetConfigLoadHooks();

// Runs the section reader of that number (0 COMMON ... 28 Projector) on an
// open file; unknown numbers do nothing.
void ReadConfigSection(const IniFile &ini, int number);

// The start-up load: checks the default file's and the user file's versions
// against the driver version, replaces the user's folder (after a dated
// backup) when it belongs to another version, then loads the user file.
// -1 when the default file belongs to another version (start-up must end).
int ReadCfgValue();

// A configuration version belongs to this driver only when the texts are
// equal, case included.
bool ConfigVersionMatches(const char *fileVersion, const char *driverVersion);

// Loads the program's default file into the globals (the ScreenResolution
// list keeps its values). -1 when the default file does not exist.
int ReadDefaultCfgValue();

// Copies the files of the default folder that exist in the configuration
// folder into a dated folder inside it and puts its path into backupPath
// (left empty when nothing would be replaced). false, with the reason in why,
// when the copy failed; then no backup folder is left.
bool BackupReplacedConfig(const QString &defaultDir, const QString &configDir, QString *backupPath,
                          QString *why = nullptr);
