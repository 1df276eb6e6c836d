// The OEM HID boards: multi-point IR frames with a command family of their
// own (every command starts FE, 64-byte reports), their flash blocks, their
// connection by the device scan and their reader thread.
#pragma once

#include "boardcomm/board_info.h"
#include "boardcomm/hid_transport.h"
#include "foundation/board_records.h"
#include "foundation/connect_info.h"

constexpr int OEM_REPORT_LEN = 64;
constexpr int OEM_BLOCK_LEN = 61;
constexpr int OEM_CAL_POINTS = 15;

// Flash blocks.
enum : int {
    OEM_BLOCK_TAG = 0x10,
    OEM_BLOCK_SUBTYPE = 0x20,
    OEM_BLOCK_SN = 0x21,
    OEM_BLOCK_DEFAULT = 0x22,
    OEM_BLOCK_PRIVATE = 0x23,
    OEM_BLOCK_HOTKEY = 0x24,
    OEM_BLOCK_CALIBRATE = 0x25,
    OEM_BLOCK_START = 0xF0,
    OEM_BLOCK_END = 0xF1,
};

// Flash states of OEM_GetFlashState.
enum : int {
    OEM_FLASH_READ_FAILED = 1,
    OEM_FLASH_UNINIT = 4,
    OEM_FLASH_INIT = 5,
};

// 0 success, 1 failure unless said otherwise.
int OEM_Write(const unsigned char *data, HIDDevice *device, int block);
int OEM_Read(unsigned char *data, HIDDevice *device, int block);
// out receives length (8 or more, at most 62) bytes of the reply from its offset 2.
int OEM_HandShake(HIDDevice *device, unsigned char *out, int length);
int OEM_SetWorkMode(HIDDevice *device, int mode);
int OEM_ChangeToDriverModeAfterSavingCaliInfo(HIDDevice *device);
int OEM_ReplyHeartbeat(HIDDevice *device);
int OEM_GetFlashState(HIDDevice *device);
int OEM_GetFlashInfo(HIDDevice *device, BOARDINFO *info, HOTKEYPOSINFO *keys);
int OEM_GetHotkeyInfo(HIDDevice *device, HOTKEYPOSINFO *keys);
int OEM_GetCalibrateInfo(HIDDevice *device, CALPOINT *points);
int OEM_SetInitInfo(const BOARDINFO *info, HIDDevice *device);
int OEM_SetSubtypeInfo(const BOARDINFO *info, HIDDevice *device);
int OEM_SetSnInfo(const BOARDINFO *info, HIDDevice *device);
int OEM_SetDefaultInfo(const BOARDINFO *info, HIDDevice *device);
int OEM_SetPrivateInfo(const BOARDINFO *info, HIDDevice *device);
int OEM_SetSpecialHotkeyInfo(const BOARDINFO *info, HIDDevice *device);
int OEM_SetHotkeyInfo(const HOTKEYPOSINFO *keys, HIDDevice *device, const BOARDINFO *info);
int OEM_SetCalibrateInfo(HIDDevice *device, const CALPOINT *points);
// -1 for a missing argument or a negative slot.
int OEM_SaveCalibrateInfo(HIDDevice *device, const CALPOINT *points, int seq);
// 0 (board type 16), 3 handshake failed, 1 open failed or bad index.
int OEM_Detect(int index, int *boardType);
// 0, 1, 30 hotkeys, 51 start of the write, 50 end of the write.
int OEM_SetFlashInfo(const BOARDINFO *info, const HOTKEYPOSINFO *keys);

// Results of OEMIRM_PressXYPos: -1 not an OEM report, 0 another FE report,
// 1 contacts, 3 more releases than contacts, 10 heartbeat request.
int OEMIRM_PressXYPos(const unsigned char *report, int comNo);
void OEM_BoardInfoToConnInfo(HOTKEYINFO *hotkey, const BOARDINFO *info, CONNECTINFO *conn);
// Connects the OEM board at that index of the HID device list: 0 connected
// (or handed to the pool), 1 not.
int OEM_Scan(int index);
int OEMIRM_ThreadFn(CONNECTINFO *conn);
