// Turning one prepared HID device path into a connected board: open, the two
// handshakes, what the board's flash holds, the hand-over to the connection
// pool, the calibration from flash and the reader thread that fits the
// board; the pairing of the composite board's two halves; the connection of
// the board the burn dialog chose; the record of a board without connecting.
#pragma once

#include <atomic>

#include <QMap>
#include <QString>

#include "boardcomm/hid_transport.h"
#include "foundation/board_records.h"
#include "foundation/connect_info.h"

struct BOARDINFO;

// 1 from the moment a half of the composite board is seen until a board of
// another class connects.
extern std::atomic<int> g_com_nNewEMIRFlag;
// Key 0: the path of the IR half (class 11), key 1: the EM half (class 12).
extern QMap<int, QString> g_com_mapNewEMIRDevName;
// Running half-reader threads of the composite board (0..2).
extern std::atomic<int> g_com_nEMIRThreadNum;
// Path of the multi-point IR board, for the frame test.
extern char g_com_szIRMultDevName[HID_DEV_NAME_LEN];
// Index in g_com_strlistHidDevName of the board the burn dialog chose (-1 none).
extern std::atomic<int> g_com_nHidDevIndex;

// 0 connected, 1 not connected.
int HID_Scan(int index);
int HID_ConnectTouch(CONNECTINFO *conn, HIDDevice *device, int index);
int HID_ConnectTouchNew(CONNECTINFO *conn, HIDDevice *device, int index);
// 0 go on connecting this device, 1 not now.
int HID_SetNewEMIRConnConfig(int boardType, const char *path);
int ConnectHidDevice_Start();
// -1 null argument, 0 filled, 1 failed; the device is closed on return.
int HID_GetBasicConnInfo(const char *path, CONNECTINFO *conn);
void HID_InitConnInfo(CONNECTINFO *conn, int index);
void HID_FillConnFromBoardInfo(const BOARDINFO *info, CONNECTINFO *conn, HOTKEYINFO *hotkey);
// Board class of the first used pool slot, -1 when the pool is empty.
int HID_GetFirstBoardType();
