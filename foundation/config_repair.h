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

// After the default folder replaced the configuration folder's files (the
// replaced ones are in backup): writes every calibration group (PointInfoN)
// and preset (ClassN, AutoN) of the replaced serverconfig.dat into the new
// file, but only a whole one: every key present, every point a number within
// 0..65535, the name without unreadable characters. Any other group keeps
// the defaults, since its readable points beside the defaults' would be a
// calibration nobody made.
struct CarriedCalibrations {
    int carried = 0;    // groups that got values of their own back
    int notCarried = 0; // groups the replaced file held but not whole
};
CarriedCalibrations CarryCalibrationsOver(const QString &backup);

// Tells the user (stderr, log, pop-up) that the default folder replaced the
// files of configDir, why, where the replaced files are kept, and how many
// calibrations and presets were carried over and how many were not.
void TellConfigReplaced(const QString &configDir, const QString &why, const QString &backup,
                        const CarriedCalibrations &carried);

// After loading a damaged file: writes it again, whole, with the missing
// keys holding the values the program now runs on (the loaded globals; the
// default file's value for keys no global holds), so the damage is not
// found again at the next start.
void CompleteUserConfig(const QStringList &missing);
