/*
 * Points the program's folder globals at a fresh temporary tree for one object's lifetime: the
 * constructor saves the current folder paths, configuration path, path type and portable flag,
 * then installs paths under the temporary root, and the destructor puts each saved value back.
 * useConfigFolder and write build on root(), so what they make is removed along with the temporary
 * folder.
 */
#include "support/temp_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "foundation/debug_log.h"

namespace tavimo::test {

TempFolders::TempFolders(bool copyShippedConfig)
{
    // Saved before any global changes, so the destructor restores the caller's state rather than
    // this object's.
    m_previous = GetFolderPaths();
    memcpy(m_savedConfigPath, g_szConfigPath, sizeof m_savedConfigPath);
    m_savedType = g_nConfigPathType;
    m_savedPortable = g_nPortable;

    const std::string r = root();
    m_paths.programDir = r + "/prog";
    m_paths.defaultConfigDir = r + "/prog/Config";
    m_paths.programLogDir = r + "/prog/log";
    m_paths.appDataDir = r + "/data";
    m_paths.runtimeDir = r + "/run";
    // Only the Config and run folders are created here; the log and data paths are set but not
    // made.
    QDir().mkpath(QString::fromStdString(m_paths.defaultConfigDir));
    QDir().mkpath(QString::fromStdString(m_paths.runtimeDir));
    if (copyShippedConfig)
        CopyDirTree(std::string(TAVIMO_BUILD_DIR) + "/Config", m_paths.defaultConfigDir, true);
    SetFolderPaths(m_paths);
    snprintf(g_szExeDir, sizeof g_szExeDir, "%s", m_paths.programDir.c_str());
    // The configuration path stays empty until useConfigFolder sets one.
    g_szConfigPath[0] = '\0';
    g_nConfigPathType = 0;
    g_nPortable = 0;
}

TempFolders::~TempFolders()
{
    ResetLogRun();
    SetFolderPaths(m_previous);
    memcpy(g_szConfigPath, m_savedConfigPath, sizeof m_savedConfigPath);
    g_nConfigPathType = m_savedType;
    g_nPortable = m_savedPortable;
}

std::string TempFolders::root() const
{
    return m_dir.path().toStdString();
}

std::string TempFolders::userConfig() const
{
    return m_paths.appDataDir + "/" + kUserConfigFolderName;
}

std::string TempFolders::useConfigFolder(const std::string &rel) const
{
    const std::string dir = root() + "/" + rel;
    QDir().mkpath(QString::fromStdString(dir));
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", dir.c_str());
    return dir;
}

std::string TempFolders::write(const std::string &rel, const std::string &content) const
{
    const QString path = QString::fromStdString(root() + "/" + rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content.data(), static_cast<qint64>(content.size()));
    return path.toStdString();
}

} // namespace tavimo::test
