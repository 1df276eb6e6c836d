// Stand-ins for the calls of the HID layer into parts of the program that are
// not built yet (pen-tray entry of the pointer pipeline, EM board tables,
// request records, OEM boards, device scan). They have the signatures of the
// real ones and are weak symbols, so a real definition wins once it is linked;
// this pair goes away when they land.
#pragma once

#include "boardcomm/board_records.h"
#include "touch/connect_info.h"

// Pointer pipeline: a pen taken from the tray.
void Pub_ProcessPentrayData(int comNo, int pen, int code);

// EM board tables.
void EMCOM_SubTypeFromCode(CONNECTINFO *conn, int code);
int EM_GetDefaultFreqInfo(CONNECTINFO *conn, FREQINFO *freq);
int EM_GetDefaultHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey);

// The increment record and its global are the device requests' own.
#include "boardcomm/device_requests.h"

// OEM board connect of one device-list index: 0 connected.
int OEM_Scan(int index);

// Device scan state (2 = stop requested) and the composite-board pairing flag.
extern int g_com_nDeviceScanState;
extern int g_com_nNewEMIRFlag;
