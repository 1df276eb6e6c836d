/*
 * Checks a folder that only the current user may write, making it first when it is missing, and
 * refuses it with a reason otherwise. EnsurePrivateFolder inspects the path itself with lstat,
 * makes the parents and then the folder with mode 0700 when it is absent, and Refuse records the
 * reason and yields false.
 */
#include "platform/private_folder.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tavimo::platform {
namespace {

// Lets each check refuse in one statement; the reason is stored only when a pointer is given.
bool Refuse(QString *why, const QString &text)
{
    if (why != nullptr)
        *why = text;
    return false;
}

} // namespace

bool EnsurePrivateFolder(const QString &dir, QString *why)
{
    if (dir.isEmpty())
        return Refuse(why, QStringLiteral("no folder named"));
    const QByteArray path = QFile::encodeName(dir);

    struct stat st {};
    if (lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT)
            return Refuse(why, QStringLiteral("cannot be used: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        const QString parent = QFileInfo(dir).absolutePath();
        // mkpath makes only the parents, with default permissions; the folder itself is made with
        // 0700 below.
        if (!QDir().mkpath(parent))
            return Refuse(why, QStringLiteral("cannot make %1").arg(parent));
        // Another process may make it at the same moment; whoever made it,
        // the checks below decide.
        if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return Refuse(why, QStringLiteral("cannot be used: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        // Stats again so that the checks see whatever now stands at the path, not the earlier
        // ENOENT.
        if (lstat(path.constData(), &st) != 0)
            return Refuse(why, QStringLiteral("cannot be used: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    }

    // A link could lead anywhere another user chose: never follow it.
    if (S_ISLNK(st.st_mode))
        return Refuse(why, QStringLiteral("is a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        return Refuse(why, QStringLiteral("is not a folder"));
    // Compared with the effective uid, the one that files made by this process receive.
    if (st.st_uid != geteuid())
        return Refuse(why, QStringLiteral("is owned by uid %1, not by this user (uid %2)")
                               .arg(static_cast<qulonglong>(st.st_uid))
                               .arg(static_cast<qulonglong>(geteuid())));
    // Mode 0755 passes, while 0775 or 0777 is refused; read access by others is not checked.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Refuse(why, QStringLiteral("is writable by other users (mode %1)")
                               .arg(static_cast<uint>(st.st_mode & 07777), 4, 8, QLatin1Char('0')));
    return true;
}

} // namespace tavimo::platform
