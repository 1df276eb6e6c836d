/*
 * Checks how ReadConfigSection loads configuration text into the globals. Absent keys take the
 * values of a hand-written table, and integers, rates, MAC addresses, texts, resolutions,
 * access-point fields and calibration presets each follow their own parsing and bounding rules.
 * Some sections also act on the board layer or the TUIO server through load hooks, which those
 * tests restore at the end. LoadText parses one string into an IniFile and reads every section
 * number in a fixed order, so each test drives a whole load from one text. One test loads the file
 * written by CreateDefaultConfigIfMissing through ReadDefaultCfgValue to show where it differs
 * from the table.
 */
#include "foundation/config_load.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

#include "app/start_stop.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/tuio_switch.h"
#include "config_fixture.h"
#include "foundation/config_default.h"
#include "foundation/config_globals.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/password_codec.h"
#include "qtuio/qtuio_server.h"
#include "support/fake_clock.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"
#include "support/tuio_receiver.h"

using namespace tavimo::test;

namespace {

// A loaded global: a plain int, or an atomic one that other threads read
// while it changes.
class IntGlobal {
public:
    // Each constructor sets one pointer and leaves the other null. get and set use the atomic's
    // load and store whenever the plain pointer is null.
    IntGlobal(int *plain) : m_plain(plain) {}
    IntGlobal(std::atomic<int> *atomic) : m_atomic(atomic) {}
    int get() const { return m_plain ? *m_plain : m_atomic->load(); }
    void set(int v) const
    {
        if (m_plain)
            *m_plain = v;
        else
            m_atomic->store(v);
    }

private:
    int *m_plain = nullptr;
    std::atomic<int> *m_atomic = nullptr;
};

// One row of the table: the key as Section/key, the global it loads into, and the value expected
// when the key is absent.
struct IntCase {
    const char *key;
    IntGlobal global;
    int missing;
};

// The "Missing" column, written out by hand with the global of each key.
const IntCase kMissing[] = {
    {"COMMON/manufacture", &g_nManufacture, 1},
    {"COMMON/release", &g_nRelease, 0},
    {"COMMON/hotkeytestpage", &g_nHotkeyTestPage, 0},
    {"COMMON/writeflash", &g_nWriteFlash, 0},
    {"COMMON/readflash", &g_nReadFlash, 0},
    {"COMMON/frequencetimes", &g_nFrequenceTimes, 1},
    {"COMMON/totalconnect", &g_nTotalConnectNum, 1},
    {"COMMON/howtostartapp", &g_nHowToStartApp, 1},
    {"COMMON/oemboard", &g_nSupportOEMBoard, 0},
    {"COMMON/oemsoftware", &g_nSupportOEMSoftware, 0},
    {"COMMON/threshold", &g_nThreshold, 0},
    {"COMMON/DUAL", &g_nDualMode, 0},
    {"COMMON/simulatehotkey", &g_nSimulateHotkey, 0},
    {"COMMON/checkboard", &g_nCheckBoardFlag, 0},
    {"COMMON/PHD", &g_nPHDLevel, 3},
    {"COMMON/usesocket", &g_nUseSocketWithAPP, 0},
    {"COMMON/filterrate", &g_nFilterRate, 0},
    {"COMMON/savelangtype", &g_nSaveLangType, 1},
    {"COMMON/multiirtest", &g_nMultiIRTest, 0},
    {"COMMON/supportuvra", &g_nSupportUvra, 0},
    {"COMMON/lineartest", &g_nLinearTest, 0},
    {"COMMON/multiirbasic", &g_nMultiIRBasic, 500},
    {"COMMON/multiirdiff", &g_nMultiIRDiff, 15},
    {"COMMON/multiircompare", &g_nMultiIRCompare, 33},
    {"COMMON/showTouchMenu", &g_nShowTouchMenu, 0},
    {"COMMON/remotediagnose", &g_nRemoteDiagnose, 1},
    {"COMMON/config", &g_nConfigMenu, 1},
    {"COMMON/rover", &g_nRover, 1},
    {"COMMON/hotkeymode", &g_nHotkeyMode, 0},
    {"COMMON/needconnect", &g_nNeedConnect, 1},
    {"COMMON/needcreateMD5", &g_nNeedCreateMD5, 1},
    {"COMMON/doubleclick", &g_nDoubleClick, 1},
    {"COMMON/rightclick", &g_nRightClick, 1},
    {"COMMON/captest", &g_nCapTest, 0},
    {"COMMON/slowsmoothLMD", &g_nSlowSmoothLMD, 10},
    {"COMMON/supportotherbrd", &g_nSupportOtherBrd, 0},
    {"HOTKEYSET/hotkeyflag", &g_strForceKey.hotkeyFlag, 1},
    {"HOTKEYSET/expresskey", &g_strForceKey.expressKey, 0},
    {"HOTKEYSET/leftkey", &g_strForceKey.leftKey, 0},
    {"HOTKEYSET/rightkey", &g_strForceKey.rightKey, 0},
    {"HOTKEYSET/levelkey", &g_strForceKey.levelKey, 0},
    {"HOTKEYSET/height", &g_strForceKey.height, 0},
    {"HOTKEYSET/width", &g_strForceKey.width, 0},
    {"HOTKEYSET/interval", &g_strForceKey.interval, 0},
    {"SCANSET/scantype", &g_nScanType, 7},
    {"SCANSET/com12", &g_nCom12, 0},
    {"SCANSET/specialcom", &g_nSpecialCom, 0},
    {"SCANSET/wireless", &g_nScanWireless, 0},
    {"CONNECTION/boardType", &g_stLastConnInfo.boardType, -1},
    {"CONNECTION/conntype", &g_stLastConnInfo.connType, -1},
    {"CONNECTION/port", &g_stLastConnInfo.port, -1},
    {"CONNECTION/baud", &g_stLastConnInfo.baud, -1},
    {"IRPARAM/showsetmenu", &g_nIRShowSetMenu, 0},
    {"IRPARAM/LMD", &g_nIRLMD, 100},
    {"IRPARAM/WDD", &g_nIRWDD, 0},
    {"PSPARAM/threshold", &g_nPSThreshold, 400},
    {"EMPARAM/LMD", &g_nEMLMD, 1},
    {"EMIRPARAM/emirtogether", &g_nEMIRTogether, 0},
    {"EMIRPARAM/expresskey", &g_stEMIRInfo.expresskey, 0},
    {"EMIRPARAM/lefthotkeynum", &g_stEMIRInfo.lefthotkeynum, 0},
    {"EMIRPARAM/righthotkeynum", &g_stEMIRInfo.righthotkeynum, 0},
    {"EMIRPARAM/bottomhotkeynum", &g_stEMIRInfo.bottomhotkeynum, 0},
    {"EMIRPARAM/hotkeywidth", &g_stEMIRInfo.hotkeywidth, 0},
    {"EMIRPARAM/hotkeyheight", &g_stEMIRInfo.hotkeyheight, 0},
    {"EMIRPARAM/hotkeyinterval", &g_stEMIRInfo.hotkeyinterval, 0},
    {"LAN/enableLan", &g_stLanParam.enableLan, 0},
    {"LAN/port", &g_stLanParam.port, 0},
    {"AP/showmenu", &g_nIsAPNFC, 0},
    {"CAPPARAM/sensivity", &g_nCapSensivity, 0},
    {"CAPPARAM/minthreshold", &g_nCapMinThreshold, 90},
    {"CAPPARAM/maxthreshold", &g_nCapMaxThreshold, 240},
    {"MT/configduplicate", &g_nConfigDuplicate, 0},
    {"MT/showMTMenu", &g_nShowMTMenu, 0},
    {"MT/enableMT", &g_nEnableMT, 0},
    {"MT/mtpenpressure", &g_nMTPenPressure, 18000},
    {"MT/mtpenwidth", &g_nMTPenWidth, 20},
    {"MT/mtpenheight", &g_nMTPenHeight, 20},
    {"BoardScreen1/position", &g_stBoardScr[0].position, 0},
    {"BoardScreen2/position", &g_stBoardScr[1].position, 0},
    {"LightTest/lighttest", &g_nLightTest, 0},
    {"LightTest/lightdata", &g_nLightData, 0},
    {"LightTest/minvaluepercent", &g_nMinValuePercent, 75},
    {"LightTest/recvminangle", &g_nRecvMinAngle, 14},
    {"LightTest/recvminvalue", &g_nRecvMinValue, 1200},
    {"LightTest/sendminangle", &g_nSendMinAngle, 14},
    {"LightTest/sendminvalue", &g_nSendMinValue, 1200},
    {"ScreenResolution/num", &g_nResolutionNum, 0},
    {"TUIO/showtuiomenu", &g_nShowTUIOMenu, 0},
    {"TUIO/enabletuio", &g_nEnableTUIO, 0},
    {"TUIO/port", &g_nTUIOPort, 0},
    {"LED/usebulk", &g_nUseBulk, 1},
    {"LED/usepcbcfg", &g_nUsePcbCfg, 1},
    {"NoDriverCalibrate/showmenu", &g_nNoDriverCalMenu, 0},
    {"NoDriverCalibrate/multiplevalue", &g_nNoDriverMultipleValue, 4096},
    {"Projector/showmenu", &g_nProjectorMenu, 0},
};

// LoadText reads all of these sections, in this order, for every text.
const int kAllSections[] = {0,  1,  12, 2,  6,  7,  8,  9,  10, 11, 3,  4,  18, 19,
                            13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28};

void LoadText(const QString &text)
{
    IniFile ini;
    ini.parse(text);
    for (int n : kAllSections)
        ReadConfigSection(ini, n);
}

class ConfigLoad : public ::testing::Test {
protected:
    ConfigGlobalsGuard guard;
};

TEST_F(ConfigLoad, MissingKeysLoadTheMissingColumn)
{
    // Every global is set to 12345 first, so any global the load leaves unchanged fails. The text
    // buffers are seeded with stale text so the test can tell emptied texts from kept ones.
    for (const IntCase &c : kMissing)
        c.global.set(12345);
    strcpy(g_szAppPath, "stale");
    strcpy(g_szPcbCfgName, "stale");
    strcpy(g_stBoardPos[0].SN, "stale");
    strcpy(g_szTUIOIP, "127.0.0.1");
    strcpy(g_stEMIRInfo.subtype, "kept");
    // An empty text leaves every key absent.
    LoadText("");
    for (const IntCase &c : kMissing)
        EXPECT_EQ(c.global.get(), c.missing) << c.key;
    // Texts of the first kind are emptied, those of the second kind kept.
    EXPECT_STREQ(g_szAppPath, "");
    EXPECT_STREQ(g_szPcbCfgName, "");
    EXPECT_STREQ(g_stBoardPos[0].SN, "");
    EXPECT_EQ(g_stBoardPos[0].position, 1);
    EXPECT_EQ(g_stBoardPos[1].position, 2);
    EXPECT_STREQ(g_szTUIOIP, "127.0.0.1");
    EXPECT_STREQ(g_stEMIRInfo.subtype, "kept");
    // Missing rates take the built-in ones; all calibration points read 0.
    EXPECT_FLOAT_EQ(g_afEM2IRPosRate[0], 1.931526f);
    EXPECT_FLOAT_EQ(g_afEM2IRPosRate[7], 32849.547f);
    // x | y is 0 only when both coordinates are 0.
    for (int g = 0; g < CAL_GROUP_NUM; ++g)
        for (int i = 0; i < CAL_POINT_NUM; ++i)
            EXPECT_EQ(g_pCalibratePoints[g][i].x | g_pCalibratePoints[g][i].y, 0);
}

TEST_F(ConfigLoad, TheUserFileDoesNotSwitchThePortableRun)
{
    // The run's folder rules come from the default file at start-up; a user
    // file naming another choice changes nothing while the program runs.
    for (int run : {0, 1}) {
        // In each run the text names the opposite choice, and g_nPortable must keep the value it
        // had before the load.
        g_nPortable = run;
        LoadText(run ? "[COMMON]\nportable=0\n" : "[COMMON]\nportable=1\n");
        EXPECT_EQ(g_nPortable, run);
    }
}

TEST_F(ConfigLoad, DefaultFileDiffersFromMissingWhereTheTablesSay)
{
    TempFolders folders;
    CreateDefaultConfigIfMissing();
    // Langtype 0 in the default file makes the language follow the locale. A fixed locale is
    // therefore set for this load and the previous one put back; the expected 1 holds for that
    // locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    ASSERT_EQ(ReadDefaultCfgValue(), 0);
    QLocale::setDefault(previous);
    // Here the default file differs from the Missing column: LMD is 0 rather than 100, PHD 4
    // rather than 3, and enableLan 1 rather than 0.
    EXPECT_EQ(g_nIRLMD, 0);
    EXPECT_EQ(g_nPHDLevel, 4);
    EXPECT_EQ(g_stLanParam.enableLan, 1);
    EXPECT_STREQ(g_stLanParam.IP, "0.0.0.0");
    EXPECT_EQ(g_nLanguage, 1); // Langtype 0 follows the locale
}

TEST_F(ConfigLoad, IntegerKeys)
{
    // The rows show several rules. A non-numeric value reads 0, not the missing default of 3, and
    // surrounding spaces are ignored. Section and key names match regardless of case, and
    // needconnect reads 1 even when the text says 0. scantype=1 also sets g_nScanCom and
    // g_nScanHID, and only the MT section sets enableMT.
    struct Case {
        const char *text;
        IntGlobal global;
        int want;
    } cases[] = {
        {"[COMMON]\nPHD=abc\n", &g_nPHDLevel, 0},
        {"[COMMON]\nPHD= 5 \n", &g_nPHDLevel, 5},
        {"[common]\nphd=2\n", &g_nPHDLevel, 2},
        {"[COMMON]\nneedconnect=0\n", &g_nNeedConnect, 1},
        {"[SCANSET]\nscantype=1\n", &g_nScanType, 1},
        {"[SCANSET]\nscantype=1\n", &g_nScanCom, 1},
        {"[SCANSET]\nscantype=1\n", &g_nScanHID, 1},
        {"[Projector]\nshowMenu=1\n", &g_nProjectorMenu, 1},
        {"[NoDriverCalibrate]\nshowmenu=1\n", &g_nNoDriverCalMenu, 1},
        {"[MT]\nenableMT=1\n", &g_nEnableMT, 1},
        {"[COMMON]\nenableMT=1\n", &g_nEnableMT, 0}, // the MT section decides
    };
    for (const Case &c : cases) {
        // Both derived scan globals are zeroed before each load, so the scantype=1 rows show that
        // the load itself set them.
        g_nScanCom = g_nScanHID = 0;
        LoadText(c.text);
        EXPECT_EQ(c.global.get(), c.want) << c.text;
    }
}

TEST_F(ConfigLoad, RatesTakeTheBuiltInValueWhereTheyReadZero)
{
    // posrate0=0 and the absent posrate5 take the built-in rates. The unparsable posrate2 stays
    // exactly 0, while nonzero values, negatives included, are kept as read.
    LoadText("[EMIRPARAM]\nposrate0=0\nposrate1=0.5\nposrate2=abc\nposrate3=-12.25\n");
    EXPECT_FLOAT_EQ(g_afEM2IRPosRate[0], 1.931526f);
    EXPECT_FLOAT_EQ(g_afEM2IRPosRate[1], 0.5f);
    EXPECT_EQ(g_afEM2IRPosRate[2], 0.0f);
    EXPECT_FLOAT_EQ(g_afEM2IRPosRate[3], -12.25f);
    EXPECT_FLOAT_EQ(g_afEM2IRPosRate[5], -2.711368f);
}

TEST_F(ConfigLoad, MacAddresses)
{
    struct Case {
        const char *mac;
        unsigned char want[6];
    } cases[] = {
        {"00-1A-2B-3C-4D-5E", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"00-1a-zz-3C", {0x00, 0x1A, 0x00, 0x77, 0x77, 0x77}}, // stops at the bad piece
        {"01-02-03-04-05-06-07-08", {1, 2, 3, 4, 5, 6}},       // extra pieces ignored
        {"", {0x00, 0x77, 0x77, 0x77, 0x77, 0x77}},            // one empty piece
        {"1FF-2", {0xFF, 0x02, 0x77, 0x77, 0x77, 0x77}},       // low eight bits
    };
    for (const Case &c : cases) {
        // Both MAC fields are pre-filled with 0x77 so untouched bytes show where parsing stopped.
        // Pieces are split on '-', parsed as hex and cut to their low eight bits, so 1FF gives FF,
        // and at most six bytes are written. A bad piece is stored as 0 and ends parsing:
        // "00-1a-zz-3C" gives 00 1A 00, and the last three bytes stay 77.
        memset(g_stLanParam.mac, 0x77, 6);
        memset(g_stAPInfo.mac, 0x77, 6);
        // FoundFlag starts at 9 to prove that loading clears it to 0.
        g_stLanParam.FoundFlag = 9;
        LoadText(QString("[LAN]\nmac=%1\n[AP]\nmac=%1\n").arg(c.mac));
        EXPECT_EQ(0, memcmp(g_stLanParam.mac, c.want, 6)) << c.mac;
        EXPECT_EQ(0, memcmp(g_stAPInfo.mac, c.want, 6)) << c.mac;
        EXPECT_EQ(g_stLanParam.FoundFlag, 0);
    }
}

TEST_F(ConfigLoad, TextsAreBoundedByTheirFields)
{
    const QString longText(400, 'x');
    // g_stEMIRInfo is zeroed so that the length of bomno measures only what the load wrote.
    memset(&g_stEMIRInfo, 0, sizeof g_stEMIRInfo);
    // The 400-character value overflows every field it is given. appPath keeps 299 characters,
    // DutchAppPath fills g_acHotkeyCustomedAppFullPath up to 255, pcbcfgname keeps the first 20 of
    // its 25 letters, and the SN and LAN IP keep 31 and 16.
    LoadText(QString("[PATH]\nappPath=%1\nDutchAppPath=%1\n[LED]\npcbcfgname=ABCDEFGHIJKLMNOPQRSTUVWXY\n"
                     "[TUIO]\nIP=10.1.1\n[EMIRPARAM]\nbomno=%1\n[BoardScreen1]\nSN=%1\n[LAN]\nIP=%1\n")
                 .arg(longText));
    EXPECT_EQ(strlen(g_szAppPath), 299u);
    EXPECT_EQ(strlen(g_acHotkeyCustomedAppFullPath), 255u);
    EXPECT_STREQ(g_szPcbCfgName, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_STREQ(g_szTUIOIP, "10.1.1"); // shorter text leaves no trace of "127.0.0.1"
    EXPECT_EQ(memcmp(g_szTUIOIP + 6, "\0\0\0\0", 4), 0);
    EXPECT_EQ(strnlen(g_stEMIRInfo.bomno, sizeof g_stEMIRInfo.bomno), 17u);
    EXPECT_EQ(strnlen(g_stBoardScr[0].SN, 32), 31u);
    EXPECT_EQ(strnlen(g_stLanParam.IP, 17), 16u);
}

TEST_F(ConfigLoad, ScreenResolutionIsClampedToTheTable)
{
    // num=12 exceeds the table, so the count is clamped to MAX_RESOLUTION_NUM. "800" without '*'
    // gives width 800 and height 0, and "a*b" gives 0. resolution10=10*10 lands at index 9.
    // Filling with 0x55 first exposes any entry the load leaves untouched.
    QString text = "[ScreenResolution]\nnum=12\nresolution1=1920*1080\nresolution2=800\nresolution3=a*b\n";
    for (int i = 4; i <= 12; ++i)
        text += QString("resolution%1=%1*%1\n").arg(i);
    memset(g_astResolution, 0x55, sizeof g_astResolution);
    LoadText(text);
    EXPECT_EQ(g_nResolutionNum, MAX_RESOLUTION_NUM);
    EXPECT_EQ(g_astResolution[0].width, 1920);
    EXPECT_EQ(g_astResolution[0].height, 1080);
    EXPECT_EQ(g_astResolution[1].width, 800);
    EXPECT_EQ(g_astResolution[1].height, 0);
    EXPECT_EQ(g_astResolution[2].width, 0);
    EXPECT_EQ(g_astResolution[9].width, 10);

    // A negative count is clamped up to 0.
    LoadText("[ScreenResolution]\nnum=-3\n");
    EXPECT_EQ(g_nResolutionNum, 0);
}

TEST_F(ConfigLoad, AccessPointRecordDependsOnTheMode)
{
    char stored[80] = {0};
    // stored holds the scrambled form of "secret-1", which mode 2 must decode back.
    ScramblePassword("secret-1", stored, sizeof stored);
    const QString body = QString("IP=192.168.9.2\nssid=net\npwd=%1\nndef=hello\nmac=AA-BB-CC-DD-EE-FF\n").arg(stored);

    memset(&g_stAPInfo, 0, sizeof g_stAPInfo);
    strcpy(g_stAPInfo.ssid, "old");
    // In mode 1 the old ssid is kept and localip and pwd stay empty, yet ndef and mac are still
    // loaded. In mode 2 the ssid is loaded, IP goes into localip and pwd is decoded.
    LoadText("[AP]\nshowmenu=1\n" + body);
    EXPECT_EQ(g_nIsAPNFC, 1);
    EXPECT_STREQ(g_stAPInfo.ssid, "old");
    EXPECT_STREQ(g_stAPInfo.localip, "");
    EXPECT_STREQ(g_stAPInfo.pwd, "");
    EXPECT_STREQ(g_stAPInfo.ndef, "hello");
    EXPECT_EQ(g_stAPInfo.mac[5], 0xFF);

    LoadText("[AP]\nshowmenu=2\n" + body);
    EXPECT_STREQ(g_stAPInfo.ssid, "net");
    EXPECT_STREQ(g_stAPInfo.localip, "192.168.9.2");
    EXPECT_STREQ(g_stAPInfo.pwd, "secret-1");
}

TEST_F(ConfigLoad, DiagnosePasswordIsDecodedAndBounded)
{
    char stored[200] = {0};
    // The stored form is decoded into g_szDiagSendPwd, and email is loaded alongside it from the
    // same section.
    ScramblePassword("mail-pass", stored, sizeof stored);
    LoadText(QString("[DIAGNOSE]\nsendpwd=%1\nemail=a@b\n").arg(stored));
    EXPECT_STREQ(g_szDiagSendPwd, "mail-pass");
    EXPECT_STREQ(g_szDiagEmail, "a@b");

    // At most 48 stored characters are read, so at most 24 of the password.
    ScramblePassword(std::string(40, 'p').c_str(), stored, sizeof stored);
    LoadText(QString("[DIAGNOSE]\nsendpwd=%1\n").arg(stored));
    EXPECT_EQ(strlen(g_szDiagSendPwd), 24u);
}

TEST_F(ConfigLoad, PressureThresholdIsHandedToTheBoardLayer)
{
    tavimo::test::FakeClock clock; // the board layer pauses after a change
    // The loader reaches the board layer through the hooks start-up installs.
    const ConfigLoadHooks previous = GetConfigLoadHooks();
    // InstallConfigLoadHooks connects the loader to the board layer, and the previous hooks are
    // put back at the end. The empty text then hands over 400, the threshold's Missing value.
    InstallConfigLoadHooks();
    LoadText("[PSPARAM]\nthreshold=900\n");
    EXPECT_EQ(g_com_nPSThreshold.load(), 900);
    LoadText("");
    EXPECT_EQ(g_com_nPSThreshold.load(), 400);
    SetConfigLoadHooks(previous);
}

TEST_F(ConfigLoad, TuioSectionStartsAndStopsTheServer)
{
    // The loader reaches the TUIO output through the hooks start-up installs.
    const ConfigLoadHooks previous = GetConfigLoadHooks();
    // Starts from the current hooks and replaces only the TUIO start and stop, so the other hooks
    // stay as they were.
    ConfigLoadHooks hooks = previous;
    hooks.tuioStart = &TUIO_Start;
    hooks.tuioStop = &TUIO_Stop;
    SetConfigLoadHooks(hooks);
    TuioReceiver receiver;
    // The server is aimed at the loopback address and, in the second load, at the receiver's port,
    // so the receiver can see its announcement.
    strcpy(g_szTUIOIP, "127.0.0.1");
    LoadText(QString("[TUIO]\nenabletuio=1\n"));
    EXPECT_FALSE(g_cTuioServer.isStarted()); // no port: no server
    LoadText(QString("[TUIO]\nenabletuio=1\nport=%1\n").arg(receiver.port()));
    EXPECT_TRUE(g_cTuioServer.isStarted());
    ASSERT_TRUE(receiver.next().has_value()); // the server announces itself at the target
    LoadText(QString("[TUIO]\nenabletuio=5\n"));
    EXPECT_TRUE(g_cTuioServer.isStarted()); // other values leave it
    LoadText("");                           // a missing section reads 0 and stops it
    EXPECT_FALSE(g_cTuioServer.isStarted());
    SetConfigLoadHooks(previous);
}

TEST_F(ConfigLoad, PresetNamesAreBoundedAndEmptyNamesKeepTheOldOne)
{
    // Class2 has an empty name, so its SN keeps "Room 2", while Class1's 60-character name is cut
    // to 31. Class1..Class8 load into g_stBoardCalInfo[0..7] and Auto1..Auto8 into
    // g_stAutoCalInfo[0..7], so Auto8 is index 7.
    strcpy(g_stBoardCalInfo[1].SN, "Room 2");
    LoadText(QString("[Class1]\nname=%1\npx3=17\npy16=-4\n[Class2]\nname=\n[Auto8]\nname=SN0008\npx0=9\n")
                 .arg(QString(60, 'n')));
    EXPECT_EQ(strnlen(g_stBoardCalInfo[0].SN, 32), 31u);
    EXPECT_EQ(g_stBoardCalInfo[0].points[3].x, 17);
    EXPECT_EQ(g_stBoardCalInfo[0].points[16].y, -4);
    EXPECT_STREQ(g_stBoardCalInfo[1].SN, "Room 2");
    EXPECT_STREQ(g_stAutoCalInfo[7].SN, "SN0008");
    EXPECT_EQ(g_stAutoCalInfo[7].points[0].x, 9);
}

} // namespace
