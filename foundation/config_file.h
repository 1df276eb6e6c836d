// Paths of the two serverconfig.dat copies and the common way a
// configuration file is written out.
#pragma once

#include <QString>
#include <string>

class IniFile;

// The user's copy: g_szConfigPath + "/serverconfig.dat".
std::string UserConfigFile();
// The program's default copy in its shipped Config folder.
std::string DefaultConfigFile();

// Writes the document atomically with the configuration folder visible, and
// keeps the file private to the user (it holds stored passwords). false when
// the file could not be written.
bool CommitConfigFile(IniFile &ini);
