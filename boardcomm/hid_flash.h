// The flash block exchange of HID boards: one 60-byte block written (02 F0)
// and acknowledged (02 F1), or requested (02 F2) and returned (02 F3); the
// flash-state query with its initialisation tag; the start and end markers
// that frame a series of writes; the return to driver mode after a series.
// All run on the thread that owns the device.
#pragma once

#include "boardcomm/flash_layout.h"
#include "boardcomm/hid_transport.h"

// HID_GetFlashState results.
enum : int {
    FLASH_STATE_FAILED = 1,
    FLASH_STATE_OLD_PROTOCOL = 2,
    FLASH_STATE_NOT_INIT = 4,
    FLASH_STATE_INIT = 5,
};

// HID_FlashRead result of a board on the old firmware protocol.
constexpr int FLASH_READ_OLD_PROTOCOL = 2;

// Writes data (60 bytes; a 32-byte board receives the first 28) to block.
// 0 acknowledged, 1 failed or no acknowledgement within 10000 ms.
int HID_FlashWrite(HIDDevice *device, int block, const unsigned char *data, int reportLen);
// Reads block into out (60 bytes: the reply's data, zero after the end of
// the report, the last byte 0). 0, 2 old protocol, 1 failed.
int HID_FlashRead(HIDDevice *device, int block, unsigned char *out, int reportLen);
int HID_GetFlashState(HIDDevice *device, int reportLen);
// Writes the initialisation tag (block 0x20).
int HID_SetFlashInitInfo(HIDDevice *device, int reportLen);
// Block 0x51 (start) or 0x50 (end) with 60 zero bytes; any other block fails
// without writing.
int HID_FlashStartOrEnd(HIDDevice *device, int block, int reportLen);
// The last step of every write series: driver mode again (T0 0 for EM
// boards, 3 for the others, 0xAA for frames in bulk mode, whose bulk ring
// then goes back to full data). 0, or 1 when the mode switch failed.
int HID_ChangeToDriverModeAfterSavingCaliInfo(HIDDevice *device, const char *path, int boardType, int seq);
