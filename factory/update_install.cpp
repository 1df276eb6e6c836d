/*
 * Installs a downloaded update package and hands over to the new program, undoing every change if
 * any step fails. run checks that the program and configuration folders are writable. It then
 * chains stagePackage, versionAccepted and swapInFiles, and each of these ends the run itself when
 * it returns false. swapIn records every replaced file in m_swapped, and swapInFiles snapshots
 * ClientUpdate.xml before ModifyClientUpdateXml rewrites it, so rollBack can restore both in
 * reverse order. startNewProgram releases the single-instance lock and launches the new program,
 * and watchStart's timer then polls the lock until the new program holds it, ends, or runs out of
 * time.
 */
#include "factory/update_install.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/gui_globals.h"
#include "app/start_stop.h"
#include "boardcomm/device_scan.h"
#include "factory/pzn_update.h"
#include "factory/update_checks.h"
#include "foundation/client_update.h"
#include "foundation/config_access.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/xml_files.h"
#include "platform/archive_extract.h"
#include "platform/clock.h"
#include "platform/folder_access.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/private_folder.h"
#include "platform/process_launcher.h"
#include "touch/socket_server.h"

const char *const kUpdateProgramName = "tavimo";
const char *const kUpdatePackageFile = "update-package";
const char *const kUpdateSignatureFile = "update-package.sig";
const char *const kUpdateStagingFolder = "unpacked";
const char *const kUpdateDescriptionFile = "UpdateConfig.xml";
const char *const kUpdateDescriptionSignatureFile = "UpdateConfig.xml.sig";

// A QPointer, so it reads null once the installer object is deleted, for example after
// ReplaceFile_Window's deleteLater.
QPointer<UpdateInstaller> g_updateInstaller;

namespace {

// Function name written into every installer log line.
constexpr const char *kFn = "ReplaceFile_Window";
// Text ids for GetLangStr. kNotWritableId is filled with two values (folder, package);
// kVersionMismatchId and kNotNewerId take two versions each through fail.
constexpr int kTitleId = 400;
constexpr int kNotWritableId = 417;
constexpr int kRolledBackId = 418;
constexpr int kUnpackRefusedId = 8503;
constexpr int kVersionMismatchId = 8504;
constexpr int kNotNewerId = 8505;
constexpr int kNotInstalledId = 8506;
// Poll period of the start watch; with kStartLimitMs of 30000 this gives about 300 polls at most.
constexpr int kWatchPeriodMs = 100;
// The backup sits beside the target until commit removes it or rollBack renames it back.
const char *const kBackupSuffix = ".update-old";
const char *const kNewSuffix = ".update-new";
// Also names the lock file runtimeDir/tavimo.lock that LockHolder reads and InstanceLock
// re-acquires.
const char *const kLockName = "tavimo";

// A function-local static, so the hook is shared by every installer and exists before any is made;
// when empty, the watch ends the event loop with QCoreApplication::exit(0).
std::function<void()> &EndHook()
{
    static std::function<void()> hook;
    return hook;
}

QByteArray L8(const QString &s)
{
    return s.toLocal8Bit();
}

QString ConfigDir()
{
    return QString::fromLocal8Bit(g_szConfigPath);
}

// canonicalFilePath resolves links but returns empty for a path that does not exist; cleanPath
// then gives a purely textual form, so the comparison still works.
QString Canonical(const QString &dir)
{
    const QString c = QFileInfo(dir).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(dir) : c;
}

// Writes content into path with the given mode, whole or not at all.
bool WriteFileAtomic(const QString &path, const QByteArray &content)
{
    // QSaveFile writes to a temporary file and renames it over path only on commit, so a failed or
    // short write leaves the old content in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(content) != content.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// Copies source to dest (which must not exist) and gives it the mode.
bool CopyWithMode(const QString &source, const QString &dest, int mode)
{
    // QFile::copy does not overwrite, so any leftover dest from an earlier run is removed first.
    QFile::remove(dest);
    if (!QFile::copy(source, dest))
        return false;
    // The mode is set explicitly, whatever permissions the copy produced; on failure the copy is
    // removed, so no file with the wrong mode remains.
    if (::chmod(L8(dest).constData(), static_cast<mode_t>(mode)) != 0) {
        QFile::remove(dest);
        return false;
    }
    QFile f(dest);
    // fsync puts the content on disk before a later rename makes it visible; on failure the copy
    // is removed too.
    if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0) {
        f.close();
        QFile::remove(dest);
        return false;
    }
    return true;
}

// lstat does not follow a link. Only the permission bits are kept, so a mode of 0100755 gives
// 0755; fallback is returned when the path cannot be examined.
int ExistingMode(const QString &path, int fallback)
{
    struct stat st {};
    if (::lstat(L8(path).constData(), &st) != 0)
        return fallback;
    return static_cast<int>(st.st_mode & 0777);
}

// Restarts the scan only when it was running before StopScan and g_nNeedConnect is still 1, then
// marks it running again.
void RestartScanIf(bool wasScanning)
{
    if (!wasScanning || g_nNeedConnect != 1)
        return;
    DeviceScan_Start();
    StartSocketThread();
    g_gui_nIsScanning = 1;
}

// Reads the pid stored in the lock file without taking the lock; 0 when there is no lock
// information to read.
qint64 LockHolder()
{
    const QString runtime = QString::fromStdString(GetFolderPaths().runtimeDir);
    QLockFile lock(runtime + '/' + QLatin1String(kLockName) + QStringLiteral(".lock"));
    qint64 pid = 0;
    QString host;
    QString app;
    if (!lock.getLockInfo(&pid, &host, &app))
        return 0;
    return pid;
}

} // namespace

