// What both bootloader generations share on the burn device: the status
// values the burning tool polls, device detection, the application handshake
// and the WB handshake with the flash area words it reports.
#pragma once

#include <atomic>

#include "boardcomm/hid_transport.h"

// Status codes beyond those of the first-generation writes.
enum BurnConnStatus {
    BURN_SUCCESS = 0,
    BURN_HID_HANDSHAKE_FAILED = 1,
    BURN_WB_HANDSHAKE_FAILED = 2,
    BURN_HID_DETECT_FAILED = 9,
    BURN_START_FAILED = 13,
    BURN_START_RETCODE_ERR = 14,
    BURN_FAILED = 15,
    BURN_RETCODE_ERR = 16,
    BURN_END_FAILED = 17,
    BURN_END_RETCODE_ERR = 18,
};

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
