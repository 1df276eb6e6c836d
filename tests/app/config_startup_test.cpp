// The real program on an empty data folder: it writes its default
// configuration, copies it into the user's folder and loads it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/program_runner.h"

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts the program, waits until it is resident and ends it as a desktop
// session does.
int RunProgram(const QTemporaryDir &root)
{
    tavimo::test::ProgramRun run(root.path(), root.filePath("prog/tavimo"));
    if (!run.waitForStderr(tavimo::test::kResidentHeadless))
        return -1000;
    return run.terminate();
}

TEST(ConfigStartup, FreshStartWritesCopiesAndLoadsTheDefault)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("prog/Config")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("run")));
    ASSERT_TRUE(QFile::copy(TAVIMO_EXE, root.filePath("prog/tavimo")));
    QFile::setPermissions(root.filePath("prog/tavimo"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_EQ(RunProgram(root), 0);
    const QString shipped = root.filePath("prog/Config/serverconfig.dat");
    const QString user = root.filePath("data/PZNDriver/serverconfig.dat");
    const QByteArray written = ReadAll(shipped);
    ASSERT_TRUE(written.contains("[COMMON]\nversion=")) << written.left(60).constData();
    EXPECT_TRUE(written.contains("[Auto8]"));
    // The user's copy is the default, plus what the quit saved at the end.
    const QByteArray copied = ReadAll(user);
    EXPECT_TRUE(copied.startsWith(written.left(written.indexOf("[PATH]")))) << copied.left(200).constData();
    EXPECT_TRUE(copied.contains("[Auto8]"));
    EXPECT_TRUE(copied.contains("[MT]\nenableMT="));
    EXPECT_EQ(QFile::permissions(user) & (QFile::ReadOther | QFile::ReadGroup), 0);

    // A user file of an older version is kept aside and replaced by a default
    // that asks for a debug log: the log shows the configuration dump.
    QFile f(shipped);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(written).replace("debuglevel=0", "debuglevel=6"));
    f.close();
    QFile u(user);
    ASSERT_TRUE(u.open(QIODevice::WriteOnly));
    u.write("[COMMON]\nversion=01.01.01\n[PointInfo0]\npx0=99\n");
    u.close();
    ASSERT_EQ(RunProgram(root), 0);
    const QByteArray log = ReadAll(root.filePath("data/PZNDriver/debug_gui.txt"));
    EXPECT_TRUE(log.contains("[PutConfigInfoToLog()]  COMMON")) << log.left(300).constData();
    EXPECT_TRUE(log.contains("[PutConfigInfoToLog()]      PHD:4"));
    EXPECT_TRUE(log.contains("the replaced configuration is kept in"));
}

} // namespace