// Serves both as the extraction filter in ZipUncompress and as the list stagePackage requires to
// be present.
QStringList UpdatePackageFileNames()
{
    return {QLatin1String(kUpdateProgramName), QStringLiteral("UnifiedDevice.xml"), QStringLiteral("lang.dat"),
            QStringLiteral("serverconfig.dat")};
}

int ZipUncompress(const QString &archive, const QString &stagingDir, QString *why)
{
    WriteDebugLog(LOG_GUI, "ZipUncompress", LOG_LEVEL_DETAIL, "szFileName == %s", L8(archive).constData());
    QString reason;
    // Only the names in UpdatePackageFileNames are extracted; the refusal reason is logged and,
    // when why is given, passed on.
    if (!tavimo::platform::ExtractArchiveFiles(archive, stagingDir, UpdatePackageFileNames(), &reason)) {
        WriteDebugLog(LOG_GUI, "ZipUncompress", LOG_LEVEL_NOTICE, "%s refused: %s", L8(archive).constData(),
                      L8(reason).constData());
        if (why)
            *why = reason;
        return -1;
    }
    return 0;
}

void ModifyClientUpdateXml(const QString &downloadDir)
{
    const char *fn = "ModifyClientUpdateXml";
    const QString source = downloadDir + '/' + QLatin1String(kUpdateDescriptionFile);
    const QString dest = ConfigDir() + QStringLiteral("/ClientUpdate.xml");
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "sourfile == %s", L8(source).constData());
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "destfile == %s", L8(dest).constData());

    // g_updateConfigXml is used as a scratch object: it is deleted and nulled after each use,
    // including before the early return.
    g_updateConfigXml = new XmlFiles(source);
    const QString lastUpdate = g_updateConfigXml->GetValue(g_strOsVersion, QStringLiteral("LastUpdateTime"));
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "LastUpdateTime get from %s == %s", kUpdateDescriptionFile,
                  L8(lastUpdate).constData());
    const QString version = g_updateConfigXml->GetValue(g_strOsVersion, QStringLiteral("Version"));
    const char *missing = nullptr;
    // LastUpdateTime is checked before Version, so when both are missing only the first message is
    // logged.
    if (lastUpdate.isEmpty())
        missing = "The value of LastUpdateTime in UpdateConfig.xml is Null";
    else if (version.isEmpty())
        missing = "The value of Version in UpdateConfig.xml is Null";
    else
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "Version get from %s == %s", kUpdateDescriptionFile,
                      L8(version).constData());
    delete g_updateConfigXml;
    g_updateConfigXml = nullptr;
    if (missing) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s", missing);
        ShowMissingValueBox();
        return;
    }

    // The configuration folder's hide setting is switched off for the write and back on
    // afterwards.
    ConfigDirHideSet(g_szConfigPath, 0);
    g_updateConfigXml = new XmlFiles(dest);
    g_updateConfigXml->SetValue(QStringLiteral("Updater"), QStringLiteral("LastUpdateTime"), lastUpdate, dest);
    g_updateConfigXml->SetValue(QStringLiteral("Updater"), QStringLiteral("Version"), version, dest);
    delete g_updateConfigXml;
    g_updateConfigXml = nullptr;
    ConfigDirHideSet(g_szConfigPath, 1);
}

