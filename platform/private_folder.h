// Folders that hold files only the user may plant or read, such as the
// runtime folder with the single-instance lock and the message endpoints.
#pragma once

#include <QString>

namespace tavimo::platform {

// Makes the folder (mode 0700) when it is missing, and accepts it only when
// it is a folder itself (a symbolic link is not followed), owned by the user
// and writable by nobody else. On refusal, why (when given) says what is
// wrong with it.
bool EnsurePrivateFolder(const QString &dir, QString *why = nullptr);

} // namespace tavimo::platform
