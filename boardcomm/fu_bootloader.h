// The 2015 bootloader generation's flash protocol: three areas (firmware,
// general configuration holding COMMBOARDINFO, private configuration) moved
// in packages of 32 bytes between a start and an end report.
#pragma once

#include <cstdint>

#include "boardcomm/board_info.h"
#include "boardcomm/hid_transport.h"
#include "foundation/board_records.h"
#include "foundation/comm_board_info.h"
#include "foundation/connect_info.h"

constexpr int FU_PKG_LEN = 32;
constexpr int FU_GEN_PKG_NUM = 25;
constexpr int FU_PRIV_PKG_NUM = 244;
constexpr int FU_PRIV_AREA_LEN = FU_PRIV_PKG_NUM * FU_PKG_LEN; // 7808
constexpr int FU_PRIV_GAIN_BYTE = 44;
constexpr int FU_PRIV_PRELENGTH_BYTE = 7796;
constexpr int FU_PRIV_CHECKSUM_BYTE = 7800;
constexpr int32_t COMMBOARDINFO_MAGIC = 0xABCD;

// The common board configuration the connection read last.
extern COMMBOARDINFO g_stCommBoardInfo;

// Report exchanges: 0 answered (return code in *retCode), 1 not answered or
// refused arguments.
int FU_BurnStart(HIDDevice *device, int one, int pkgSize, uint32_t areaWord, int totalBytes, int *retCode);
int FU_Burn(HIDDevice *device, int pkgIndex, int offset, int length, const unsigned char *data, int *retCode);
int FU_BurnEnd(HIDDevice *device, int one, int pkgSize, uint32_t areaWord, int totalBytes, int *retCode);
int FU_ReadFlash_Std(HIDDevice *device, uint32_t areaWord, int pkgIndex, int offset, int length, unsigned char *out,
                     int *retCode);

// Area transfer and writers; results are burn status codes.
int FU_BurnData(HIDDevice *device, const unsigned char *data, uint32_t areaWord, int totalBytes, int pkgCount);
int FU_WriteAppToDevice(const unsigned char *image, int imageBytes);
int FU_WriteGeneralConfigToDevice(HIDDevice *device, COMMBOARDINFO info);
int FU_WritePrivateConfigToDevice(const BOARDINFO *privRecord);
int FU_BurnGainToFlash(HIDDevice *device, const int *gains);

// For the firmware burning tool's worker thread.
int FU_ConnectDev(char *version);
int FU_ConnectDevice(char *version, BOARDINFO *info);
int FU_GetTotalPkgNum(int mask, int imageBytes, const BOARDINFO *privRecord);
int FU_BurnToDevice(int mask, const unsigned char *image, int imageBytes, const COMMBOARDINFO *info,
                    const BOARDINFO *privRecord);
int FU_BurnSNToDevice(const char *sn);

// Readers for the HID connection.
// 0, or 1 when the configuration could not be read whole.
int FU_GetCommCfgInfoFromFlash(HIDDevice *device, COMMBOARDINFO *out);
int FU_GetPrivateCfgInfoFromFlash(HIDDevice *device, unsigned char *out);
void FU_CommBoardInfoToConnInfo(const COMMBOARDINFO *info, CONNECTINFO *conn, HOTKEYINFO *hotkey);
// 0, -2 empty, 1 failed.
int FU_IRMULT_GetFirmwareName(HIDDevice *device, CONNECTINFO *conn);
int FU_IRMULT_GetSideGain(HIDDevice *device, int *gains);

// A general configuration that may be changed and written back: its
// checksum covers the 780 bytes and it carries the magic number.
bool FU_CommBoardInfoIsSound(const COMMBOARDINFO &info);
// A private area whose checksum matches the bytes it covers.
bool FU_PrivateAreaIsSound(const unsigned char *area);