UpdateInstaller::UpdateInstaller(QObject *parent) : QObject(parent) {}

UpdateInstaller::~UpdateInstaller() = default;

void UpdateInstaller::SetEndHook(std::function<void()> hook)
{
    EndHook() = std::move(hook);
}

// Every end state except Starting and Started clears g_gui_bToolDlgOpen; the state reaches
// listeners as an int.
void UpdateInstaller::finish(State state)
{
    m_state = state;
    if (state != Starting && state != Started)
        g_gui_bToolDlgOpen = 0;
    emit finished(state);
}

void UpdateInstaller::fail(int textId, const QStringList &args)
{
    // One pass: a version text holding "%2" stays as it is.
    QString text = GetLangStr(textId);
    // Only the first two args are used; with two, a single arg call fills %1 and %2 together.
    if (args.size() == 1)
        text = text.arg(args.at(0));
    else if (args.size() >= 2)
        text = text.arg(args.at(0), args.at(1));
    tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Information, GetLangStr(kTitleId), text);
    finish(Failed);
}

// Puts the staged file at target in one rename, keeping the old content as
// target + ".update-old" (a link to it where the file system allows) until
// the new program is up.
bool UpdateInstaller::swapIn(const QString &staged, const QString &target, int newMode)
{
    const QByteArray t = L8(target);
    const QString backup = target + QLatin1String(kBackupSuffix);
    // The new copy is a dot-prefixed file in the target's own folder, for example
    // /x/.tavimo.update-new, so the rename below stays within one file system.
    const QString fresh = QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName() +
                          QLatin1String(kNewSuffix);
    struct stat st {};
    const bool exists = ::lstat(t.constData(), &st) == 0;
    // Links and other non-regular files are refused and left untouched, because lstat reports the
    // link itself.
    if (exists && !S_ISREG(st.st_mode)) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "%s is not a plain file, not replaced", t.constData());
        return false;
    }
    // A replaced file keeps its current mode; newMode applies only to a file that did not exist.
    if (!CopyWithMode(staged, fresh, exists ? ExistingMode(target, newMode) : newMode)) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "copy File: %s error!!!", L8(fresh).constData());
        return false;
    }
    QString kept;
    if (exists) {
        QFile::remove(backup);
        // A hard link keeps the old content reachable after the rename replaces the target's name;
        // when linking fails, a copy with the old mode is made instead.
        if (::link(t.constData(), L8(backup).constData()) != 0 && !CopyWithMode(target, backup, st.st_mode & 0777)) {
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "rename %s to %s error", t.constData(),
                          L8(backup).constData());
            QFile::remove(fresh);
            return false;
        }
        kept = backup;
    }
    // rename swaps the name in one step, so target holds either the old or the new content; on
    // failure both temporary files are removed and target stays as it was.
    if (::rename(L8(fresh).constData(), t.constData()) != 0) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "moveFile:%s error (%s)", t.constData(), strerror(errno));
        QFile::remove(fresh);
        if (!kept.isEmpty())
            QFile::remove(kept);
        return false;
    }
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "moveFile:%s OK", t.constData());
    // Recorded only after success, so rollBack touches only files that were actually replaced; an
    // empty backup means the target was newly created.
    m_swapped.push_back({target, kept});
    return true;
}

