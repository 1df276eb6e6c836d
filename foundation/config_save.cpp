/*
 * Writes the configuration globals into the existing user serverconfig.dat through the section
 * writers, then commits the file in one step, logging each failure.
 */
#include "foundation/config_save.h"

#include <QFileInfo>

#include "foundation/config_file.h"
#include "foundation/config_keys.h"
#include "foundation/debug_log.h"
#include "foundation/ini_file.h"

int SaveConfigToFile()
{
    const std::string path = UserConfigFile();
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        WriteDebugLog(LOG_GUI, "SaveConfigToFile", LOG_LEVEL_NOTICE, "%s not exits", path.c_str());
        return -1;
    }
    IniFile ini(QString::fromStdString(path), IniFile::Codec::System);
    // The order list ends at a null entry; every writer works on the one open IniFile, and nothing
    // reaches the disk before CommitConfigFile.
    for (const char *const *section = kSectionWriterOrder; *section; ++section)
        WriteKeysOfSection(ini, *section, kSectionWriter);
    if (!CommitConfigFile(ini)) {
        WriteDebugLog(LOG_GUI, "SaveConfigToFile", LOG_LEVEL_WARNING, "cannot write %s", path.c_str());
        return -1;
    }
    return 0;
}
