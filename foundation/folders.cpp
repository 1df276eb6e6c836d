/*
 * Resolves the program's folders and, at start-up, the per-user configuration folder.
 * GetFolderPaths builds a FolderPaths once, under a mutex, from the executable's folder and the
 * environment; SetFolderPaths replaces it and tells the log. Pub_GetUserDataPath reads the
 * portable choice, reports a refused configpos.dat and lets GetConfigDirPath pick the folder. The
 * choice falls in order to a configpos.dat line, the shipped Config when portable, a private
 * folder under the data folder, then the shipped Config. A new folder is filled from the defaults,
 * and the result is stored in g_szConfigPath.
 */
#include "foundation/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextCodec>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/debug_log.h"
#include "foundation/guarded_file.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"
#include "foundation/user_notice.h"

char g_szExeDir[EXE_DIR_LEN] = {0};
char g_szConfigPath[CONFIG_PATH_LEN] = {0};
int g_nConfigPathType = 0;
int g_nPortable = 0;
const char *const kUserConfigFolderName = "PZNDriver";

namespace {

// Guards g_paths and g_pathsSet; GetFolderPaths returns a copy, so no caller reads the shared
// object outside the lock.
std::mutex g_pathsLock;
FolderPaths g_paths;
bool g_pathsSet = false;

std::string EnvOr(const char *name, const std::string &fallback)
{
    const char *v = getenv(name);
    // An empty variable counts as unset, so XDG_DATA_HOME="" still falls back to
    // $HOME/.local/share.
    return (v && *v) ? std::string(v) : fallback;
}

void CopyBounded(char *dst, size_t cap, const std::string &src)
{
    // snprintf cuts the text to cap - 1 bytes and always terminates it, so an over-long path is
    // shortened rather than written past the buffer.
    snprintf(dst, cap, "%s", src.c_str());
}

} // namespace

FolderPaths DefaultFolderPaths(const std::string &programDir)
{
    FolderPaths p;
    p.programDir = programDir;
    // Build tree: Config beside the binary. Installed: <prefix>/share/tavimo/Config.
    const std::string besides = programDir + "/Config";
    const std::string shared = QDir::cleanPath(QString::fromStdString(programDir + "/../share/tavimo")).toStdString();
    // The folder beside the binary wins when it exists, and also when neither exists. The shared
    // layout is chosen only when programDir/../share/tavimo/Config exists and programDir/Config
    // does not: for /usr/bin that is /usr/share/tavimo/Config, with logs in /usr/share/tavimo/log.
    if (QFileInfo(QString::fromStdString(besides)).isDir() ||
        !QFileInfo(QString::fromStdString(shared + "/Config")).isDir()) {
        p.defaultConfigDir = besides;
        p.programLogDir = programDir + "/log";
    } else {
        p.defaultConfigDir = shared + "/Config";
        p.programLogDir = shared + "/log";
    }
    const std::string home = EnvOr("HOME", "/tmp");
    p.appDataDir = EnvOr("XDG_DATA_HOME", home + "/.local/share");
    // Without XDG_RUNTIME_DIR the folder name carries the user id, so two users of one machine get
    // different runtime folders.
    p.runtimeDir = EnvOr("XDG_RUNTIME_DIR", "/tmp/tavimo-" + std::to_string(getuid()));
    return p;
}

FolderPaths GetFolderPaths()
{
    std::lock_guard<std::mutex> guard(g_pathsLock);
    // The first call fixes the paths. A call made before the application object exists uses the
    // current folder, and that choice stays until SetFolderPaths.
    if (!g_pathsSet) {
        std::string dir;
        if (QCoreApplication::instance())
            dir = QCoreApplication::applicationDirPath().toStdString();
        else
            dir = QDir::currentPath().toStdString();
        g_paths = DefaultFolderPaths(dir);
        g_pathsSet = true;
    }
    return g_paths;
}

void SetFolderPaths(const FolderPaths &paths)
{
    {
        std::lock_guard<std::mutex> guard(g_pathsLock);
        g_paths = paths;
        g_pathsSet = true;
    }
    // Outside the paths' lock: the log takes it while it looks for its folder.
    LogFolderChanged();
}

std::string ProgramConfigDir()
{
    return GetFolderPaths().defaultConfigDir;
}
std::string ProgramLogDir()
{
    return GetFolderPaths().programLogDir;
}

void InitAppDir()
{
    QTextCodec::setCodecForLocale(SystemCodec());
    CopyBounded(g_szExeDir, sizeof g_szExeDir, GetFolderPaths().programDir);
}

