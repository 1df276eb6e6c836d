#include "platform/folder_access.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace tavimo::platform {

// Checks access() first, then the mode bits of the one class that applies: owner bits when the
// effective user owns the folder, else group bits when the effective group matches, else the bits
// for others.
bool FolderWritableByUser(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    struct stat st {};
    if (dir.isEmpty() || ::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return false;
    mode_t bits = S_IWOTH | S_IXOTH;
    if (st.st_uid == ::geteuid())
        bits = S_IWUSR | S_IXUSR;
    else if (st.st_gid == ::getegid())
        bits = S_IWGRP | S_IXGRP;
    return (st.st_mode & bits) == bits;
}

} // namespace tavimo::platform
