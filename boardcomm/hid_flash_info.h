// Readers and writers of the flash blocks of HID boards: the board
// information, hotkeys, calibration, automatic calibration, sleep intervals,
// side gains, position rates, capacitive LMD and the factory blocks.
#pragma once

#include "boardcomm/board_info.h"
#include "boardcomm/flash_layout.h"
#include "boardcomm/hid_flash.h"
#include "foundation/connect_info.h"

// Results of the board-information writes.
enum : int {
    OK_HID_FLASH = 0,
    ERR_HID_OPEN = 1,
    ERR_HID_INIT = 20,
    ERR_HID_SUBTYPE = 21,
    ERR_HID_SN = 22,
    ERR_HID_DEFAULT = 23,
    ERR_HID_PRIVATE = 24,
    ERR_HID_HOTKEY = 30,
    ERR_HID_DISPLAY = 31,
    ERR_HID_PENTRAY = 32,
    ERR_HID_END = 50,
    ERR_HID_BEGIN = 51,
};

// Current LMD (sensitivity) of the capacitive board.
extern int g_com_nCapLMD;

// Single blocks; 0 written, 1 failed. The report length is that of the
// record's board type unless given.
int HID_SetFlashSubtypeInfo(HIDDevice *device, const BOARDINFO *info);
int HID_SetFlashSnInfo(HIDDevice *device, const BOARDINFO *info);
int HID_SetFlashDefaultInfo(HIDDevice *device, const BOARDINFO *info);
int HID_SetFlashPrivateInfo(HIDDevice *device, const BOARDINFO *info);
int HID_SetFlashDisplayInfo(HIDDevice *device, const BOARDINFO *info);
int HID_SetFlashPentrayInfo(HIDDevice *device, const BOARDINFO *info);
// One block 0x30 per present key; at most 29 keys are accepted.
int HID_SetFlashHotkeyInfo(HIDDevice *device, const HOTKEYPOSINFO *keys, const BOARDINFO *info);
int HID_SetFlashSpecialHotkeyInfo(HIDDevice *device, const BOARDINFO *info, int reportLen);
// The eight EM-to-IR rates the composite-board calibration page leaves for
// HID_SetFlashPosRateInfo to write.
extern float g_fTransforParam[8];
// Writes g_fTransforParam, the eight EM-to-IR rates of the composite calibration.
int HID_SetFlashPosRateInfo(HIDDevice *device, const BOARDINFO *info);
int HID_SetFlashCalibrateInfo(HIDDevice *device, int writeCount, const CALPOINT *points, int reportLen);
// Four side gains 0..7; -1 for a null device.
int HID_SetFlashIncrInfo(HIDDevice *device, const int *gains);

// The common blocks of a board-information burn: OK_HID_FLASH or the
// ERR_HID_ code of the first failed step; 1 for null arguments.
int HID_SetCommonFlashInfo(HIDDevice *device, const BOARDINFO *info);

// Write series (configuration mode, start, block, end, driver mode) for the
// board of pool slot seq on its reader's device.
int HID_SetAutoCalibrateInfo(const AUTOCALIPARAM *param, HIDDevice *device, int seq);
int HID_WriteFlashSleepInterval(HIDDevice *device, int seq, const SLEEPINTERVAL *interval);
// Command 1 apply, 2 save (in a series), 3 restore the default. 0, 1 the
// write failed, -1 bad arguments or command.
int HID_WriteFlashCapLMD(HIDDevice *device, int seq, int command, int value);
int HID_WriteBackCal(HIDDevice *device, int seq, int writeCount, int pointCount, const CALPOINT *points);
// The side gains of g_com_stIncrInfo, ending in raw data mode. 0 or -1.
int HID_SetIncrInfoToFlash(HIDDevice *device, const char *path);

// Readers.
int HID_GetFlashInfo(HIDDevice *device, BOARDINFO *info, HOTKEYPOSINFO *keys);
int HID_SetConnCaliInfo(HIDDevice *device, CONNECTINFO *conn, CALPOINT *points);
int HID_GetFlashHotkeyInfo(HIDDevice *device, HOTKEYPOSINFO *keys, int reportLen);
int HID_GetIncrInfoFromFlash(HIDDevice *device);
// out: 16 characters (15 and a terminator).
int HID_GetFlashFirmwareNameInfo(HIDDevice *device, char *out);
int HID_GetFlashTubDevGainInfo(HIDDevice *device, float *gains);