void TrimString(char *text)
{
    if (text == nullptr)
        return;
    const size_t len = strlen(text);
    size_t begin = 0;
    // The cast keeps bytes of 128 and above out of the test, so multi-byte characters survive;
    // tabs, CR and LF are trimmed along with spaces.
    while (begin < len && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    size_t end = len;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    // memmove because source and destination overlap; an empty or all-blank string ends as an
    // empty one.
    memmove(text, text + begin, end - begin);
    text[end - begin] = '\0';
}

int GetConfigDirPath(char *buffer)
{
    const FolderPaths paths = GetFolderPaths();
    const std::string posFile = paths.defaultConfigDir + "/configpos.dat";
    // Read without a report: the log asks for this folder while it holds its
    // own lock; start-up reports a refused configpos.dat.
    QByteArray pos;
    // Lines are tried in order and the first usable one wins; it is returned as it stands, without
    // checking that the folder exists. Splitting is on "\n" only, so TrimString removes a trailing
    // "\r".
    if (ReadGuardedFile(QString::fromStdString(posFile), &pos) == FileCheck::Ok) {
        const QList<QByteArray> lines = pos.split('\n');
        for (const QByteArray &raw : lines) {
            char line[390];
            // A line longer than the buffer is unusable.
            if (raw.size() >= static_cast<int>(sizeof line))
                continue;
            memcpy(line, raw.constData(), static_cast<size_t>(raw.size()));
            line[raw.size()] = '\0';
            TrimString(line);
            const size_t n = strlen(line);
            // Comments start with "//". A single leading slash is how every
            // absolute folder begins here, so it marks a path, not a comment.
            if (n < 3 || (line[0] == '/' && line[1] == '/'))
                continue;
            if (n >= static_cast<size_t>(CONFIG_PATH_LEN))
                continue; // would not fit the configuration path
            memcpy(buffer, line, n + 1);
            return 1;
        }
    }

    // Portable mode keeps the configuration in the shipped Config folder; g_nPortable must already
    // be read, as Pub_GetUserDataPath does first.
    if (g_nPortable == 1) {
        CopyBounded(buffer, CONFIG_PATH_LEN, paths.defaultConfigDir);
        return 3;
    }

    // The data folder itself is created with its parents (a new user may not
    // have it yet); the program's own folder below it is one level, private.
    const std::string dataDir = paths.appDataDir + "/" + kUserConfigFolderName;
    QDir().mkpath(QString::fromStdString(paths.appDataDir));
    if (!QFileInfo(QString::fromStdString(dataDir)).isDir())
        mkdir(dataDir.c_str(), 0700);
    // The length test keeps the returned path whole within CONFIG_PATH_LEN; otherwise the shipped
    // Config folder is used.
    if (QFileInfo(QString::fromStdString(dataDir)).isDir() && dataDir.size() < CONFIG_PATH_LEN) {
        CopyBounded(buffer, CONFIG_PATH_LEN, dataDir);
        return 2;
    }

    CopyBounded(buffer, CONFIG_PATH_LEN, paths.defaultConfigDir);
    return 3;
}

bool CopyDirTree(const std::string &source, const std::string &target, bool overwrite, std::string *why)
{
    QDir src(QString::fromStdString(source));
    const QString dst = QString::fromStdString(target);
    if (!QFileInfo(dst).isDir()) {
        // Only the last level is created, with mode 0700; a missing parent makes mkdir fail, and
        // errno's text goes into why.
        if (mkdir(QFileInfo(dst).absoluteFilePath().toLocal8Bit().constData(), 0700) != 0) {
            if (why)
                *why = target + ": " + strerror(errno);
            return false;
        }
    }
    const QFileInfoList entries = src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        const QString to = dst + "/" + e.fileName();
        if (e.isDir()) {
            // Subfolders are copied depth first; the first failure anywhere ends the whole copy,
            // and files copied before it stay.
            if (!CopyDirTree(e.absoluteFilePath().toStdString(), to.toStdString(), overwrite, why))
                return false;
        } else {
            // QFileInfo::exists follows links, so a dangling link reports false; the isSymLink
            // test counts it as present too.
            const bool there = QFileInfo::exists(to) || QFileInfo(to).isSymLink();
            if (there && !overwrite) {
                if (why)
                    *why = to.toStdString() + ": exists";
                return false;
            }
            // Whatever stands under the name (a link, a FIFO) is replaced,
            // not written through; the copy arrives whole or not at all, so a
            // full disk leaves no cut file behind. The user's copies are
            // private and writable, whatever modes the shipped files carry.
            if (QFileInfo(to).isSymLink() || (there && !QFileInfo(to).isDir() && !QFileInfo(to).isFile()))
                QFile::remove(to);
            QString reason;
            if (!CopyFileWhole(e.absoluteFilePath(), to, &reason)) {
                if (why)
                    *why = (to + ": " + reason).toLocal8Bit().toStdString();
                return false;
            }
        }
    }
    return true;
}

