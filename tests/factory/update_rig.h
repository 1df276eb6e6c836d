// A program folder, a configuration folder and a download folder in a temp
// folder, as the updater finds them, with packages built and signed here.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <functional>
#include <sodium.h>
#include <string>
#include <utility>
#include <vector>

#include "factory/pzn_update.h"
#include "factory/update_install.h"
#include "support/built_archive.h"
#include "support/events_until.h"
#include "support/temp_folders.h"

namespace tavimo::test {

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The publisher's key pair of a test run.
struct TestPublisher {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    TestPublisher()
    {
        if (sodium_init() >= 0)
            crypto_sign_keypair(pk, sk);
    }
    QByteArray publicKeyHex() const { return QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex(); }
    QByteArray sign(const QByteArray &content) const
    {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(content.constData()),
                             static_cast<unsigned long long>(content.size()), sk);
        return sig;
    }
};

inline QByteArray Md5Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// The version of the rig's packages: newer than any program built here.
inline const char *NewVersion()
{
    return "99.01.01";
}
// How the update service offers it.
inline QString OfferedNewVersion()
{
    return QStringLiteral("3.") + QLatin1String(NewVersion());
}
// A package's default configuration of that version.
inline QByteArray NewConfig()
{
    return QByteArray("[COMMON]\nversion=") + NewVersion() + "\n";
}

// Folders of one test: prog/ (an old program and its Config), cfg/ (the
// user's configuration with ClientUpdate.xml and lang.dat), the download
// folder under the application-data folder.
class UpdateRig {
public:
    UpdateRig() : folders(true)
    {
        cfg = QString::fromStdString(folders.useConfigFolder("cfg"));
        prog = QString::fromStdString(folders.paths().programDir);
        progConfig = QString::fromStdString(folders.programConfig());
        download = QString::fromStdString(folders.paths().appDataDir) + QStringLiteral("/PznTemp");
        buildConfig = QStringLiteral(TAVIMO_BUILD_DIR "/Config");
        WriteAll(cfg + "/lang.dat", ReadAll(buildConfig + "/lang.dat"));
        WriteAll(cfg + "/UnifiedDevice.xml", "old device list");
        WriteAll(cfg + "/serverconfig.dat", "[UPDATE]\npublickey=" + publisher.publicKeyHex() + "\n");
        WriteAll(prog + "/tavimo", "old program");
        QFile::setPermissions(prog + "/tavimo", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther);
        WriteAll(progConfig + "/serverconfig.dat", "[COMMON]\nversion=old\n");
        setClientXml(QStringLiteral("http://127.0.0.1:9/svc"), QStringLiteral("3.00.00.00"));
    }

    void setClientXml(const QString &serviceUrl, const QString &version)
    {
        WriteAll(cfg + "/ClientUpdate.xml", QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                           "<AutoUpdater>\n"
                                                           "    <Updater>\n"
                                                           "        <UpdateConfigUrl>%1</UpdateConfigUrl>\n"
                                                           "        <Version>%2</Version>\n"
                                                           "        <LastUpdateTime>2015-07-02</LastUpdateTime>\n"
                                                           "    </Updater>\n"
                                                           "    <WinOs>\n"
                                                           "        <OsVersion>linux</OsVersion>\n"
                                                           "    </WinOs>\n"
                                                           "</AutoUpdater>\n")
                                                .arg(serviceUrl, version)
                                                .toUtf8());
    }

    static QByteArray serverXml(const QString &version, const QString &name, const QString &md5, const QString &url)
    {
        return QStringLiteral("<?xml version=\"1.0\"?>\n<AutoUpdater>\n  <linux>\n"
                              "    <Version>%1</Version>\n    <LastUpdateTime>2026-12-15</LastUpdateTime>\n"
                              "    <name>%2</name>\n    <md5>%3</md5>\n    <url>%4</url>\n"
                              "  </linux>\n</AutoUpdater>\n")
            .arg(version, name.toHtmlEscaped(), md5, url)
            .toUtf8();
    }

    // The files of a good package: the program given, the build's device
    // list and texts (marked as new), and a default configuration.
    std::vector<ArchiveEntry> goodEntries(const QByteArray &program, const QByteArray &serverConfig) const
    {
        return {
            {"tavimo", program},
            {"UnifiedDevice.xml", ReadAll(buildConfig + "/UnifiedDevice.xml")},
            {"lang.dat", ReadAll(buildConfig + "/lang.dat") + "\n; new texts\n"},
            {"serverconfig.dat", serverConfig},
        };
    }

    // Puts a package (and its description offering it as offered) into the
    // download folder, as a finished download leaves them.
    QByteArray placePackage(const std::vector<ArchiveEntry> &entries,
                            const QString &offered = OfferedNewVersion()) const
    {
        QDir().mkpath(download);
        const QString path = download + '/' + QLatin1String(kUpdatePackageFile);
        WriteArchive(path, entries);
        WriteAll(download + "/UpdateConfig.xml",
                 serverXml(offered, "tavimo-3.99.tar.gz", QString::fromLatin1(Md5Hex(ReadAll(path))), "http://x"));
        g_strOsVersion = QStringLiteral("linux");
        return ReadAll(path);
    }

    TempFolders folders;
    TestPublisher publisher;
    QString cfg;
    QString prog;
    QString progConfig;
    QString download;
    QString buildConfig;
};

// The environment a program started from the test inherits: the rig's
// folders and no display. Put back when the object goes.
class ProgramEnvironment {
public:
    explicit ProgramEnvironment(const UpdateRig &rig)
    {
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "HOME", "XDG_DATA_HOME",
                                 "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const QByteArray root = QByteArray::fromStdString(rig.folders.root());
        qputenv("HOME", root);
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CONFIG_HOME", root + "/config");
        const QByteArray runtime = QByteArray::fromStdString(rig.folders.paths().runtimeDir);
        qputenv("XDG_RUNTIME_DIR", runtime);
        QFile::setPermissions(QString::fromLocal8Bit(runtime),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~ProgramEnvironment()
    {
        for (const Saved &s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> m_saved;
};

} // namespace tavimo::test
