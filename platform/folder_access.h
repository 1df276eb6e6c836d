// Whether the user may change a folder's entries.
#pragma once

#include <QString>

namespace tavimo::platform {

// True when the folder exists and both the system and its mode bits let this
// user add and remove entries. The mode bits count even for the superuser: a
// folder marked read-only (an installed program's) is left alone.
bool FolderWritableByUser(const QString &dir);

} // namespace tavimo::platform
