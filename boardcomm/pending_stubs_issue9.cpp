/*
 * Weak definitions with fixed results for the FW_ and FU_ board calls, the shared comm-board
 * record and the per-transport scans; a strong definition linked into the program replaces each.
 * FW_GetFlashState returns 4 and FW_GetFlashInfo 0 for any non-null device, and both return 1 for
 * null. The other FW_ and FU_ calls return 1 or 12 without touching their arguments.
 */
#include "boardcomm/pending_stubs_issue9.h"

#define PENDING __attribute__((weak))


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

// The bus-wide scans return 0, while the per-device scans below return 1.
PENDING int LANDEV_Scan() { return 0; }
PENDING int SpecialCOMDEV_Scan() { return 0; }
PENDING int COMDEV_Scan() { return 0; }
PENDING int TTYSDEV_Scan() { return 0; }
PENDING int USBDEV_Scan() { return 0; }

PENDING int IRUSB_Scan(int) { return 1; }
PENDING int IRCOM_Scan(int, const char *, int, int, int) { return 1; }
PENDING int EMCOM_Scan(int, const char *, int, int) { return 1; }
