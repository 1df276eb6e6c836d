/*
 * Handles configuration files that start-up cannot use as they are. A refused file is moved into a
 * dated backup folder and replaced by the default copy. A user serverconfig.dat that lacks default
 * keys or holds unreadable bytes is copied into a backup folder and reported. Whole calibration
 * groups are carried from a replaced file into the new one, and a damaged file is rewritten
 * complete. MakeBackupFolder serves every path that keeps the user's bytes, always before anything
 * overwrites them. CheckUserConfigWhole fills the missing list that CompleteUserConfig later
 * writes from the loaded globals.
 */
#include "foundation/config_repair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <algorithm>
#include <sys/stat.h>

#include "foundation/calibration_config.h"
#include "foundation/config_default.h"
#include "foundation/config_file.h"
#include "foundation/config_globals.h"
#include "foundation/config_keys.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/guarded_file.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"
#include "foundation/user_notice.h"
#include "platform/clock.h"

namespace {

std::string Local(const QString &s)
{
    return s.toLocal8Bit().toStdString();
}

// canonicalPath resolves symlinks, so a link to the default folder counts as that folder; it is
// empty for a folder that does not exist, so two missing folders also compare equal.
bool SameFolder(const QString &a, const QString &b)
{
    return QDir(a).canonicalPath() == QDir(b).canonicalPath();
}

// The sections of serverconfig.dat that hold calibrations: the six groups
// by board kind and the two preset tables.
QStringList CalibrationSections()
{
    // The groups are numbered from 0 (PointInfo0...), the presets from 1 (Class1..., then
    // Auto1...).
    QStringList sections;
    for (int g = 0; g < CAL_GROUP_NUM; ++g)
        sections << QStringLiteral("PointInfo%1").arg(g);
    for (const char *prefix : {"Class", "Auto"})
        for (int n = 1; n <= CAL_PRESET_NUM; ++n)
            sections << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n);
    return sections;
}

// The keys of one calibration group: a preset's name, then every point.
QStringList GroupKeys(const QString &section)
{
    QStringList keys;
    // Only the presets carry a name key; the PointInfo groups hold points alone.
    if (!section.startsWith(QLatin1String("PointInfo")))
        keys << section + QStringLiteral("/name");
    for (int i = 0; i < CAL_POINT_NUM; ++i)
        for (const char *axis : {"px", "py"})
            keys << QStringLiteral("%1/%2%3").arg(section, QLatin1String(axis)).arg(i);
    return keys;
}

// Why a group of the replaced file cannot be carried as a whole: a key is
// missing, a point is no number or lies outside what a board reports, or
// the name holds bytes its codec could not read. Empty when it can.
QString GroupFault(const IniFile &from, const QStringList &keys)
{
    for (const QString &key : keys) {
        // Returns at the first fault, so each group is logged with a single reason.
        if (!from.contains(key))
            return key + QStringLiteral(" is missing");
        const QString value = from.value(key);
        if (key.endsWith(QLatin1String("/name"))) {
            // Text, not a coordinate: any name the board kind could have,
            // the empty one of an unused preset included.
            if (value.contains(QChar::ReplacementCharacter))
                return key + QStringLiteral(" holds unreadable characters");
            continue;
        }
        bool ok = false;
        // Parsed as a long long so that a value such as "99999999999" is reported as out of range
        // rather than as no number.
        const qlonglong n = value.trimmed().toLongLong(&ok);
        if (!ok)
            return key + QStringLiteral("=") + value + QStringLiteral(" is no number");
        // Example: "-1" and "70000" are refused, "0" and "65535" pass.
        if (n < 0 || n > 65535)
            return key + QStringLiteral("=") + value + QStringLiteral(" is outside 0..65535");
    }
    return QString();
}

} // namespace

