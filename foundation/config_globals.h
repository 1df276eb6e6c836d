// Settings of serverconfig.dat, one plain global per key (the key table of
// the configuration store fills and saves them). Defined with the values a
// missing key gives, so code that runs before the configuration is loaded
// (tests, early start-up) sees the same values as a file without the key.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/cal_point.h" // CALPOINT, the point of every calibration

// Records filled from the file.
struct FORCEKEYINFO {
    int hotkeyFlag;
    int expressKey;
    int leftKey;
    int rightKey;
    int levelKey;
    int height;
    int width;
    int interval;
};

struct LASTCONNINFO {
    int port;
    int baud;
    int boardType;
    int connType;
};

struct EMIRINFO {
    char subtype[24];
    char serialnum[30];
    char bomno[18];
    int expresskey;
    int lefthotkeynum;
    int righthotkeynum;
    int bottomhotkeynum;
    int hotkeywidth;
    int hotkeyheight;
    int hotkeyinterval;
};

struct LANPARAM {
    int enableLan;
    int port;
    char IP[17];
    unsigned char mac[6];
    int FoundFlag;
};

struct BOARDPOSINFO {
    char SN[32];
    int position;
};

struct RESOLUTIONINFO {
    int width;
    int height;
};

constexpr int MAX_RESOLUTION_NUM = 10;

// The access-point settings as they travel to the access point and the NFC
// module: fields are NUL-padded and always terminated.
struct APINFO {
    char apip[17];
    char localip[17];
    unsigned char mac[6];
    char reserved;
    char ssid[33];
    char pwd[33];
    char ndef[33];
    char ssid_5G[33];
    char pwd_5G[33];
};
static_assert(sizeof(APINFO) == 206, "APINFO is 206 bytes");
static_assert(offsetof(APINFO, mac) == 34 && offsetof(APINFO, ssid) == 41 && offsetof(APINFO, pwd_5G) == 173,
              "APINFO field offsets");

constexpr int CAL_POINT_NUM = 17;
constexpr int CAL_GROUP_NUM = 6;  // PointInfo0..5
constexpr int CAL_PRESET_NUM = 8; // Class1..8, Auto1..8

// A stored calibration: a classroom preset (SN is its name) or a board's own
// calibration (SN is the board's serial number).
struct CLASSCALINFO {
    char SN[32];
    int hasCalInfo; // 1 when the entry holds points
    int seqNo;      // pool slot of the board using the entry, -1 none
    CALPOINT points[CAL_POINT_NUM];
};
static_assert(sizeof(CLASSCALINFO) == 176, "CLASSCALINFO is 176 bytes");

