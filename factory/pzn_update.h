// The online updater: asks the update service whether a newer version is
// offered, offers it, downloads the package and its signature, checks both
// and hands the package to the installation.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressDialog;
class QTimer;

// WinOs / OsVersion of ClientUpdate.xml: the section read in UpdateConfig.xml.
extern QString g_strOsVersion;
// The package's name as the update service gives it (its local copy always
// has the fixed name kUpdatePackageFile).
extern QString g_szUpdateZipName;
// The download folder.
extern char g_gui_szDownloadTemp[300];

// The modal box for a value missing from an update description.
void ShowMissingValueBox();

// Makes the download folder, the user's alone (0700), and writes its path
// into out (300 bytes): 0 under the application-data folder, 1 the fall-back
// beside the program, -1 none could be made.
int GetDownLoadTmpPath(char *out);

// Whether the update service's package name can name one file in a folder of
// the service: no folder part, no "." or "..", no control characters.
bool IsPlainPackageName(const QString &name);

class PznUpdate : public QDialog {
    Q_OBJECT
public:
    // Starts the check at once.
    explicit PznUpdate(QWidget *parent = nullptr);
    ~PznUpdate() override;

    void CheckUpdate_New(const QUrl &address, const QString &folder, const QString &fileName);
    void Downloadfile_New(const QUrl &address, const QString &folder, const QString &fileName);
    void StartRequest_New(const QUrl &address);

    // 1 newer offered, 0 same, -1 older, -2 no local version, -3 none offered.
    int CompareVersion_New();

    QString GetOsVersion() const;
    QString GetUpdateConfigUrl() const;
    QString GetServerMd5() const;
    QString GetServerFileName() const;
    QString GetServerFileUrl() const;

    // No data this long after a request ends it.
    static constexpr int kConnectTimeOutMs = 5000;
    // No progress this long ends it.
    static constexpr int kTimeOutMs = 60000;
    // Redirects followed within one download.
    static constexpr int kMaxRedirects = 5;
    // A whole run (the description, the package and their signatures) ends
    // when its transfers have not finished within UPDATE/deadline seconds of
    // the user's serverconfig.dat: a server sending a byte now and then
    // re-arms the stall time-out for ever. The time the offer waits for the
    // user's answer does not count.
    static constexpr int kDefaultDeadlineS = 1800;
    static constexpr int kMaxDeadlineS = 86400;
    // The run's limit in milliseconds as the setting gives it.
    static qint64 RunDeadlineMs();
    // The largest package taken (tests lower it).
    static qint64 s_nMaxPackageBytes;

    QTimer *timeoutTimer() const { return timeout; }
    QTimer *connectTimer() const { return connectTimeOut; }
    QTimer *deadlineTimer() const { return m_deadline; }
    QProgressDialog *progressDialog() const { return m_progress; }
    int md5Failures() const { return m_nMd5Failures; }
    // Bytes of the current download received so far.
    qint64 bytesReceived() const { return m_nWritten; }

private slots:
    void httpFinished_New();
    void httpReadyRead_New();
    void updateDataReadProgress_New(qint64 bytesRead, qint64 totalBytes);
    void handleTimeOut();
    void handleConnectTimeOut();
    void cancelDownload();
    void handleDeadline();

private:
    void descriptionSignatureSteps();
    void descriptionSteps();
    void packageSteps();
    void signatureSteps();
    void fetchSignature(const QUrl &signedUrl, const char *localName);
    bool openTarget(const QString &path);
    void dropReply();
    // Stops every timer and the transfer.
    void stopTransfer();
    void endWithFailure(int textId);
    // Ends the run with text: a package already fetched is removed.
    void endRun(const QString &text);
    void armDeadline();
    bool deadlinePassed() const;
    void endAtDeadline();
    // Runs a box that waits for the user; its time is not the run's.
    int askUser(const std::function<int()> &box);
    void removeDownloadedPackage();
    QString packagePath() const;
    QString signaturePath() const;
    QString descriptionSignaturePath() const;
    QUrl packageUrl(const QString &folderUrl, const QString &name) const;
    bool packageNameUsable(const QString &name);
    void centre();

    QUrl url;
    QFile *file = nullptr;
    QNetworkAccessManager *qnam = nullptr;
    QNetworkReply *reply = nullptr;
    QProgressDialog *m_progress = nullptr;
    QTimer *timeout = nullptr;
    QTimer *connectTimeOut = nullptr;
    QTimer *m_deadline = nullptr;
    qint64 m_nDeadlineAt = 0;
    qint64 m_nDeadlineMs = 0;
    // The publisher's key, read once a run: both signatures are checked with it.
    QByteArray m_publicKey;
    QUrl m_descriptionUrl;
    bool m_bDescriptionSignaturePhase = false;
    QString m_folder;
    QUrl m_packageUrl;
    bool m_bDescriptionPhase = false;
    bool m_bPackagePhase = false;
    bool m_bSignaturePhase = false;
    bool m_bCancelled = false;
    bool m_bWriteFailed = false;
    int m_nMd5Failures = 0;
    int m_nRedirects = 0;
    qint64 m_nLimit = 0;
    qint64 m_nWritten = 0;
};
