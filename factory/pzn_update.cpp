/*
 * Runs one self-update of the program. It downloads the service's description, verifies its
 * signature, compares versions and asks the user, then downloads the named package, checks its
 * MD5, downloads and verifies the package signature, and hands the folder to ReplaceFile_Window.
 * The phase flags record which download is in flight, and httpFinished_New uses them to pick the
 * next step. Three timers watch each transfer: one for the connection, one for a stall, and one
 * for the deadline of the whole run. Every way the run ends sets g_gui_bToolDlgOpen to 0.
 */
#include "factory/pzn_update.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/gui_globals.h"
#include "app/start_stop.h"
#include "factory/update_checks.h"
#include "factory/update_install.h"
#include "foundation/config_access.h"
#include "foundation/config_file.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/ms_clock.h"
#include "foundation/xml_files.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/private_folder.h"

// g_strOsVersion is the section looked up in the description, g_szUpdateZipName is set in
// packageSteps, and g_gui_szDownloadTemp is the 300-byte folder buffer that GetDownLoadTmpPath
// fills.
QString g_strOsVersion;
QString g_szUpdateZipName;
char g_gui_szDownloadTemp[300] = {0};

namespace {

using tavimo::platform::MessageBoxService;

constexpr const char *kFn = "PznUpdate";
constexpr int kTitleId = 400;
// The description file is small; a package is bounded so that a service
// sending without end cannot fill the disk.
constexpr qint64 kMaxDescriptionBytes = 1 << 20;
// Applied by Downloadfile_New to every target whose name ends in ".sig".
constexpr qint64 kMaxSignatureBytes = 4096;
// Language-text ids for the refusals this file shows.
constexpr int kDescriptionRefusedId = 8501;
constexpr int kKeyMalformedId = 8502;
constexpr int kDeadlineId = 8507;
constexpr int kPackageTooLargeId = 8508;
constexpr int kFileTooLargeId = 8509;
constexpr int kSignatureNotFetchedId = 8510;

QByteArray L8(const QString &s)
{
    return s.toLocal8Bit();
}

void Inform(int textId, const QString &tail = QString())
{
    tavimo::platform::messageBoxes().show(MessageBoxService::Information, GetLangStr(kTitleId),
                                          GetLangStr(textId) + tail);
}

QString ClientXmlPath()
{
    return QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/ClientUpdate.xml");
}

QString ServerXmlPath()
{
    return QString::fromLocal8Bit(g_gui_szDownloadTemp) + '/' + QLatin1String(kUpdateDescriptionFile);
}

// Builds an XmlFiles for the file, reads one value of one section and frees it again, so the
// result is an owned copy.
QString LookUp(const QString &file, const QString &section, const QString &key)
{
    XmlFiles *xml = new XmlFiles(file);
    const QString value = xml->GetValue(section, key);
    delete xml;
    return value;
}

// The scheme is compared in lower case, so "HTTPS" passes as well.
bool SchemeAllowed(const QUrl &u)
{
    const QString s = u.scheme().toLower();
    return s == QLatin1String("http") || s == QLatin1String("https");
}

// 300 is the size of the folder buffer. A path of 300 bytes or more is refused rather than cut
// short, so snprintf always copies it whole, with room for its terminator.
bool StoreFolder(const QString &dir, char *out)
{
    const QByteArray bytes = L8(dir);
    if (bytes.size() >= 300)
        return false;
    std::snprintf(out, 300, "%s", bytes.constData());
    return true;
}

// A positive whole number of seconds in decimal digits that an int cannot
// hold.
bool IsWholeNumberBeyondInt(const QString &value)
{
    // "99999999999" and "+3000000000" fail toInt but match the digits, so both give true. "-5"
    // fits an int and "abc" fails the digit test, so both give false.
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]+$"));
    const QString text = value.trimmed();
    bool fits = false;
    text.toInt(&fits);
    return !fits && digits.match(text).hasMatch();
}

} // namespace

// Static, so the bound applies to every instance.
qint64 PznUpdate::s_nMaxPackageBytes = qint64(1) << 30;