// Undoes the swaps newest first: a created file is removed, and a replaced one gets its backup
// renamed back. A failure is logged and the loop continues with the rest.
void UpdateInstaller::rollBack()
{
    for (auto it = m_swapped.rbegin(); it != m_swapped.rend(); ++it) {
        const QByteArray t = L8(it->target);
        bool ok;
        if (it->backup.isEmpty())
            ok = QFile::remove(it->target);
        else
            ok = ::rename(L8(it->backup).constData(), t.constData()) == 0;
        WriteDebugLog(LOG_GUI, kFn, ok ? LOG_LEVEL_DETAIL : LOG_LEVEL_WARNING, "put back %s: %s", t.constData(),
                      ok ? "OK" : "error");
    }
    m_swapped.clear();
    // Restores ClientUpdate.xml from the snapshot, since ModifyClientUpdateXml may have rewritten
    // it. Clearing the flag keeps a second rollBack from writing it again.
    if (m_clientXmlSaved) {
        const QString xml = ConfigDir() + QStringLiteral("/ClientUpdate.xml");
        const bool ok = WriteFileAtomic(xml, m_clientXml);
        WriteDebugLog(LOG_GUI, kFn, ok ? LOG_LEVEL_DETAIL : LOG_LEVEL_WARNING, "put back %s: %s", L8(xml).constData(),
                      ok ? "OK" : "error");
        m_clientXmlSaved = false;
    }
}

// Runs only once the new program holds the lock; after it, the backups are gone and no roll-back
// is possible.
void UpdateInstaller::commit()
{
    for (const Swapped &s : m_swapped)
        if (!s.backup.isEmpty())
            QFile::remove(s.backup);
    m_swapped.clear();
}

// Removes the staging folder and all four downloaded files. The NotWritable path in run never
// calls this, so the package stays where the message says it is.
void UpdateInstaller::cleanDownloads()
{
    if (!m_stagingDir.isEmpty())
        QDir(m_stagingDir).removeRecursively();
    for (const char *name :
         {kUpdatePackageFile, kUpdateSignatureFile, kUpdateDescriptionFile, kUpdateDescriptionSignatureFile})
        QFile::remove(m_downloadDir + '/' + QLatin1String(name));
}

void UpdateInstaller::run(const QString &downloadDir)
{
    m_downloadDir = downloadDir;
    const QString package = downloadDir + '/' + QLatin1String(kUpdatePackageFile);
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "g_szUpdateZipName == %s", L8(g_szUpdateZipName).constData());
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "oldCurrentPath == %s", L8(QDir::currentPath()).constData());

    const FolderPaths paths = GetFolderPaths();
    const QString programDir = QString::fromStdString(paths.programDir);
    const QString defaultConfigDir = QString::fromStdString(paths.defaultConfigDir);
    const QString configDir = ConfigDir();
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "szConfigPath == %s", g_szConfigPath);

    // An installed system program belongs to the system's package manager:
    // nothing is changed, and the user learns where the checked package is.
    for (const QString &dir : {programDir, defaultConfigDir, configDir}) {
        if (!tavimo::platform::FolderWritableByUser(dir)) {
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE,
                          "%s cannot be changed by this user; the checked package stays in %s", L8(dir).constData(),
                          L8(package).constData());
            tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Information,
                                                  GetLangStr(kTitleId), GetLangStr(kNotWritableId).arg(dir, package));
            finish(NotWritable);
            return;
        }
    }

    if (!stagePackage(package))
        return;
    if (!versionAccepted())
        return;
    if (!swapInFiles(programDir, defaultConfigDir, configDir))
        return;
    // Runs only after swapInFiles has taken its snapshot of ClientUpdate.xml, so a failed start
    // can restore the old version record.
    ModifyClientUpdateXml(downloadDir);
    cleanDownloads();

    startNewProgram(programDir, QString::fromStdString(paths.runtimeDir));
}

// Unpacks the package into a fresh staging folder and checks it holds every
// file; a failure cleans up and finishes the run.
bool UpdateInstaller::stagePackage(const QString &package)
{
    // A fresh staging folder: nothing left from an earlier run can slip in.
    m_stagingDir = m_downloadDir + '/' + QLatin1String(kUpdateStagingFolder);
    // Cleared first so the recreated folder starts empty; EnsurePrivateFolder then creates it, and
    // its failure reason is logged.
    QDir(m_stagingDir).removeRecursively();
    QString why;
    if (!tavimo::platform::EnsurePrivateFolder(m_stagingDir, &why)) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "staging folder %s %s", L8(m_stagingDir).constData(),
                      L8(why).constData());
        cleanDownloads();
        fail(kNotInstalledId);
        return false;
    }
    if (ZipUncompress(package, m_stagingDir) != 0) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "ZipUncompress(%s) error", L8(package).constData());
        cleanDownloads();
        fail(kUnpackRefusedId);
        return false;
    }
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "ZipUncompress(%s) OK", L8(package).constData());
    // The package must hold everything the new program checks at start-up;
    // one lacking a file changes nothing.
    for (const QString &name : UpdatePackageFileNames()) {
        // Checked on disk after extraction, since a refused name would never have been written.
        if (!QFileInfo::exists(m_stagingDir + '/' + name)) {
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "File: %s not exist in %s, after ZipUncompress",
                          L8(name).constData(), L8(m_stagingDir).constData());
            cleanDownloads();
            fail(kUnpackRefusedId);
            return false;
        }
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "File: %s exists in %s, after ZipUncompress",
                      L8(name).constData(), L8(m_stagingDir).constData());
    }

    return true;
}

