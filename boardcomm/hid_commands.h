// The application commands of HID boards: handshakes, work modes, heartbeats,
// pen status, the bulk-mode commands of multi-point IR frames, the IR tube
// count query and the firmware reset. Each is one write and, where the
// command has a reply, a bounded read, on the thread that owns the device.
#pragma once

#include "boardcomm/hid_transport.h"
#include "foundation/connect_info.h"

// Work modes (T0 of the 02 04 command).
enum : int {
    HID_WORKMODE_EM_DRIVER = 0,
    HID_WORKMODE_CONFIG = 1,
    HID_WORKMODE_NO_DRIVER = 2,
    HID_WORKMODE_DRIVER = 3,
    HID_WORKMODE_DOUBLE = 6,
    HID_WORKMODE_LINE_TEST = 10,
    HID_WORKMODE_RAW_DATA = 0xAA,
};

extern int g_com_nLastBoardType;
extern int g_com_nIRXCount;
extern int g_com_nIRYCount;
extern int g_com_nBulkTransportSize;

// 64 for board types 3, 7, 8, 10..13 and 15 up; 32 for the others.
int HID_GetReportLen(int boardType);

int HID_HandShake(HIDDevice *device, unsigned char *outByte, int reportLen);
int HID_WB_HandShake(HIDDevice *device, CONNECTINFO *conn, unsigned char *outBoardType, int reportLen);
int HID_WB_SetWorkMode(HIDDevice *device, const char *path, int mode);
int HID_GetIRXYCount(HIDDevice *device, CONNECTINFO *conn);
int HID_SendActiveHeartbeat(HIDDevice *device, const char *path, int reportLen);
int HID_SendHeartbeat(HIDDevice *device, int value, int reportLen);
void EMHID_SendReplyHB(HIDDevice *device, int comNo, int reportLen);
int IRHID_SwitchPenStatus(HIDDevice *device, int status, int reportLen);
int IRMULTHID_BulkSwitchMode(HIDDevice *device, const unsigned char *mode);
int IRMULTHID_BulkSetIncrInfo(HIDDevice *device);
int HID_ResetFirmware(HIDDevice *device);

// Fills the connection record from a WB handshake reply (64 bytes); the
// tube counts of IR boards are queried on device when it is not null.
void HID_DecodeWBReply(HIDDevice *device, CONNECTINFO *conn, const unsigned char *reply, unsigned char *outBoardType);
