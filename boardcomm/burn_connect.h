// What both bootloader generations share on the burn device: the status
// values the burning tool polls, device detection, the application handshake
// and the WB handshake with the flash area words it reports; and the
// first generation's connection and burn sequence.
#pragma once

#include <atomic>
#include <vector>

#include "boardcomm/board_info.h"
#include "boardcomm/hid_transport.h"

// Status codes beyond those of the first-generation writes.
enum BurnConnStatus {
    BURN_SUCCESS = 0,
    BURN_HID_HANDSHAKE_FAILED = 1,
    BURN_WB_HANDSHAKE_FAILED = 2,
    BURN_BOOTLOADER_CONNECT_FAILED = 3,
    BURN_BOOTLOADER_DISCONNECT_FAILED = 4,
    BURN_BOOTLOADER_HANDSHAKE_FAILED = 5,
    BURN_SWITCH_TO_BOOTLOADER_FAILED = 8,
    BURN_HID_DETECT_FAILED = 9,
    BURN_START_FAILED = 13,
    BURN_START_RETCODE_ERR = 14,
    BURN_FAILED = 15,
    BURN_RETCODE_ERR = 16,
    BURN_END_FAILED = 17,
    BURN_END_RETCODE_ERR = 18,
};

// Bits of a burn's type mask.
enum BurnType { BURN_TYPE_APP = 1, BURN_TYPE_GENERAL = 2, BURN_TYPE_SPECIAL = 4 };

extern std::atomic<int> g_com_nBurnConnStatus;
extern std::atomic<int> g_com_nBurnDisconnStatus;
extern std::atomic<int> g_com_nBurnStatus;
extern std::atomic<int> g_com_nBurnedPkgNum;
extern std::atomic<int> g_com_nBootloaderConnected;
extern int g_com_nAppTotalPkgNum;
extern int g_com_nGenCfgTotalPkgNum;
extern int g_com_nSpecCfgTotalPkgNum;
extern int g_com_nBurnTotalPkgNum;
extern uint32_t g_com_nAppAreaWord;
extern uint32_t g_com_nGenCfgAreaWord;
extern uint32_t g_com_nPrivCfgAreaWord;

// 0 a device is listed (slot 0 of the device list holds the chosen one), 1 none.
int FW_DetectHidDevice_Start();
// After the board on the burn device was told to restart: closes the device,
// lets the board go and waits for it to come back under its new node. 0 back
// and its application handshake answered (device open on it), 1 listed but
// never answered, 9 never listed.
int FW_AwaitRestartedDevice(HIDDevice *device);
// 0 answered (device left open), 1 no device or open failed, 2 handshake
// failed, -1 no device object.
int COMMON_HID_Handshake(int index, HIDDevice *device);
// 0 new protocol (area words stored), 1 failed or old protocol.
int FW_WB_HandShake(HIDDevice *device, unsigned char *bootloaderByte, char *version, int reportLen);
// Leaves the bootloader of the burn device (E1 with this data byte: 1 after
// a burn, 0 on the operator's disconnect). 0, or 4 not acknowledged.
int FW_BootloaderDisconnect(int dataByte);
int FW_DisConnectDevice();
// The values the tool's timers poll.
int FW_GetConnectStatus();
int FW_GetDisconnectStatus();
int FW_GetBurnStatus();
int FW_GetBurnedPkgNum();
// The three area words of a WB handshake reply (bytes 18..29).
void FW_StoreAreaWords(const unsigned char *reply);
// "%02X." x 8 of reply bytes 3..10 into out (at least 30 bytes); -1 without a reply.
int FW_FormatFirmwareVersion(const unsigned char *reply, char *out);

// First generation, for the tool's worker thread. Results are status codes.
// switchToBootloader 1: a board running its application is sent into its
// bootloader (the application image is to be burned).
int FW_ConnectDev(char *version, int switchToBootloader);
int FW_ConnectDevice(char *version, BOARDINFO *info);
// Reads packages 0..count - 1 of a config type (only logged). 0 or 10.
int FW_CfgDataRequest(int configType, int pkgCount);
// Sets the package totals of a burn; the result is the special total.
int FW_GetTotalPkgNum(int mask, int imageBytes, const BOARDINFO *special);
int FW_WriteAppToDevice(const unsigned char *image, int imageBytes);
int FW_WriteConfigToDevice(int configType, int pkgCount, const BOARDINFO *record, const HOTKEYPOSINFO *keys);
int FW_WriteConfigByPkg(HIDDevice *device, int pkgIndex, int configType, const BOARDINFO *record,
                        const HOTKEYPOSINFO *keys);
// Appends the 50 payload bytes of hotkey package 14 or 15 to out. 0.
int FW_SetHotkeyInfo(int pkgIndex, std::vector<unsigned char> *out, const BOARDINFO *record, const HOTKEYPOSINFO *keys);
int FW_BurnToDevice(int mask, const unsigned char *image, int imageBytes, const BOARDINFO *general,
                    const BOARDINFO *special, const HOTKEYPOSINFO *keys);
int FW_BurnSNToDevice(const char *sn);
