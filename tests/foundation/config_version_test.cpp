// The start-up load: version checks of the default and the user's file.
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <random>

#include "config_fixture.h"
#include "foundation/config_access.h"
#include "foundation/config_default.h"
#include "foundation/config_globals.h"
#include "foundation/config_load.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/user_notice.h"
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
    void TearDown() override
    {
        SetBuildDateForTest(nullptr);
        ClearKeptUserNotices();
    }

    std::string defaultFile() const { return folders.programConfig() + "/serverconfig.dat"; }
    std::string userFile() const { return folders.userConfig() + "/serverconfig.dat"; }
    void setDefaultVersion(const char *v)
    {
        IniFile ini(QString::fromStdString(defaultFile()), IniFile::Codec::Utf8);
        ini.setValue("COMMON/version", v);
        ASSERT_TRUE(ini.sync());
    }

    // The backup folders in the user's folder.
    QStringList backups() const
    {
        return QDir(QString::fromStdString(folders.userConfig())).entryList({"backup-*"}, QDir::Dirs, QDir::Name);
    }

    ConfigGlobalsGuard guard;
    TempFolders folders;
    RecordingMessageBoxes boxes;
};

// Bytes that are no settings file: fixed, so a failure can be repeated.
QByteArray RandomBytes(int n)
{
    std::mt19937 gen(20151);
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(gen() & 0xff);
    return b;
}

// One whole calibration group as an older version saved it: a preset's name
// (none for PointInfoN), then every point, px i = base + i, py i = base + 100 + i.
QByteArray WholeGroup(const char *section, int base, const char *name = nullptr)
{
    QByteArray text = QByteArray("[") + section + "]\n";
    if (name)
        text += QByteArray("name=") + name + "\n";
    for (int i = 0; i < CAL_POINT_NUM; ++i)
        text += "px" + QByteArray::number(i) + "=" + QByteArray::number(base + i) + "\npy" + QByteArray::number(i) +
                "=" + QByteArray::number(base + 100 + i) + "\n";
    return text;
}

QByteArray TenMegabytesOfText()
{
    QByteArray line("a line of notes that somebody saved under the wrong name\n");
    QByteArray text;
    text.reserve(10 * 1024 * 1024 + line.size());
    while (text.size() < 10 * 1024 * 1024)
        text += line;
    return text;
}

// Whatever the damage, the user's files are kept before the defaults replace
// them, the user hears where, and the calibrations that can still be read
// whole come back.
TEST_F(ConfigVersion, AReplacedFolderIsKeptToldAndKeepsItsReadableCalibrations)
{
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    const QString configDir = QString::fromStdString(folders.userConfig());
    const QByteArray projectors = "[1]\nName=Room 12 projector\nBaudrate=19200\nPowerOn=02 50 4F 4E 03\n";
    const QByteArray shippedProjectors = "[1]\nName=Shipped projector\n";
    folders.write("prog/Config/projector.dat", shippedProjectors.toStdString());
    struct Row {
        const char *what;
        QByteArray file;
        const char *reason;
        int carried;
        int notCarried;
    } rows[] = {
        {"random bytes", RandomBytes(4096), "held no version", 0, 0},
        {"an empty file", QByteArray(), "held no version", 0, 0},
        {"10 MB of text", TenMegabytesOfText(), "held no version", 0, 0},
        // Whole groups come back; the preset whose name has unreadable
        // bytes does not.
        {"an older version",
         "[COMMON]\nversion=14.01.01\n" + WholeGroup("PointInfo2", 100) + WholeGroup("Class3", 70, "Room 3") +
             WholeGroup("Auto2", 300, "SN-\xff\xfe"),
         "was of version 14.01.01, not 15.07.02", 2, 1},
    };
    for (const Row &r : rows) {
        const QStringList before = backups();
        folders.write("data/PZNDriver/serverconfig.dat", r.file.toStdString());
        folders.write("data/PZNDriver/projector.dat", projectors.toStdString());
        ClearKeptUserNotices();
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(ReadCfgValue(), 0) << r.what;
        const std::string said = ::testing::internal::GetCapturedStderr();

        // The old bytes are in one new backup folder...
        QStringList made = backups();
        for (const QString &b : before)
            made.removeAll(b);
        ASSERT_EQ(made.size(), 1) << r.what;
        const QString backup = configDir + '/' + made[0];
        EXPECT_EQ(ReadWholeFile(backup.toStdString() + "/serverconfig.dat"), r.file) << r.what;
        EXPECT_EQ(ReadWholeFile(backup.toStdString() + "/projector.dat"), projectors) << r.what;
        EXPECT_EQ(ReadWholeFile(folders.userConfig() + "/projector.dat"), shippedProjectors) << r.what;
        EXPECT_EQ(GetConfigString("COMMON/version", userFile().c_str()), QString("15.07.02")) << r.what;

        // ...and the user is told on stderr and in the pop-up where it is.
        EXPECT_NE(said.find(r.reason), std::string::npos) << r.what << ": " << said;
        EXPECT_NE(said.find("kept in " + backup.toStdString()), std::string::npos) << r.what << ": " << said;
        const std::vector<UserNotice> notices = KeptUserNotices();
        ASSERT_EQ(notices.size(), 1u) << r.what << ": " << said;
        EXPECT_EQ(notices[0].textId, kStrConfigReplaced);
        EXPECT_EQ(notices[0].args,
                  QStringList({configDir, backup, QString::number(r.carried), QString::number(r.notCarried)}))
            << r.what;
    }
    // What the older file held came back, in the file and in the globals.
    EXPECT_EQ(g_pCalibratePoints[2][0].x, 100);
    EXPECT_EQ(g_pCalibratePoints[2][0].y, 200);
    EXPECT_EQ(g_pCalibratePoints[2][16].x, 116);
    EXPECT_STREQ(g_stBoardCalInfo[2].SN, "Room 3");
    EXPECT_EQ(g_stBoardCalInfo[2].points[5].x, 75);
    EXPECT_STREQ(g_stAutoCalInfo[1].SN, "");
    EXPECT_EQ(g_stAutoCalInfo[1].points[0].x, 0);
    EXPECT_EQ(GetConfigValue("PointInfo2/px0", userFile().c_str()), 100);
    EXPECT_EQ(GetConfigValue("Class3/px5", userFile().c_str()), 75);
    EXPECT_EQ(GetConfigValue("Auto2/px0", userFile().c_str()), 0);
}