// The signature covers the package and the description apart: the version
// the package itself carries must be the one offered, or a validly signed
// older package could be offered as any version, installed and recorded as
// it. And no package takes the place of a newer program.
bool UpdateInstaller::versionAccepted()
{
    // The offered version comes from the downloaded description, section g_strOsVersion. The
    // packaged version is COMMON/version of the staged serverconfig.dat, mapped through
    // ClientVersionOfDriver.
    const QString offered = XmlFiles(m_downloadDir + '/' + QLatin1String(kUpdateDescriptionFile))
                                .GetValue(g_strOsVersion, QStringLiteral("Version"));
    const QString own =
        GetConfigString("COMMON/version", L8(m_stagingDir + QStringLiteral("/serverconfig.dat")).constData()).trimmed();
    const QString packaged = own.isEmpty() ? QString() : ClientVersionOfDriver(own);
    const QString running = RunningClientVersion();
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "offered %s, package holds %s, running %s", L8(offered).constData(),
                  L8(packaged).constData(), L8(running).constData());
    // Only the offered text is trimmed; an empty packaged version is always refused and shown as
    // "?". For example, an offered "3.2 " matches a packaged "3.2".
    if (packaged.isEmpty() || packaged != offered.trimmed()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "the package holds version %s, not the offered %s: refused",
                      L8(packaged).constData(), L8(offered).constData());
        cleanDownloads();
        fail(kVersionMismatchId, {packaged.isEmpty() ? QStringLiteral("?") : packaged, offered});
        return false;
    }
    // The package must be strictly newer: packaged 3.2 against running 3.2.0 compares as equal,
    // giving 0, and is refused.
    if (CompareVersionTexts(packaged, running) != 1) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "the package's version %s is not newer than %s: refused",
                      L8(packaged).constData(), L8(running).constData());
        cleanDownloads();
        fail(kNotNewerId, {packaged, running});
        return false;
    }
    return true;
}

// Puts the staged files in place, each kept for the roll-back, and keeps
// the update description for it too; a failure rolls back and finishes.
bool UpdateInstaller::swapInFiles(const QString &programDir, const QString &defaultConfigDir, const QString &configDir)
{
    struct Step {
        QString name;
        QString dir;
        int mode;
    };
    // The program is swapped last, so a failure in any earlier step rolls back without the program
    // file ever having been replaced.
    std::vector<Step> steps = {
        {QStringLiteral("UnifiedDevice.xml"), configDir, 0600},
        {QStringLiteral("lang.dat"), configDir, 0600},
    };
    // The default folder feeds the user's when the new version replaces it at
    // start-up, so it gets the new files too.
    if (Canonical(defaultConfigDir) != Canonical(configDir)) {
        steps.push_back({QStringLiteral("UnifiedDevice.xml"), defaultConfigDir, 0644});
        steps.push_back({QStringLiteral("lang.dat"), defaultConfigDir, 0644});
    }
    // serverconfig.dat goes only into the default folder.
    steps.push_back({QStringLiteral("serverconfig.dat"), defaultConfigDir, 0644});
    steps.push_back({QLatin1String(kUpdateProgramName), programDir, 0755});

    for (const Step &s : steps) {
        if (!swapIn(m_stagingDir + '/' + s.name, s.dir + '/' + s.name, s.mode)) {
            rollBack();
            cleanDownloads();
            fail(kNotInstalledId);
            return false;
        }
    }

    // The snapshot is read after the swaps. If the file cannot be read whole, or does not exist,
    // everything is rolled back, because its later rewrite could not be undone.
    const QString clientXml = configDir + QStringLiteral("/ClientUpdate.xml");
    QFile client(clientXml);
    if (client.open(QIODevice::ReadOnly)) {
        m_clientXml = client.readAll();
        m_clientXmlSaved = client.error() == QFileDevice::NoError;
    }
    if (!m_clientXmlSaved) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "%s cannot be read", L8(clientXml).constData());
        rollBack();
        cleanDownloads();
        fail(kNotInstalledId);
        return false;
    }
    return true;
}