// Reads the deadline both as a number and as text, so that a key that is missing can be told apart
// from a key that is set to an unusable value.
qint64 PznUpdate::RunDeadlineMs()
{
    const QByteArray file = QByteArray::fromStdString(UserConfigFile());
    int seconds = GetConfigValue("UPDATE/deadline", file.constData());
    const QString text = GetConfigString("UPDATE/deadline", file.constData());
    // Missing means both reads are empty; only then does the default apply without a log entry.
    if (seconds == CONFIG_VALUE_MISSING && text.isEmpty()) {
        seconds = kDefaultDeadlineS;
    } else if (seconds == 0 && IsWholeNumberBeyondInt(text)) {
        // Too large for an int, so over a day: a day, as for any value over it.
        seconds = kMaxDeadlineS;
    } else if (seconds <= 0) {
        // A value set but unusable is not taken for "not set" in silence:
        // whoever set it looks in the log for why the run ended elsewhere.
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE,
                      "UPDATE/deadline \"%s\" is not a positive number of seconds; %d s are used", L8(text).constData(),
                      kDefaultDeadlineS);
        seconds = kDefaultDeadlineS;
    }
    // The result is clamped to the maximum and converted to milliseconds: "90" gives 90000 ms.
    return qint64(std::min(seconds, kMaxDeadlineS)) * 1000;
}

void ShowMissingValueBox()
{
    // The box offers Ok and Cancel, but its answer is not read; every caller ends the run after
    // it.
    tavimo::platform::messageBoxes().show(MessageBoxService::Warning, GetLangStr(405),
                                          GetLangStr(403) + QStringLiteral("\n\n") + GetLangStr(404),
                                          MessageBoxService::Ok | MessageBoxService::Cancel);
}

// Returns 0 for the PznTemp folder under the application-data folder, 1 for the Temp folder beside
// the program, and -1 when neither can be made private, narrowed and stored, in which case out is
// left all zeros.
int GetDownLoadTmpPath(char *out)
{
    std::memset(out, 0, 300);
    const FolderPaths paths = GetFolderPaths();
    const QString common = QString::fromStdString(paths.appDataDir) + QStringLiteral("/PznTemp");
    QString why;
    // A folder made earlier with looser rights is narrowed: what lies in it
    // is about to be installed.
    auto narrowed = [](const QString &dir) {
        return QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    // The && chain short-circuits, so a folder is stored only after it exists and its rights were
    // narrowed.
    if (tavimo::platform::EnsurePrivateFolder(common, &why) && narrowed(common) && StoreFolder(common, out)) {
        WriteDebugLog(LOG_GUI, "GetDownLoadTmpPath", LOG_LEVEL_DETAIL, "%s exists", out);
        return 0;
    }
    WriteDebugLog(LOG_GUI, "GetDownLoadTmpPath", LOG_LEVEL_DETAIL, "%s not exist (%s)", L8(common).constData(),
                  L8(why).constData());
    const QString beside = QString::fromStdString(paths.programDir) + QStringLiteral("/Temp");
    if (tavimo::platform::EnsurePrivateFolder(beside, &why) && narrowed(beside) && StoreFolder(beside, out))
        return 1;
    std::memset(out, 0, 300);
    WriteDebugLog(LOG_GUI, "GetDownLoadTmpPath", LOG_LEVEL_NOTICE, "mkdir(%s)  error!! (%s)", L8(beside).constData(),
                  L8(why).constData());
    return -1;
}

bool IsPlainPackageName(const QString &name)
{
    // A name is refused when it is empty, longer than 255 characters, "." or "..", or holds a path
    // separator or a control character. "a/../b" is refused by its '/'.
    if (name.isEmpty() || name.size() > 255 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// The progress dialog and the timers are created before any check, so the other methods always
// find these members, even when construction stops early.
PznUpdate::PznUpdate(QWidget *parent) : QDialog(parent)
{
    qnam = new QNetworkAccessManager(this);
    m_progress = new QProgressDialog(this);
    // With auto close and auto reset off, the dialog stays up when its value reaches the maximum;
    // dropReply and httpFinished_New hide it explicitly.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->reset();
    m_progress->hide();
    // A cancel takes effect at once, not only at the next progress report,
    // which the network stack may never send for a transfer that stalled.
    connect(m_progress, &QProgressDialog::canceled, this, &PznUpdate::cancelDownload);
    timeout = new QTimer(this);
    timeout->setSingleShot(true);
    connectTimeOut = new QTimer(this);
    connectTimeOut->setSingleShot(true);
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &PznUpdate::handleDeadline);

    g_strOsVersion = GetOsVersion();
    if (g_strOsVersion.isEmpty()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "The value of OsVersion in ClientUpdate.xml is Null");
        ShowMissingValueBox();
        g_gui_bToolDlgOpen = 0;
        return;
    }
    const QString serviceUrl = GetUpdateConfigUrl();
    if (serviceUrl.isEmpty()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "The value of UpdateConfigUrl  in ClientUpdate.xml is Null");
        ShowMissingValueBox();
        g_gui_bToolDlgOpen = 0;
        return;
    }
    // A site that names its own publisher gets its key or no update: a key
    // that cannot be read is no reason to trust another one.
    m_publicKey = UpdatePublicKey();
    if (m_publicKey.isEmpty()) {
        Inform(kKeyMalformedId);
        g_gui_bToolDlgOpen = 0;
        return;
    }
    // The time-out timers are connected only once the configuration checks have passed.
    connect(timeout, &QTimer::timeout, this, &PznUpdate::handleTimeOut);
    connect(connectTimeOut, &QTimer::timeout, this, &PznUpdate::handleConnectTimeOut);

    const QUrl description(serviceUrl + QStringLiteral("/UpdateConfig.xml"));
    const int nRet = GetDownLoadTmpPath(g_gui_szDownloadTemp);
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "nRet == %d, g_gui_szDownloadTemp == %s", nRet, g_gui_szDownloadTemp);
    if (nRet < 0) {
        // Without a folder of its own nothing may be downloaded.
        Inform(413);
        g_gui_bToolDlgOpen = 0;
        return;
    }
    m_nDeadlineMs = RunDeadlineMs();
    // The run's deadline is counted from this point on the program clock, and askUser moves it
    // later by the time spent in each question.
    m_nDeadlineAt = GetTickMs() + m_nDeadlineMs;
    m_descriptionUrl = description;
    // CheckUpdate_New joins the folder and the name without a separator, so the name begins with
    // '/'.
    CheckUpdate_New(description, QString::fromLocal8Bit(g_gui_szDownloadTemp), QStringLiteral("/UpdateConfig.xml"));
}

