// Stand-ins for what the HID connection, the device scan and the new-touch
// reader thread call in parts of the program that are not built yet: the
// flash-block readers and the device requests (their branch has them; while
// it is not here the fallbacks below are used), the two bootloader
// generations' flash functions, the other transports' scans and the other
// reader threads. Every definition is weak, so a real one wins once linked.
// This pair goes away when they land.
#pragma once

#include <atomic>
#include <cstdint>

#include "boardcomm/comm_board_info.h"
#include "boardcomm/hid_transport.h"
#include "touch/connect_info.h"

#if __has_include("boardcomm/device_requests.h")
#include "boardcomm/device_requests.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/libusb_device.h"
#include "factory/board_info.h"
#define TAVIMO_HAVE_FLASH_BLOCKS 1
#else
#include "boardcomm/pending_stubs_issue5.h"  // INCRINFO, g_com_stIncrInfo

// Board information as read from flash (only the fields used here).
struct BOARDINFO {
    char acSubType[20];
    int32_t nBoardType;
    char acSerialNum[30];
    char acBomNo[18];
    int32_t nExpressKey;
    int32_t nLeftHotkeyNum;
    int32_t nRightHotkeyNum;
    int32_t nBottomHotkeyNum;
    int32_t nHotkeyWidth;
    int32_t nHotkeyHeight;
    int32_t nHotkeyInterval;
    int32_t nMaxPoints;
    int32_t nParmNum;
    uint8_t aucParm[32];
};
struct HOTKEYPOSINFO {
    int32_t nKeyNum;
};
struct AUTOCALIPARAM {
    int kx, ky, xoffset, yoffset;
};
struct SLEEPINTERVAL {
    int nInterval[3];
};

enum : int {
    FLASH_STATE_FAILED = 1,
    FLASH_STATE_OLD_PROTOCOL = 2,
    FLASH_STATE_NOT_INIT = 4,
    FLASH_STATE_INIT = 5,
};

int HID_GetFlashState(HIDDevice *device, int reportLen);
int HID_GetFlashInfo(HIDDevice *device, BOARDINFO *info, HOTKEYPOSINFO *keys);
int HID_SetConnCaliInfo(HIDDevice *device, CONNECTINFO *conn, CALPOINT *points);
int HID_GetFlashFirmwareNameInfo(HIDDevice *device, char *out);
int HID_WriteFlashSleepInterval(HIDDevice *device, int seq, const SLEEPINTERVAL *interval);

extern std::atomic<int> g_com_nSetAutoCaliStatus;
extern AUTOCALIPARAM g_com_stAutoCaliParam;
extern std::atomic<int> g_com_nSetSleepStatus;
extern SLEEPINTERVAL g_com_stSleepInterval;
extern std::atomic<int> g_com_nSetIncrStatus;
extern std::atomic<int> g_com_nCapSetLMDStatus;
extern std::atomic<int> g_com_nCapSetLMDValue;

enum DevRequestKind : int {
    DEVREQ_AUTOCALI = 0,
    DEVREQ_SLEEP,
    DEVREQ_INCR,
    DEVREQ_CAPLMD,
    DEVREQ_KIND_NUM,
};
bool DevReq_IsMine(DevRequestKind kind, int comNo);
void DevReq_Done(DevRequestKind kind, int outcome);
bool SaveHIDCalibrateInfoToFlash_IsMine(int seq, int comNo);
void SaveHIDCalibrateInfoToFlash_Done(int seq, int comNo, int outcome);

class LIBUSBDevice {
public:
    int Open(const char *hidPath = nullptr);
    void Close();
};
#endif

// First bootloader generation.
int FW_GetFlashState(HIDDevice *device);
int FW_GetFlashInfo(HIDDevice *device, BOARDINFO *info);
int FW_SetConnCaliInfo(HIDDevice *device, CONNECTINFO *conn, CALPOINT *points);
int FW_IRMULT_GetFirmwareName(HIDDevice *device, CONNECTINFO *conn);
int FW_SetFlashCalibrateInfo(HIDDevice *device, const CALPOINT *points);
int FW_WriteFlashCapLMD(HIDDevice *device, int seq, int command, int value);
int FW_HID_DataWrite(HIDDevice *device, int command, const unsigned char *data, int length);

// 2015 bootloader generation.
extern COMMBOARDINFO g_stCommBoardInfo;
int FU_GetCommCfgInfoFromFlash(HIDDevice *device, COMMBOARDINFO *out);
void FU_CommBoardInfoToConnInfo(const COMMBOARDINFO *info, CONNECTINFO *conn, HOTKEYINFO *hotkey);
int FU_IRMULT_GetFirmwareName(HIDDevice *device, CONNECTINFO *conn);
int FU_IRMULT_GetSideGain(HIDDevice *device, int *gains);
int FU_WriteGeneralConfigToDevice(HIDDevice *device, COMMBOARDINFO info);

// Scans of the other transports, in the order of the scan pass.
int LANDEV_Scan();
int SpecialCOMDEV_Scan();
int COMDEV_Scan();
int TTYSDEV_Scan();
int USBDEV_Scan();

// Pre-connection of serial and USB-interrupt boards.
int IRUSB_Scan(int index);
int IRCOM_Scan(int port, const char *path, int connectType, int base, int flag);
int EMCOM_Scan(int port, const char *path, int connectType, int base);
