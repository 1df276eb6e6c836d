/*
 * Loads serverconfig.dat into the program's globals. ReadCfgValue first requires the shipped
 * default file's version to equal the driver version. When the user's file differs, it backs up
 * the user's files that the default folder would overwrite, copies the default folder over them,
 * carries calibrations over and tells the user. It then checks that the user file is whole, reads
 * every section in kLoadOrder through ReadConfigSection, completes a damaged file and dumps the
 * settings to the log. ReadDefaultCfgValue reads the default file the same way, without the
 * version checks. Most section readers hand off to the key table's ReadKeysOfSection and then
 * force or correct some values; the PSPARAM and TUIO readers also call the hooks set through
 * SetConfigLoadHooks, each only when it is set.
 */
#include "foundation/config_load.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <cerrno>
#include <cstring>

#include "foundation/calibration_config.h"
#include "foundation/config_access.h"
#include "foundation/config_dump.h"
#include "foundation/config_file.h"
#include "foundation/config_globals.h"
#include "foundation/config_keys.h"
#include "foundation/config_repair.h"
#include "foundation/debug_log.h"
#include "foundation/device_solutions.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/guarded_file.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/startup_services.h"
#include "foundation/text_codec.h"
#include "foundation/user_notice.h"
#include "platform/clock.h"
#include "platform/message_box.h"