PznUpdate::~PznUpdate()
{
    // A reply still in flight is disconnected before it is aborted, so its finished signal never
    // reaches a half-destroyed updater.
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        // The run ends with its updater.
        g_gui_bToolDlgOpen = 0;
    }
    // file may be null here; deleting a null pointer does nothing.
    delete file;
}

QString PznUpdate::GetOsVersion() const
{
    return LookUp(ClientXmlPath(), QStringLiteral("WinOs"), QStringLiteral("OsVersion"));
}

QString PznUpdate::GetUpdateConfigUrl() const
{
    return LookUp(ClientXmlPath(), QStringLiteral("Updater"), QStringLiteral("UpdateConfigUrl"));
}

QString PznUpdate::GetServerMd5() const
{
    return LookUp(ServerXmlPath(), g_strOsVersion, QStringLiteral("md5"));
}

QString PznUpdate::GetServerFileName() const
{
    return LookUp(ServerXmlPath(), g_strOsVersion, QStringLiteral("name"));
}

QString PznUpdate::GetServerFileUrl() const
{
    return LookUp(ServerXmlPath(), g_strOsVersion, QStringLiteral("url"));
}

QString PznUpdate::packagePath() const
{
    return m_folder + '/' + QLatin1String(kUpdatePackageFile);
}

QString PznUpdate::signaturePath() const
{
    return m_folder + '/' + QLatin1String(kUpdateSignatureFile);
}

QString PznUpdate::descriptionSignaturePath() const
{
    return m_folder + '/' + QLatin1String(kUpdateDescriptionSignatureFile);
}

void PznUpdate::centre()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Deletes any previous target, truncates the new one and resets the byte count and the
// write-failure flag. On failure the QFile is kept, so the caller can read its errorString before
// deleting it.
bool PznUpdate::openTarget(const QString &path)
{
    delete file;
    file = new QFile(path);
    m_nWritten = 0;
    m_bWriteFailed = false;
    if (file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    return false;
}

// Starts the first download of a run: the description, bounded by kMaxDescriptionBytes.
void PznUpdate::CheckUpdate_New(const QUrl &address, const QString &folder, const QString &fileName)
{
    url = address;
    m_folder = folder;
    m_nRedirects = 0;
    m_nLimit = kMaxDescriptionBytes;
    if (!QDir(folder).exists()) {
        const bool ok = QDir().mkpath(folder);
        WriteDebugLog(LOG_GUI, kFn, ok ? LOG_LEVEL_DETAIL : LOG_LEVEL_NOTICE, ok ? "mkdir: %s OK" : "mkdir: %s failed",
                      L8(folder).constData());
    }
    centre();
    const QString path = folder + fileName;
    if (openTarget(path)) {
        m_progress->setWindowTitle(tr("Pzn Server"));
        m_progress->setLabelText(tr("Downloading %1.").arg(path));
        StartRequest_New(url);
        // The description phase flag is set only after the request has been started.
        m_bDescriptionPhase = true;
        return;
    }
    tavimo::platform::messageBoxes().show(MessageBoxService::Information, tr("Pzn Server"),
                                          tr("Unable to save the file %1: %2.").arg(path, file->errorString()));
    delete file;
    file = nullptr;
    g_gui_bToolDlgOpen = 0;
}

void PznUpdate::Downloadfile_New(const QUrl &address, const QString &folder, const QString &fileName)
{
    url = address;
    m_folder = folder;
    m_nRedirects = 0;
    // The bound follows the local name: a signature gets kMaxSignatureBytes and anything else the
    // package bound.
    m_nLimit = fileName.endsWith(QLatin1String(".sig")) ? kMaxSignatureBytes : s_nMaxPackageBytes;
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    const QString path = folder + fileName;
    if (openTarget(path)) {
        m_progress->setWindowTitle(GetLangStr(kTitleId));
        m_progress->setLabelText(GetLangStr(414) + path);
        StartRequest_New(url);
        return;
    }
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "Unable to save the file %s: %s", L8(path).constData(),
                  L8(file->errorString()).constData());
    Inform(413);
    delete file;
    file = nullptr;
    g_gui_bToolDlgOpen = 0;
}

