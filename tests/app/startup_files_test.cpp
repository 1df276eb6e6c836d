// A fresh start of the program on an empty per-user data folder.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/program_runner.h"
#include "foundation/xml_files.h"

namespace {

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

} // namespace