// The plain ints are loaded at start-up, before the scan and the readers run;
// the few written later are written and read on one thread or under the
// pipeline's lock. The atomics change while other threads read them: the
// application's commands, the scan, or a board's own button write them.
extern int g_nManufacture;
extern int g_nRelease;
extern int g_nHotkeyTestPage;
extern int g_nWriteFlash;
extern int g_nReadFlash;
extern int g_nFrequenceTimes;
extern std::atomic<int> g_nTotalConnectNum;
extern int g_nHowToStartApp;
extern int g_nSupportOEMBoard;
extern int g_nSupportOEMSoftware;
extern int g_nThreshold;
extern int g_nIEEE1;
extern int g_nIEEE2;
extern std::atomic<int> g_nDualMode;
extern int g_nSimulateHotkey;
extern int g_nCheckBoardFlag;
extern int g_nPHDLevel;
extern int g_nUseSocketWithAPP;
// How long (ms) a client of the application server may neither send nor take
// bytes before its connection is closed; read by the server thread.
extern std::atomic<int> g_nSocketIdleMs;
extern int g_nFilterRate;
extern int g_nSaveLangType;
extern int g_nMultiIRTest;
extern int g_nSupportUvra;
extern int g_nLinearTest;
extern int g_nMultiIRBasic;
extern int g_nMultiIRDiff;
extern int g_nMultiIRCompare;
extern int g_nShowTouchMenu;
extern int g_nRemoteDiagnose;
extern int g_nConfigMenu;
extern std::atomic<int> g_nRover;
extern int g_nHotkeyMode;
extern int g_nNeedConnect;
extern int g_nNeedCreateMD5;
extern std::atomic<int> g_nDoubleClick;
extern std::atomic<int> g_nRightClick;
extern int g_nCapTest;
extern int g_nSlowSmoothLMD;
extern int g_nSupportOtherBrd;
extern int g_nScanType;
extern int g_nCom12;
extern int g_nSpecialCom;
extern int g_nScanWireless;
// File name (in the program's folder) of the USB interrupt library of older IR boards.
extern char g_szIRUSBLibrary[64];
// The three transports the scan covers; the loader sets all three.
extern int g_nScanCom;
extern int g_nScanUsb;
extern int g_nScanHID;
extern std::atomic<int> g_nLanguage;
extern int g_nIRShowSetMenu;
extern int g_nIRLMD;
extern int g_nIRWDD;
extern int g_nPSThreshold;
extern int g_nEMLMD;
extern int g_nEMIRTogether;
extern std::atomic<int> g_nIsAPNFC;
extern int g_nCapSensivity;
extern int g_nCapMinThreshold;
extern int g_nCapMaxThreshold;
extern int g_nConfigDuplicate;
extern int g_nShowMTMenu;
extern std::atomic<int> g_nEnableMT;
extern std::atomic<int> g_nMTPenPressure;
extern std::atomic<int> g_nMTPenWidth;
extern std::atomic<int> g_nMTPenHeight;
extern int g_nLightTest;
extern int g_nLightData;
extern int g_nMinValuePercent;
extern int g_nRecvMinAngle;
extern int g_nRecvMinValue;
extern int g_nSendMinAngle;
extern int g_nSendMinValue;
extern int g_nResolutionNum;
extern int g_nShowTUIOMenu;
extern int g_nEnableTUIO;
extern int g_nTUIOPort;
extern int g_nUseBulk;
extern int g_nUsePcbCfg;
extern int g_nNoDriverCalMenu;
extern int g_nNoDriverMultipleValue;
extern int g_nProjectorMenu;

extern char g_szAppPath[300];
extern char g_szOtherDriverPath[300];
extern char g_gui_szMultiIRImgPath[300];
extern char g_gui_szLightImgPath[300];
extern char g_acHotkeyCustomedAppFullPath[256];
extern char g_szCloudPath[300];
extern char g_szPrivateParmPath[300];
extern char g_szDiagEmail[300];
extern char g_szDiagSendEmail[300];
extern char g_szDiagSendPwd[300];
extern char g_szDiagMailServer[300];
extern char g_szTUIOIP[20];
extern char g_szPcbCfgName[21];

extern float g_afEM2IRPosRate[8];
extern FORCEKEYINFO g_strForceKey;
extern LASTCONNINFO g_stLastConnInfo;
extern EMIRINFO g_stEMIRInfo;
extern LANPARAM g_stLanParam;
extern BOARDPOSINFO g_stBoardScr[2];
extern BOARDPOSINFO g_stBoardPos[2];
extern RESOLUTIONINFO g_astResolution[MAX_RESOLUTION_NUM];
extern APINFO g_stAPInfo;

// Calibration groups by board kind, classroom presets and per-board presets.
extern CALPOINT g_pCalibratePoints[CAL_GROUP_NUM][CAL_POINT_NUM];
extern CLASSCALINFO g_stBoardCalInfo[CAL_PRESET_NUM];
extern CLASSCALINFO g_stAutoCalInfo[CAL_PRESET_NUM];

// g_nDebugLevel lives in foundation/debug_log.h, g_nPortable in foundation/folders.h.