void PznUpdate::StartRequest_New(const QUrl &address)
{
    // The description names the package's address: whatever it says, only
    // the web is asked, never a local file or another protocol.
    if (!SchemeAllowed(address)) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "%s refused: only http and https addresses are fetched",
                      L8(address.toString()).constData());
        connectTimeOut->stop();
        dropReply();
        endWithFailure(408);
        return;
    }
    QNetworkRequest request(address);
    // Every redirect is looked at here, never followed by the network stack.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // ManualRedirectPolicy makes a redirect arrive as a finished reply carrying
    // RedirectionTargetAttribute, which httpFinished_New checks.
    reply = qnam->get(request);
    if (reply->error() == QNetworkReply::UnknownNetworkError) {
        Inform(406);
        g_gui_bToolDlgOpen = 0;
    }
    // The connection timer is stopped by the first data in httpReadyRead_New or by the end of the
    // answer.
    connectTimeOut->start(kConnectTimeOutMs);
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE, "connectTimeOut->start(5000)");
    // Each request re-arms the deadline with the time still left of the run.
    armDeadline();
    connect(reply, &QNetworkReply::finished, this, &PznUpdate::httpFinished_New);
    connect(reply, &QIODevice::readyRead, this, &PznUpdate::httpReadyRead_New);
    connect(reply, &QNetworkReply::downloadProgress, this, &PznUpdate::updateDataReadProgress_New);
}

void PznUpdate::httpReadyRead_New()
{
    connectTimeOut->stop();
    if (!reply)
        return;
    // Each byte re-arms the stall time-out; the run's limit is what ends a
    // transfer that trickles.
    if (deadlinePassed()) {
        endAtDeadline();
        return;
    }
    // Data arriving is progress too: the network stack reports progress at
    // most every 100 ms, so a transfer that stalls soon after its first data
    // would otherwise be watched by neither timer.
    timeout->start(kTimeOutMs);
    const QByteArray data = reply->readAll();
    if (!file || !file->isOpen() || m_bWriteFailed)
        return;
    // The count is raised before the write, so a chunk that would cross the bound is refused and
    // none of it is written. With a 4096-byte bound, 4000 bytes already stored and a 200-byte
    // chunk, the total of 4200 ends the run.
    m_nWritten += data.size();
    // A body beyond its bound is refused as too large, not taken for a
    // failing network.
    if (m_nWritten > m_nLimit) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "%s is larger than %lld bytes: refused",
                      L8(url.toString()).constData(), static_cast<long long>(m_nLimit));
        // A package's bound is shown in MiB and any other file's in KiB, never less than 1. The
        // package bound of 1 << 30 shows as 1024, and the description's 1 << 20 shows as 1024 KiB.
        const QString text = m_bPackagePhase ? GetLangStr(kPackageTooLargeId).arg(m_nLimit >> 20)
                                             : GetLangStr(kFileTooLargeId).arg(std::max<qint64>(m_nLimit >> 10, 1));
        stopTransfer();
        endRun(text);
        return;
    }
    // A write that fails ends the download: a file cut short must not pass
    // for a whole one.
    if (file->write(data) != data.size()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "cannot store the download in %s",
                      L8(file->fileName()).constData());
        m_bWriteFailed = true;
        // The abort makes the reply finish, and httpFinished_New then sees m_bWriteFailed and ends
        // the run with text 413.
        reply->abort();
    }
}

