// The 2015 bootloader generation's flash protocol: the common board
// configuration (COMMBOARDINFO) read from and written to the board, the
// firmware name and the side gains.
#pragma once

#include "boardcomm/board_records.h"
#include "boardcomm/connect_info.h"
#include "boardcomm/hid_transport.h"
#include "foundation/comm_board_info.h"

// The common board configuration the connection read last.
extern COMMBOARDINFO g_stCommBoardInfo;

// 0, or 1 when the configuration could not be read.
int FU_GetCommCfgInfoFromFlash(HIDDevice *device, COMMBOARDINFO *out);
void FU_CommBoardInfoToConnInfo(const COMMBOARDINFO *info, CONNECTINFO *conn, HOTKEYINFO *hotkey);
int FU_IRMULT_GetFirmwareName(HIDDevice *device, CONNECTINFO *conn);
int FU_IRMULT_GetSideGain(HIDDevice *device, int *gains);
int FU_WriteGeneralConfigToDevice(HIDDevice *device, COMMBOARDINFO info);
