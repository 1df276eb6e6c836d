#include "boardcomm/pending_stubs_issue9.h"

#include "touch/connect_pool.h"

#define PENDING __attribute__((weak))

#ifndef TAVIMO_HAVE_FLASH_BLOCKS
// Without the flash-block protocol every board reads as "flash not
// initialised": it connects without calibration from flash.
PENDING int HID_GetFlashState(HIDDevice *device, int) { return device ? FLASH_STATE_NOT_INIT : FLASH_STATE_FAILED; }
PENDING int HID_GetFlashInfo(HIDDevice *, BOARDINFO *, HOTKEYPOSINFO *) { return 1; }
PENDING int HID_SetConnCaliInfo(HIDDevice *, CONNECTINFO *, CALPOINT *) { return 1; }
PENDING int HID_GetFlashFirmwareNameInfo(HIDDevice *, char *) { return 1; }
PENDING int HID_WriteFlashSleepInterval(HIDDevice *, int, const SLEEPINTERVAL *) { return 1; }

PENDING std::atomic<int> g_com_nSetAutoCaliStatus{0};
PENDING AUTOCALIPARAM g_com_stAutoCaliParam = {};
PENDING std::atomic<int> g_com_nSetSleepStatus{0};
PENDING SLEEPINTERVAL g_com_stSleepInterval = {};
PENDING std::atomic<int> g_com_nSetIncrStatus{0};
PENDING std::atomic<int> g_com_nCapSetLMDStatus{0};
PENDING std::atomic<int> g_com_nCapSetLMDValue{0};

PENDING bool DevReq_IsMine(DevRequestKind, int) { return false; }
PENDING void DevReq_Done(DevRequestKind, int) {}

PENDING bool SaveHIDCalibrateInfoToFlash_IsMine(int seq, int comNo)
{
    std::lock_guard<std::recursive_mutex> g(g_cPool.Lock());
    return g_cPool.IsUsed(seq) && g_cPool.ConInfo[seq].comNo == comNo
           && ConnFlagLoad(g_cPool.ConInfo[seq].nFlashSaveRequest) == 1;
}

PENDING void SaveHIDCalibrateInfoToFlash_Done(int seq, int comNo, int outcome)
{
    std::lock_guard<std::recursive_mutex> g(g_cPool.Lock());
    if (g_cPool.IsUsed(seq) && g_cPool.ConInfo[seq].comNo == comNo)
        ConnFlagStore(g_cPool.ConInfo[seq].nFlashSaveRequest, outcome);
}

PENDING int LIBUSBDevice::Open(const char *) { return -6; }
PENDING void LIBUSBDevice::Close() {}
#endif

// Until the bootloader protocol is built, a board of that generation reads
// as one whose board-information packages are empty: it connects without
// board information and without calibration from flash.
PENDING int FW_GetFlashState(HIDDevice *device) { return device ? 4 : 1; }
PENDING int FW_GetFlashInfo(HIDDevice *device, BOARDINFO *) { return device ? 0 : 1; }
PENDING int FW_SetConnCaliInfo(HIDDevice *, CONNECTINFO *, CALPOINT *) { return 1; }
PENDING int FW_IRMULT_GetFirmwareName(HIDDevice *, CONNECTINFO *) { return 1; }
PENDING int FW_SetFlashCalibrateInfo(HIDDevice *, const CALPOINT *) { return 12; }
PENDING int FW_WriteFlashCapLMD(HIDDevice *, int, int, int) { return 12; }
PENDING int FW_HID_DataWrite(HIDDevice *, int, const unsigned char *, int) { return 1; }

PENDING COMMBOARDINFO g_stCommBoardInfo = {};
PENDING int FU_GetCommCfgInfoFromFlash(HIDDevice *, COMMBOARDINFO *) { return 1; }
PENDING void FU_CommBoardInfoToConnInfo(const COMMBOARDINFO *, CONNECTINFO *, HOTKEYINFO *) {}
PENDING int FU_IRMULT_GetFirmwareName(HIDDevice *, CONNECTINFO *) { return 1; }
PENDING int FU_IRMULT_GetSideGain(HIDDevice *, int *) { return 1; }
PENDING int FU_WriteGeneralConfigToDevice(HIDDevice *, COMMBOARDINFO) { return 12; }

PENDING int LANDEV_Scan() { return 0; }
PENDING int SpecialCOMDEV_Scan() { return 0; }
PENDING int COMDEV_Scan() { return 0; }
PENDING int TTYSDEV_Scan() { return 0; }
PENDING int USBDEV_Scan() { return 0; }

PENDING int IRUSB_Scan(int) { return 1; }
PENDING int IRCOM_Scan(int, const char *, int, int, int) { return 1; }
PENDING int EMCOM_Scan(int, const char *, int, int) { return 1; }