void PznUpdate::updateDataReadProgress_New(qint64 bytesRead, qint64 totalBytes)
{
    if (!reply)
        return;
    if (deadlinePassed()) {
        endAtDeadline();
        return;
    }
    timeout->start(kTimeOutMs);
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE, "timeout->start(60000)");
    if (m_progress->wasCanceled()) {
        cancelDownload();
        return;
    }
    // The bar counts in kilobytes when the sizes do not fit its range.
    const int shift = totalBytes > 0x7fffffff ? 10 : 0;
    if (totalBytes > 0)
        m_progress->setMaximum(static_cast<int>(totalBytes >> shift));
    m_progress->setValue(static_cast<int>(std::min<qint64>(bytesRead >> shift, 0x7fffffff)));
}

// A cancel ends the transfer at once: the connection is closed, what
// arrived is removed and the run ends with the cancel message.
void PznUpdate::cancelDownload()
{
    // The flag is set even when no reply is running, so a later MD5 retry in packageSteps sees the
    // cancel.
    m_bCancelled = true;
    if (!reply)
        return;
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "user cancel the auto  update");
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE, "timeout->stop()");
    stopTransfer();
    endRun(GetLangStr(411));
}

// Ends the transfer: after a time-out nothing the reply does may reach the
// updater, and the part already written is no download.
void PznUpdate::dropReply()
{
    if (reply) {
        // Disconnecting comes first, so the finished signal that abort emits never reaches
        // httpFinished_New.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        reply = nullptr;
    }
    if (file) {
        file->close();
        // The partly written file is closed and deleted from disk.
        file->remove();
        delete file;
        file = nullptr;
    }
    m_progress->hide();
}

void PznUpdate::stopTransfer()
{
    timeout->stop();
    connectTimeOut->stop();
    m_deadline->stop();
    dropReply();
}

void PznUpdate::armDeadline()
{
    // A deadline already passed gives 0, so the timer fires at once. The value is clamped to the
    // int range that QTimer takes.
    const qint64 left = std::max<qint64>(m_nDeadlineAt - GetTickMs(), 0);
    m_deadline->start(static_cast<int>(std::min<qint64>(left, 0x7fffffff)));
}

bool PznUpdate::deadlinePassed() const
{
    return GetTickMs() >= m_nDeadlineAt;
}

// The timer runs in real time; the run's clock decides.
void PznUpdate::handleDeadline()
{
    if (!reply)
        return;
    if (deadlinePassed())
        endAtDeadline();
    else
        armDeadline();
}

void PznUpdate::endAtDeadline()
{
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "the update did not finish within %lld s: %s stopped",
                  static_cast<long long>(m_nDeadlineMs / 1000), L8(url.toString()).constData());
    stopTransfer();
    endRun(GetLangStr(kDeadlineId).arg(m_nDeadlineMs / 1000));
}

// Time spent in the box is added to the deadline: a question left open for 30 s moves the end of
// the run 30 s later.
int PznUpdate::askUser(const std::function<int()> &box)
{
    const qint64 askedAt = GetTickMs();
    const int answer = box();
    m_nDeadlineAt += GetTickMs() - askedAt;
    return answer;
}

void PznUpdate::removeDownloadedPackage()
{
    QFile::remove(packagePath());
    QFile::remove(signaturePath());
}

// After the package arrived every way out that is not the installation
// removes it: a package that did not pass every check is never kept.
void PznUpdate::endWithFailure(int textId)
{
    // Once the package is in the signature phase, every failure shows text 410 instead of the
    // caller's text.
    endRun(GetLangStr(m_bSignaturePhase ? 410 : textId));
}

void PznUpdate::endRun(const QString &text)
{
    // Both flags are read before all phases are cleared, because they decide which files are
    // deleted.
    const bool packageFetched = m_bSignaturePhase;
    // A description whose signature was not verified is not kept either.
    const bool descriptionUnverified = m_bDescriptionSignaturePhase;
    m_bDescriptionPhase = m_bDescriptionSignaturePhase = m_bPackagePhase = m_bSignaturePhase = false;
    m_deadline->stop();
    if (packageFetched)
        removeDownloadedPackage();
    if (descriptionUnverified) {
        QFile::remove(ServerXmlPath());
        QFile::remove(descriptionSignaturePath());
    }
    // Every end of a run passes through here, which shows the text and frees the tool flag.
    tavimo::platform::messageBoxes().show(MessageBoxService::Information, GetLangStr(kTitleId), text);
    g_gui_bToolDlgOpen = 0;
}

void PznUpdate::handleTimeOut()
{
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE, "timeout->stop()");
    timeout->stop();
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "handleTimeOut");
    connectTimeOut->stop();
    // A stall of kTimeOutMs without data or progress drops the transfer and ends the run with text
    // 415.
    dropReply();
    endWithFailure(415);
}