// A group is carried only whole: every key present, every point a number a
// board can give (0..65535). A group cut short, or holding one value out of
// range, keeps the defaults in every key, and the user hears how many.
TEST_F(ConfigVersion, OnlyWholeCalibrationGroupsInRangeAreCarried)
{
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    // The whole group holds both ends of the range.
    const QByteArray whole =
        WholeGroup("Class2", 0, "Room 2").replace("px16=16\n", "px16=65535\n").replace("py0=100\n", "py0=0\n");
    // Cut short: the last point and, for a preset, the name are gone.
    const QByteArray pointsCut = WholeGroup("PointInfo1", 500).replace("py16=616\n", "");
    const QByteArray nameCut = WholeGroup("Auto4", 500, "Gone").replace("name=Gone\n", "");
    struct Row {
        const char *what;
        QByteArray cut;
        const char *section; // of the group holding the bad value
        QByteArray bad;
    } rows[] = {
        {"largest int", pointsCut, "Auto3", "2147483647"},
        {"smallest int", pointsCut, "Auto3", "-2147483648"},
        {"one past the range", nameCut, "PointInfo4", "65536"},
        {"below the range", nameCut, "Class5", "-1"},
        {"beyond int", pointsCut, "PointInfo4", "99999999999"},
        {"no number", nameCut, "Auto3", "12abc"},
        {"empty", pointsCut, "Class5", ""},
    };
    for (const Row &r : rows) {
        const bool preset = !QByteArray(r.section).startsWith("PointInfo");
        const QByteArray bad =
            WholeGroup(r.section, 900, preset ? "Bad" : nullptr).replace("\npx7=907\n", "\npx7=" + r.bad + "\n");
        ASSERT_TRUE(bad.contains("px7=" + r.bad)) << r.what;
        folders.write("data/PZNDriver/serverconfig.dat",
                      ("[COMMON]\nversion=14.01.01\n" + r.cut + whole + bad).toStdString());
        ClearKeptUserNotices();
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(ReadCfgValue(), 0) << r.what;
        const std::string said = ::testing::internal::GetCapturedStderr();

        const std::vector<UserNotice> notices = KeptUserNotices();
        ASSERT_EQ(notices.size(), 1u) << r.what << ": " << said;
        ASSERT_EQ(notices[0].args.size(), 4) << r.what;
        EXPECT_EQ(notices[0].args[2].toStdString(), "1") << r.what;
        EXPECT_EQ(notices[0].args[3].toStdString(), "2") << r.what;
        EXPECT_NE(said.find("1 calibrations and presets were carried over, 2 were not"), std::string::npos)
            << r.what << ": " << said;

        // The whole group came back, both ends of the range included.
        EXPECT_STREQ(g_stBoardCalInfo[1].SN, "Room 2") << r.what;
        EXPECT_EQ(g_stBoardCalInfo[1].points[16].x, 65535) << r.what;
        EXPECT_EQ(g_stBoardCalInfo[1].points[0].y, 0) << r.what;
        EXPECT_EQ(g_stBoardCalInfo[1].points[5].y, 105) << r.what;
        EXPECT_EQ(GetConfigValue("Class2/px16", userFile().c_str()), 65535) << r.what;

        // The others keep the defaults in every key, the ones they still
        // held readable included.
        IniFile user(QString::fromStdString(userFile()), IniFile::Codec::System);
        for (const QString &section : {QString("PointInfo1"), QString("Auto4"), QString(r.section)}) {
            EXPECT_GE(user.childKeys(section).size(), 2 * CAL_POINT_NUM) << section.toStdString();
            for (const QString &key : user.childKeys(section))
                EXPECT_EQ(user.value(section + '/' + key).toStdString(), key == "name" ? "" : "0")
                    << r.what << ": " << section.toStdString() << "/" << key.toStdString();
        }
        EXPECT_EQ(g_pCalibratePoints[1][0].x, 0) << r.what;
        EXPECT_EQ(g_pCalibratePoints[4][7].x, 0) << r.what;
        EXPECT_EQ(g_stAutoCalInfo[2].points[7].x, 0) << r.what;
        EXPECT_EQ(g_stAutoCalInfo[2].points[0].x, 0) << r.what;
        EXPECT_STRNE(g_stAutoCalInfo[2].SN, "Bad") << r.what;
        EXPECT_STRNE(g_stBoardCalInfo[4].SN, "Bad") << r.what;
        EXPECT_EQ(g_stBoardCalInfo[4].points[0].x, 0) << r.what;
    }
}