int SetFilesPermission(const std::string &folder)
{
    QDir dir(QString::fromStdString(folder));
    if (!dir.exists()) {
        WriteDebugLog(LOG_GUI, "SetFilesPermission", LOG_LEVEL_NOTICE, "dir not exits");
        return -1;
    }
    // Only the folder's own entries, hidden ones included, are changed; a subfolder gets 0700, but
    // its contents are not visited.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &e : entries) {
        const QString path = dir.absolutePath() + "/" + e.fileName();
        WriteDebugLog(LOG_GUI, "SetFilesPermission", LOG_LEVEL_DETAIL, "szFile == %s", path.toLocal8Bit().constData());
        const mode_t mode = e.isDir() ? 0700 : 0600;
        // The first failure stops the loop: entries before it are changed, and those after it keep
        // their modes.
        if (chmod(path.toLocal8Bit().constData(), mode) != 0) {
            WriteDebugLog(LOG_GUI, "SetFilesPermission", LOG_LEVEL_NOTICE, "set private permission to %s error",
                          path.toLocal8Bit().constData());
            return -1;
        }
        WriteDebugLog(LOG_GUI, "SetFilesPermission", LOG_LEVEL_DETAIL, "set private permission to %s OK",
                      path.toLocal8Bit().constData());
    }
    return 0;
}

int ReadPortableChoice()
{
    // Read from the shipped default folder, not from the user's copy, because this choice decides
    // which folder the user's copy is.
    const IniFile ini(QString::fromStdString(ProgramConfigDir() + "/serverconfig.dat"), IniFile::Codec::Utf8);
    return ini.intValue("COMMON/portable", 0);
}

int SavePortableChoice(int portable)
{
    IniFile ini(QString::fromStdString(ProgramConfigDir() + "/serverconfig.dat"), IniFile::Codec::Utf8);
    // A missing default file is not created just to hold the choice.
    if (!ini.existed())
        return -1;
    ini.setValue("COMMON/portable", portable);
    if (!ini.sync()) {
        WriteDebugLog(LOG_GUI, "SavePortableChoice", LOG_LEVEL_WARNING, "cannot write %s",
                      ini.path().toLocal8Bit().constData());
        return -1;
    }
    return 0;
}

int Pub_GetUserDataPath()
{
    // Cleared first so that each failure return below leaves no configuration path set.
    g_szConfigPath[0] = '\0';
    // Read before GetConfigDirPath, which tests g_nPortable.
    g_nPortable = ReadPortableChoice();

    {
        const QString pos = QString::fromStdString(ProgramConfigDir() + "/configpos.dat");
        FileRefusal refusal;
        // GetConfigDirPath reads configpos.dat without reporting, so a file refused for any reason
        // other than being absent is reported here.
        const FileCheck c = CheckDataFile(pos, &refusal);
        if (c != FileCheck::Ok && c != FileCheck::Missing)
            ReportRefusedFile(pos, refusal);
    }
    char cfg[CONFIG_PATH_LEN] = {0};
    const int ret = GetConfigDirPath(cfg);
    WriteDebugLog(LOG_GUI, "SetConfigDirPath", LOG_LEVEL_DETAIL, "Pub_GetUserDataPath : nRet == %d", ret);
    g_nConfigPathType = ret;
    // The configuration folder is now chosen, so the log looks for its folder again.
    LogFolderChanged();
    if (strlen(cfg) == 0) {
        WriteDebugLog(LOG_GUI, "SetConfigDirPath", LOG_LEVEL_NOTICE, "strlen(szCfgPath) == 0)");
        return -1;
    }

    const std::string cfgFile = std::string(cfg) + "/serverconfig.dat";
    // Defaults are copied only when serverconfig.dat is absent, overwriting files of the same
    // names. A failed copy is told to the user, and the run goes on with this folder.
    if (!QFileInfo::exists(QString::fromStdString(cfgFile))) {
        std::string why;
        if (!CopyDirTree(ProgramConfigDir(), cfg, true, &why))
            NoticeToUser(std::string("the default settings could not be copied into ") + cfg + " (" + why +
                             "); the built-in settings are used",
                         kStrDefaultCopyFailed, {FromLocal8(cfg), QString::fromLocal8Bit(why.c_str())});
        // Only the folder under the data folder is made private; a folder named by configpos.dat
        // or the portable Config keeps its modes.
        if (ret == 2) {
            // The folder holds paths of programs the driver starts, so it is
            // the user's alone: never writable for other users.
            if (chmod(cfg, 0700) != 0) {
                WriteDebugLog(LOG_GUI, "SetConfigDirPath", LOG_LEVEL_NOTICE, "set private permission to Dir:%s error",
                              cfg);
                return -1;
            }
            WriteDebugLog(LOG_GUI, "SetConfigDirPath", LOG_LEVEL_DETAIL, "set private permission to Dir:%s ok!!", cfg);
            // Its result does not change what this function returns.
            SetFilesPermission(cfg);
        }
    }

    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", cfg);
    WriteDebugLog(LOG_GUI, "SetConfigDirPath", LOG_LEVEL_DETAIL, "g_szConfigPath == %s", g_szConfigPath);
    ConfigDirHideSet(g_szConfigPath, 1);
    return 0;
}

int ConfigDirHideSet(const char *path, int mode)
{
    (void)path;
    (void)mode;
    return 0;
}