void PznUpdate::handleConnectTimeOut()
{
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE, "ConnectTimeOut->stop()");
    timeout->stop();
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "handleConnectTimeOut");
    // No data arrived within kConnectTimeOutMs of the request, which ends the run with text 416.
    dropReply();
    endWithFailure(416);
}

void PznUpdate::httpFinished_New()
{
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE, "timeout->stop()");
    timeout->stop();
    // The next request arms it again; nothing may end the run while this
    // answer is handled.
    m_deadline->stop();
    m_progress->hide();
    bool stored = true;
    // The target counts as stored only when both the flush and the close left no file error.
    if (file && file->isOpen()) {
        stored = file->flush();
        file->close();
        stored = stored && file->error() == QFileDevice::NoError;
    }
    centre();
    QNetworkReply *done = reply;
    // Without a reply the answer was already dropped, and nothing else is done here.
    if (!done)
        return;
    const QVariant target = done->attribute(QNetworkRequest::RedirectionTargetAttribute);

    if (done->error() != QNetworkReply::NoError || m_bWriteFailed || !stored) {
        if (connectTimeOut->isActive()) {
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "reply->error()!! stop connectTimeOut timer!!");
            connectTimeOut->stop();
        }
        // Error, message and HTTP status are read before dropReply, which deletes the reply.
        const QNetworkReply::NetworkError error = done->error();
        const QString errorText = done->errorString();
        const QVariant status = done->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        dropReply();
        // A description-signature request that got an HTTP status while the writes succeeded shows
        // that status instead of a generic network failure.
        if (m_bDescriptionSignaturePhase && status.isValid() && !m_bWriteFailed && stored) {
            // The service answered, but not with the signature: nothing says
            // the description is the publisher's. Whether the signature is
            // gone or the server is failing, the user is told it was not
            // fetched, not that someone else signed it.
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "%s refused: its signature cannot be fetched (%s)",
                          kUpdateDescriptionFile, L8(errorText).constData());
            QFile::remove(ServerXmlPath());
            endRun(GetLangStr(kSignatureNotFetchedId).arg(status.toInt()));
        } else if (m_bWriteFailed || !stored) {
            endWithFailure(413);
        } else if (error == QNetworkReply::ConnectionRefusedError) {
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "QNetworkReply::ConnectionRefusedError == reply->error()");
            endWithFailure(407);
        } else {
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE,
                          "Download failed:%s\n Please check your Internet setting or contact your system "
                          "administrator.",
                          L8(errorText).constData());
            endWithFailure(408);
        }
        return;
    }

    if (target.isValid() && !target.toUrl().isEmpty()) {
        // The target is resolved against the current address, so a relative Location such as
        // "/b/pkg" keeps the host.
        const QUrl next = url.resolved(target.toUrl());
        // A redirect may not lead to another kind of address, nor from an
        // encrypted one to a plain one, nor on without end.
        const bool downgrade =
            url.scheme().toLower() == QLatin1String("https") && next.scheme().toLower() != QLatin1String("https");
        if (!SchemeAllowed(next) || downgrade || m_nRedirects >= kMaxRedirects) {
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "redirect to %s refused", L8(next.toString()).constData());
            connectTimeOut->stop();
            dropReply();
            endWithFailure(408);
            return;
        }
        // The user confirms each redirect; the time spent in the question does not count against
        // the deadline.
        const int answer = askUser([&] {
            return tavimo::platform::messageBoxes().show(MessageBoxService::Question, GetLangStr(kTitleId),
                                                         GetLangStr(409) + next.toString() + QStringLiteral("?"),
                                                         MessageBoxService::Yes | MessageBoxService::No);
        });
        if (answer == MessageBoxService::Yes) {
            ++m_nRedirects;
            url = next;
            done->disconnect(this);
            done->deleteLater();
            reply = nullptr;
            // The target, already closed above but still existing, is reopened and truncated, so
            // the body of the redirect answer does not stay in front of the real data.
            if (!file || !file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                dropReply();
                endWithFailure(413);
                return;
            }
            m_nWritten = 0;
            StartRequest_New(url);
            return;
        }
    }

    // A redirect the user declined reaches this point too and is handled as a finished answer.
    connectTimeOut->stop();
    done->disconnect(this);
    done->deleteLater();
    reply = nullptr;
    // Only the QFile object is freed; the downloaded file stays on disk for the next step.
    delete file;
    file = nullptr;

    // The phases are tested from the furthest one back, and each clears its own flag before its
    // step may set the next one.
    if (m_bSignaturePhase) {
        m_bSignaturePhase = false;
        signatureSteps();
    } else if (m_bPackagePhase) {
        m_bPackagePhase = false;
        packageSteps();
    } else if (m_bDescriptionSignaturePhase) {
        m_bDescriptionSignaturePhase = false;
        descriptionSignatureSteps();
    } else if (m_bDescriptionPhase) {
        // Nothing is read from the description before its signature
        // verified: it names the version, the package and its MD5.
        fetchSignature(m_descriptionUrl, kUpdateDescriptionSignatureFile);
        // The flag is set after fetchSignature has started the request.
        m_bDescriptionSignaturePhase = true;
    }
}

