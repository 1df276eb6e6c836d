// The first bootloader generation's flash protocol: numbered packages of the
// general configuration (board information, calibration, side gains) and of
// the special configuration (private parameters), served by the firmware and
// by the bootloader through one 64-byte report format.
#pragma once

#include "boardcomm/board_info.h"
#include "boardcomm/hid_transport.h"
#include "foundation/cal_point.h"
#include "foundation/connect_info.h"

constexpr int FW_REPORT_LEN = 64;
constexpr int FW_DATA_LEN = 60;    // data bytes of a request
constexpr int FW_PAYLOAD_LEN = 57; // payload bytes of a package write
constexpr int FW_READ_LEN = 50;    // payload bytes a package read returns
constexpr int FW_EXCHANGE_MS = 10000;

enum FwCommand {
    FW_CMD_TO_BOOTLOADER = 0xE0,
    FW_CMD_LEAVE_BOOTLOADER = 0xE1,
    FW_CMD_UPGRADE = 0xE2,
    FW_CMD_READ = 0xE3,
    FW_CMD_WRITE = 0xE4,
    FW_CMD_BOOT_HANDSHAKE = 0xE5,
    FW_CMD_FLASH_WRITE = 0xEE,
};

enum FwConfigType { FW_CFG_APP = 1, FW_CFG_GENERAL = 2, FW_CFG_SPECIAL = 3 };

constexpr int FW_GENERAL_PKG_NUM = 17;
constexpr int FW_TAG_PKG = 3;
constexpr int FW_SUBTYPE_PKG = 4;
constexpr int FW_BOMNO_PKG = 5;
constexpr int FW_SN_PKG = 6;
constexpr int FW_PARAMS_PKG = 7;
constexpr int FW_DISPLAY_PKG = 8;
constexpr int FW_CAL1_PKG = 10;
constexpr int FW_CAL2_PKG = 11;
constexpr int FW_GESTURE_PKG = 12;
constexpr int FW_GAIN_PKG = 13;

// Burn status codes shared by both bootloader generations.
enum BurnStatus {
    BURN_UPGRADE_CMD_FAILED = 6,
    BURN_PKG_WRITE_FAILED = 7,
    BURN_READ_CONFIG_FAILED = 10,
    BURN_FLASH_WRITE_FAILED = 11,
    BURN_INVALID_PARAM = 12,
};

// The capacitive sensitivity as last read from the board's flash.
extern int g_com_nCapLMDFlash;

// Exchanges. 0 acknowledged, 1 failed.
int FW_HID_DataWrite(HIDDevice *device, int command, const unsigned char *data, int length);
int FW_HID_DataEasyWrite(HIDDevice *device, int command, const unsigned char *data, int length, int delayMs);
// 0 data copied (50 bytes), -2 the package is empty, 1 failed.
int FW_HID_DataRead(HIDDevice *device, int command, int pkgIndex, int configType, unsigned char *out, int length,
                    int pollMs);
int FW_Write_UpgradeCmd(HIDDevice *device, int configType, int pkgCount, int length);
// 0, 11 not acknowledged, 12 no device.
int FW_FlashWriteCmd(HIDDevice *device, int length);

// 7 initialisation tag present, 4 tag missing, 1 read failed or no device.
int FW_GetFlashState(HIDDevice *device);
// 0 or 1. The caller clears the record and sets nBoardType first.
int FW_GetFlashInfo(HIDDevice *device, BOARDINFO *info);
// 0, -2 the packages are empty, 1 failed.
int FW_SetConnCaliInfo(HIDDevice *device, CONNECTINFO *conn, CALPOINT *points);
int FW_SetFlashCalibrateInfo(HIDDevice *device, const CALPOINT *points);
int FW_GetSideGainFromFlash(HIDDevice *device, int *gains);
int FW_IRMULT_GetFirmwareName(HIDDevice *device, CONNECTINFO *conn);
// Reads a package into out (50 bytes) and sets one byte of it.
// 0, -2 empty, 10 read failed, 1 no device or a position outside the package.
int FW_OrganizeConfigDataByByteIndexOfPkg(HIDDevice *device, int configType, int pkgIndex, int position, int value,
                                          unsigned char *out);
int FW_WriteFlashCapLMD(HIDDevice *device, int seq, int command, int value);
int FW_WriteFlashIRGain(HIDDevice *device, int seq, int gain);
