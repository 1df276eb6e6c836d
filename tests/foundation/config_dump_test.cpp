/*
 * Checks PutConfigInfoToLog, which writes the loaded configuration to the GUI log. At level 6 its
 * lines must equal a golden file, level 7 appends the calibration points, and below level 6 it
 * writes nothing. At the most verbose level, none of three planted passwords may appear in the
 * GUI, public or COM log. SetUp loads a fixed configuration text through ReadConfigSection. dumpAt
 * then resets the log run, sets the level, dumps, closes the log files and keeps only the bodies
 * of the lines tagged PutConfigInfoToLog.
 */
#include "foundation/config_dump.h"

#include <QFile>
#include <gtest/gtest.h>

#include "config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/config_load.h"
#include "foundation/debug_log.h"
#include "foundation/ini_file.h"
#include "foundation/password_codec.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

// Plain passwords planted in the loaded text. Each is stored scrambled and later searched for in
// the logs.
const char *const kApPassword = "Ap-Secret-77";
const char *const kMailPassword = "Mail-Secret-88";
const char *const kAp5GPassword = "Five-G-Secret-99";

// Section numbers in the order ReadConfigSection is called for them; the same list appears in
// config_load_test.cpp.
const int kAllSections[] = {0,  1,  12, 2,  6,  7,  8,  9,  10, 11, 3,  4,  18, 19,
                            13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28};

class ConfigDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLogRun();
        load();
        g_nDebugLevel = 0;
    }
    void TearDown() override { ResetLogRun(); }

    // Loads a file with three planted passwords (the readers log as they go).
    void load()
    {
        // Each password is scrambled into a zeroed 80-byte buffer. arg fills %1, %2 and %3 in the
        // order mail, ap, ap5, so sendpwd, pwd and pwd_5G hold the scrambled forms.
        char ap[80] = {0}, mail[80] = {0}, ap5[80] = {0};
        ScramblePassword(kApPassword, ap, sizeof ap);
        ScramblePassword(kMailPassword, mail, sizeof mail);
        ScramblePassword(kAp5GPassword, ap5, sizeof ap5);
        IniFile ini;
        ini.parse(QString("[COMMON]\nmanufacture=10\nthreshold=77\nPHD=5\n"
                          "[PATH]\nappPath=/opt/app\ncloudpath=/c\n"
                          "[DIAGNOSE]\nemail=x@y\nsendemail=s@y\nsendpwd=%1\nmailserver=smtp.test\n"
                          "[SCANSET]\nscantype=1\n"
                          "[EMIRPARAM]\nposrate1=0.5\nsubtype=E-8\n"
                          "[LAN]\nenableLan=2\nIP=10.0.0.9\nmac=00-1a-ff-3C-4D-5E\n"
                          "[AP]\nshowmenu=2\nIP=192.168.1.5\nssid=room\npwd=%2\npwd_5G=%3\nndef=tag\n"
                          "mac=01-02-03-04-05-06\n"
                          "[BoardScreen1]\nSN=BRD-1\nposition=1\n[BoardPosition]\nLeftSN=L1\n"
                          "[ScreenResolution]\nnum=2\nresolution1=1920*1080\nresolution2=1280*720\n"
                          "[TUIO]\nenabletuio=2\nport=3334\n[LED]\npcbcfgname=IR-7\n"
                          "[PointInfo1]\npx3=1234\npy3=-5\n")
                      .arg(mail, ap, ap5));
        // The TUIO section in the text has no IP, so this value is set before reading to give the
        // dump a known address.
        strcpy(g_szTUIOIP, "127.0.0.1");
        for (int n : kAllSections)
            ReadConfigSection(ini, n);
        // These are set after loading and overwrite what the AP section read, so the dump shows
        // them. pwd_5G now holds the plain password, which the dump must still keep out of the
        // log.
        strcpy(g_stAPInfo.apip, "192.168.1.1");
        strcpy(g_stAPInfo.pwd_5G, kAp5GPassword); // as the access-point dialog leaves it
        g_nLanguage = 2;
    }

    std::vector<std::string> dumpAt(int level)
    {
        // The log is reset first so it holds only this dump. The level goes back to 0 before the
        // files are closed and read.
        ResetLogRun();
        g_nDebugLevel = level;
        PutConfigInfoToLog();
        g_nDebugLevel = 0;
        CloseLogFiles();
        return LogBodies(logFile(), "PutConfigInfoToLog");
    }
    std::string logFile() const { return folders.userConfig() + "/debug_gui.txt"; }

    ConfigGlobalsGuard guard;
    TempFolders folders;
};

// Splits the golden file on '\n' and drops the empty piece after a final newline, so a golden file
// that ends in a newline still compares equal.
std::vector<std::string> Golden()
{
    std::vector<std::string> lines;
    const QByteArray text = ReadWholeFile(std::string(TAVIMO_TEST_DIR) + "/foundation/data/config_dump_level6.txt");
    for (const QByteArray &l : text.split('\n'))
        lines.push_back(l.toStdString());
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

TEST_F(ConfigDump, LevelSixMatchesTheGoldenDump)
{
    const std::vector<std::string> got = dumpAt(6);
    const std::vector<std::string> want = Golden();
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got, want);
}

TEST_F(ConfigDump, LevelSevenAddsTheCalibrationPoints)
{
    const std::vector<std::string> got = dumpAt(7);
    std::vector<std::string> want = Golden();
    for (std::string &l : want)
        if (l == "      debuglevel:6")
            l = "      debuglevel:7";
    // Six groups of 17 points make 102 extra lines, one per point. Group 1, point 3 therefore sits
    // 1*17+3 lines past the level-6 lines, and it carries the 1234 and -5 loaded from PointInfo1.
    ASSERT_EQ(got.size(), want.size() + 102);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    EXPECT_EQ(got[want.size() + 17 + 3],
              "MainWindow(g_pCalibratePoints[1][3].x=  1234,    g_pCalibratePoints[1][3].y=    -5)!!!!");
}

TEST_F(ConfigDump, NothingBelowLevelSix)
{
    EXPECT_TRUE(dumpAt(5).empty());
}

TEST_F(ConfigDump, NoPasswordReachesAnyLog)
{
    // Loading and dumping at the most verbose level, every channel.
    ResetLogRun();
    // The level is set before load, so the section readers also log while loading, not only the
    // dump.
    g_nDebugLevel = 9;
    load();
    PutConfigInfoToLog();
    g_nDebugLevel = 0;
    CloseLogFiles();
    QByteArray all;
    // Concatenates all three channels. The check for the dump's tag keeps an empty read from
    // passing the password checks trivially.
    for (const char *f : {"/debug_gui.txt", "/debug_pub.txt", "/debug_com.txt"})
        all += ReadWholeFile(folders.userConfig() + f);
    ASSERT_TRUE(all.contains("PutConfigInfoToLog"));
    for (const char *secret : {kApPassword, kMailPassword, kAp5GPassword})
        EXPECT_FALSE(all.contains(secret)) << secret;
}

} // namespace