// The signature of a file of the service lies beside it: its address + ".sig".
void PznUpdate::fetchSignature(const QUrl &signedUrl, const char *localName)
{
    QUrl sig = signedUrl;
    // The query of the signed address is kept and only the path gets ".sig":
    // "/upd/UpdateConfig.xml" becomes "/upd/UpdateConfig.xml.sig".
    sig.setPath(sig.path() + QStringLiteral(".sig"), QUrl::DecodedMode);
    Downloadfile_New(sig, m_folder, '/' + QLatin1String(localName));
}

void PznUpdate::descriptionSignatureSteps()
{
    QString why;
    // On failure both the description and its signature are deleted, so an unverified description
    // never stays in the folder.
    if (!VerifyPackageSignature(ServerXmlPath(), descriptionSignaturePath(), m_publicKey, &why)) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "%s refused: %s", kUpdateDescriptionFile, L8(why).constData());
        QFile::remove(ServerXmlPath());
        QFile::remove(descriptionSignaturePath());
        endRun(GetLangStr(kDescriptionRefusedId));
        return;
    }
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "signature of %s verified", kUpdateDescriptionFile);
    descriptionSteps();
}

// Returns -2 when the local version is missing and -3 when the served one is missing; otherwise
// returns CompareVersionTexts of server against client, where descriptionSteps takes 1 as a newer
// version and 0 or -1 as nothing to install.
int PznUpdate::CompareVersion_New()
{
    const QString local = ClientXmlPath();
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "localXmlFile == %s", L8(local).constData());
    const QString client = LookUp(local, QStringLiteral("Updater"), QStringLiteral("Version"));
    if (client.isEmpty()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "The value of Version in ClientUpdate.xml is Null");
        ShowMissingValueBox();
        g_gui_bToolDlgOpen = 0;
        return -2;
    }
    const QString server = LookUp(ServerXmlPath(), g_strOsVersion, QStringLiteral("Version"));
    if (server.isEmpty()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "The value of Version in UpdateConfig.xml is Null");
        ShowMissingValueBox();
        g_gui_bToolDlgOpen = 0;
        return -3;
    }
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "serversion == %s", L8(server).constData());
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "clientversion == %s", L8(client).constData());
    return CompareVersionTexts(server, client);
}

bool PznUpdate::packageNameUsable(const QString &name)
{
    if (name.isEmpty()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "The value of name in UpdateConfig.xml is Null");
        ShowMissingValueBox();
        g_gui_bToolDlgOpen = 0;
        return false;
    }
    // The name goes into a URL path, so anything but a plain file name is refused with the same
    // missing-value box.
    if (!IsPlainPackageName(name)) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "The value of name in UpdateConfig.xml is not a file name: %s",
                      L8(name).constData());
        ShowMissingValueBox();
        g_gui_bToolDlgOpen = 0;
        return false;
    }
    return true;
}

QUrl PznUpdate::packageUrl(const QString &folderUrl, const QString &name) const
{
    QUrl u(folderUrl);
    u.setPath(u.path() + '/' + name, QUrl::DecodedMode);
    return u;
}

