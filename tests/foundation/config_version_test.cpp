// The start-up load: version checks of the default and the user's file.
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "config_fixture.h"
#include "foundation/config_access.h"
#include "foundation/config_default.h"
#include "foundation/config_globals.h"
#include "foundation/config_load.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

class ConfigVersion : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetBuildDateForTest("Jul  2 2015"); // driver version 15.07.02
        CreateDefaultConfigIfMissing();
        // The program ships a second file, which a replacement also copies.
        folders.write("prog/Config/lang.dat", "[STRID_671]\nLANG_ENG=Attention\n");
    }
    void TearDown() override { SetBuildDateForTest(nullptr); }

    std::string defaultFile() const { return folders.programConfig() + "/serverconfig.dat"; }
    std::string userFile() const { return folders.userConfig() + "/serverconfig.dat"; }
    void setDefaultVersion(const char *v)
    {
        IniFile ini(QString::fromStdString(defaultFile()), IniFile::Codec::Utf8);
        ini.setValue("COMMON/version", v);
        ASSERT_TRUE(ini.sync());
    }

    ConfigGlobalsGuard guard;
    TempFolders folders;
    RecordingMessageBoxes boxes;
};

TEST_F(ConfigVersion, EqualVersionsLoadTheUserFile)
{
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    ASSERT_EQ(ChangeConfigInfo("IRPARAM/LMD", 55, userFile().c_str()), 0);
    EXPECT_EQ(ReadCfgValue(), 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(g_nIRLMD, 55);
}

TEST_F(ConfigVersion, OlderUserFileIsBackedUpThenReplaced)
{
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    folders.write("data/PZNDriver/serverconfig.dat",
                  "[COMMON]\nversion=14.01.01\ndebuglevel=0\n[PointInfo0]\npx0=4321\n[Auto1]\nname=SN-1\n");
    folders.write("data/PZNDriver/lang.dat", "user's own");
    folders.write("data/PZNDriver/notes.txt", "not shipped");
    // The new default file asks for a log, so the backup's place is logged.
    IniFile def(QString::fromStdString(defaultFile()), IniFile::Codec::Utf8);
    def.setValue("COMMON/debuglevel", 1);
    ASSERT_TRUE(def.sync());

    EXPECT_EQ(ReadCfgValue(), 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(GetConfigString("COMMON/version", userFile().c_str()), QString("15.07.02"));
    EXPECT_EQ(g_pCalibratePoints[0][0].x, 0);
    EXPECT_EQ(g_nDebugLevel.load(), 1); // from the copied file

    const QStringList backups = QDir(QString::fromStdString(folders.userConfig())).entryList({"backup-*"}, QDir::Dirs);
    ASSERT_EQ(backups.size(), 1);
    const std::string backup = folders.userConfig() + "/" + backups[0].toStdString();
    EXPECT_EQ(GetConfigValue("PointInfo0/px0", (backup + "/serverconfig.dat").c_str()), 4321);
    EXPECT_EQ(ReadWholeFile(backup + "/lang.dat"), QByteArray("user's own"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(backup + "/notes.txt"))); // not replaced
    EXPECT_EQ(ReadWholeFile(folders.userConfig() + "/notes.txt"), QByteArray("not shipped"));

    CloseLogFiles();
    const QByteArray log = ReadWholeFile(folders.userConfig() + "/debug_gui.txt");
    EXPECT_TRUE(log.contains(("the replaced configuration is kept in " + backup).c_str())) << log.constData();
}

TEST_F(ConfigVersion, MissingUserFileTakesTheDefaultWithoutBackup)
{
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    QFile::remove(QString::fromStdString(userFile()));
    QFile::remove(QString::fromStdString(folders.userConfig() + "/lang.dat"));
    EXPECT_EQ(ReadCfgValue(), 0);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(userFile())));
    EXPECT_TRUE(QDir(QString::fromStdString(folders.userConfig())).entryList({"backup-*"}, QDir::Dirs).isEmpty());
}

TEST_F(ConfigVersion, DefaultOfAnotherVersionIsFatal)
{
    const QString code = g_strLangCode;
    g_strLangCode = "ENG";
    for (const char *other : {"15.07.03", "15.07.02 ", "", "14.07.02"}) {
        setDefaultVersion(other);
        ASSERT_EQ(Pub_GetUserDataPath(), 0);
        boxes.shown.clear();
        g_nIRLMD = 4242;
        EXPECT_EQ(ReadCfgValue(), -1) << other;
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].icon, tavimo::platform::MessageBoxService::Warning);
        EXPECT_EQ(boxes.shown[0].title, QString("Attention"));
        EXPECT_EQ(boxes.shown[0].text,
                  QString("Fatal Error!Default config file version is different from DriverVersion"));
        EXPECT_EQ(g_nIRLMD, 4242); // nothing loaded
    }
    g_strLangCode = code;
}

TEST(ConfigVersionText, ComparedExactlyWithCase)
{
    struct Case {
        const char *file;
        const char *driver;
        bool match;
    } cases[] = {
        {"15.07.02", "15.07.02", true}, {"v15.07.02", "V15.07.02", false}, {"15.07.02 ", "15.07.02", false},
        {"", "15.07.02", false},        {"15.7.2", "15.07.02", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConfigVersionMatches(c.file, c.driver), c.match) << c.file;
}

TEST_F(ConfigVersion, UserFileKeyNamesIgnoreCaseButItsVersionMustMatch)
{
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    folders.write("data/PZNDriver/serverconfig.dat", "[common]\nVERSION=15.07.02\n[IRPARAM]\nLMD=66\n");
    EXPECT_EQ(ReadCfgValue(), 0);
    EXPECT_EQ(g_nIRLMD, 66); // current: loaded as it is

    folders.write("data/PZNDriver/serverconfig.dat", "[COMMON]\nversion=15.07.02x\n[IRPARAM]\nLMD=66\n");
    EXPECT_EQ(ReadCfgValue(), 0);
    EXPECT_EQ(g_nIRLMD, 0); // replaced by the default file
}

} // namespace
