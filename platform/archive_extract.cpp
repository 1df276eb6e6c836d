/*
 * Unpacks an archive with libarchive into an empty folder, admitting only allowed top-level plain
 * files. ExtractArchiveFiles reads the headers in order; each name passes CheckName, which relies
 * on TopLevelName, and then type and duplicate checks, before the file is created exclusively and
 * WriteEntry streams its data blocks through WriteBlock while a running byte total is kept across
 * entries. Every refusal goes through the fail lambda, which deletes each file recorded in
 * written, a partly written one included, and reports the reason through Refuse.
 */
#include "platform/archive_extract.h"

#include <QDir>
#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace tavimo::platform {
namespace {

// Lets unique_ptr free the reader with archive_read_free, so every early return of
// ExtractArchiveFiles releases it.
struct ArchiveCloser {
    void operator()(struct archive *a) const { archive_read_free(a); }
};

// Stores the reason only when the caller asked for one and returns false, so callers can return
// its result directly.
bool Refuse(QString *why, const QString &text)
{
    if (why != nullptr)
        *why = text;
    return false;
}

// "./name" and "name" name the same top-level file; anything with a folder
// part is not a top-level file.
QString TopLevelName(const QString &raw, bool *isTopFolder)
{
    QString name = raw;
    // Strips repeated leading "./" prefixes: "././a.bin" becomes "a.bin", and "./" becomes empty,
    // which marks the top folder itself.
    while (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    *isTopFolder = name.isEmpty() || name == QLatin1String(".");
    return name;
}

// Empty result means acceptable; *skip set means the entry is the top folder itself, whose type
// the caller must still check to be a directory.
QString CheckName(const QString &raw, const QStringList &allowed, bool *skip)
{
    *skip = false;
    if (raw.isEmpty())
        return QStringLiteral("an entry without a name");
    if (raw.startsWith('/') || raw.contains('\\'))
        return QStringLiteral("the absolute or foreign name \"%1\"").arg(raw);
    // Every slash-separated part is checked, so "a/../a.bin" is refused even though it would end
    // inside the folder.
    for (const QString &part : raw.split('/'))
        if (part == QLatin1String(".."))
            return QStringLiteral("the name \"%1\" leaving the folder").arg(raw);
    bool top = false;
    const QString name = TopLevelName(raw, &top);
    if (top) {
        *skip = true;
        return QString();
    }
    // After stripping, any slash left means a subfolder: "./dir/a.bin" becomes "dir/a.bin" and is
    // refused.
    if (name.contains('/'))
        return QStringLiteral("the unexpected name \"%1\"").arg(raw);
    // The stripped name is compared, so "./a.bin" matches an allowed "a.bin".
    if (!allowed.contains(name))
        return QStringLiteral("the unexpected name \"%1\"").arg(raw);
    return QString();
}

// Writes all of a block at its offset; empty, or what went wrong.
QString WriteBlock(int fd, const char *p, size_t left, off_t at, const QByteArray &out)
{
    // pwrite may write fewer bytes than asked, so pointer, count and offset advance until the
    // block is done; EINTR retries, any other result of zero or below ends with a message.
    while (left > 0) {
        const ssize_t w = ::pwrite(fd, p, left, at);
        if (w <= 0) {
            if (w < 0 && errno == EINTR)
                continue;
            return QStringLiteral("cannot write %1: %2")
                .arg(QFile::decodeName(out), QString::fromLocal8Bit(strerror(errno)));
        }
        p += w;
        left -= static_cast<size_t>(w);
        at += w;
    }
    return QString();
}

// Copies the current entry's data into fd (the file out, named name in the
// archive) and closes fd; *total counts the bytes of every entry so far.
// Empty, or what went wrong.
QString WriteEntry(struct archive *a, int fd, const QString &name, const QByteArray &out, const ExtractLimits &limits,
                   qint64 *total)
{
    qint64 size = 0;
    QString problem;
    for (;;) {
        const void *buf = nullptr;
        size_t len = 0;
        la_int64_t offset = 0;
        const int rb = archive_read_data_block(a, &buf, &len, &offset);
        if (rb == ARCHIVE_EOF)
            break;
        if (rb != ARCHIVE_OK) {
            problem =
                QStringLiteral("the archive cannot be read: %1").arg(QString::fromLocal8Bit(archive_error_string(a)));
            break;
        }
        // Sparse entries come with holes; a hole is written as it lies.
        if (offset < size || offset - size > limits.maxFileBytes) {
            problem = QStringLiteral("\"%1\" has a broken layout").arg(name);
            break;
        }
        // A block at offset 4096 with 512 bytes gives size 4608; only the 512 bytes count toward
        // *total, so holes do not use up maxTotalBytes.
        size = offset + static_cast<qint64>(len);
        *total += static_cast<qint64>(len);
        // Checked before writing, so a block that crosses a limit never reaches the file.
        if (size > limits.maxFileBytes || *total > limits.maxTotalBytes) {
            problem = QStringLiteral("\"%1\" is larger than an update may be").arg(name);
            break;
        }
        problem = WriteBlock(fd, static_cast<const char *>(buf), len, static_cast<off_t>(offset), out);
        if (!problem.isEmpty())
            break;
    }
    // Sets the file length to the end of the last block, then fsync flushes it before success is
    // reported.
    if (problem.isEmpty() && ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        problem = QStringLiteral("cannot write %1").arg(QFile::decodeName(out));
    if (problem.isEmpty() && ::fsync(fd) != 0)
        problem = QStringLiteral("cannot write %1").arg(QFile::decodeName(out));
    // close runs on every path, so the descriptor is released even after an earlier problem; its
    // own failure is reported only when nothing else went wrong.
    if (::close(fd) != 0 && problem.isEmpty())
        problem = QStringLiteral("cannot write %1").arg(QFile::decodeName(out));
    return problem;
}

} // namespace

bool ExtractArchiveFiles(const QString &archivePath, const QString &targetDir, const QStringList &allowedNames,
                         QString *why, const ExtractLimits &limits)
{
    // Hidden entries count too; an empty folder means the cleanup in fail touches only files this
    // call made.
    if (!QDir(targetDir).exists() || !QDir(targetDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        return Refuse(why, QStringLiteral("the folder %1 is missing or not empty").arg(targetDir));

    std::unique_ptr<struct archive, ArchiveCloser> a(archive_read_new());
    if (!a)
        return Refuse(why, QStringLiteral("no memory for the archive reader"));
    // Accepts every compression filter and archive format the library supports; the file is read
    // in 64 KiB blocks.
    archive_read_support_filter_all(a.get());
    archive_read_support_format_all(a.get());
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(a.get(), path.constData(), 64 * 1024) != ARCHIVE_OK)
        return Refuse(why, QStringLiteral("cannot open %1: %2")
                               .arg(archivePath, QString::fromLocal8Bit(archive_error_string(a.get()))));

    QStringList written;
    // Names are added to written right after their file is opened, so a file that failed mid-write
    // is removed as well.
    auto fail = [&](const QString &text) {
        for (const QString &w : written)
            QFile::remove(targetDir + '/' + w);
        return Refuse(why, text);
    };

    qint64 total = 0;
    for (;;) {
        struct archive_entry *entry = nullptr;
        // Only ARCHIVE_OK continues; a warning ends the extraction like an error.
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK)
            return fail(QStringLiteral("the archive cannot be read: %1")
                            .arg(QString::fromLocal8Bit(archive_error_string(a.get()))));
        const char *rawName = archive_entry_pathname(entry);
        const QString raw = rawName ? QString::fromUtf8(rawName) : QString();
        bool skip = false;
        const QString bad = CheckName(raw, allowedNames, &skip);
        if (!bad.isEmpty())
            return fail(QStringLiteral("the archive holds %1").arg(bad));
        if (archive_entry_hardlink(entry) != nullptr)
            return fail(QStringLiteral("the archive holds the link \"%1\"").arg(raw));
        const mode_t type = archive_entry_filetype(entry);
        // The top-folder entry must be a directory and creates nothing.
        if (skip) {
            if (type != AE_IFDIR)
                return fail(QStringLiteral("the archive holds the odd entry \"%1\"").arg(raw));
            continue;
        }
        if (type == AE_IFLNK)
            return fail(QStringLiteral("the archive holds the link \"%1\"").arg(raw));
        if (type != AE_IFREG)
            return fail(QStringLiteral("the archive holds \"%1\", which is not a plain file").arg(raw));
        bool top = false;
        const QString name = TopLevelName(raw, &top);
        // Duplicates are compared after stripping, so "a.bin" and "./a.bin" collide.
        if (written.contains(name))
            return fail(QStringLiteral("the archive holds \"%1\" twice").arg(name));

        const QByteArray out = QFile::encodeName(targetDir + '/' + name);
        // O_EXCL fails on any existing name, a symbolic link included, and O_NOFOLLOW adds to
        // that, so nothing is written through a name already present.
        const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return fail(QStringLiteral("cannot make %1: %2")
                            .arg(QFile::decodeName(out), QString::fromLocal8Bit(strerror(errno))));
        // Recorded before WriteEntry so that fail removes the file if writing it goes wrong.
        written << name;
        const QString problem = WriteEntry(a.get(), fd, name, out, limits, &total);
        if (!problem.isEmpty())
            return fail(problem);
    }
    return true;
}

} // namespace tavimo::platform
