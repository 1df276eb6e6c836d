// A fresh start of the program on an empty per-user data folder.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/xml_files.h"

namespace {

TEST(FreshStart, LeavesTheShippedDataFilesInTheUserFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess tavimo;
    tavimo.setProcessEnvironment(env);
    tavimo.start(QStringLiteral(TAVIMO_EXE), QStringList());
    ASSERT_TRUE(tavimo.waitForFinished(60000)) << tavimo.errorString().toStdString();
    EXPECT_EQ(tavimo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavimo.exitCode(), 0) << tavimo.readAllStandardError().toStdString();

    const QString user = home.path() + "/data/PZNDriver";
    for (const char *name : {"lang.dat", "UnifiedDevice.xml", "ClientUpdate.xml"})
        EXPECT_TRUE(QFileInfo::exists(user + "/" + name)) << name;
    // The start wrote the running driver's version into the user's copy.
    const QString version = XmlFiles(user + "/ClientUpdate.xml").GetValue("Updater", "Version");
    EXPECT_TRUE(version.startsWith("3.")) << version.toStdString();
    EXPECT_NE(version, QString("3.00.00.00"));
}

} // namespace