namespace {

// Hooks called by the section readers; an unset member is skipped, so loading works without any of
// them.
ConfigLoadHooks g_hooks;

constexpr int kWarningTitleId = 671;

void ReadCommonField(const IniFile &ini)
{
    GetScreenInfo();
    ReadCalibrationGroups(ini);
    ReadKeysOfSection(ini, "COMMON");
    g_nNeedConnect = 1; // the scan always runs, whatever the file says
}

void ReadHotkeySetField(const IniFile &ini)
{
    // Cleared first, so a part the section reader does not fill is zero and not left over from an
    // earlier load.
    memset(&g_strForceKey, 0, sizeof g_strForceKey);
    ReadKeysOfSection(ini, "HOTKEYSET");
}

void ReadScanSetField(const IniFile &ini)
{
    ReadKeysOfSection(ini, "SCANSET");
    // Forced after reading, so the file's values for these three flags never take effect.
    g_nScanCom = 1;
    g_nScanUsb = 1;
    g_nScanHID = 1;
}

void ReadPSParamField(const IniFile &ini)
{
    ReadKeysOfSection(ini, "PSPARAM");
    WriteDebugLog(LOG_GUI, "ReadPSParamField", LOG_LEVEL_DETAIL, " Call SetPSThreshold_Start(%d, 0) to set PSThreshold",
                  g_nPSThreshold);
    // Called with the threshold just read and 0, only when the hook is set.
    if (g_hooks.setPSThreshold)
        g_hooks.setPSThreshold(g_nPSThreshold, 0);
}

void ReadLanField(const IniFile &ini)
{
    ReadKeysOfSection(ini, "LAN");
    // Reset after reading, so any FoundFlag in the file is overridden.
    g_stLanParam.FoundFlag = 0;
}

void ReadBoardPositionField(const IniFile &ini)
{
    // Zeroed with default positions 1 and 2 for the first two boards; keys in the file may then
    // overwrite them.
    memset(g_stBoardPos, 0, sizeof g_stBoardPos);
    g_stBoardPos[0].position = 1;
    g_stBoardPos[1].position = 2;
    ReadKeysOfSection(ini, "BoardPosition");
}

void ReadScreenResolutionField(const IniFile &ini)
{
    ReadKeysOfSection(ini, "ScreenResolution");
    // Clamped to 0..MAX_RESOLUTION_NUM: a count of -3 becomes 0, and one above the maximum becomes
    // the maximum.
    if (g_nResolutionNum < 0 || g_nResolutionNum > MAX_RESOLUTION_NUM) {
        WriteDebugLog(LOG_GUI, "ReadScreenResolutionField", LOG_LEVEL_NOTICE, "  resolution num %d out of 0..%d",
                      g_nResolutionNum, MAX_RESOLUTION_NUM);
        g_nResolutionNum = g_nResolutionNum < 0 ? 0 : MAX_RESOLUTION_NUM;
    }
    for (int i = 1; i <= g_nResolutionNum; ++i) {
        // Keys resolution1..resolutionN fill entries 0..N-1; "1920*1080" gives width 1920 and
        // height 1080, and "1920" alone gives height 0.
        const QStringList parts = ini.value(QString("ScreenResolution/resolution%1").arg(i)).split('*');
        // A piece that is missing or not a number gives 0.
        g_astResolution[i - 1].width = parts.value(0).trimmed().toInt();
        g_astResolution[i - 1].height = parts.value(1).trimmed().toInt();
    }
}

void ReadTUIOField(const IniFile &ini)
{
    ReadKeysOfSection(ini, "TUIO");
    // Only 0 and 1 act; any other value leaves TUIO as it is. Start gets the IP and port read just
    // above.
    if (g_nEnableTUIO == 0 && g_hooks.tuioStop)
        g_hooks.tuioStop();
    else if (g_nEnableTUIO == 1 && g_hooks.tuioStart)
        g_hooks.tuioStart(g_szTUIOIP, g_nTUIOPort); // refuses a port of 0 or less
}

// The loaders' order of section numbers; 5, 10, 17 and 26 name no section.
const int kLoadOrder[] = {0,  1,  12, 2,  6,  7,  8,  9,  10, 11, 3,  4,  18, 19,
                          13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28};

QString DefaultConfigDir()
{
    // The program's shipped configuration folder, as a QString for path comparisons.
    return QString::fromStdString(ProgramConfigDir());
}

int DebugLevelOf(const std::string &file)
{
    // A missing debuglevel key gives level 0.
    const int level = GetConfigValue("COMMON/debuglevel", file.c_str());
    return level == CONFIG_VALUE_MISSING ? 0 : level;
}

// Why the user's folder was taken for another version's, for the user.
QString ReplacementReason(const std::string &userFile, const QByteArray &userVersion, const char *driverVersion)
{
    // Checked in this order: missing file, then empty version, then a version that differs.
    if (CheckDataFile(QString::fromStdString(userFile)) == FileCheck::Missing)
        return QStringLiteral("there was no serverconfig.dat");
    if (userVersion.isEmpty())
        return QStringLiteral("serverconfig.dat held no version (it was empty, damaged or not a settings file)");
    // The text comes from the file: a damaged one may hold anything there.
    QString version = SystemCodec()->toUnicode(userVersion.left(32));
    // The text is at most 32 bytes, and each character that is not printable is shown as '?'.
    for (QChar &c : version)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return QStringLiteral("serverconfig.dat was of version %1, not %2").arg(version, QLatin1String(driverVersion));
}

} // namespace

bool ConfigVersionMatches(const char *fileVersion, const char *driverVersion)
{
    // A null pointer on either side counts as a mismatch; the comparison is exact and
    // case-sensitive.
    return fileVersion && driverVersion && strcmp(fileVersion, driverVersion) == 0;
}

void SetConfigLoadHooks(const ConfigLoadHooks &hooks)
{
    // Replaces every hook at once: a member left unset clears an earlier one.
    g_hooks = hooks;
}

const ConfigLoadHooks &GetConfigLoadHooks()
{
    return g_hooks;
}

