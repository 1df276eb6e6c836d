/*
 * Builds the paths of the two serverconfig.dat copies. CommitConfigFile shows the configuration
 * folder around the sync and, after a successful write, restricts the file to its owner.
 */
#include "foundation/config_file.h"

#include <QFile>

#include "foundation/folders.h"
#include "foundation/ini_file.h"

std::string UserConfigFile()
{
    return std::string(g_szConfigPath) + "/serverconfig.dat";
}

std::string DefaultConfigFile()
{
    return ProgramConfigDir() + "/serverconfig.dat";
}

bool CommitConfigFile(IniFile &ini)
{
    ConfigDirHideSet(g_szConfigPath, 0);
    const bool ok = ini.sync();
    if (ok)
        QFile::setPermissions(ini.path(), QFile::ReadOwner | QFile::WriteOwner);
    ConfigDirHideSet(g_szConfigPath, 1);
    return ok;
}
