// Installing a verified update package: unpack it into a fresh staging
// folder, swap the program and every file it checks at start-up, record the
// version in ClientUpdate.xml and start the new program; anything that fails
// on the way, the new program's start included, puts the old files back.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QTimer;

// Names the installation uses.
extern const char *const kUpdateProgramName;     // "tavimo"
extern const char *const kUpdatePackageFile;     // the package's fixed local name
extern const char *const kUpdateSignatureFile;   // its signature's
extern const char *const kUpdateStagingFolder;   // unpacked here, in the download folder
extern const char *const kUpdateDescriptionFile; // "UpdateConfig.xml"
// The description's detached signature, named as the package's is: the
// signed file's name + ".sig", on the service and here.
extern const char *const kUpdateDescriptionSignatureFile; // "UpdateConfig.xml.sig"

// The files a package holds, all at its top level.
QStringList UpdatePackageFileNames();

// Unpacks archive into the new, empty folder stagingDir. 0 unpacked; -1 the
// archive was refused (why says why).
int ZipUncompress(const QString &archive, const QString &stagingDir, QString *why = nullptr);

// Copies Version and LastUpdateTime of the downloaded UpdateConfig.xml
// (section g_strOsVersion) into ClientUpdate.xml of the configuration folder.
// A missing value shows the missing-value box and changes nothing.
void ModifyClientUpdateXml(const QString &downloadDir);

class UpdateInstaller : public QObject {
    Q_OBJECT
public:
    enum State {
        Idle,
        Failed,      // refused or a step failed; every file is as it was, and the user was told
        NotWritable, // the program's folders are not the user's to change
        Starting,    // files swapped, waiting for the new program
        Started,     // the new program holds the single-instance lock
        RolledBack,  // the new program did not come up; old files back
    };
    Q_ENUM(State)

    explicit UpdateInstaller(QObject *parent = nullptr);
    ~UpdateInstaller() override;

    // Runs the installation of the package in downloadDir.
    void run(const QString &downloadDir);

    State state() const { return m_state; }
    qint64 programPid() const { return m_pid; }

    // How long the new program has to take the single-instance lock.
    static constexpr int kStartLimitMs = 30000;

    // What ends this (old) program once the new one is up; by default the
    // event loop ends, without the quit's saving of settings, which now
    // belong to the new program.
    static void SetEndHook(std::function<void()> hook);

signals:
    void finished(int state);

private:
    // run's steps; the first three return false when they finished the run.
    bool stagePackage(const QString &package);
    bool versionAccepted();
    bool swapInFiles(const QString &programDir, const QString &defaultConfigDir, const QString &configDir);
    void startNewProgram(const QString &programDir, const QString &runtimeDir);
    struct Swapped {
        QString target; // the file now holding the new content
        QString backup; // the old content, empty when there was none
    };

    bool swapIn(const QString &staged, const QString &target, int newMode);
    void rollBack();
    void commit();
    void finish(State state);
    // Tells the user what went wrong and that nothing was changed, then
    // finishes as Failed.
    void fail(int textId, const QStringList &args = {});
    void watchStart();
    void cleanDownloads();

    State m_state = Idle;
    QString m_downloadDir;
    QString m_stagingDir;
    std::vector<Swapped> m_swapped;
    QByteArray m_clientXml;
    bool m_clientXmlSaved = false;
    bool m_wasScanning = false;
    qint64 m_pid = 0;
    qint64 m_deadline = 0;
    QTimer *m_watch = nullptr;
};

// The installation of the last check; null when none ran.
extern QPointer<UpdateInstaller> g_updateInstaller;

// Installs the verified package lying in downloadDir (see UpdateInstaller);
// the run's outcome is read from g_updateInstaller.
void ReplaceFile_Window(const QString &downloadDir);
