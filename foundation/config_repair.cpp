#include "foundation/config_repair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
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

bool SameFolder(const QString &a, const QString &b)
{
    return QDir(a).canonicalPath() == QDir(b).canonicalPath();
}

// The sections of serverconfig.dat that hold calibrations: the six groups
// by board kind and the two preset tables.
QStringList CalibrationSections()
{
    QStringList sections;
    for (int g = 0; g < CAL_GROUP_NUM; ++g)
        sections << QStringLiteral("PointInfo%1").arg(g);
    for (const char *prefix : {"Class", "Auto"})
        for (int n = 1; n <= CAL_PRESET_NUM; ++n)
            sections << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n);
    return sections;
}

// Carries one key of a calibration section when the replaced file still
// holds a readable value that differs from the new file's. true when it did.
bool CarryKey(const IniFile &from, IniFile &to, const QString &key, bool isName)
{
    if (!from.contains(key))
        return false;
    const QString value = from.value(key);
    if (isName) {
        if (value.contains(QChar::ReplacementCharacter) || value == to.value(key))
            return false;
        to.setValue(key, value);
        return true;
    }
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (!ok || (to.contains(key) && to.intValue(key, 0) == n))
        return false;
    to.setValue(key, n);
    return true;
}

} // namespace

QString MakeBackupFolder(const QString &configDir)
{
    const tavimo::platform::LocalTime t = tavimo::platform::clock().localNow();
    const QString stamp =
        QString::asprintf("backup-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    QString backup = configDir + '/' + stamp;
    for (int n = 2; QFileInfo::exists(backup) || QFileInfo(backup).isSymLink(); ++n)
        backup = configDir + '/' + stamp + QString("-%1").arg(n);
    if (::mkdir(QFile::encodeName(backup).constData(), 0700) != 0)
        return QString();
    return backup;
}

int SetAsideUnusableConfigFiles()
{
    const QString configDir = FromLocal8(g_szConfigPath);
    const QString defaultDir = QString::fromStdString(ProgramConfigDir());
    if (configDir.isEmpty())
        return 0;
    const bool own = SameFolder(configDir, defaultDir);
    QString backup;
    int moved = 0;
    const QStringList names = QDir(defaultDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QString path = configDir + '/' + name;
        QString why;
        const FileCheck c = CheckDataFile(path, &why);
        if (c == FileCheck::Ok || c == FileCheck::Missing)
            continue;
        if (own) {
            ReportRefusedFile(path, why);
            continue;
        }
        if (backup.isEmpty())
            backup = MakeBackupFolder(configDir);
        // Moved, never read: a FIFO or a device stays what it is, a huge
        // file costs nothing.
        if (backup.isEmpty() ||
            ::rename(QFile::encodeName(path).constData(), QFile::encodeName(backup + '/' + name).constData()) != 0) {
            ReportRefusedFile(path, why + QStringLiteral("; it could not be set aside"));
            continue;
        }
        ++moved;
        QString copyWhy;
        const bool copied = CopyFileWhole(defaultDir + '/' + name, path, &copyWhy);
        ReportRefusedFile(path, why + QStringLiteral("; it was moved into ") + backup +
                                    (copied ? QStringLiteral(" and replaced by the default copy")
                                            : QStringLiteral(", the default copy failed: ") + copyWhy));
    }
    if (!backup.isEmpty() && moved == 0)
        QDir().rmdir(backup);
    return moved;
}

bool CheckUserConfigWhole(QStringList *missing)
{
    missing->clear();
    const QString path = QString::fromStdString(UserConfigFile());
    QByteArray bytes;
    if (ReadGuardedFile(path, &bytes) != FileCheck::Ok)
        return false; // missing, or refused and reported by its reader
    QTextCodec::ConverterState state;
    const QString text = SystemCodec()->toUnicode(bytes.constData(), bytes.size(), &state);
    const int badChars = state.invalidChars;
    IniFile user;
    user.parse(text);
    IniFile def;
    FillDefaultConfig(def);
    for (const QString &section : def.childGroups())
        for (const QString &key : def.childKeys(section))
            if (!user.contains(section + '/' + key))
                *missing << section + '/' + key;
    if (missing->isEmpty() && badChars == 0)
        return false;

    QString what;
    if (!missing->isEmpty())
        what = QStringLiteral("%1 settings are missing (%2%3)")
                   .arg(missing->size())
                   .arg(QStringList(missing->mid(0, 5)).join(QStringLiteral(", ")))
                   .arg(missing->size() > 5 ? QStringLiteral(", ...") : QString());
    if (badChars > 0)
        what += (what.isEmpty() ? QString() : QStringLiteral(" and ")) +
                QStringLiteral("%1 characters cannot be read").arg(badChars);
    const QString backup = MakeBackupFolder(FromLocal8(g_szConfigPath));
    QString why = QStringLiteral("the backup folder could not be made");
    if (!backup.isEmpty() && WriteFileWhole(backup + QStringLiteral("/serverconfig.dat"), bytes, &why)) {
        NoticeToUser(Local(path + QStringLiteral(" is damaged: ") + what + QStringLiteral("; a copy is kept in ") +
                           backup + QStringLiteral(", the missing settings take their defaults")),
                     kStrConfigDamaged, {path, backup});
        return true;
    }
    if (!backup.isEmpty())
        QDir(backup).removeRecursively();
    NoticeToUser(
        Local(path + QStringLiteral(" is damaged: ") + what + QStringLiteral("; no copy could be kept (") + why + ')'),
        kStrSaveFailed, {backup.isEmpty() ? FromLocal8(g_szConfigPath) : backup, why});
    return true;
}

int CarryCalibrationsOver(const QString &backup)
{
    QByteArray bytes;
    if (backup.isEmpty() || ReadGuardedFile(backup + QStringLiteral("/serverconfig.dat"), &bytes) != FileCheck::Ok)
        return 0;
    IniFile replaced;
    replaced.parse(SystemCodec()->toUnicode(bytes));
    IniFile user(QString::fromStdString(UserConfigFile()), IniFile::Codec::System);
    if (!user.existed())
        return 0;
    int carried = 0;
    for (const QString &section : CalibrationSections()) {
        bool any = false;
        if (!section.startsWith(QLatin1String("PointInfo")))
            any = CarryKey(replaced, user, section + QStringLiteral("/name"), true);
        for (int i = 0; i < CAL_POINT_NUM; ++i)
            for (const char *axis : {"px", "py"})
                any = CarryKey(replaced, user, QStringLiteral("%1/%2%3").arg(section, QLatin1String(axis)).arg(i),
                               false) ||
                      any;
        if (any)
            ++carried;
    }
    if (carried > 0 && !CommitConfigFile(user)) {
        WriteDebugLog(LOG_GUI, "CarryCalibrationsOver", LOG_LEVEL_WARNING, "  cannot write %s",
                      UserConfigFile().c_str());
        return 0;
    }
    return carried;
}

void TellConfigReplaced(const QString &configDir, const QString &why, const QString &backup, int carried)
{
    QString text = configDir + QStringLiteral(": ") + why +
                   QStringLiteral("; the default settings replaced its files, the replaced configuration is kept in ") +
                   backup;
    if (carried > 0)
        text += QStringLiteral(" (%1 calibrations and presets were carried over)").arg(carried);
    NoticeToUser(Local(text), kStrConfigReplaced, {configDir, backup, QString::number(carried)});
}

void CompleteUserConfig(const QStringList &missing)
{
    const std::string path = UserConfigFile();
    IniFile user(QString::fromStdString(path), IniFile::Codec::System);
    if (!user.existed())
        return;
    // The calibrations and presets as loaded, and the default file, for
    // keys that are not in the key table or have no global.
    IniFile loaded;
    WriteCalibrationGroups(loaded);
    WriteCalPresets(loaded, "Class", g_stBoardCalInfo);
    WriteCalPresets(loaded, "Auto", g_stAutoCalInfo);
    IniFile def;
    FillDefaultConfig(def);
    for (const QString &key : missing) {
        const QByteArray k = key.toLatin1();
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