// Hands over to the new program: the scan stopped and the single-instance
// lock released for it; a program that does not start is rolled back.
void UpdateInstaller::startNewProgram(const QString &programDir, const QString &runtimeDir)
{
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "Will run %s which is get by autoupdate", kUpdateProgramName);
    // Remembered so that every failure path after StopScan can restart the scan.
    m_wasScanning = g_gui_nIsScanning.load() == 1;
    StopScan();
    // The new program refuses to run beside a holder of the lock.
    tavimo::platform::service<tavimo::platform::InstanceLock>().release();
    // A lock file that still names this process means the release did not take effect, and the new
    // program would refuse to run.
    if (LockHolder() == static_cast<qint64>(::getpid())) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "the single-instance lock is still held");
        rollBack();
        RestartScanIf(m_wasScanning);
        fail(kNotInstalledId);
        return;
    }
    m_pid = 0;
    // The program starts in programDir as its working folder, and m_pid receives its pid for the
    // watch.
    if (!tavimo::platform::processLauncher().startDetachedIn(programDir, programDir + '/' + kUpdateProgramName, {},
                                                             &m_pid)) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "%s/%s could not be started", L8(programDir).constData(),
                      kUpdateProgramName);
        rollBack();
        // The old program keeps running, so it takes the lock back after the roll-back.
        tavimo::platform::service<tavimo::platform::InstanceLock>().acquire(runtimeDir, QLatin1String(kLockName));
        RestartScanIf(m_wasScanning);
        tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Information, GetLangStr(kTitleId),
                                              GetLangStr(kRolledBackId));
        finish(RolledBack);
        return;
    }
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "started %s, pid %lld", kUpdateProgramName,
                  static_cast<long long>(m_pid));
    // finished is not emitted here; the watch emits it with Started or RolledBack.
    m_state = Starting;
    watchStart();
}

// The new program is up once it holds the single-instance lock: it has then
// passed its configuration checks. It is not up when it ends first or when
// the limit passes.
void UpdateInstaller::watchStart()
{
    // Uses the monotonic clock, so changes to the wall clock do not move the limit.
    m_deadline = tavimo::platform::clock().monotonicMs() + kStartLimitMs;
    m_watch = new QTimer(this);
    m_watch->setInterval(kWatchPeriodMs);
    connect(m_watch, &QTimer::timeout, this, [this] {
        // The lock naming the new pid means the new program is up: the backups are dropped before
        // this program ends through the hook or exit.
        if (LockHolder() == m_pid) {
            m_watch->stop();
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "%s is up", kUpdateProgramName);
            commit();
            finish(Started);
            if (EndHook())
                EndHook()();
            else
                QCoreApplication::exit(0);
            return;
        }
        // While the new program is still running and the limit has not passed, the watch simply
        // polls again.
        const bool ended = !tavimo::platform::ProcessRunning(m_pid);
        if (!ended && tavimo::platform::clock().monotonicMs() < m_deadline)
            return;
        m_watch->stop();
        if (!ended)
            ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "%s did not come up (%s), the old files are put back",
                      kUpdateProgramName, ended ? "it ended" : "no lock in time");
        rollBack();
        tavimo::platform::service<tavimo::platform::InstanceLock>().acquire(
            QString::fromStdString(GetFolderPaths().runtimeDir), QLatin1String(kLockName));
        RestartScanIf(m_wasScanning);
        tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Information, GetLangStr(kTitleId),
                                              GetLangStr(kRolledBackId));
        finish(RolledBack);
    });
    m_watch->start();
}

void ReplaceFile_Window(const QString &downloadDir)
{
    // An earlier installer is deleted later, not at once, and is replaced here; the QPointer then
    // tracks the new one, owned by the application object.
    if (g_updateInstaller)
        g_updateInstaller->deleteLater();
    g_updateInstaller = new UpdateInstaller(QCoreApplication::instance());
    g_updateInstaller->run(downloadDir);
}
