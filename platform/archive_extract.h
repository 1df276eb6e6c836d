// Unpacking an archive in-process into a folder, admitting only the plain
// files the caller expects: whatever a package names is outside input and
// must not decide where anything is written.
#pragma once

#include <QString>
#include <QStringList>

namespace tavimo::platform {

struct ExtractLimits {
    qint64 maxFileBytes = qint64(1) << 30; // one file, uncompressed
    qint64 maxTotalBytes = qint64(2) << 30;
};

// Unpacks every entry of the archive into targetDir (which must exist and be
// empty). Refused, with the reason in why: an absolute name, a ".." part, a
// folder other than the top one, a name not in allowedNames, a name seen
// twice, a link (symbolic or hard), a device, FIFO or socket, a file beyond
// the limits, and an archive that cannot be read to its end. Files are made
// with mode 0600 and never through an existing name. On refusal the files
// written so far are removed again.
bool ExtractArchiveFiles(const QString &archivePath, const QString &targetDir, const QStringList &allowedNames,
                         QString *why, const ExtractLimits &limits = ExtractLimits());

} // namespace tavimo::platform
