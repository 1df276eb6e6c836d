/*
 * Tests the save side of the settings file. The fixture gives each test a temporary folder tree
 * and a path to the user's serverconfig.dat inside it, and load() reads every section back through
 * ReadConfigSection. The round-trip test loads a hand-edited file, saves it, overwrites the
 * globals and loads again, checking that the globals and the keys no writer owns survive. Other
 * tests check the spellings and formats the writers choose, that a missing file is neither created
 * nor reported as saved, that writing over a folder returns -1, and that each key the quit action
 * writes is one the loader reads.
 */
#include "foundation/config_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "config_fixture.h"
#include "foundation/calibration_config.h"
#include "foundation/config_access.h"
#include "foundation/config_globals.h"
#include "foundation/config_keys.h"
#include "foundation/config_load.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

// Section numbers that load() passes to ReadConfigSection, one call each, in this listed order,
// which is not numeric order.
const int kAllSections[] = {0,  1,  12, 2,  6,  7,  8,  9,  10, 11, 3,  4,  18, 19,
                            13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28};

// A user file with a value other than the default in most keys, keys that no
// writer names, comments and a foreign section.
const char *const kRichFile =
    "; edited by hand\n"
    "[COMMON]\nversion=15.07.02\nmanufacture=10\nrelease=1\ndebuglevel=3\nthreshold=77\nIEEE1=5\nDUAL=3\n"
    "PHD=5\nmultiirbasic=600\nportable=0\nneedconnect=0\nslowsmoothLMD=12\nsupportotherbrd=1\n"
    "appBurnFileDir=/opt/burn, files\n"
    "[PATH]\nappPath=/opt/board app/run\ncloudpath=/c\nDutchAppPath=/d\nMultiIRImgPath=/m\n"
    "[DIAGNOSE]\nemail=x@y\nsendpwd=dXrYoZwAsBsCaDp\n"
    "[HOTKEYSET]\nhotkeyflag=3\nwidth=40\n"
    "[SCANSET]\nscantype=5\ncom12=1\nspecialcom=9\nwireless=1\n"
    "[CONNECTION]\nboardType=8\nconntype=2\nport=601\nbaud=0\n"
    "[LANGUAGE]\nLangtype=2\n"
    "[IRPARAM]\nLMD=30\nWDD=2\n[PSPARAM]\nthreshold=900\n[EMPARAM]\nLMD=4\n"
    "[EMIRPARAM]\nemirtogether=1\nposrate0=0.1\nposrate1=-3.3\nsubtype=E-8 x\nexpresskey=2\n"
    "[LAN]\nenableLan=2\nport=5000\nIP=10.0.0.9\nmac=00-1a-ff-3C-4D-5E\n"
    "[AP]\nshowmenu=2\nIP=192.168.1.5\nssid=classroom\npwd=2XwYpZ\nndef=tag\nmac=01-02-03-04-05-06\npwd_5G=9X9Y\n"
    "[CAPPARAM]\nsensivity=3\nsensivityvalue=44\n"
    "[MT]\nconfigduplicate=1\nenableMT=1\nmtpenwidth=33\n"
    "[BoardScreen1]\nSN=BRD-1\nposition=1\n[BoardPosition]\nLeftSN=L1\n"
    "[LightTest]\nlighttest=1\nminvaluepercent=60\nrecvminangle=20\n"
    "[ScreenResolution]\nnum=2\nresolution1=1920*1080\nresolution2=1280*720\n"
    "[TUIO]\nshowtuiomenu=1\nenabletuio=2\nIP=10.9.9.9\nport=3334\n"
    "[LED]\nusebulk=0\nusepcbcfg=0\npcbcfgname=IR-DESIGN-7\n"
    "[noDriverCalibrate]\nshowmenu=1\nmultiplevalue=2048\n[Projector]\nshowMenu=1\n"
    "[PointInfo2]\npx5=1234\npy5=4321\n[Class3]\nname=Room 3\npx0=5\n[Auto1]\nname=SN-0001\npy16=8\n"
    "[Extra]\nfoo=a, b\n";

// Each test gets fresh temporary folders and a guard over the globals; file names the user's
// serverconfig.dat in that tree.
class ConfigSave : public ::testing::Test {
protected:
    // Only the path is set here; the file itself does not exist until a test writes
    // cfg/serverconfig.dat, which the missing-file test relies on.
    void SetUp() override { file = folders.useConfigFolder() + "/serverconfig.dat"; }
    void load()
    {
        // One IniFile serves every section, so all sections see the file as it was when load()
        // began.
        IniFile ini(QString::fromStdString(file));
        for (int n : kAllSections)
            ReadConfigSection(ini, n);
    }
    ConfigGlobalsGuard guard;
    TempFolders folders;
    std::string file;
};

