// What start-up does with configuration files that are not what they seem:
// a name that holds no usable file, and a serverconfig.dat that lost keys or
// holds bytes its codec cannot read. The user's file is kept in a dated
// backup folder before anything writes over it, and the user is told.
#pragma once

#include <QString>
#include <QStringList>

// Makes a new, private folder "backup-YYYYMMDD-HHMMSS" (with "-2", "-3"...
// when taken) inside configDir; empty when it could not be made.
QString MakeBackupFolder(const QString &configDir);

// Every file of the program's default Config folder whose copy in the
// configuration folder is refused (a FIFO, a device, a folder, too large) is
// moved into a backup folder and replaced by the default copy; each is
// reported. Nothing is moved when the configuration folder is the default
// folder itself. Returns the number of files set aside.
int SetAsideUnusableConfigFiles();

// Looks at the user's serverconfig.dat before it is loaded: when it lacks
// keys of the default file or holds bytes its codec cannot read, a copy goes
// into a backup folder and the user is told. true when it was damaged; the
// missing "Section/Key" names go to missing.
bool CheckUserConfigWhole(QStringList *missing);

// After loading a damaged file: writes it again, whole, with the missing
// keys holding the values the program now runs on (the loaded globals; the
// default file's value for keys no global holds), so the damage is not
// found again at the next start.
void CompleteUserConfig(const QStringList &missing);
