// Stand-ins for what the HID connection, the device scan and the new-touch
// reader thread call in parts of the program that are not built yet: the two
// bootloader generations' flash functions and the scans of the other
// transports. Every definition is weak, so a real one wins once linked. This
// pair goes away when they land.
#pragma once

#include <atomic>
#include <cstdint>

#include "boardcomm/board_records.h"
#include "boardcomm/comm_board_info.h"
#include "boardcomm/hid_transport.h"
#include "touch/connect_info.h"

#include "boardcomm/device_requests.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/libusb_device.h"
#include "factory/board_info.h"

// First bootloader generation.
int FW_GetFlashState(HIDDevice *device);
int FW_GetFlashInfo(HIDDevice *device, BOARDINFO *info);
int FW_SetConnCaliInfo(HIDDevice *device, CONNECTINFO *conn, CALPOINT *points);
int FW_IRMULT_GetFirmwareName(HIDDevice *device, CONNECTINFO *conn);
int FW_SetFlashCalibrateInfo(HIDDevice *device, const CALPOINT *points);
int FW_WriteFlashCapLMD(HIDDevice *device, int seq, int command, int value);
int FW_HID_DataWrite(HIDDevice *device, int command, const unsigned char *data, int length);

// 2015 bootloader generation.
extern COMMBOARDINFO g_stCommBoardInfo;
int FU_GetCommCfgInfoFromFlash(HIDDevice *device, COMMBOARDINFO *out);
void FU_CommBoardInfoToConnInfo(const COMMBOARDINFO *info, CONNECTINFO *conn, HOTKEYINFO *hotkey);
int FU_IRMULT_GetFirmwareName(HIDDevice *device, CONNECTINFO *conn);
int FU_IRMULT_GetSideGain(HIDDevice *device, int *gains);
int FU_WriteGeneralConfigToDevice(HIDDevice *device, COMMBOARDINFO info);

// Scans of the other transports, in the order of the scan pass.
int LANDEV_Scan();
int SpecialCOMDEV_Scan();
int COMDEV_Scan();
int TTYSDEV_Scan();
int USBDEV_Scan();

// Pre-connection of serial and USB-interrupt boards.
int IRUSB_Scan(int index);
int IRCOM_Scan(int port, const char *path, int connectType, int base, int flag);
int EMCOM_Scan(int port, const char *path, int connectType, int base);
