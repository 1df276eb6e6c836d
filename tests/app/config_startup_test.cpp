// The real program on an empty data folder: it writes its default
// configuration, copies it into the user's folder and loads it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int RunProgram(const QTemporaryDir &root)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(root.filePath("prog/tavimo"), QStringList());
    if (!p.waitForFinished(20000)) {
        p.kill();
        return -1000;
    }
    return p.exitCode();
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
    EXPECT_EQ(ReadAll(user), written);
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