TEST_F(ConfigSave, LoadSaveLoadKeepsGlobalsAndForeignKeys)
{
    folders.write("cfg/serverconfig.dat", kRichFile);
    load();
    const auto before = SnapshotGlobals();
    // The save rewrites the file from the globals just loaded; 0 means it was written.
    ASSERT_EQ(SaveConfigToFile(), 0);

    // Every Int or AtomicInt global that has a missing-key value is set to 999, so the reload must
    // assign each of them again; a global the reload left alone would still hold 999 and fail the
    // comparison below.
    for (const ConfigKey &k : ConfigKeys())
        if (k.target && k.missing && k.type == ConfigType::Int)
            *static_cast<int *>(k.target) = 999;
        else if (k.target && k.missing && k.type == ConfigType::AtomicInt)
            static_cast<std::atomic<int> *>(k.target)->store(999);
    load();
    const auto after = SnapshotGlobals();
    // Only names present in the first snapshot are compared, and a mismatch prints the global's
    // name.
    for (const auto &b : before)
        EXPECT_EQ(after.at(b.first), b.second) << b.first.toStdString();

    const IniFile saved(QString::fromStdString(file));
    // Keys that no writer names, values with commas and spaces, and the foreign [Extra] section
    // must come back unchanged.
    EXPECT_EQ(saved.value("COMMON/version"), QString("15.07.02"));
    EXPECT_EQ(saved.value("COMMON/appBurnFileDir"), QString("/opt/burn, files"));
    EXPECT_EQ(saved.value("Extra/foo"), QString("a, b"));
    EXPECT_EQ(saved.value("CAPPARAM/sensivityvalue"), QString("44"));
    EXPECT_EQ(saved.value("AP/pwd"), QString("2XwYpZ"));
    EXPECT_EQ(saved.value("AP/pwd_5G"), QString("9X9Y"));
    EXPECT_EQ(saved.value("PointInfo2/px5"), QString("1234"));
    EXPECT_EQ(saved.value("CONNECTION/port"), QString("601"));
    // The hand-written leading comment and the order of the first section survive the save.
    EXPECT_TRUE(ReadWholeFile(file).startsWith("; edited by hand\n[COMMON]\n"));
    // The saved file is readable and writable by its owner and by nobody else.
    EXPECT_EQ(QFile::permissions(QString::fromStdString(file)),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(ConfigSave, WritersUseTheFirstSpellingAndUpperCaseMac)
{
    // The file spells the section [projector] with a lower-case p; the save updates that existing
    // spelling in place, while [NoDriverCalibrate], absent from the file, is added with the
    // spelling the writer uses.
    folders.write("cfg/serverconfig.dat", "[projector]\nshowmenu=0\n");
    g_nProjectorMenu = 1;
    g_nNoDriverCalMenu = 1;
    // Mixed-case hex bytes show that the writer prints a mac address as upper-case pairs joined by
    // dashes.
    const unsigned char mac[6] = {0x00, 0x1A, 0xFF, 0x0b, 0xc0, 0x01};
    memcpy(g_stLanParam.mac, mac, 6);
    g_afEM2IRPosRate[3] = -245.38925f;
    ASSERT_EQ(SaveConfigToFile(), 0);

    const QString text = QString::fromUtf8(ReadWholeFile(file));
    EXPECT_TRUE(text.startsWith("[projector]\nshowmenu=1\n")) << text.left(40).toStdString();
    EXPECT_TRUE(text.contains("[NoDriverCalibrate]\nshowMenu=1\n"));
    EXPECT_TRUE(text.contains("\nmac=00-1A-FF-0B-C0-01\n"));
    // A float widened to double reads back as the same float.
    const double rate = IniFile(QString::fromStdString(file)).doubleValue("EMIRPARAM/posrate3", 0);
    EXPECT_EQ(static_cast<float>(rate), -245.38925f);
    // Keys only the quit action saves are not written by the section writers.
    EXPECT_FALSE(text.contains("multiirbasic"));
    EXPECT_FALSE(text.contains("[CONNECTION]"));
    EXPECT_FALSE(text.contains("sendpwd"));
}

TEST_F(ConfigSave, MissingFileIsNeitherCreatedNorReportedAsSaved)
{
    // With no user file, both save functions return -1 and the file still does not exist
    // afterwards.
    EXPECT_EQ(SaveConfigToFile(), -1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file)));
    EXPECT_EQ(SaveAutoCalInfo(), -1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file)));
}

TEST_F(ConfigSave, AFailedWriteIsReported)
{
    // File modes do not stop root (CI): the user's file is a folder, which
    // nobody can replace with a file.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file)));
    EXPECT_EQ(SaveConfigToFile(), -1);
    EXPECT_EQ(SaveAutoCalInfo(), -1);
    // The two functions that take a path fail the same way when that path is a folder.
    EXPECT_EQ(ChangeCalibrateInfo(file.c_str()), -1);
    EXPECT_EQ(ChangeConfigInfo("COMMON/checkboard", 1, file.c_str()), -1);
    // A path below a regular file cannot be created either.
    const std::string blocked = folders.write("plain", "x") + "/serverconfig.dat";
    EXPECT_EQ(ChangeCalibrateInfo(blocked.c_str()), -1);
}

TEST_F(ConfigSave, QuitKeysAreWrittenUnderTheKeyTheLoaderReads)
{
    // The file holds a stale COMMON/enableMT=0; the reload reaching 1 shows that the loader reads
    // the MT key written here.
    folders.write("cfg/serverconfig.dat", "[COMMON]\nenableMT=0\n");
    IniFile ini(QString::fromStdString(file));
    g_nEnableMT = 1;
    EXPECT_TRUE(WriteConfigKey(ini, "MT/enableMT"));
    // A key name that ConfigKeys does not know returns false.
    EXPECT_FALSE(WriteConfigKey(ini, "COMMON/nosuchkey"));
    // sync() must come before load(), which opens its own IniFile on the same path.
    ASSERT_TRUE(ini.sync());
    g_nEnableMT = 0;
    load();
    EXPECT_EQ(g_nEnableMT, 1);
    // Every key the quit action saves is one the loader reads back.
    for (const ConfigKey &k : ConfigKeys()) {
        // Langtype is the one quit key allowed to have no missing-key value.
        if (k.flags & kQuitWriter) {
            EXPECT_TRUE(k.missing != nullptr || strcmp(k.key, "Langtype") == 0) << k.section << "/" << k.key;
        }
    }
}

} // namespace