void ReadConfigSection(const IniFile &ini, int number)
{
    // Numbers 5, 10, 17 and 26, and any unknown number, fall to default and read nothing.
    switch (number) {
    case 0: ReadCommonField(ini); break;
    case 1: ReadKeysOfSection(ini, "PATH"); break;
    case 2: ReadHotkeySetField(ini); break;
    case 3: ReadScanSetField(ini); break;
    case 4: ReadKeysOfSection(ini, "CONNECTION"); break;
    case 6: ReadKeysOfSection(ini, "IRPARAM"); break;
    case 7: ReadPSParamField(ini); break;
    case 8: ReadKeysOfSection(ini, "EMPARAM"); break;
    case 9: ReadKeysOfSection(ini, "EMIRPARAM"); break;
    case 11: ReadLanField(ini); break;
    case 12: ReadKeysOfSection(ini, "DIAGNOSE"); break;
    case 13: ReadBoardPositionField(ini); break;
    case 14: ReadKeysOfSection(ini, "BoardScreen1"); break;
    case 15: ReadKeysOfSection(ini, "BoardScreen2"); break;
    case 16: ReadKeysOfSection(ini, "AP"); break;
    case 18: ReadBoardClassField(ini); break;
    case 19: ReadAutoClassField(ini); break;
    case 20: ReadKeysOfSection(ini, "CAPPARAM"); break;
    case 21: ReadKeysOfSection(ini, "MT"); break;
    case 22: ReadScreenResolutionField(ini); break;
    case 23: ReadTUIOField(ini); break;
    case 24: ReadKeysOfSection(ini, "LED"); break;
    case 25: ReadKeysOfSection(ini, "LightTest"); break;
    case 27: ReadKeysOfSection(ini, "NoDriverCalibrate"); break;
    case 28: ReadKeysOfSection(ini, "Projector"); break;
    default: break;
    }
}