QString MakeBackupFolder(const QString &configDir)
{
    const tavimo::platform::LocalTime t = tavimo::platform::clock().localNow();
    // The stamp has one-second resolution, so two backups in the same second need the suffix
    // below.
    const QString stamp =
        QString::asprintf("backup-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    QString backup = configDir + '/' + stamp;
    // A dangling symlink is also treated as taken, since exists() follows the link and would
    // report false for it.
    for (int n = 2; QFileInfo::exists(backup) || QFileInfo(backup).isSymLink(); ++n)
        backup = configDir + '/' + stamp + QString("-%1").arg(n);
    // Mode 0700 keeps the copies private; an empty result tells callers that no backup exists.
    if (::mkdir(QFile::encodeName(backup).constData(), 0700) != 0)
        return QString();
    return backup;
}

int SetAsideUnusableConfigFiles()
{
    const QString configDir = FromLocal8(g_szConfigPath);
    const QString defaultDir = QString::fromStdString(ProgramConfigDir());
    // Without a configuration path there is nothing to check, and 0 files were moved.
    if (configDir.isEmpty())
        return 0;
    // When both folders are the same, the default copy would be the refused file itself, so such
    // files are only reported.
    const bool own = SameFolder(configDir, defaultDir);
    QString backup;
    int moved = 0;
    // Only names of the default folder are checked; files found only in the configuration folder
    // are left alone.
    const QStringList names = QDir(defaultDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QString path = configDir + '/' + name;
        FileRefusal refusal;
        const FileCheck c = CheckDataFile(path, &refusal);
        // Usable or absent files need nothing here.
        if (c == FileCheck::Ok || c == FileCheck::Missing)
            continue;
        if (own) {
            ReportRefusedFile(path, refusal);
            continue;
        }
        // The folder is made on the first refused file, so a sound folder gets no empty backup.
        if (backup.isEmpty())
            backup = MakeBackupFolder(configDir);
        // Moved, never read: a FIFO or a device stays what it is, a huge
        // file costs nothing.
        if (backup.isEmpty() ||
            ::rename(QFile::encodeName(path).constData(), QFile::encodeName(backup + '/' + name).constData()) != 0) {
            ReportRefusedFile(path, refusal, QStringLiteral("; it could not be set aside"));
            continue;
        }
        // Counted once the file is set aside, even if the default copy then fails.
        ++moved;
        QString copyWhy;
        const bool copied = CopyFileWhole(defaultDir + '/' + name, path, &copyWhy);
        ReportRefusedFile(path, refusal,
                          QStringLiteral("; it was moved into ") + backup +
                              (copied ? QStringLiteral(" and replaced by the default copy")
                                      : QStringLiteral(", the default copy failed: ") + copyWhy));
    }
    // moved is 0 here only when every rename failed, which leaves the folder empty; rmdir removes
    // only an empty folder.
    if (!backup.isEmpty() && moved == 0)
        QDir().rmdir(backup);
    return moved;
}

bool CheckUserConfigWhole(QStringList *missing)
{
    // Cleared first, so every false return leaves the list empty.
    missing->clear();
    const QString path = QString::fromStdString(UserConfigFile());
    QByteArray bytes;
    if (ReadGuardedFile(path, &bytes) != FileCheck::Ok)
        return false; // missing, or refused and reported by its reader
    // The converter state counts the bytes the system codec could not decode; the parsed text
    // holds replacement characters in their place.
    QTextCodec::ConverterState state;
    const QString text = SystemCodec()->toUnicode(bytes.constData(), bytes.size(), &state);
    const int badChars = state.invalidChars;
    IniFile user;
    user.parse(text);
    IniFile def;
    FillDefaultConfig(def);
    // Only keys of the default file count; extra keys in the user file are not damage.
    for (const QString &section : def.childGroups())
        for (const QString &key : def.childKeys(section))
            if (!user.contains(section + '/' + key))
                *missing << section + '/' + key;
    if (missing->isEmpty() && badChars == 0)
        return false;

    QString what;
    // Example: with 7 missing keys this reads "7 settings are missing (a, b, c, d, e, ...)",
    // listing the first five.
    if (!missing->isEmpty())
        what = QStringLiteral("%1 settings are missing (%2%3)")
                   .arg(missing->size())
                   .arg(QStringList(missing->mid(0, 5)).join(QStringLiteral(", ")))
                   .arg(missing->size() > 5 ? QStringLiteral(", ...") : QString());
    if (badChars > 0)
        what += (what.isEmpty() ? QString() : QStringLiteral(" and ")) +
                QStringLiteral("%1 characters cannot be read").arg(badChars);
    // The raw bytes as read are kept, so unreadable bytes survive in the backup unchanged.
    const QString backup = MakeBackupFolder(FromLocal8(g_szConfigPath));
    QString why = QStringLiteral("the backup folder could not be made");
    if (!backup.isEmpty() && WriteFileWhole(backup + QStringLiteral("/serverconfig.dat"), bytes, &why)) {
        NoticeToUser(Local(path + QStringLiteral(" is damaged: ") + what + QStringLiteral("; a copy is kept in ") +
                           backup + QStringLiteral(", the missing settings take their defaults")),
                     kStrConfigDamaged, {path, backup});
        return true;
    }
    // A half-written backup is removed, so no notice names a folder without a full copy.
    if (!backup.isEmpty())
        QDir(backup).removeRecursively();
    NoticeToUser(
        Local(path + QStringLiteral(" is damaged: ") + what + QStringLiteral("; no copy could be kept (") + why + ')'),
        kStrSaveFailed, {backup.isEmpty() ? FromLocal8(g_szConfigPath) : backup, why});
    // Still true: the file is damaged whether or not a copy was kept, and the caller goes on to
    // complete it.
    return true;
}

CarriedCalibrations CarryCalibrationsOver(const QString &backup)
{
    CarriedCalibrations result;
    QByteArray bytes;
    // With no backup, or a backup copy that cannot be read, both counts stay 0.
    if (backup.isEmpty() || ReadGuardedFile(backup + QStringLiteral("/serverconfig.dat"), &bytes) != FileCheck::Ok)
        return result;
    IniFile replaced;
    replaced.parse(SystemCodec()->toUnicode(bytes));
    IniFile user(QString::fromStdString(UserConfigFile()), IniFile::Codec::System);
    if (!user.existed())
        return result;
    for (const QString &section : CalibrationSections()) {
        const QStringList keys = GroupKeys(section);
        // A group wholly absent from the replaced file is counted neither way.
        if (std::none_of(keys.begin(), keys.end(), [&](const QString &k) { return replaced.contains(k); }))
            continue; // nothing of it to carry
        const QString fault = GroupFault(replaced, keys);
        if (!fault.isEmpty()) {
            // Some points beside the defaults' would be a calibration nobody
            // made: the whole group keeps the defaults.
            WriteDebugLog(LOG_GUI, "CarryCalibrationsOver", LOG_LEVEL_WARNING, "  %s not carried over: %s",
                          Local(section).c_str(), Local(fault).c_str());
            ++result.notCarried;
            continue;
        }
        bool changed = false;
        for (const QString &key : keys) {
            const QString value = replaced.value(key);
            if (key.endsWith(QLatin1String("/name"))) {
                // Names are compared as text; only a difference marks the group changed.
                if (value != user.value(key)) {
                    user.setValue(key, value);
                    changed = true;
                }
                continue;
            }
            // GroupFault already limited the value to 0..65535, so toInt cannot fail here.
            const int n = value.trimmed().toInt();
            // Equal values are not written, so a group identical to the defaults is not counted as
            // carried.
            if (!user.contains(key) || user.intValue(key, 0) != n) {
                user.setValue(key, n);
                changed = true;
            }
        }
        if (changed)
            ++result.carried;
    }
    // All groups go out in one commit. If it fails, every group counted as carried moves to
    // notCarried, so the notice never claims values that were not written.
    if (result.carried > 0 && !CommitConfigFile(user)) {
        WriteDebugLog(LOG_GUI, "CarryCalibrationsOver", LOG_LEVEL_WARNING, "  cannot write %s",
                      UserConfigFile().c_str());
        result.notCarried += result.carried;
        result.carried = 0;
    }
    return result;
}

void TellConfigReplaced(const QString &configDir, const QString &why, const QString &backup,
                        const CarriedCalibrations &carried)
{
    QString text = configDir + QStringLiteral(": ") + why +
                   QStringLiteral("; the default settings replaced its files, the replaced configuration is kept in ") +
                   backup;
    // The counts are added only when the replaced file held at least one calibration group.
    if (carried.carried > 0 || carried.notCarried > 0)
        text += QStringLiteral(" (%1 calibrations and presets were carried over, %2 were not because they were "
                               "cut short or held values no board gives)")
                    .arg(carried.carried)
                    .arg(carried.notCarried);
    NoticeToUser(Local(text), kStrConfigReplaced,
                 {configDir, backup, QString::number(carried.carried), QString::number(carried.notCarried)});
}

void CompleteUserConfig(const QStringList &missing)
{
    const std::string path = UserConfigFile();
    IniFile user(QString::fromStdString(path), IniFile::Codec::System);
    // An absent file is not created here.
    if (!user.existed())
        return;
    // The calibrations and presets as loaded, and the default file, for
    // keys that are not in the key table or have no global.
    IniFile loaded;
    // Built from the globals in memory, so missing calibration keys take the values the program
    // now runs on rather than the default file's.
    WriteCalibrationGroups(loaded);
    WriteCalPresets(loaded, "Class", g_stBoardCalInfo);
    WriteCalPresets(loaded, "Auto", g_stAutoCalInfo);
    IniFile def;
    FillDefaultConfig(def);
    for (const QString &key : missing) {
        const QByteArray k = key.toLatin1();
        // Keys of the key table are written from their global; for the others the call returns
        // false and they fall back to the loaded calibrations, then to the default file.
        if (WriteConfigKey(user, k.constData()))
            continue;
        user.setValue(key, loaded.contains(key) ? loaded.value(key) : def.value(key));
    }
    // Written even when no key was missing: unreadable bytes are not kept.
    user.markDirty();
    if (CommitConfigFile(user))
        WriteDebugLog(LOG_GUI, "CompleteUserConfig", LOG_LEVEL_WARNING, "  %s completed with %d settings", path.c_str(),
                      int(missing.size()));
}
