#include "foundation/guarded_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/user_notice.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;

std::mutex g_reportedLock;
QSet<QString> g_reported;

QString SystemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool Fail(QString *why, int err)
{
    if (why)
        *why = SystemError(err);
    return false;
}

// Sets what is wrong and returns it.
FileCheck Refuse(FileRefusal *refusal, FileCheck check, const QString &why)
{
    if (refusal) {
        refusal->check = check;
        refusal->why = why;
    }
    return check;
}

FileCheck TooLarge(FileRefusal *refusal, qint64 size, qint64 limit, const QString &why)
{
    if (refusal) {
        refusal->size = size;
        refusal->limit = limit;
    }
    return Refuse(refusal, FileCheck::TooLarge, why);
}

// Opens and checks; the descriptor (or -1) goes to *fd.
FileCheck OpenChecked(const QString &path, int *fd, qint64 *size, FileRefusal *refusal)
{
    *fd = -1;
    if (refusal)
        *refusal = FileRefusal();
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO without a writer would wait for one.
    const int f = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (f < 0) {
        const int err = errno;
        return Refuse(refusal, err == ENOENT || err == ENOTDIR ? FileCheck::Missing : FileCheck::Unreadable,
                      SystemError(err));
    }
    struct stat st {};
    if (::fstat(f, &st) != 0) {
        const int err = errno;
        ::close(f);
        return Refuse(refusal, FileCheck::Unreadable, SystemError(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(f);
        return Refuse(refusal, FileCheck::NotRegular,
                      S_ISDIR(st.st_mode) ? QStringLiteral("a folder, not a file")
                                          : QStringLiteral("not a regular file (a FIFO, device or socket)"));
    }
    const qint64 limit = DataFileLimit(path);
    if (st.st_size > limit) {
        ::close(f);
        return TooLarge(refusal, st.st_size, limit,
                        QStringLiteral("%1 bytes, more than the %2 such a file can hold").arg(st.st_size).arg(limit));
    }
    *fd = f;
    *size = st.st_size;
    return FileCheck::Ok;
}

} // namespace

qint64 DataFileLimit(const QString &path)
{
    // What each file can ever need, with room to spare; a larger one is
    // damaged or no such file, and reading it could only cost time and
    // memory. lang.dat holds every text in every language (the shipped one,
    // of two languages, is under 40 KiB); the model tables hold at most a
    // hundred models of a few hundred bytes; configpos.dat names one folder;
    // ClientUpdate.xml and about.dat hold a few values; the update
    // description UpdateConfig.xml is fetched with that same cap, and a style
    // sheet (tavimo.qss) styles a few dozen kinds of widget. Settings files
    // (serverconfig.dat, its backups, board descriptions) and the rest keep
    // the general limit.
    static const struct {
        const char *name;
        qint64 limit;
    } kLimits[] = {
        {"lang.dat", 4 * kMiB},         {"projector.dat", 1 * kMiB},    {"ir_usb.dat", 1 * kMiB},
        {"multi_ir.dat", 1 * kMiB},     {"commpcb.dat", 1 * kMiB},      {"pcbdesign.dat", 1 * kMiB},
        {"configpos.dat", 64 * 1024},   {"clientupdate.xml", 1 * kMiB}, {"about.dat", 1 * kMiB},
        {"updateconfig.xml", 1 * kMiB}, {"tavimo.qss", 1 * kMiB},
    };
    const QString name = QFileInfo(path).fileName().toLower();
    for (const auto &l : kLimits)
        if (name == QLatin1String(l.name))
            return l.limit;
    return 16 * kMiB;
}

FileCheck CheckDataFile(const QString &path, FileRefusal *refusal)
{
    int fd = -1;
    qint64 size = 0;
    const FileCheck c = OpenChecked(path, &fd, &size, refusal);
    if (fd >= 0)
        ::close(fd);
    return c;
}

FileCheck ReadGuardedFile(const QString &path, QByteArray *bytes, FileRefusal *refusal)
{
    bytes->clear();
    int fd = -1;
    qint64 size = 0;
    const FileCheck c = OpenChecked(path, &fd, &size, refusal);
    if (c != FileCheck::Ok)
        return c;
    // The file may grow while it is read: the limit holds for what is read.
    const qint64 limit = DataFileLimit(path);
    QByteArray data;
    data.reserve(int(size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return Refuse(refusal, FileCheck::Unreadable, SystemError(err));
        }
        if (n == 0)
            break;
        if (data.size() + n > limit) {
            // It grew while it was read: its size now, or at least what
            // was read of it.
            struct stat st {};
            const qint64 read = qint64(data.size()) + n;
            const qint64 grown = ::fstat(fd, &st) == 0 ? qMax(qint64(st.st_size), read) : read;
            ::close(fd);
            return TooLarge(refusal, grown, limit,
                            QStringLiteral("more than the %1 bytes such a file can hold").arg(limit));
        }
        data.append(buf, int(n));
    }
    ::close(fd);
    *bytes = data;
    return FileCheck::Ok;
}

void ReportRefusedFile(const QString &path, const FileRefusal &refusal, const QString &consoleMore)
{
    {
        std::lock_guard<std::mutex> g(g_reportedLock);
        if (g_reported.contains(path))
            return;
        g_reported.insert(path);
    }
    const UserNotice notice = RefusalNotice(path, refusal);
    NoticeToUser((path + QStringLiteral(" is not read (") + refusal.why + consoleMore +
                  QStringLiteral("); the defaults are used"))
                     .toLocal8Bit()
                     .toStdString(),
                 notice.textId, notice.args);
}

UserNotice RefusalNotice(const QString &path, const FileRefusal &refusal)
{
    // The user's text is chosen by what is wrong and filled with its values
    // in the user's language; the English reason is for stderr and the log.
    if (refusal.check == FileCheck::NotRegular)
        return {kStrFileNotUsable, {path}};
    if (refusal.check == FileCheck::TooLarge)
        return {kStrFileTooLarge, {path, QString::number(refusal.size), QString::number(refusal.limit)}};
    return {kStrFileUnreadable, {path, refusal.why}};
}

UserNotice FailedSaveNotice(const QString &path, qint64 size, const QString &why)
{
    // The writers refuse what their reader would refuse; that reason has
    // words of its own, the system's reasons come as the system gives them.
    const qint64 limit = DataFileLimit(path);
    if (size > limit)
        return {kStrSaveTooLarge, {path, QString::number(size), QString::number(limit)}};
    return {kStrSaveFailed, {path, why}};
}

void ReportFailedSave(const QString &path, qint64 size, const QString &why)
{
    const UserNotice notice = FailedSaveNotice(path, size, why);
    NoticeToUser((QStringLiteral("the settings could not be saved to ") + path + QStringLiteral(" (") + why +
                  QStringLiteral("); the file keeps its previous contents"))
                     .toLocal8Bit()
                     .toStdString(),
                 notice.textId, notice.args);
}

namespace {

void (*g_beforeReplace)(const QString &path) = nullptr;

// The file a write to path goes to: a link is written through, and the file
// it names gets the new content.
QByteArray WriteTarget(const QString &path)
{
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        target = info.canonicalFilePath();
    return QFile::encodeName(target);
}

// Writes bytes beside name and renames them over it. stillValid, when given,
// is asked last, just before the rename; false leaves the file alone.
bool WriteBeside(const QByteArray &name, mode_t mode, const QByteArray &bytes, QString *why,
                 const std::function<bool()> &stillValid = nullptr, bool *stopped = nullptr)
{
    // Every step is checked, the flush and the sync included: a full disk
    // may only show when the data is written out, and a file renamed into
    // place before that would be cut.
    QByteArray tmp = name + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(why, errno);
    auto failed = [&](int err) {
        ::close(fd);
        ::unlink(tmp.constData());
        return Fail(why, err);
    };
    if (::fchmod(fd, mode) != 0)
        return failed(errno);
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(n < 0 ? errno : ENOSPC);
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return failed(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.constData());
        return Fail(why, err);
    }
    if (stillValid && !stillValid()) {
        ::unlink(tmp.constData());
        if (stopped)
            *stopped = true;
        return false;
    }
    if (::rename(tmp.constData(), name.constData()) != 0) {
        const int err = errno;
        ::unlink(tmp.constData());
        return Fail(why, err);
    }
    return true;
}

} // namespace

