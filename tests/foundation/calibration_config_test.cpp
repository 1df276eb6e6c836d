/*
 * Tests the calibration settings kept in serverconfig.dat in a temp configuration folder: the
 * point groups of g_pCalibratePoints, written by ChangeCalibrateInfo and read by
 * ReadCalibrationGroups, and the auto-calibration presets of g_stAutoCalInfo, written by
 * SaveAutoCalInfo and read by ReadAutoClassField. keysOf counts the keys a write left in groups
 * with a given name prefix.
 */
#include "foundation/calibration_config.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

class CalibrationConfig : public ::testing::Test {
protected:
    void SetUp() override { file = folders.useConfigFolder() + "/serverconfig.dat"; }
    // Sums the keys of every group whose name starts with prefix, so "PointInfo" covers all point
    // groups.
    int keysOf(const char *prefix) const
    {
        const IniFile ini(QString::fromStdString(file));
        int n = 0;
        for (const QString &s : ini.childGroups())
            if (s.startsWith(prefix))
                n += ini.childKeys(s).size();
        return n;
    }
    ConfigGlobalsGuard guard;
    TempFolders folders;
    std::string file;
};

TEST_F(CalibrationConfig, GroupsRoundTripAndAreCreatedWhenMissing)
{
    // Each point gets x = g*1000 + i and y = -x, so group 5 point 16 is written as py16=-5016.
    for (int g = 0; g < CAL_GROUP_NUM; ++g)
        for (int i = 0; i < CAL_POINT_NUM; ++i)
            g_pCalibratePoints[g][i] = {g * 1000 + i, -(g * 1000 + i)};
    ASSERT_EQ(ChangeCalibrateInfo(file.c_str()), 0); // the file did not exist
    // 102 points, each an x and a y key, make 204 keys.
    EXPECT_EQ(keysOf("PointInfo"), 204);

    const auto written = SnapshotGlobals().at("points");
    // Filling with 0x11 makes any point the reader skipped show up as a mismatch.
    memset(g_pCalibratePoints, 0x11, sizeof g_pCalibratePoints);
    ReadCalibrationGroups(IniFile(QString::fromStdString(file)));
    EXPECT_EQ(SnapshotGlobals().at("points"), written);
    EXPECT_EQ(IniFile(QString::fromStdString(file)).value("PointInfo5/py16"), QString("-5016"));

    // A file without groups loads 102 zero points.
    memset(g_pCalibratePoints, 0x11, sizeof g_pCalibratePoints);
    ReadCalibrationGroups(IniFile());
    for (int g = 0; g < CAL_GROUP_NUM; ++g)
        for (int i = 0; i < CAL_POINT_NUM; ++i)
            ASSERT_EQ(g_pCalibratePoints[g][i].x | g_pCalibratePoints[g][i].y, 0);
    EXPECT_EQ(ChangeCalibrateInfo(nullptr), -1);
}

TEST_F(CalibrationConfig, AutoPresetsAreAllWrittenAndKeepOtherKeys)
{
    folders.write("cfg/serverconfig.dat", "[COMMON]\nversion=1\n[Auto3]\nname=gone\nextra=1\n");
    memset(g_stAutoCalInfo, 0, sizeof g_stAutoCalInfo);
    strcpy(g_stAutoCalInfo[0].SN, "SN-0001");
    g_stAutoCalInfo[0].points[16] = {7, 8};
    memset(g_stAutoCalInfo[1].SN, 'Z', sizeof g_stAutoCalInfo[1].SN); // full, no terminator
    ASSERT_EQ(SaveAutoCalInfo(), 0);

    const IniFile ini(QString::fromStdString(file));
    // Eight presets of 35 keys each, plus the "extra" key Auto3 already had; preset index 0 is
    // written as Auto1, so Auto3's old name is replaced by preset 2's empty one.
    EXPECT_EQ(keysOf("Auto"), 8 * 35 + 1);
    EXPECT_EQ(ini.value("Auto1/name"), QString("SN-0001"));
    EXPECT_EQ(ini.value("Auto1/py16"), QString("8"));
    EXPECT_EQ(ini.value("Auto2/name"), QString(32, 'Z'));
    EXPECT_EQ(ini.value("Auto3/name"), QString(""));
    EXPECT_EQ(ini.value("Auto8/px0"), QString("0"));
    EXPECT_EQ(ini.value("Auto3/extra"), QString("1"));
    EXPECT_EQ(ini.value("COMMON/version"), QString("1"));
    // Read back, the name is bounded by the record.
    ReadAutoClassField(ini);
    // A name that filled all 32 bytes without a terminator is written as 32 characters but read
    // back as at most 31.
    EXPECT_EQ(strnlen(g_stAutoCalInfo[1].SN, 32), 31u);
    EXPECT_STREQ(g_stAutoCalInfo[0].SN, "SN-0001");
}

} // namespace
