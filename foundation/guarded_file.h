// Reading the files the program depends on at start-up (serverconfig.dat,
// lang.dat, UnifiedDevice.xml, configpos.dat and the other data files):
// whatever sits under such a name is opened without blocking and looked at on
// the open descriptor before a byte is read, so a FIFO, a device, a folder or
// a huge file can neither hang nor exhaust the program. A refused file reads
// as missing and is reported once.
#pragma once

#include <QByteArray>
#include <QString>

#include "foundation/user_notice.h"

enum class FileCheck {
    Ok,
    Missing,    // nothing under that name (or a dangling link)
    NotRegular, // a FIFO, a device, a socket or a folder
    TooLarge,   // larger than the limit for that file
    Unreadable, // cannot be opened or read
};

// The most a file of that name may hold: what such a file can ever need,
// with room to spare. The writers below write no more than that.
qint64 DataFileLimit(const QString &path);

// What is wrong with a file that is not read: the user is told which of
// these it is, with the sizes or the system's reason.
struct FileRefusal {
    FileCheck check = FileCheck::Ok;
    QString why;      // for stderr and the log; the system's reason when Unreadable or Missing
    qint64 size = 0;  // TooLarge: the bytes the file holds
    qint64 limit = 0; // TooLarge: the most such a file may hold
};

// Looks at the file without reading it.
FileCheck CheckDataFile(const QString &path, FileRefusal *refusal = nullptr);

// Reads the whole file into bytes when it is a regular file within its
// limit; otherwise bytes is left empty.
FileCheck ReadGuardedFile(const QString &path, QByteArray *bytes, FileRefusal *refusal = nullptr);

// ReadGuardedFile, reporting a refused file (once per path and run) on
// stderr, in the log and to the user. true when the file was read.
bool ReadDataFile(const QString &path, QByteArray *bytes);

// Reports a refused file as ReadDataFile does (once per path and run);
// consoleMore is added to what stderr and the log say.
void ReportRefusedFile(const QString &path, const FileRefusal &refusal, const QString &consoleMore = QString());
// What the user is told of a refused file: which refusal it is, with the
// sizes or the system's reason, as a notice filled in the user's language.
UserNotice RefusalNotice(const QString &path, const FileRefusal &refusal);
// What the user is told of a save of size bytes to path that failed with
// the reason why (English, for stderr and the log): a file over its limit
// with the sizes, any other failure with the system's reason.
UserNotice FailedSaveNotice(const QString &path, qint64 size, const QString &why);
// Tells of that failed save on stderr, in the log and to the user, as
// every writer of the settings and data files does.
void ReportFailedSave(const QString &path, qint64 size, const QString &why);

// Writes bytes as the file's whole new content through a temporary file in
// the same folder, synced and renamed over it: a full disk, a read-only
// folder or a crash leaves the old file (or none) whole, never a part. A new
// file is private to the user (0600); with keepMode an existing one keeps its
// mode, else it becomes 0600. false with the system's reason in why when it
// failed.
bool WriteFileWhole(const QString &path, const QByteArray &bytes, QString *why = nullptr, bool keepMode = false);
// WriteFileWhole keeping the mode of an existing file, which must be one
// the user may write: a file without any write permission was made
// read-only by its owner and is refused (an administrator, whom the system
// would let write it, included), as ReplaceFileIfUnchanged refuses it.
bool RewriteFileWhole(const QString &path, const QByteArray &bytes, QString *why = nullptr);

enum class ReplaceResult {
    Written,
    Changed, // the file no longer holds what it was expected to; it is left as it is
    Failed,  // the file could not be written, or the user may not write it; it is as it was
};
// Replaces the content of an existing file as WriteFileWhole does (keeping
// its mode), for an edit of what was read from it: the file must still hold
// `expected` just before the new content is renamed over it, or another
// writer's change would be lost. A file the user may not write is refused:
// one the system would not let the user write, and one without any write
// permission, which an administrator could write but which its owner made
// read-only.
ReplaceResult ReplaceFileIfUnchanged(const QString &path, const QByteArray &expected, const QByteArray &bytes,
                                     QString *why = nullptr);
// For tests: runs just before ReplaceFileIfUnchanged looks at the file a last
// time, as another writer might. nullptr removes it.
void SetBeforeReplaceHookForTest(void (*hook)(const QString &path));

// Copies a file with WriteFileWhole; the source must pass ReadGuardedFile.
bool CopyFileWhole(const QString &from, const QString &to, QString *why = nullptr);