// Copies into a fresh backup folder only those files under configDir that have a counterpart at
// the same relative path under defaultDir, hidden files and subfolders included. Returns true with
// an empty backupPath when nothing would be replaced. backupPath must not be null; why may be
// null.
bool BackupReplacedConfig(const QString &defaultDir, const QString &configDir, QString *backupPath, QString *why)
{
    backupPath->clear();
    QStringList replaced;
    QDirIterator it(defaultDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir from(defaultDir);
    while (it.hasNext()) {
        const QString rel = from.relativeFilePath(it.next());
        // For example, "calib/a.dat" in the default folder is listed only when
        // configDir/calib/a.dat exists as a file.
        if (QFileInfo(configDir + '/' + rel).isFile())
            replaced << rel;
    }
    if (replaced.isEmpty())
        return true;

    // An empty name means the folder could not be made; errno is read right after, while it still
    // holds that failure.
    const QString backup = MakeBackupFolder(configDir);
    if (backup.isEmpty()) {
        if (why)
            *why = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    for (const QString &rel : replaced) {
        const QString to = backup + '/' + rel;
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !CopyFileWhole(configDir + '/' + rel, to, why)) {
            // A backup that is not whole is no backup: nothing of it stays.
            QDir(backup).removeRecursively();
            return false;
        }
    }
    *backupPath = backup;
    // The backup path is set only after every file was copied.
    return true;
}

int ReadCfgValue()
{
    const std::string userFile = UserConfigFile();
    const std::string xmlFile = std::string(g_szConfigPath) + "/UnifiedDevice.xml";
    const std::string defaultFile = DefaultConfigFile();
    GetXMLInfo(xmlFile.c_str()); // its result does not stop loading

    WriteDebugLog(LOG_GUI, "ReadCfgValue", LOG_LEVEL_DETAIL, "acServerConfigPath == %s", userFile.c_str());
    WriteDebugLog(LOG_GUI, "ReadCfgValue", LOG_LEVEL_DETAIL, "acXmlFileFullPath == %s", xmlFile.c_str());
    WriteDebugLog(LOG_GUI, "ReadCfgValue", LOG_LEVEL_DETAIL, "g_szConfigPath == %s", g_szConfigPath);

    const QByteArray defaultVersion =
        SystemCodec()->fromUnicode(GetConfigString("COMMON/version", defaultFile.c_str()));
    WriteDebugLog(LOG_GUI, "ReadCfgValue", LOG_LEVEL_DETAIL, "  default Config Version:%s", defaultVersion.constData());
    // Zeroed so the version stays terminated if GetDriverVersion writes fewer bytes.
    char driverVersion[16] = {0};
    GetDriverVersion(driverVersion);
    WriteDebugLog(LOG_GUI, "ReadCfgValue", LOG_LEVEL_DETAIL, "  DriverVersion:%s", driverVersion);

    // A mismatch here stops loading with -1 after a warning box; no section is read and the
    // globals keep their values.
    if (!ConfigVersionMatches(defaultVersion.constData(), driverVersion)) {
        WriteDebugLog(LOG_GUI, "ReadCfgValue", LOG_LEVEL_DETAIL,
                      "  Fatal Error, default Config Version is different from DriverVersion");
        tavimo::platform::messageBoxes().show(
            tavimo::platform::MessageBoxService::Warning, GetLangStr(kWarningTitleId),
            QStringLiteral("Fatal Error!Default config file version is different from DriverVersion"));
        return -1;
    }

    const QByteArray userVersion = SystemCodec()->fromUnicode(GetConfigString("COMMON/version", userFile.c_str()));
    WriteDebugLog(LOG_GUI, "ReadCfgValue", LOG_LEVEL_DETAIL, "  Disk C Config Version:%s", userVersion.constData());
    // A missing user file or one with no version gives an empty string, which fails against any
    // non-empty driver version and so also triggers replacement.
    if (!ConfigVersionMatches(userVersion.constData(), driverVersion)) {
        WriteDebugLog(LOG_GUI, "ReadCfgValue", LOG_LEVEL_DETAIL,
                      "  Config Verision in Disk C is different from DriverVersion, will Copy the Default "
                      "Config to Disk C");
        const QString configDir = FromLocal8(g_szConfigPath);
        const QString reason = ReplacementReason(userFile, userVersion, driverVersion);
        QString backup;
        CarriedCalibrations carried;
        bool replaced = false;
        // When the user's folder is the program's own folder, nothing is backed up or copied; only
        // the debug level below is reset.
        if (QDir(configDir).canonicalPath() != QDir(DefaultConfigDir()).canonicalPath()) {
            // Calibrations, presets and screen assignments would be lost with
            // the replaced files: keep them where the user can find them.
            ConfigDirHideSet(g_szConfigPath, 0);
            std::string why;
            QString backupWhy;
            // The backup comes first: if it fails, the copy is skipped and the user's files are
            // loaded as they are.
            if (!BackupReplacedConfig(DefaultConfigDir(), configDir, &backup, &backupWhy)) {
                // Without a backup the user's files are not replaced; they
                // are loaded as they are.
                WriteDebugLog(LOG_GUI, "ReadCfgValue", LOG_LEVEL_WARNING,
                              "  cannot back up %s, the configuration is not replaced", g_szConfigPath);
                NoticeToUser(std::string("the configuration in ") + g_szConfigPath + " could not be backed up (" +
                                 backupWhy.toLocal8Bit().toStdString() +
                                 "), so the default settings were not copied into it",
                             kStrDefaultCopyFailed, {configDir, backupWhy});
            } else if (!CopyDirTree(ProgramConfigDir(), g_szConfigPath, true, &why)) {
                // The notice names the backup only when one was made, since files may already be
                // overwritten.
                WriteDebugLog(LOG_GUI, "ReadCfgValue", LOG_LEVEL_WARNING, "  copy of %s to %s failed",
                              ProgramConfigDir().c_str(), g_szConfigPath);
                // Some files may have been replaced before the copy failed.
                NoticeToUser(std::string("the default settings could not be copied into ") + g_szConfigPath + " (" +
                                 why + ")" +
                                 (backup.isEmpty()
                                      ? std::string()
                                      : "; its files as they were are kept in " + backup.toLocal8Bit().toStdString()),
                             kStrDefaultCopyFailed, {configDir, QString::fromLocal8Bit(why.c_str())});
            } else if (!backup.isEmpty()) {
                // Counted as replaced only when the backup exists and the copy succeeded; when no
                // file needed a backup, the user is not told.
                replaced = true;
                // Calibrations are taken from the backup into the freshly copied files.
                carried = CarryCalibrationsOver(backup);
            }
            // Restores the hide setting cleared before the backup and copy.
            ConfigDirHideSet(g_szConfigPath, 1);
        }
        // Told while the replaced file's debug level still holds, and logged
        // again when only the new file's level writes the line: either way a
        // user who asked for a log finds the backup in it.
        const bool logged = DebugLogWanted(LOG_GUI, LOG_LEVEL_WARNING);
        // Told before the debug level changes, while the old file's level still governs logging.
        if (replaced)
            TellConfigReplaced(configDir, reason, backup, carried);
        // Taken from the user file as it now stands: the copied default after a replacement,
        // otherwise the unchanged file.
        SetDebugLevel(DebugLevelOf(userFile));
        if (replaced && !logged)
            WriteDebugLog(LOG_GUI, "ReadCfgValue", LOG_LEVEL_WARNING, "  the replaced configuration is kept in %s (%s)",
                          backup.toLocal8Bit().constData(), reason.toLocal8Bit().constData());
    }

    // A file cut short or damaged is kept before anything writes over it.
    QStringList missing;
    // Checked before reading; missing receives what CheckUserConfigWhole finds absent.
    const bool damaged = CheckUserConfigWhole(&missing);

    // The folder's hide setting is 0 while the file is read and 1 again afterwards, as around the
    // copy above.
    ConfigDirHideSet(g_szConfigPath, 0);
    const IniFile ini(QString::fromStdString(userFile), IniFile::Codec::System);
    for (int number : kLoadOrder)
        ReadConfigSection(ini, number);
    ConfigDirHideSet(g_szConfigPath, 1);
    // Runs only after every section is read, with the list CheckUserConfigWhole produced.
    if (damaged)
        CompleteUserConfig(missing);
    // The dump shows the values as loaded, after all corrections by the section readers.
    PutConfigInfoToLog();
    // Returns 0 even when the backup or the copy failed; those failures reach the user only
    // through notices and the log.
    return 0;
}

int ReadDefaultCfgValue()
{
    const std::string defaultFile = DefaultConfigFile();
    WriteDebugLog(LOG_GUI, "ReadDefaultCfgValue", LOG_LEVEL_DETAIL, "  default serverconfig.dat full path:%s",
                  defaultFile.c_str());
    // A missing default file gives -1 before any global is touched.
    if (!QFileInfo::exists(QString::fromStdString(defaultFile))) {
        WriteDebugLog(LOG_GUI, "ReadDefaultCfgValue", LOG_LEVEL_DETAIL, "  file:%s not exists", defaultFile.c_str());
        return -1;
    }
    const int language = GetConfigValue("LANGUAGE/Langtype", defaultFile.c_str());
    if (language == CONFIG_VALUE_MISSING) {
        // A missing Langtype key gives language 1.
        g_nLanguage = 1;
    } else {
        g_nLanguage = language;
        // Language 0 is stored first, then SetLanguage sets it from the locale.
        if (language == 0)
            SetLanguage(); // follow the locale
    }
    // The debug level is set before the sections are read, so their log lines follow the default
    // file's level.
    SetDebugLevel(DebugLevelOf(defaultFile));

    const IniFile ini(QString::fromStdString(defaultFile), IniFile::Codec::System);
    for (int number : kLoadOrder)
        if (number != 22) // the ScreenResolution list stays as it is
            ReadConfigSection(ini, number);
    PutConfigInfoToLog();
    // No version or completeness check is made here, unlike ReadCfgValue.
    return 0;
}
