/*
 * Holds the table that ties each serverconfig.dat key to its global and drives every generic read,
 * write, default and dump of those keys. BuildTable makes the table once, and table order is the
 * order in which the section loops meet keys. Reads go through ReadKey, which filters rows, and
 * then ReadKeyValue, which converts by type. Writes go through WriteKey, which never stores
 * passwords. Lookups by "Section/Key" ignore case, and the MAC helpers convert between six bytes
 * and dashed hex text.
 */
#include "foundation/config_keys.h"

#include <QStringList>
#include <QTextCodec>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/password_codec.h"
#include "foundation/text_codec.h"

namespace {

// Short flag aliases that keep the table rows on one line. W and Q are the bits WriteKeysOfSection
// matches against its writerFlags, D marks rows the dump prints, and C makes ReadText clear its
// field.
constexpr unsigned W = kSectionWriter;
constexpr unsigned Q = kQuitWriter;
constexpr unsigned D = kDumped;
constexpr unsigned C = kClearedText;

// Argument order: section, key, text used when the key is missing, default-file text, global,
// flags, dump label. A null missing text means no section reader loads the row; a null default
// text keeps it out of the default file.
ConfigKey I(const char *s, const char *k, const char *missing, const char *def, int *g, unsigned f,
            const char *label = nullptr)
{
    return ConfigKey{s, k, ConfigType::Int, missing, def, g, 0, f, label, 0};
}

// A key whose global other threads read while it changes (written by the
// application link, the scan or the readers).
ConfigKey I(const char *s, const char *k, const char *missing, const char *def, std::atomic<int> *g, unsigned f,
            const char *label = nullptr)
{
    // Overload resolution picks this form from the std::atomic<int> pointer, so atomic and plain
    // rows are written the same way in the table.
    return ConfigKey{s, k, ConfigType::AtomicInt, missing, def, g, 0, f, label, 0};
}

ConfigKey T(const char *s, const char *k, const char *missing, const char *def, char *g, int cap, unsigned f,
            const char *label = nullptr)
{
    // cap is the whole field size including the terminator, given as sizeof of the field.
    return ConfigKey{s, k, ConfigType::Text, missing, def, g, cap, f, label, 0};
}

// A key the default file holds but nothing loads.
ConfigKey FileOnly(const char *s, const char *k, ConfigType type, const char *def, unsigned f = 0)
{
    // Having no missing text and no target, the row is skipped by ReadKey and WriteKey; only
    // FillDefaultConfig writes its default text.
    return ConfigKey{s, k, type, nullptr, def, nullptr, 0, f, nullptr, 0};
}

// A derived value the dump shows; it has no key of its own.
ConfigKey Derived(const char *s, const char *label, ConfigType type, void *g, int cap = 0)
{
    // The label goes in the key slot so the dump prints it. kNotInFile keeps the row out of reads,
    // writes, the default file and FindConfigKey.
    return ConfigKey{s, label, type, nullptr, nullptr, g, cap, kDumped | kNotInFile, nullptr, 0};
}

// Returns the rows in three parts (the main list, the eight rates, then the rest) so that the
// EMIRPARAM rates sit between emirtogether and subtype in write and dump order.
std::vector<ConfigKey> BuildTable()
{
    // Rows with a null missing text (debuglevel, IEEE1, IEEE2, Langtype, portable) are never
    // loaded by ReadKeysOfSection. socketidletime has no flags, so it is read but never written or
    // dumped; irusblibrary is the same. The AP rows flagged kExternalApOnly are read only under
    // the condition in ReadKey.
    std::vector<ConfigKey> t = {
        FileOnly("COMMON", "version", ConfigType::Text, "", kDefaultIsVersion),
        FileOnly("COMMON", "app_pid", ConfigType::Int, "-1"),
        I("COMMON", "manufacture", "1", "1", &g_nManufacture, W | D),
        I("COMMON", "release", "0", nullptr, &g_nRelease, W | D),
        // Read on its own at start-up (a missing key gives 0), not by the section reader.
        ConfigKey{"COMMON", "debuglevel", ConfigType::AtomicInt, nullptr, "0", &g_nDebugLevel, 0, W | D, nullptr, 0},
        I("COMMON", "hotkeytestpage", "0", "0", &g_nHotkeyTestPage, W | D),
        I("COMMON", "writeflash", "0", "0", &g_nWriteFlash, W | D),
        I("COMMON", "readflash", "0", "0", &g_nReadFlash, W | D),
        I("COMMON", "frequencetimes", "1", "1", &g_nFrequenceTimes, W | D),
        I("COMMON", "totalconnect", "1", "1", &g_nTotalConnectNum, W | D),
        I("COMMON", "howtostartapp", "1", "1", &g_nHowToStartApp, W | D),
        I("COMMON", "oemboard", "0", "0", &g_nSupportOEMBoard, W | D),
        I("COMMON", "oemsoftware", "0", "0", &g_nSupportOEMSoftware, W | D),
        I("COMMON", "threshold", "0", "0", &g_nThreshold, W | D | kDefaultIsGlobal),
        I("COMMON", "IEEE1", nullptr, "0", &g_nIEEE1, W),
        I("COMMON", "IEEE2", nullptr, "0", &g_nIEEE2, W),
        I("COMMON", "DUAL", "0", "0", &g_nDualMode, W | Q | D),
        I("COMMON", "simulatehotkey", "0", "0", &g_nSimulateHotkey, W | D),
        I("COMMON", "checkboard", "0", "0", &g_nCheckBoardFlag, W | D),
        // The multi-touch switches live in section MT; the default file also
        // carries these two, which nothing reads or saves.
        FileOnly("COMMON", "showMTMenu", ConfigType::Int, "0"),
        FileOnly("COMMON", "enableMT", ConfigType::Int, "0"),
        I("COMMON", "PHD", "3", "4", &g_nPHDLevel, W | D),
        I("COMMON", "usesocket", "0", "0", &g_nUseSocketWithAPP, W | D),
        ConfigKey{"COMMON", "socketidletime", ConfigType::AtomicInt, "5000", "5000", &g_nSocketIdleMs, 0, 0, nullptr,
                  0},
        I("COMMON", "filterrate", "0", "0", &g_nFilterRate, W | D),
        I("COMMON", "savelangtype", "1", "1", &g_nSaveLangType, W | D),
        I("COMMON", "multiirtest", "0", "0", &g_nMultiIRTest, W | D),
        I("COMMON", "supportuvra", "0", "0", &g_nSupportUvra, W | D),
        I("COMMON", "lineartest", "0", "0", &g_nLinearTest, W | D),
        I("COMMON", "multiirbasic", "500", nullptr, &g_nMultiIRBasic, Q | D),
        I("COMMON", "multiirdiff", "15", nullptr, &g_nMultiIRDiff, Q | D),
        I("COMMON", "multiircompare", "33", nullptr, &g_nMultiIRCompare, Q | D),
        I("COMMON", "showTouchMenu", "0", nullptr, &g_nShowTouchMenu, D),
        I("COMMON", "remotediagnose", "1", nullptr, &g_nRemoteDiagnose, W | D),
        I("COMMON", "config", "1", nullptr, &g_nConfigMenu, W | D),
        I("COMMON", "rover", "1", nullptr, &g_nRover, W | D),
        I("COMMON", "hotkeymode", "0", nullptr, &g_nHotkeyMode, W | D),
        // The configuration folder is chosen before any user file is found, so
        // the choice lives in the program's default file (ReadPortableChoice);
        // a user file's value would change the run's folder rules mid-way.
        I("COMMON", "portable", nullptr, nullptr, &g_nPortable, D),
        I("COMMON", "needconnect", "1", nullptr, &g_nNeedConnect, W | D),
        I("COMMON", "needcreateMD5", "1", nullptr, &g_nNeedCreateMD5, W | D),
        I("COMMON", "doubleclick", "1", nullptr, &g_nDoubleClick, W | D),
        I("COMMON", "rightclick", "1", nullptr, &g_nRightClick, W | D),
        I("COMMON", "captest", "0", nullptr, &g_nCapTest, W | D),
        I("COMMON", "slowsmoothLMD", "10", nullptr, &g_nSlowSmoothLMD, W | D),
        I("COMMON", "supportotherbrd", "0", nullptr, &g_nSupportOtherBrd, D),

        T("PATH", "appPath", "", "", g_szAppPath, sizeof g_szAppPath, W | D | C),
        T("PATH", "KZRDriverPath", "", "", g_szOtherDriverPath, sizeof g_szOtherDriverPath, W | D | C),
        T("PATH", "MultiIRImgPath", "", nullptr, g_gui_szMultiIRImgPath, sizeof g_gui_szMultiIRImgPath, Q | D | C),
        T("PATH", "LightImgPath", "", nullptr, g_gui_szLightImgPath, sizeof g_gui_szLightImgPath, Q | D | C),
        T("PATH", "DutchAppPath", "", nullptr, g_acHotkeyCustomedAppFullPath, sizeof g_acHotkeyCustomedAppFullPath,
          W | D | C),
        T("PATH", "cloudpath", "", nullptr, g_szCloudPath, sizeof g_szCloudPath, W | D | C),
        T("PATH", "privateParmPath", "", nullptr, g_szPrivateParmPath, sizeof g_szPrivateParmPath, C),

        T("DIAGNOSE", "email", "", nullptr, g_szDiagEmail, sizeof g_szDiagEmail, D | C),
        T("DIAGNOSE", "sendemail", "", nullptr, g_szDiagSendEmail, sizeof g_szDiagSendEmail, D | C),
        // At most 48 stored characters, so at most 24 of the password.
        ConfigKey{"DIAGNOSE", "sendpwd", ConfigType::Password, "", nullptr, g_szDiagSendPwd, 25, C, nullptr, 48},
        T("DIAGNOSE", "mailserver", "", nullptr, g_szDiagMailServer, sizeof g_szDiagMailServer, D | C),

        I("HOTKEYSET", "hotkeyflag", "1", "1", &g_strForceKey.hotkeyFlag, W | D),
        I("HOTKEYSET", "expresskey", "0", "0", &g_strForceKey.expressKey, W | D),
        I("HOTKEYSET", "leftkey", "0", "0", &g_strForceKey.leftKey, W | D),
        I("HOTKEYSET", "rightkey", "0", "0", &g_strForceKey.rightKey, W | D),
        I("HOTKEYSET", "levelkey", "0", "0", &g_strForceKey.levelKey, W | D),
        I("HOTKEYSET", "height", "0", "0", &g_strForceKey.height, W | D),
        I("HOTKEYSET", "width", "0", "0", &g_strForceKey.width, W | D),
        I("HOTKEYSET", "interval", "0", "0", &g_strForceKey.interval, W | D),

        I("SCANSET", "scantype", "7", "7", &g_nScanType, W | D),
        Derived("SCANSET", "scanCom", ConfigType::Int, &g_nScanCom),
        Derived("SCANSET", "scanUsb", ConfigType::Int, &g_nScanUsb),
        Derived("SCANSET", "scanHID", ConfigType::Int, &g_nScanHID),
        I("SCANSET", "com12", "0", "0", &g_nCom12, W | D),
        I("SCANSET", "specialcom", "0", "0", &g_nSpecialCom, W | D),
        I("SCANSET", "wireless", "0", nullptr, &g_nScanWireless, W | D),
        T("SCANSET", "irusblibrary", "Relvik.dll", nullptr, g_szIRUSBLibrary, sizeof g_szIRUSBLibrary, 0),

        I("CONNECTION", "boardType", "-1", "-1", &g_stLastConnInfo.boardType, Q | D),
        I("CONNECTION", "conntype", "-1", "-1", &g_stLastConnInfo.connType, Q | D),
        I("CONNECTION", "port", "-1", "-1", &g_stLastConnInfo.port, Q | D),
        I("CONNECTION", "baud", "-1", "-1", &g_stLastConnInfo.baud, Q | D),

        FileOnly("LANGUAGE", "Total", ConfigType::Int, "13"),
        // Read on its own at start-up (a missing key gives 1), not by a section reader.
        I("LANGUAGE", "Langtype", nullptr, "0", &g_nLanguage, W | Q | D),
        FileOnly("LANGUAGE", "1", ConfigType::Text, "CHS"),
        FileOnly("LANGUAGE", "2", ConfigType::Text, "ENG"),
        FileOnly("LANGUAGE", "3", ConfigType::Text, "BOL"),
        FileOnly("LANGUAGE", "4", ConfigType::Text, "HUN"),
        FileOnly("LANGUAGE", "5", ConfigType::Text, "TAI"),
        FileOnly("LANGUAGE", "6", ConfigType::Text, "ITA"),
        FileOnly("LANGUAGE", "7", ConfigType::Text, "KOR"),
        FileOnly("LANGUAGE", "8", ConfigType::Text, "RUS"),
        FileOnly("LANGUAGE", "9", ConfigType::Text, "DUT"),
        FileOnly("LANGUAGE", "10", ConfigType::Text, "GER"),
        FileOnly("LANGUAGE", "11", ConfigType::Text, "CHT"),
        FileOnly("LANGUAGE", "12", ConfigType::Text, "SPA"),
        FileOnly("LANGUAGE", "13", ConfigType::Text, "FRE"),

        I("IRPARAM", "showsetmenu", "0", "0", &g_nIRShowSetMenu, D),
        I("IRPARAM", "LMD", "100", "0", &g_nIRLMD, W | D),
        I("IRPARAM", "WDD", "0", "0", &g_nIRWDD, W | D),

        I("PSPARAM", "threshold", "400", nullptr, &g_nPSThreshold, W | D),
        I("EMPARAM", "LMD", "1", nullptr, &g_nEMLMD, W | D),

        I("EMIRPARAM", "emirtogether", "0", nullptr, &g_nEMIRTogether, W | D),
    };
    // One row per g_afEM2IRPosRate entry. Each row has missing text "0", so a missing rate reads 0
    // and then takes its built-in value in ReadKeyValue.
    static const char *const kRateKeys[8] = {"posrate0", "posrate1", "posrate2", "posrate3",
                                             "posrate4", "posrate5", "posrate6", "posrate7"};
    for (int i = 0; i < 8; ++i)
        t.push_back(ConfigKey{"EMIRPARAM", kRateKeys[i], ConfigType::Rate, "0", nullptr, &g_afEM2IRPosRate[i], 0,
                              W | Q | D, nullptr, 0});
    // Appended after the rates, so the rows that follow in EMIRPARAM come after posrate7.
    const std::vector<ConfigKey> rest = {
        T("EMIRPARAM", "subtype", "", nullptr, g_stEMIRInfo.subtype, sizeof g_stEMIRInfo.subtype, Q | D),
        T("EMIRPARAM", "serialnum", "", nullptr, g_stEMIRInfo.serialnum, sizeof g_stEMIRInfo.serialnum, Q | D),
        T("EMIRPARAM", "bomno", "", nullptr, g_stEMIRInfo.bomno, sizeof g_stEMIRInfo.bomno, Q | D),
        I("EMIRPARAM", "expresskey", "0", nullptr, &g_stEMIRInfo.expresskey, Q | D),
        I("EMIRPARAM", "lefthotkeynum", "0", nullptr, &g_stEMIRInfo.lefthotkeynum, Q | D),
        I("EMIRPARAM", "righthotkeynum", "0", nullptr, &g_stEMIRInfo.righthotkeynum, Q | D),
        I("EMIRPARAM", "bottomhotkeynum", "0", nullptr, &g_stEMIRInfo.bottomhotkeynum, Q | D),
        I("EMIRPARAM", "hotkeywidth", "0", nullptr, &g_stEMIRInfo.hotkeywidth, Q | D),
        I("EMIRPARAM", "hotkeyheight", "0", nullptr, &g_stEMIRInfo.hotkeyheight, Q | D),
        I("EMIRPARAM", "hotkeyinterval", "0", nullptr, &g_stEMIRInfo.hotkeyinterval, Q | D),

        I("LAN", "enableLan", "0", "1", &g_stLanParam.enableLan, W | D),
        I("LAN", "port", "0", "0", &g_stLanParam.port, W | D),
        T("LAN", "IP", "", "0.0.0.0", g_stLanParam.IP, sizeof g_stLanParam.IP, W | D),
        Derived("LAN", "FoundFlag", ConfigType::Int, &g_stLanParam.FoundFlag),
        ConfigKey{"LAN", "mac", ConfigType::Mac, "", "00-00-00-00-00-00", g_stLanParam.mac, 6, W | D, nullptr, 0},

        I("AP", "showmenu", "0", nullptr, &g_nIsAPNFC, W | D),
        T("AP", "IP", "", nullptr, g_stAPInfo.localip, sizeof g_stAPInfo.localip, D | kExternalApOnly, "localip"),
        ConfigKey{"AP", "mac", ConfigType::Mac, "", nullptr, g_stAPInfo.mac, 6, D, nullptr, 0},
        T("AP", "ssid", "", nullptr, g_stAPInfo.ssid, sizeof g_stAPInfo.ssid, D | kExternalApOnly, "SSID"),
        Derived("AP", "apip", ConfigType::Text, g_stAPInfo.apip, sizeof g_stAPInfo.apip),
        T("AP", "ndef", "", nullptr, g_stAPInfo.ndef, sizeof g_stAPInfo.ndef, D),
        ConfigKey{"AP", "pwd", ConfigType::Password, "", nullptr, g_stAPInfo.pwd, sizeof g_stAPInfo.pwd,
                  kExternalApOnly, nullptr, 0},

        I("CAPPARAM", "sensivity", "0", nullptr, &g_nCapSensivity, W | D),
        I("CAPPARAM", "minthreshold", "90", nullptr, &g_nCapMinThreshold, D),
        I("CAPPARAM", "maxthreshold", "240", nullptr, &g_nCapMaxThreshold, D),

        I("MT", "configduplicate", "0", nullptr, &g_nConfigDuplicate, W | D),
        I("MT", "showMTMenu", "0", nullptr, &g_nShowMTMenu, W | D),
        I("MT", "enableMT", "0", nullptr, &g_nEnableMT, W | Q | D),
        I("MT", "mtpenpressure", "18000", nullptr, &g_nMTPenPressure, W | D),
        I("MT", "mtpenwidth", "20", nullptr, &g_nMTPenWidth, W | D, "mepenwidth"),
        I("MT", "mtpenheight", "20", nullptr, &g_nMTPenHeight, W | D),

        T("BoardPosition", "LeftSN", "", nullptr, g_stBoardPos[0].SN, sizeof g_stBoardPos[0].SN, D | C),
        T("BoardPosition", "RightSN", "", nullptr, g_stBoardPos[1].SN, sizeof g_stBoardPos[1].SN, D | C),
        T("BoardScreen1", "SN", "", nullptr, g_stBoardScr[0].SN, sizeof g_stBoardScr[0].SN, Q | D),
        I("BoardScreen1", "position", "0", nullptr, &g_stBoardScr[0].position, Q | D),
        T("BoardScreen2", "SN", "", nullptr, g_stBoardScr[1].SN, sizeof g_stBoardScr[1].SN, Q | D),
        I("BoardScreen2", "position", "0", nullptr, &g_stBoardScr[1].position, Q | D),

        I("LightTest", "lighttest", "0", nullptr, &g_nLightTest, W | D),
        I("LightTest", "lightdata", "0", nullptr, &g_nLightData, W | D),
        I("LightTest", "minvaluepercent", "75", nullptr, &g_nMinValuePercent, W | Q | D),
        I("LightTest", "recvminangle", "14", nullptr, &g_nRecvMinAngle, Q),
        I("LightTest", "recvminvalue", "1200", nullptr, &g_nRecvMinValue, Q),
        I("LightTest", "sendminangle", "14", nullptr, &g_nSendMinAngle, Q),
        I("LightTest", "sendminvalue", "1200", nullptr, &g_nSendMinValue, Q),

        I("ScreenResolution", "num", "0", nullptr, &g_nResolutionNum, D),

        I("TUIO", "showtuiomenu", "0", nullptr, &g_nShowTUIOMenu, D),
        I("TUIO", "enabletuio", "0", nullptr, &g_nEnableTUIO, W | D),
        T("TUIO", "IP", "", nullptr, g_szTUIOIP, sizeof g_szTUIOIP, W | D),
        I("TUIO", "port", "0", nullptr, &g_nTUIOPort, W | D),

        I("LED", "usebulk", "1", nullptr, &g_nUseBulk, W | D),
        I("LED", "usepcbcfg", "1", nullptr, &g_nUsePcbCfg, W | D),
        T("LED", "pcbcfgname", "", nullptr, g_szPcbCfgName, sizeof g_szPcbCfgName, W | D | C),

        // Written as "showMenu"; keys are matched without regard to case.
        I("NoDriverCalibrate", "showMenu", "0", nullptr, &g_nNoDriverCalMenu, W | D),
        I("NoDriverCalibrate", "multiplevalue", "4096", nullptr, &g_nNoDriverMultipleValue, W | D),
        I("Projector", "showMenu", "0", nullptr, &g_nProjectorMenu, W | D),
    };
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

// Built-in EM-to-IR rates, used where a rate reads 0.
const float kBuiltinRates[8] = {1.931526f, 0.014068f, -0.0f, -245.38925f, 0.003991f, -2.711368f, -0.0f, 32849.547f};

// Builds the "Section/Key" form that IniFile takes and FindConfigKey compares, for example
// "LAN/mac".
QString Key(const ConfigKey &k)
{
    return QString::fromLatin1(k.section) + QLatin1Char('/') + QString::fromLatin1(k.key);
}

// A missing key yields the row's missing text. With kClearedText the field is always zeroed and
// refilled, so a blank or missing value empties it. Without that flag an empty text leaves the
// field as it was; for example, a blank LAN/IP keeps the previous address.
void ReadText(const IniFile &ini, const ConfigKey &k)
{
    char *field = static_cast<char *>(k.target);
    const QString text = ini.value(Key(k), QString::fromLatin1(k.missing));
    if (k.flags & kClearedText) {
        memset(field, 0, static_cast<size_t>(k.capacity));
        CopyToBuffer(field, static_cast<size_t>(k.capacity), text);
    } else if (!text.isEmpty()) {
        // A longer text is cut to the field, never spilled into the next one.
        memset(field, 0, static_cast<size_t>(k.capacity));
        CopyToBuffer(field, static_cast<size_t>(k.capacity), text);
    }
}

// The stored text is converted with the system codec and cut to storedLimit bytes when a limit is
// set (48 for sendpwd). It is then descrambled into the field, which is zeroed over capacity bytes
// first (25 for sendpwd, 33 for the AP password).
void ReadPassword(const IniFile &ini, const ConfigKey &k)
{
    QByteArray stored = SystemCodec()->fromUnicode(ini.value(Key(k)));
    if (k.storedLimit > 0 && stored.size() > k.storedLimit)
        stored.truncate(k.storedLimit);
    char *field = static_cast<char *>(k.target);
    memset(field, 0, static_cast<size_t>(k.capacity));
    DescramblePassword(stored.constData(), field, static_cast<size_t>(k.capacity));
}

// Reads the key into its global, whatever the section reader's rules.
void ReadKeyValue(const IniFile &ini, const ConfigKey &k)
{
    const QString key = Key(k);
    // atoi turns the missing text into the int default; a null text gives 0, so ReadConfigKey on
    // IEEE1 falls back to 0.
    const int missing = k.missing ? atoi(k.missing) : 0;
    switch (k.type) {
    case ConfigType::Int: *static_cast<int *>(k.target) = ini.intValue(key, missing); break;
    case ConfigType::AtomicInt: static_cast<std::atomic<int> *>(k.target)->store(ini.intValue(key, missing)); break;
    case ConfigType::Text: ReadText(ini, k); break;
    case ConfigType::Rate: {
        const double v = ini.doubleValue(key, 0.0);
        // The rate's index comes from its address in g_afEM2IRPosRate. A value that reads 0 is
        // replaced by kBuiltinRates at that index, so a zero posrate3 becomes kBuiltinRates[3].
        // Any non-zero value, or a float outside the array, is kept as read.
        const int i = static_cast<int>(static_cast<float *>(k.target) - g_afEM2IRPosRate);
        *static_cast<float *>(k.target) = (v != 0.0 || i < 0 || i >= 8) ? static_cast<float>(v) : kBuiltinRates[i];
        break;
    }
    case ConfigType::Mac: {
        const QByteArray text = SystemCodec()->fromUnicode(ini.value(key));
        // The section picks the function name ParseMac logs under, so errors in AP and LAN MAC
        // addresses can be told apart.
        const bool ap = strcmp(k.section, "AP") == 0;
        ParseMac(text.constData(), static_cast<unsigned char *>(k.target), ap ? "ReadAPField" : "ReadLanField");
        break;
    }
    case ConfigType::Password: ReadPassword(ini, k); break;
    }
}

// Filter used by the section readers. It skips rows with no missing text, no global or kNotInFile.
// It loads kExternalApOnly rows only when g_nIsAPNFC is 2; otherwise their fields keep what they
// hold. AP/showmenu is the first AP row, so one pass over AP loads it before the rows it gates.
void ReadKey(const IniFile &ini, const ConfigKey &k)
{
    if (k.missing == nullptr || k.target == nullptr || (k.flags & kNotInFile))
        return;
    if ((k.flags & kExternalApOnly) && g_nIsAPNFC != 2)
        return;
    ReadKeyValue(ini, k);
}

} // namespace

// The vector is built on the first call (static initialisation happens once, even across threads)
// and lives until exit, so pointers into it stay valid.
ConfigKeyTable ConfigKeys()
{
    static const std::vector<ConfigKey> table = BuildTable();
    return ConfigKeyTable{table.data(), table.size()};
}

// Linear search with case-insensitive comparison, so "lan/MAC" finds LAN/mac; the first match
// wins. kNotInFile rows are passed over, so derived values cannot be reached by name. FileOnly
// rows are found but have no target, so reading or writing them by name gives false.
const ConfigKey *FindConfigKey(const char *sectionSlashKey)
{
    if (!sectionSlashKey)
        return nullptr;
    const QString wanted = QString::fromLatin1(sectionSlashKey);
    for (const ConfigKey &k : ConfigKeys())
        if (!(k.flags & kNotInFile) && Key(k).compare(wanted, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

// Section order of the default file. The trailing nullptr ends the list for the loops that walk
// it, and the same holds for the two lists below.
const char *const kDefaultFileSections[] = {"COMMON",   "PATH",    "HOTKEYSET", "SCANSET", "CONNECTION",
                                            "LANGUAGE", "IRPARAM", "LAN",       nullptr};

// CONNECTION, DIAGNOSE, BoardPosition, BoardScreen1, BoardScreen2 and ScreenResolution are not in
// this order.
const char *const kSectionWriterOrder[] = {
    "COMMON",  "PATH",      "HOTKEYSET",         "SCANSET",   "LANGUAGE", "IRPARAM", "PSPARAM",
    "EMPARAM", "EMIRPARAM", "CAPPARAM",          "AP",        "LAN",      "MT",      "TUIO",
    "LED",     "LightTest", "NoDriverCalibrate", "Projector", nullptr};

// Each listed section gets a heading in the dump, even when none of its rows are dumped.
const char *const kDumpSectionOrder[] = {
    "COMMON",       "LightTest", "MT",         "TUIO",     "ScreenResolution",  "PATH",
    "HOTKEYSET",    "SCANSET",   "CONNECTION", "LANGUAGE", "IRPARAM",           "PSPARAM",
    "EMPARAM",      "EMIRPARAM", "LAN",        "DIAGNOSE", "BoardPosition",     "BoardScreen1",
    "BoardScreen2", "AP",        "CAPPARAM",   "LED",      "NoDriverCalibrate", "Projector",
    nullptr};

// Scans the whole table for each section and loads matching rows in table order through ReadKey's
// rules.
void ReadKeysOfSection(const IniFile &ini, const char *section)
{
    for (const ConfigKey &k : ConfigKeys())
        if (strcmp(k.section, section) == 0)
            ReadKey(ini, k);
}

// true only when the value went into ini. It is false for rows with no global, kNotInFile rows and
// passwords. Each rate is logged at detail level before it is stored as a double.
static bool WriteKey(IniFile &ini, const ConfigKey &k)
{
    if (k.target == nullptr || (k.flags & kNotInFile))
        return false;
    const QString key = Key(k);
    switch (k.type) {
    case ConfigType::Int: ini.setValue(key, *static_cast<const int *>(k.target)); break;
    case ConfigType::AtomicInt: ini.setValue(key, static_cast<const std::atomic<int> *>(k.target)->load()); break;
    case ConfigType::Text: ini.setValue(key, FromLocal8(static_cast<const char *>(k.target))); break;
    case ConfigType::Rate: {
        const float rate = *static_cast<const float *>(k.target);
        WriteDebugLog(LOG_GUI, "SaveEMIRParamField", LOG_LEVEL_DETAIL, "g_afEM2IRPosRate[%d] == %f",
                      static_cast<int>(static_cast<const float *>(k.target) - g_afEM2IRPosRate),
                      static_cast<double>(rate));
        ini.setValue(key, static_cast<double>(rate));
        break;
    }
    case ConfigType::Mac: {
        char text[32];
        FormatMac(static_cast<const unsigned char *>(k.target), text, sizeof text);
        ini.setValue(key, QString::fromLatin1(text));
        break;
    }
    case ConfigType::Password: return false; // only the access-point dialog stores passwords
    }
    return true;
}

// A row is written when its flags share any bit with writerFlags. For example, passing kQuitWriter
// writes CONNECTION/port (Q|D) but not COMMON/manufacture (W|D).
void WriteKeysOfSection(IniFile &ini, const char *section, unsigned writerFlags)
{
    for (const ConfigKey &k : ConfigKeys())
        if (strcmp(k.section, section) == 0 && (k.flags & writerFlags))
            WriteKey(ini, k);
}

// Writes one row by name whatever its W and Q flags. Gives false for an unknown name, a file-only
// row or a password.
bool WriteConfigKey(IniFile &ini, const char *sectionSlashKey)
{
    const ConfigKey *k = FindConfigKey(sectionSlashKey);
    return k && WriteKey(ini, *k);
}

// Skips ReadKey's filters (null missing text, kExternalApOnly) but acts only when ini holds the
// key, so an absent key leaves the global untouched. The row's missing text still sets the default
// number.
bool ReadConfigKey(const IniFile &ini, const char *sectionSlashKey)
{
    const ConfigKey *k = FindConfigKey(sectionSlashKey);
    if (!k || !k->target || !ini.contains(Key(*k)))
        return false;
    ReadKeyValue(ini, *k);
    return true;
}

// Upper-case hex pairs joined by dashes: bytes 00,1A,2B,3C,4D,5E give "00-1A-2B-3C-4D-5E", 17
// characters plus the terminator, so cap must be at least 18.
void FormatMac(const unsigned char mac[6], char *text, size_t cap)
{
    snprintf(text, cap, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

// Splits on dashes and reads at most six hex pieces. At the first piece that is not hex it zeroes
// that byte, logs under functionName and stops, so later bytes keep their old values. Fewer than
// six pieces also leave the remaining bytes unchanged, and an empty text gives one empty piece,
// which fails and zeroes byte 0.
void ParseMac(const char *text, unsigned char mac[6], const char *functionName)
{
    const QStringList pieces = QString::fromLatin1(text ? text : "").split('-');
    for (int i = 0; i < pieces.size() && i < 6; ++i) {
        bool ok = false;
        const short v = pieces[i].toShort(&ok, 16);
        if (!ok) {
            mac[i] = 0;
            WriteDebugLog(LOG_GUI, functionName, LOG_LEVEL_NOTICE, "  strMacList.at(%d).toShort Error!!", i);
            return;
        }
        // Only the low byte is kept, so a piece "1FF" stores 0xFF.
        mac[i] = static_cast<unsigned char>(v & 0xFF);
    }
}
