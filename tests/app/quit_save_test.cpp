// What the quit action writes into serverconfig.dat, read back from the file.
#include "app/quit_save.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

#include "foundation/config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/ini_file.h"
#include "support/temp_folders.h"

namespace {

using tavimo::test::ConfigGlobalsGuard;

// Each test starts from these globals, all set to values unlike one another, so every key read
// back from the file can be matched to the single global it came from.
class QuitSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Langtype is written only when g_nSaveLangType is 1 (see ModesDecideTheOptionalKeys), so
        // the base case expects it, holding g_nLanguage's 2.
        g_nSaveLangType = 1;
        g_nLanguage = 2;
        g_stLastConnInfo.boardType = 8;
        g_stLastConnInfo.connType = 2;
        g_stLastConnInfo.port = 601;
        g_stLastConnInfo.baud = 115200;
        g_nEnableMT = 1;
        std::strcpy(g_stBoardScr[0].SN, "SN-LEFT");
        g_stBoardScr[0].position = 2;
        std::strcpy(g_stBoardScr[1].SN, "SN-RIGHT");
        g_stBoardScr[1].position = 1;
        g_nDualMode = 3;
        // Both modes are off here, so the multi-IR and light-test keys stay absent unless a test
        // turns a mode on.
        g_nMultiIRTest = 0;
        g_nLightTest = 0;
        // Rates 0.25, 0.5 … 2.0 are exact in binary floating point, so EXPECT_DOUBLE_EQ on the
        // read-back values has no rounding to allow for.
        for (int i = 0; i < 8; ++i)
            g_afEM2IRPosRate[i] = 0.25f * (i + 1);
        std::strcpy(g_stEMIRInfo.subtype, "7 EMIR");
        std::strcpy(g_stEMIRInfo.serialnum, "EM-001");
        std::strcpy(g_stEMIRInfo.bomno, "BOM-9");
        g_stEMIRInfo.expresskey = 4;
        g_stEMIRInfo.lefthotkeynum = 5;
        g_stEMIRInfo.righthotkeynum = 6;
        g_stEMIRInfo.bottomhotkeynum = 7;
        g_stEMIRInfo.hotkeywidth = 80;
        g_stEMIRInfo.hotkeyheight = 90;
        g_stEMIRInfo.hotkeyinterval = 10;
        g_nMultiIRBasic = 510;
        g_nMultiIRDiff = 16;
        g_nMultiIRCompare = 34;
        std::strcpy(g_gui_szMultiIRImgPath, "/tmp/multi");
        std::strcpy(g_gui_szLightImgPath, "/tmp/light");
        g_nMinValuePercent = 70;
        g_nRecvMinAngle = 15;
        g_nRecvMinValue = 1300;
        g_nSendMinAngle = 16;
        g_nSendMinValue = 1400;
        // The file sits in the fixture's own temporary root, so no test sees another's file.
        path = QString::fromStdString(folders.root()) + "/serverconfig.dat";
    }

    // Truncates the file to initial first, so text left by an earlier call in the same test never
    // survives into the next read; the checks are non-fatal, so a failed write still reaches the
    // save and the read.
    IniFile SaveAndRead(const char *initial = "")
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(initial);
        f.close();
        // 0 is success; AnUnwritableFileIsReported shows -1 for a file that cannot be opened.
        EXPECT_EQ(SaveQuitConfig(path), 0);
        return IniFile(path, IniFile::Codec::System);
    }

    ConfigGlobalsGuard guard;
    tavimo::test::TempFolders folders;
    QString path;
};

