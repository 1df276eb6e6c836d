/*
 * Checks that CreateDefaultConfig writes exactly the expected default file. The file must hold
 * every expected key with its value and no others, in a fixed section order, with the threshold
 * taken from the live global. The function must also return -1 for a path that cannot be created,
 * and CreateDefaultConfigIfMissing must write a file only when none exists. Each DefaultConfig
 * test holds a ConfigGlobalsGuard and a temporary directory, and sets the build date through
 * SetBuildDateForTest before it runs. The last test compares the program's output byte for byte
 * with the file in the build's Config folder.
 */
#include "foundation/config_default.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

#include "config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/driver_version.h"
#include "foundation/ini_file.h"
#include "support/temp_folders.h"

using tavimo::test::ConfigGlobalsGuard;
using tavimo::test::ReadWholeFile;

namespace {

// Every cell of the "Default file" column, written out by hand.
const std::vector<std::pair<const char *, const char *>> kDefaultCells = {
    {"COMMON/version", "15.07.02"},
    {"COMMON/app_pid", "-1"},
    {"COMMON/manufacture", "1"},
    {"COMMON/debuglevel", "0"},
    {"COMMON/hotkeytestpage", "0"},
    {"COMMON/writeflash", "0"},
    {"COMMON/readflash", "0"},
    {"COMMON/frequencetimes", "1"},
    {"COMMON/totalconnect", "1"},
    {"COMMON/howtostartapp", "1"},
    {"COMMON/oemboard", "0"},
    {"COMMON/oemsoftware", "0"},
    {"COMMON/threshold", "0"},
    {"COMMON/IEEE1", "0"},
    {"COMMON/IEEE2", "0"},
    {"COMMON/DUAL", "0"},
    {"COMMON/simulatehotkey", "0"},
    {"COMMON/checkboard", "0"},
    {"COMMON/showMTMenu", "0"},
    {"COMMON/enableMT", "0"},
    {"COMMON/PHD", "4"},
    {"COMMON/usesocket", "0"},
    {"COMMON/socketidletime", "5000"},
    {"COMMON/filterrate", "0"},
    {"COMMON/savelangtype", "1"},
    {"COMMON/multiirtest", "0"},
    {"COMMON/supportuvra", "0"},
    {"COMMON/lineartest", "0"},
    {"PATH/appPath", ""},
    {"PATH/KZRDriverPath", ""},
    {"HOTKEYSET/hotkeyflag", "1"},
    {"HOTKEYSET/expresskey", "0"},
    {"HOTKEYSET/leftkey", "0"},
    {"HOTKEYSET/rightkey", "0"},
    {"HOTKEYSET/levelkey", "0"},
    {"HOTKEYSET/height", "0"},
    {"HOTKEYSET/width", "0"},
    {"HOTKEYSET/interval", "0"},
    {"SCANSET/scantype", "7"},
    {"SCANSET/com12", "0"},
    {"SCANSET/specialcom", "0"},
    {"CONNECTION/boardType", "-1"},
    {"CONNECTION/conntype", "-1"},
    {"CONNECTION/port", "-1"},
    {"CONNECTION/baud", "-1"},
    {"LANGUAGE/Langtype", "0"},
    {"LANGUAGE/Total", "13"},
    {"LANGUAGE/1", "CHS"},
    {"LANGUAGE/2", "ENG"},
    {"LANGUAGE/3", "BOL"},
    {"LANGUAGE/4", "HUN"},
    {"LANGUAGE/5", "TAI"},
    {"LANGUAGE/6", "ITA"},
    {"LANGUAGE/7", "KOR"},
    {"LANGUAGE/8", "RUS"},
    {"LANGUAGE/9", "DUT"},
    {"LANGUAGE/10", "GER"},
    {"LANGUAGE/11", "CHT"},
    {"LANGUAGE/12", "SPA"},
    {"LANGUAGE/13", "FRE"},
    {"IRPARAM/showsetmenu", "0"},
    {"IRPARAM/LMD", "0"},
    {"IRPARAM/WDD", "0"},
    {"LAN/enableLan", "1"},
    {"LAN/port", "0"},
    {"LAN/IP", "0.0.0.0"},
    {"LAN/mac", "00-00-00-00-00-00"},
};

// Builds the full expected key map. It takes the hand-written cells with section and key
// lowercased, then adds zero px/py pairs for groups PointInfo0..PointInfo5, Class1..Class8 and
// Auto1..Auto8, and an empty name for each Class and Auto group. Lowercasing matches FileEntries,
// so the comparison ignores the case the file was written in.
std::map<QString, QString> ExpectedDefaultFile()
{
    std::map<QString, QString> want;
    for (const auto &c : kDefaultCells)
        want[QString(c.first).toLower()] = c.second;
    // g runs 0..5 inclusive, giving six groups, and i runs 0..16, giving 17 points. For example,
    // PointInfo3 yields pointinfo3/px0 through pointinfo3/py16, 34 keys in all.
    for (int g = 0; g <= 5; ++g)
        for (int i = 0; i < 17; ++i) {
            want[QString("pointinfo%1/px%2").arg(g).arg(i)] = "0";
            want[QString("pointinfo%1/py%2").arg(g).arg(i)] = "0";
        }
    for (const char *p : {"class", "auto"})
        for (int n = 1; n <= 8; ++n) {
            want[QString("%1%2/name").arg(p).arg(n)] = "";
            for (int i = 0; i < 17; ++i) {
                want[QString("%1%2/px%3").arg(p).arg(n).arg(i)] = "0";
                want[QString("%1%2/py%3").arg(p).arg(n).arg(i)] = "0";
            }
        }
    return want;
}

// Reads the written file back as a flat lowercased "section/key" map, matching the keys of
// ExpectedDefaultFile. Two keys that differ only in case collapse into one entry, and the later
// value wins.
std::map<QString, QString> FileEntries(const QString &path)
{
    IniFile ini(path, IniFile::Codec::Utf8);
    std::map<QString, QString> got;
    for (const QString &s : ini.childGroups())
        for (const QString &k : ini.childKeys(s))
            got[(s + "/" + k).toLower()] = ini.value(s + "/" + k);
    return got;
}

// SetUp fixes the build date and TearDown passes nullptr to clear it again. The guard and the
// temporary directory are members, so each test gets fresh ones.
class DefaultConfig : public ::testing::Test {
protected:
    void SetUp() override { SetBuildDateForTest("Jul  2 2015"); }
    void TearDown() override { SetBuildDateForTest(nullptr); }
    ConfigGlobalsGuard guard;
    QTemporaryDir dir;
};

TEST_F(DefaultConfig, HoldsExactlyTheDefaultFileColumn)
{
    // Sets a calibration point and an IEEE word to nonzero values first. The last two expectations
    // can then prove that CreateDefaultConfig resets them in memory, not only in the file.
    g_pCalibratePoints[3][4] = {77, 88};
    g_nIEEE1 = 5;
    const QString path = dir.filePath("serverconfig.dat");
    // A return of 0 means the file was written. The path is handed over as UTF-8 bytes.
    ASSERT_EQ(CreateDefaultConfig(path.toUtf8().constData()), 0);

    const auto got = FileEntries(path);
    const auto want = ExpectedDefaultFile();
    // Two passes are needed. This one requires every wanted key to exist with its value; the loop
    // after it requires every read key to be wanted, so extra keys fail as well.
    for (const auto &w : want) {
        auto it = got.find(w.first);
        if (it == got.end())
            ADD_FAILURE() << "missing " << w.first.toStdString();
        else
            EXPECT_EQ(it->second, w.second) << w.first.toStdString();
    }
    for (const auto &g : got)
        EXPECT_TRUE(want.count(g.first)) << "unexpected " << g.first.toStdString();
    // The calibration groups and IEEE words are cleared in memory too.
    EXPECT_EQ(g_pCalibratePoints[3][4].x, 0);
    EXPECT_EQ(g_nIEEE1, 0);
}

TEST_F(DefaultConfig, KeepsTheSectionOrderAndSpelling)
{
    const QString path = dir.filePath("serverconfig.dat");
    ASSERT_EQ(CreateDefaultConfig(path.toUtf8().constData()), 0);
    const QString text = QString::fromUtf8(ReadWholeFile(path.toStdString()));
    int last = -1;
    // Each piece must be found after the previous one. indexOf returns -1 for a missing piece, and
    // -1 is never greater than last, which starts at -1. The pieces with newlines also check the
    // first keys of COMMON and Class1 and their order.
    for (const char *head : {"[COMMON]\nversion=15.07.02\napp_pid=-1\n", "[PATH]", "[HOTKEYSET]", "[SCANSET]",
                             "[CONNECTION]", "[LANGUAGE]", "[IRPARAM]", "[LAN]", "[PointInfo0]", "[PointInfo5]",
                             "[Class1]\nname=\npx0=0\npy0=0\n", "[Class8]", "[Auto1]", "[Auto8]"}) {
        const int at = text.indexOf(head);
        EXPECT_GT(at, last) << head;
        last = at;
    }
}

TEST_F(DefaultConfig, ThresholdComesFromTheCurrentGlobal)
{
    // A value other than the default cell's 0 shows that the threshold is written from
    // g_nThreshold, not from fixed text.
    g_nThreshold = 321;
    const QString path = dir.filePath("serverconfig.dat");
    ASSERT_EQ(CreateDefaultConfig(path.toUtf8().constData()), 0);
    EXPECT_EQ(IniFile(path, IniFile::Codec::Utf8).value("COMMON/threshold"), QString("321"));
}

TEST_F(DefaultConfig, UnwritableTargetIsReported)
{
    // Root ignores file modes; a path below a regular file cannot be created by anyone.
    QFile plain(dir.filePath("plain"));
    // Creates an empty regular file and then asks for a file below it, as if it were a folder.
    // Nobody can create that path, so CreateDefaultConfig must return -1.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(CreateDefaultConfig(dir.filePath("plain/serverconfig.dat").toUtf8().constData()), -1);
}

TEST_F(DefaultConfig, CreatedOnlyWhenMissing)
{
    // TempFolders supplies programConfig(), the folder where CreateDefaultConfigIfMissing is
    // expected to create serverconfig.dat.
    tavimo::test::TempFolders folders;
    const std::string file = folders.programConfig() + "/serverconfig.dat";
    CreateDefaultConfigIfMissing();
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(file)));
    EXPECT_EQ(IniFile(QString::fromStdString(file), IniFile::Codec::Utf8).value("COMMON/version"), QString("15.07.02"));

    // An existing copy stays untouched, even of another version.
    folders.write("prog/Config/serverconfig.dat", "[COMMON]\nversion=99.01.01\n");
    CreateDefaultConfigIfMissing();
    EXPECT_EQ(ReadWholeFile(file), QByteArray("[COMMON]\nversion=99.01.01\n"));
}

TEST(ShippedDefaultConfig, BuildWritesTheSameFileAsTheProgram)
{
    // The build's Config folder carries the default file of this build.
    const std::string shipped = std::string(TAVIMO_BUILD_DIR) + "/Config/serverconfig.dat";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(shipped)));
    ConfigGlobalsGuard guard;
    QTemporaryDir dir;
    const QString mine = dir.filePath("serverconfig.dat");
    // The threshold cell is written from the global, so it is set to 0, the value of the default
    // cell, to allow a byte-exact match with the shipped file.
    g_nThreshold = 0;
    ASSERT_EQ(CreateDefaultConfig(mine.toUtf8().constData()), 0);
    EXPECT_EQ(ReadWholeFile(shipped), ReadWholeFile(mine.toStdString()));
}

} // namespace
