// Program and configuration folders.
//
// Every path the program derives (shipped Config folder, per-user data,
// runtime files) comes from one FolderPaths object, which tests point at
// temporary folders.
#pragma once

#include <string>

struct FolderPaths {
    std::string programDir;       // folder of the executable (g_szExeDir)
    std::string defaultConfigDir; // the program's shipped default "Config" folder
    std::string programLogDir;    // "log" beside the program: portable and fall-back logs
    std::string appDataDir;       // stands in for the common application-data folder
    std::string runtimeDir;       // single-instance lock and message endpoints
};

// The folders of an installed or built program, from the executable's folder
// and the XDG environment.
FolderPaths DefaultFolderPaths(const std::string &programDir);

FolderPaths GetFolderPaths();
void SetFolderPaths(const FolderPaths &paths);

std::string ProgramConfigDir(); // GetFolderPaths().defaultConfigDir
std::string ProgramLogDir();    // GetFolderPaths().programLogDir

constexpr int CONFIG_PATH_LEN = 300;
constexpr int EXE_DIR_LEN = 1024;

extern char g_szExeDir[EXE_DIR_LEN];
extern char g_szConfigPath[CONFIG_PATH_LEN];
extern int g_nConfigPathType; // 1 configpos.dat, 2 application-data folder, 3 program Config
extern int g_nPortable;

// Name of the per-user configuration folder inside the application-data folder.
extern const char *const kUserConfigFolderName; // "PZNDriver"

// Selects the local 8-bit codec and fills g_szExeDir from the folder paths.
void InitAppDir();

// Writes the configuration folder into buffer (at least 300 characters) and
// returns 1 (configpos.dat), 2 (application-data folder) or 3 (program Config).
int GetConfigDirPath(char *buffer);

// COMMON/portable of the program's default serverconfig.dat: the choice of
// the configuration folder that start-up reads (0 when the key is missing).
int ReadPortableChoice();
// Stores that choice in the default file, for the next start. 0, or -1 when
// the file is missing or could not be written.
int SavePortableChoice(int portable);

// Fixes g_szConfigPath for the run, filling a new folder from the default
// Config folder. 0 on success, -1 on failure.
int Pub_GetUserDataPath();

// Copies every file of source into target (folders recursively); each file
// arrives whole or not at all. false, with the reason in why, when a copy
// failed; files copied before it stay.
bool CopyDirTree(const std::string &source, const std::string &target, bool overwrite, std::string *why = nullptr);

// Makes the folder's files private to the user (0600); 0 or -1.
int SetFilesPermission(const std::string &folder);

// Nothing is hidden on Linux; kept so every writer keeps its call sites.
int ConfigDirHideSet(const char *path, int mode);

// Removes leading and trailing bytes <= 32 in place.
void TrimString(char *text);