TEST_F(QuitSave, EveryWrittenKeyReadsBack)
{
    const IniFile ini = SaveAndRead();
    const struct {
        const char *key;
        const char *text;
    } expected[] = {
        {"LANGUAGE/Langtype", "2"},
        {"CONNECTION/boardType", "8"},
        {"CONNECTION/conntype", "2"},
        {"CONNECTION/port", "601"},
        {"CONNECTION/baud", "115200"},
        {"MT/enableMT", "1"},
        {"BoardScreen1/SN", "SN-LEFT"},
        {"BoardScreen1/position", "2"},
        {"BoardScreen2/SN", "SN-RIGHT"},
        {"BoardScreen2/position", "1"},
        {"COMMON/DUAL", "3"},
        {"EMIRPARAM/subtype", "7 EMIR"},
        {"EMIRPARAM/serialnum", "EM-001"},
        {"EMIRPARAM/bomno", "BOM-9"},
        {"EMIRPARAM/expresskey", "4"},
        {"EMIRPARAM/lefthotkeynum", "5"},
        {"EMIRPARAM/righthotkeynum", "6"},
        {"EMIRPARAM/bottomhotkeynum", "7"},
        {"EMIRPARAM/hotkeywidth", "80"},
        {"EMIRPARAM/hotkeyheight", "90"},
        {"EMIRPARAM/hotkeyinterval", "10"},
    };
    // Values are compared as the stored text, so a number written in another form (for example
    // "115200.0") fails here.
    for (const auto &e : expected)
        EXPECT_EQ(ini.value(e.key).toStdString(), e.text) << e.key;
    // The default of -1 makes a missing posrate key fail instead of matching a rate.
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(ini.doubleValue(QString("EMIRPARAM/posrate%1").arg(i), -1), 0.25 * (i + 1)) << i;
    // Every key the action names was written.
    for (const QString &key : QuitConfigKeys())
        EXPECT_TRUE(ini.contains(key)) << key.toStdString();
}

TEST_F(QuitSave, EnableMTGoesWhereItIsReadFrom)
{
    // A [COMMON] section already exists, yet enableMT must still land in [MT], where it is read
    // from.
    const IniFile ini = SaveAndRead("[COMMON]\nversion=3.1\n");
    EXPECT_EQ(ini.value("MT/enableMT"), "1");
    EXPECT_FALSE(ini.contains("COMMON/enableMT"));
}

TEST_F(QuitSave, ModesDecideTheOptionalKeys)
{
    const char *multi[] = {"COMMON/multiirbasic", "COMMON/multiirdiff", "COMMON/multiircompare", "PATH/MultiIRImgPath"};
    const char *light[] = {"PATH/LightImgPath",      "LightTest/minvaluepercent", "LightTest/recvminangle",
                           "LightTest/recvminvalue", "LightTest/sendminangle",    "LightTest/sendminvalue"};
    struct Case {
        int saveLang, multiIR, lightTest;
    };
    // Case {0,0,0} expects no Langtype and no optional keys; the other two turn on one mode each,
    // and every SaveAndRead starts from an empty file, so one case's keys cannot leak into the
    // next.
    for (const Case c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{1, 0, 1}}) {
        g_nSaveLangType = c.saveLang;
        g_nMultiIRTest = c.multiIR;
        g_nLightTest = c.lightTest;
        const IniFile ini = SaveAndRead();
        EXPECT_EQ(ini.contains("LANGUAGE/Langtype"), c.saveLang == 1);
        for (const char *k : multi)
            EXPECT_EQ(ini.contains(k), c.multiIR == 1) << k;
        for (const char *k : light)
            EXPECT_EQ(ini.contains(k), c.lightTest == 1) << k;
    }
    // The last case left lightTest at 1 and saveLang at 1; this checks the multi-IR value, not
    // merely its presence.
    g_nMultiIRTest = 1;
    EXPECT_EQ(SaveAndRead().value("COMMON/multiirbasic"), "510");
}

TEST_F(QuitSave, KeepsWhatItDoesNotWrite)
{
    // A leading comment line, keys the action never writes, and a whole foreign section must all
    // survive the save.
    const IniFile ini = SaveAndRead("; edited by hand\n[COMMON]\nversion=3.1\ndebuglevel=6\n[TUIO]\nport=3333\n");
    EXPECT_EQ(ini.value("COMMON/version"), "3.1");
    EXPECT_EQ(ini.value("COMMON/debuglevel"), "6");
    EXPECT_EQ(ini.value("TUIO/port"), "3333");
    EXPECT_TRUE(ini.toText().startsWith("; edited by hand\n"));
}

TEST_F(QuitSave, AnUnwritableFileIsReported)
{
    // The parent folders do not exist, so the file cannot be created; SaveAndRead is bypassed
    // because its own write would fail first.
    EXPECT_EQ(SaveQuitConfig(QString::fromStdString(folders.root()) + "/missing/folder/serverconfig.dat"), -1);
}

} // namespace
