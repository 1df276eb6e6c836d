// The first bootloader generation's flash protocol: flash state, board
// information, calibration and firmware name of boards that answer it.
#pragma once

#include "boardcomm/board_info.h"
#include "boardcomm/connect_info.h"
#include "boardcomm/hid_transport.h"
#include "foundation/cal_point.h"

// 7 initialisation tag present, 4 tag missing, 1 read failed or no device.
int FW_GetFlashState(HIDDevice *device);
// 0 or 1.
int FW_GetFlashInfo(HIDDevice *device, BOARDINFO *info);
int FW_SetConnCaliInfo(HIDDevice *device, CONNECTINFO *conn, CALPOINT *points);
int FW_IRMULT_GetFirmwareName(HIDDevice *device, CONNECTINFO *conn);
int FW_SetFlashCalibrateInfo(HIDDevice *device, const CALPOINT *points);
int FW_WriteFlashCapLMD(HIDDevice *device, int seq, int command, int value);
int FW_HID_DataWrite(HIDDevice *device, int command, const unsigned char *data, int length);