namespace {

// The rename replaces the name, not the file, and would go through
// whatever the file's own permissions say; they are asked here. access()
// answers for the user; an administrator passes it whatever the mode, so a
// file that nobody may write counts as read-only for everyone.
bool MayRewrite(const QByteArray &name, const struct stat &st, QString *why)
{
    if (::access(name.constData(), W_OK) != 0)
        return Fail(why, errno);
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return Fail(why, EACCES);
    return true;
}

// What is written must read back: a file over its limit would be refused at
// its next read, and what it held before lost with it.
bool FitsLimit(const QString &path, const QByteArray &bytes, QString *why)
{
    const qint64 limit = DataFileLimit(path);
    if (bytes.size() <= limit)
        return true;
    if (why)
        *why = QStringLiteral("%1 bytes, more than the %2 such a file can hold").arg(bytes.size()).arg(limit);
    return false;
}

} // namespace

bool RewriteFileWhole(const QString &path, const QByteArray &bytes, QString *why)
{
    const QByteArray name = WriteTarget(path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && !MayRewrite(name, st, why))
        return false;
    return WriteFileWhole(path, bytes, why, true);
}

bool WriteFileWhole(const QString &path, const QByteArray &bytes, QString *why, bool keepMode)
{
    if (!FitsLimit(path, bytes, why))
        return false;
    const QByteArray name = WriteTarget(path);
    mode_t mode = 0600;
    struct stat old {};
    if (keepMode && ::stat(name.constData(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;
    return WriteBeside(name, mode, bytes, why);
}

ReplaceResult ReplaceFileIfUnchanged(const QString &path, const QByteArray &expected, const QByteArray &bytes,
                                     QString *why)
{
    if (!FitsLimit(path, bytes, why))
        return ReplaceResult::Failed;
    const QByteArray name = WriteTarget(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT)
            return ReplaceResult::Changed; // removed since it was read
        Fail(why, err);
        return ReplaceResult::Failed;
    }
    if (!MayRewrite(name, st, why))
        return ReplaceResult::Failed;
    bool changed = false;
    const auto unchanged = [&] {
        if (g_beforeReplace)
            g_beforeReplace(path);
        QByteArray now;
        return ReadGuardedFile(path, &now) == FileCheck::Ok && now == expected;
    };
    if (WriteBeside(name, st.st_mode & 07777, bytes, why, unchanged, &changed))
        return ReplaceResult::Written;
    return changed ? ReplaceResult::Changed : ReplaceResult::Failed;
}

void SetBeforeReplaceHookForTest(void (*hook)(const QString &path))
{
    g_beforeReplace = hook;
}

bool CopyFileWhole(const QString &from, const QString &to, QString *why)
{
    QByteArray bytes;
    FileRefusal refusal;
    if (ReadGuardedFile(from, &bytes, &refusal) != FileCheck::Ok) {
        if (why)
            *why = from + QStringLiteral(": ") + refusal.why;
        return false;
    }
    return WriteFileWhole(to, bytes, why);
}

bool ReadDataFile(const QString &path, QByteArray *bytes)
{
    FileRefusal refusal;
    const FileCheck c = ReadGuardedFile(path, bytes, &refusal);
    if (c == FileCheck::Ok)
        return true;
    if (c != FileCheck::Missing)
        ReportRefusedFile(path, refusal);
    return false;
}