// The replacement reaches the log whenever either file asks for one: the
// replaced file's level holds while it is told, the new file's afterwards.
TEST_F(ConfigVersion, TheReplacementIsLoggedUnderEitherFilesDebugLevel)
{
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    struct Row {
        int oldLevel, newLevel, lines;
    } rows[] = {{1, 0, 1}, {0, 1, 1}, {6, 6, 1}, {0, 0, 0}};
    for (const Row &r : rows) {
        const std::string at = std::to_string(r.oldLevel) + "->" + std::to_string(r.newLevel);
        IniFile def(QString::fromStdString(defaultFile()), IniFile::Codec::Utf8);
        def.setValue("COMMON/debuglevel", r.newLevel);
        ASSERT_TRUE(def.sync());
        folders.write("data/PZNDriver/serverconfig.dat",
                      "[COMMON]\nversion=14.01.01\ndebuglevel=" + std::to_string(r.oldLevel) + "\n");
        QFile::remove(QString::fromStdString(folders.userConfig() + "/debug_gui.txt"));
        CloseLogFiles();
        ResetLogRun();
        SetDebugLevel(r.oldLevel); // as start-up reads it from the user's file
        const QStringList before = backups();
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(ReadCfgValue(), 0) << at;
        ::testing::internal::GetCapturedStderr();
        QStringList made = backups();
        for (const QString &b : before)
            made.removeAll(b);
        ASSERT_EQ(made.size(), 1) << at;

        CloseLogFiles();
        const QByteArray log = ReadWholeFile(folders.userConfig() + "/debug_gui.txt");
        const QByteArray line = QByteArray("the replaced configuration is kept in ") + folders.userConfig().c_str() +
                                '/' + made[0].toUtf8();
        EXPECT_EQ(log.count(line), r.lines) << at << "\n" << log.constData();
    }
    SetDebugLevel(0);
}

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
    folders.write("data/PZNDriver/serverconfig.dat", ("[COMMON]\nversion=14.01.01\ndebuglevel=0\n" +
                                                      WholeGroup("PointInfo0", 4321) + WholeGroup("Auto1", 10, "SN-1"))
                                                         .toStdString());
    folders.write("data/PZNDriver/lang.dat", "user's own");
    folders.write("data/PZNDriver/notes.txt", "not shipped");
    // The new default file asks for a log, so the backup's place is logged.
    IniFile def(QString::fromStdString(defaultFile()), IniFile::Codec::Utf8);
    def.setValue("COMMON/debuglevel", 1);
    ASSERT_TRUE(def.sync());

    EXPECT_EQ(ReadCfgValue(), 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(GetConfigString("COMMON/version", userFile().c_str()), QString("15.07.02"));
    // The calibrations it held are carried into the new file.
    EXPECT_EQ(g_pCalibratePoints[0][0].x, 4321);
    EXPECT_STREQ(g_stAutoCalInfo[0].SN, "SN-1");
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
