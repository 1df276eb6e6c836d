// A fresh start of the program on an empty per-user data folder, and starts
// on a folder whose files are not what they seem.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/program_runner.h"
#include "app/quit_signals.h"
#include "foundation/xml_files.h"

namespace {

// The user's configuration folder as the first start leaves it: the
// shipped files.
bool FillUserFolderFromShipped(const QString &user)
{
    if (!QDir().mkpath(user))
        return false;
    const QString shipped = QStringLiteral(TAVIMO_BUILD_DIR) + "/Config";
    for (const QString &n : QDir(shipped).entryList(QDir::Files))
        if (!QFile::copy(shipped + "/" + n, user + "/" + n))
            return false;
    return true;
}

TEST(FreshStart, LeavesTheShippedDataFilesInTheUserFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    tavimo::test::ProgramRun tavimo(home.path(), QStringLiteral(TAVIMO_EXE));
    ASSERT_TRUE(tavimo.waitForStderr(tavimo::test::kResidentHeadless)) << tavimo.stderrText().constData();
    EXPECT_EQ(tavimo.terminate(), 0) << tavimo.stderrText().constData();

    const QString user = home.path() + "/data/PZNDriver";
    for (const char *name : {"lang.dat", "UnifiedDevice.xml", "ClientUpdate.xml"})
        EXPECT_TRUE(QFileInfo::exists(user + "/" + name)) << name;
    // The start wrote the running driver's version into the user's copy.
    const QString version = XmlFiles(user + "/ClientUpdate.xml").GetValue("Updater", "Version");
    EXPECT_TRUE(version.startsWith("3.")) << version.toStdString();
    EXPECT_NE(version, QString("3.00.00.00"));
}

// The start-up files named by the user's folder may be a FIFO (an open would
// wait for a writer) or a link to /dev/zero (a read would never end): the
// program says so, sets them aside, starts on the defaults and quits on
// SIGTERM as usual.
TEST(StartupFiles, AFifoOrEndlessFileIsSetAsideAndTheProgramStarts)
{
    struct Row {
        const char *file;
        bool fifo;
    } rows[] = {
        {"serverconfig.dat", true}, {"serverconfig.dat", false}, {"lang.dat", true},
        {"lang.dat", false},        {"UnifiedDevice.xml", true}, {"UnifiedDevice.xml", false},
    };
    for (const Row &r : rows) {
        const std::string what = std::string(r.file) + (r.fifo ? " as a FIFO" : " linked to /dev/zero");
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString user = home.path() + "/data/PZNDriver";
        ASSERT_TRUE(FillUserFolderFromShipped(user));
        const QString bad = user + "/" + r.file;
        QFile::remove(bad);
        const QByteArray b = QFile::encodeName(bad);
        ASSERT_EQ(r.fifo ? mkfifo(b.constData(), 0600) : symlink("/dev/zero", b.constData()), 0) << what;

        tavimo::test::ProgramRun tavimo(home.path(), QStringLiteral(TAVIMO_EXE));
        ASSERT_TRUE(tavimo.waitForStderr(tavimo::test::kResidentHeadless)) << what << tavimo.stderrText().constData();
        EXPECT_TRUE(tavimo.stderrText().contains(bad.toUtf8() + " is not read"))
            << what << tavimo.stderrText().constData();
        EXPECT_EQ(tavimo.terminate(), 0) << what << tavimo.stderrText().constData();

        EXPECT_TRUE(QFileInfo(bad).isFile() && !QFileInfo(bad).isSymLink()) << what;
        const QStringList backups = QDir(user).entryList({"backup-*"}, QDir::Dirs);
        ASSERT_EQ(backups.size(), 1) << what;
        const QFileInfo kept(user + "/" + backups[0] + "/" + r.file);
        EXPECT_TRUE(r.fifo ? kept.exists() && !kept.isFile() : kept.isSymLink()) << what;
    }
}

// A serverconfig.dat that is no settings file at all is taken for another
// version's, and the shipped folder replaces the user's: the program keeps
// the user's files (a projector model of their own among them) and says on
// stderr where.
TEST(StartupFiles, ADamagedConfigurationIsKeptBeforeTheDefaultsReplaceItAndTheUserIsTold)
{
    QByteArray random(4096, '\0');
    quint32 x = 2015;
    for (char &c : random)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    QByteArray text;
    while (text.size() < 10 * 1024 * 1024)
        text += "a line of notes that somebody saved under the wrong name\n";
    const struct Row {
        const char *what;
        QByteArray file;
    } rows[] = {{"random bytes", random}, {"an empty file", QByteArray()}, {"10 MB of text", text}};
    for (const Row &r : rows) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString user = home.path() + "/data/PZNDriver";
        ASSERT_TRUE(FillUserFolderFromShipped(user));
        QFile projector(user + "/projector.dat");
        ASSERT_TRUE(projector.open(QIODevice::Append));
        projector.write("\n; the meeting room's own\n[9]\nName=Room 12 projector\nBaudrate=19200\n");
        projector.close();
        QFile config(user + "/serverconfig.dat");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(r.file);
        config.close();
        QFile ownProjector(user + "/projector.dat");
        ASSERT_TRUE(ownProjector.open(QIODevice::ReadOnly));
        const QByteArray ownModels = ownProjector.readAll();

        tavimo::test::ProgramRun tavimo(home.path(), QStringLiteral(TAVIMO_EXE));
        ASSERT_TRUE(tavimo.waitForStderr(tavimo::test::kResidentHeadless)) << r.what << tavimo.stderrText().constData();
        EXPECT_EQ(tavimo.terminate(), 0) << r.what << tavimo.stderrText().constData();

        const QStringList backups = QDir(user).entryList({"backup-*"}, QDir::Dirs);
        ASSERT_EQ(backups.size(), 1) << r.what;
        const QString backup = user + "/" + backups[0];
        EXPECT_TRUE(tavimo.stderrText().contains(("kept in " + backup).toUtf8()))
            << r.what << tavimo.stderrText().constData();
        for (const auto &kept :
             {std::make_pair("serverconfig.dat", r.file), std::make_pair("projector.dat", ownModels)}) {
            QFile f(backup + "/" + kept.first);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << r.what << " " << kept.first;
            EXPECT_TRUE(f.readAll() == kept.second) << r.what << " " << kept.first;
        }
    }
}

// Until the event loop runs, SIGTERM ends the program at once: start-up has
// nothing to save, and nothing would read the signal's note.
TEST(StartupFiles, SigtermDuringStartUpEndsTheProgram)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!PrepareQuitSignals())
            _exit(2);
        raise(SIGTERM);
        _exit(0); // the signal was not acted on
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

} // namespace
