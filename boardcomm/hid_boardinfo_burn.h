// Giving a HID board its identity from the board-information burning dialog:
// which burn protocol the attached board speaks, which listed device is the
// board, burning the board-information record and the hotkey layout into its
// flash blocks, and reading them back. Each call opens its own device and
// closes it before it returns; they run on the dialog's thread while the
// device scan is stopped.
#pragma once

#include <atomic>

#include "boardcomm/board_info.h"

// Burn protocols a board answers with (DetectNewFlashProtocol_Start).
enum : int {
    BURN_PROTOCOL_FLASH = 0,            // flash blocks: burned through these functions
    BURN_PROTOCOL_BOOTLOADER_FIRST = 1, // first bootloader generation
    BURN_PROTOCOL_BOOTLOADER_2015 = 2,  // 2015 bootloader generation
};

// HID_DeviceDetect results.
enum : int {
    HID_DETECT_OK = 0,
    HID_DETECT_OPEN_FAILED = 1, // also an index outside the device list
    HID_DETECT_HANDSHAKE_FAILED = 2,
    HID_DETECT_WB_HANDSHAKE_FAILED = 3,
};

// 0 the protocol of the first listed board is in *protocol; 1 no device, it
// did not open or it answered no handshake.
int DetectNewFlashProtocol_Start(int *protocol);

// Chooses the board to burn among the listed devices (g_com_nHidDevIndex,
// slot 0 of the device list) and gives its board type: 0, or 1 none. With a
// single device that answers neither handshake *boardType is left as it was.
int DetectHidDevice_Start(int *boardType);

// Identifies the listed device at index by its two handshakes.
int HID_DeviceDetect(int index, int *boardType);

// Reads the chosen board's record and hotkey back from its flash. 0 or 1.
int ReadHidFlashInfo_Start(BOARDINFO *info, HOTKEYPOSINFO *keys);

// The writers give OK_HID_FLASH or an ERR_HID_ code (boardcomm/hid_flash_info.h).
// They burn the board DetectHidDevice_Start chose while that choice names a
// listed device.
int WriteBoardInfoToHidFlash_Start(const BOARDINFO *info);
int WriteEasyInfoToHidFlash_Start(const BOARDINFO *info, const HOTKEYPOSINFO *keys);
int WriteHotkeyToHidFlash_Start(const HOTKEYPOSINFO *keys, const BOARDINFO *info);
int HID_SetFlashInfo(const BOARDINFO *info);
int HID_SetIROnlySnFlashInfo(const BOARDINFO *info);
int HID_SetEasyFlashInfo(const BOARDINFO *info, const HOTKEYPOSINFO *keys);

// 1 while the board-information burning dialog is open (its opener sets it,
// its close clears it).
extern std::atomic<int> g_com_nBurnDlgOpen;
void BurnDlgOpen_Set();
void BurnDlgClosed_Set();
