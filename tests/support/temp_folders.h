// A temporary program folder (with a Config folder) and data folders, set as
// the program's folders for the lifetime of the object.
#pragma once

#include <QTemporaryDir>
#include <string>

#include "foundation/folders.h"

namespace tavimo::test {

class TempFolders {
public:
    // copyShippedConfig: fill the program Config folder with the build's
    // default Config folder.
    explicit TempFolders(bool copyShippedConfig = false);
    ~TempFolders();

    std::string root() const;
    const FolderPaths &paths() const { return m_paths; }
    std::string programConfig() const { return m_paths.defaultConfigDir; }
    std::string userConfig() const; // appData/PZNDriver

    // Makes the folder `relativeToRoot` and points the configuration folder
    // (g_szConfigPath) at it until this object goes; returns its path.
    std::string useConfigFolder(const std::string &relativeToRoot = "cfg") const;

    // Writes a file (creating folders) and returns its path.
    std::string write(const std::string &relativeToRoot, const std::string &content) const;

private:
    QTemporaryDir m_dir;
    FolderPaths m_paths;
    FolderPaths m_previous;
    char m_savedConfigPath[CONFIG_PATH_LEN];
    int m_savedType;
    int m_savedPortable;
};

} // namespace tavimo::test