void PznUpdate::descriptionSteps()
{
    const int r = CompareVersion_New();
    if (r == 1) {
        const QString version = LookUp(ServerXmlPath(), g_strOsVersion, QStringLiteral("Version"));
        m_bDescriptionPhase = false;
        int answer = QMessageBox::NoButton;
        // When UpdateMsgBox gives a box that is already showing, no second question is asked and
        // the run is left as it is.
        if (QMessageBox *box = UpdateMsgBox()) {
            box->setWindowIcon(QIcon(QStringLiteral(":/images/iconerror.png")));
            box->setWindowTitle(GetLangStr(kTitleId));
            box->setText(GetLangStr(401) + version);
            box->setInformativeText(GetLangStr(402));
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box->setDefaultButton(QMessageBox::Yes);
            if (box->isVisible())
                return;
            answer = askUser([box] { return box->exec(); });
        } else {
            answer = askUser([&] {
                return tavimo::platform::messageBoxes().show(MessageBoxService::Question, GetLangStr(kTitleId),
                                                             GetLangStr(401) + version + '\n' + GetLangStr(402),
                                                             MessageBoxService::Yes | MessageBoxService::No);
            });
        }
        // The package is stored under the fixed local name kUpdatePackageFile; the served name is
        // used only to build the address.
        if (answer == QMessageBox::Yes) {
            const QString name = GetServerFileName();
            if (!packageNameUsable(name))
                return;
            const QString fileUrl = GetServerFileUrl();
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "fileurl == %s", L8(fileUrl).constData());
            if (fileUrl.isEmpty()) {
                WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "The value of url in UpdateConfig.xml is Null");
                ShowMissingValueBox();
                g_gui_bToolDlgOpen = 0;
                return;
            }
            m_packageUrl = packageUrl(fileUrl, name);
            Downloadfile_New(m_packageUrl, QString::fromLocal8Bit(g_gui_szDownloadTemp),
                             '/' + QLatin1String(kUpdatePackageFile));
            m_bPackagePhase = true;
        } else {
            // No, or the box closed another way: the run ends either way.
            g_gui_bToolDlgOpen = 0;
        }
        return;
    }
    m_bDescriptionPhase = false;
    // Only the results 1, 0, -1, -2 and -3 are handled; any other result just clears the
    // description phase.
    if (r == 0 || r == -1) {
        Inform(412);
        g_gui_bToolDlgOpen = 0;
    } else if (r == -2) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "The value of Version from ClientUpdate.xml  is NULL!");
        g_gui_bToolDlgOpen = 0;
    } else if (r == -3) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "The value of Version from UpdateConfig.xml  is NULL!");
        g_gui_bToolDlgOpen = 0;
    }
}

void PznUpdate::packageSteps()
{
    const QString md5 = GetServerMd5();
    if (md5.isEmpty()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "The value of md5 in UpdateConfig.xml is Null");
        ShowMissingValueBox();
        removeDownloadedPackage();
        g_gui_bToolDlgOpen = 0;
        return;
    }
    g_szUpdateZipName = GetServerFileName();
    // The name is read from the description again and checked again, because it becomes
    // g_szUpdateZipName, the name shown in later logs.
    if (!packageNameUsable(g_szUpdateZipName)) {
        removeDownloadedPackage();
        return;
    }
    // A result of 0 means the package matches the MD5 from the description. Only then is the
    // signature fetched, beside the package's own address.
    if (CompareFileMd5(md5, packagePath()) == 0) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "md5  compare sucess");
        fetchSignature(m_packageUrl, kUpdateSignatureFile);
        m_bSignaturePhase = true;
        return;
    }
    removeDownloadedPackage();
    ++m_nMd5Failures;
    // Failures are counted over the whole run, so the third mismatch ends it; the first two
    // download the package again.
    if (m_nMd5Failures > 2) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE,
                      "Download Error for more than two times, maybe the md5 and the file are not match");
        Inform(410);
        g_gui_bToolDlgOpen = 0;
        return;
    }
    if (m_bCancelled) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "user cancel the auto  update");
        Inform(411);
        g_gui_bToolDlgOpen = 0;
        return;
    }
    // The message is shown inside askUser so the time it stays open is not taken from the
    // deadline; the download is retried afterwards.
    askUser([] {
        Inform(411);
        return 0;
    });
    const QString name = GetServerFileName();
    if (!packageNameUsable(name))
        return;
    const QString fileUrl = GetServerFileUrl();
    if (fileUrl.isEmpty()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "The value of UpdateConfigUrl is Null");
        ShowMissingValueBox();
        g_gui_bToolDlgOpen = 0;
        return;
    }
    m_packageUrl = packageUrl(fileUrl, name);
    Downloadfile_New(m_packageUrl, m_folder, '/' + QLatin1String(kUpdatePackageFile));
    m_bPackagePhase = true;
}

void PznUpdate::signatureSteps()
{
    QString why;
    // The package's signature is checked against the publisher key read in the constructor, and
    // only a package that passes is handed to ReplaceFile_Window.
    if (!VerifyPackageSignature(packagePath(), signaturePath(), m_publicKey, &why)) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "package %s (%s) refused: %s", L8(packagePath()).constData(),
                      L8(g_szUpdateZipName).constData(), L8(why).constData());
        removeDownloadedPackage();
        Inform(410);
        g_gui_bToolDlgOpen = 0;
        return;
    }
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "signature of %s verified", L8(g_szUpdateZipName).constData());
    ReplaceFile_Window(m_folder);
}
