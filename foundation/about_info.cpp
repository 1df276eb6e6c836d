#include "foundation/about_info.h"

#include <QDataStream>
#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/debug_log.h"
#include "foundation/guarded_file.h"

char g_szLogPackageDir[CONFIG_PATH_LEN] = {0};

namespace {

QString AboutDatPath()
{
    return QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/about.dat");
}

// Reads the one text of about.dat; false when the file is missing or cannot
// be opened (logged under fn).
bool ReadAboutDat(const char *fn, QString *text)
{
    const QString path = AboutDatPath();
    QFile file(path);
    if (!file.exists()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "file:%s not exists", path.toLocal8Bit().constData());
        return false;
    }
    QByteArray bytes;
    if (!ReadDataFile(path, &bytes)) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "aboutInfoFile open error !");
        return false;
    }
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_6);
    QString s;
    in >> s;
    if (in.status() != QDataStream::Ok)
        s.clear(); // a cut or damaged file holds no text worth showing
    *text = s;
    return true;
}

// Adds one file to the archive; a missing file is skipped.
bool AddFile(struct archive *a, const std::string &folder, const char *name)
{
    const std::string path = folder + "/" + name;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return errno == ENOENT;
    std::vector<char> data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    const bool readOk = !std::ferror(f);
    std::fclose(f);
    if (!readOk)
        return false;
    struct archive_entry *e = archive_entry_new();
    archive_entry_set_pathname(e, name);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    bool ok = archive_write_header(a, e) == ARCHIVE_OK;
    if (ok && !data.empty())
        ok = archive_write_data(a, data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
    archive_entry_free(e);
    return ok;
}

} // namespace

void AboutDatToLog()
{
    QString text;
    if (!ReadAboutDat("AboutDatToLog", &text))
        return;
    WriteDebugLog(LOG_GUI, "AboutDatToLog", LOG_LEVEL_DETAIL, "  about.dat:%s", text.toLocal8Bit().constData());
    WriteDebugLog(LOG_GUI, "AboutDatToLog", LOG_LEVEL_DETAIL, "    ");
}

QString GetAboutData()
{
    QString text;
    if (!ReadAboutDat("GetAboutData", &text))
        return QString();
    return text;
}

int MakeLogPackage()
{
    const char *fn = "MakeLogPackage";
    // The logs' own folder rule: beside the configuration, or "log" beside
    // the program for a portable or fall-back installation.
    char cfg[CONFIG_PATH_LEN] = {0};
    const int type = GetConfigDirPath(cfg);
    std::snprintf(g_szLogPackageDir, sizeof g_szLogPackageDir, "%s", type == 3 ? ProgramLogDir().c_str() : cfg);
    const std::string folder = g_szLogPackageDir;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "log folder %s cannot be made", folder.c_str());
        return -4;
    }

    // Built beside the target and renamed over it at the end: an older
    // package is replaced, never updated, and a failed pack leaves none.
    const std::string target = folder + "/debug.zip";
    const std::string partial = target + ".part";
    std::remove(partial.c_str());
    // The logs hold what the user did: the package is the user's alone
    // (0600) whatever the umask, from its creation on.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    struct archive *a = archive_write_new();
    bool ok = fd >= 0 && archive_write_set_format_zip(a) == ARCHIVE_OK && archive_write_open_fd(a, fd) == ARCHIVE_OK;
    for (const char *name : {"debug_pub.txt", "debug_com.txt", "debug_gui.txt"})
        ok = ok && AddFile(a, folder, name);
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), target.c_str()) != 0) {
        std::remove(partial.c_str());
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "zip: %s error", target.c_str());
        return -6;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "zip: %s OK", target.c_str());
    return 0;
}
