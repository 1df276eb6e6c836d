// What the program derives from a HID board's type and sub-type when it
// connects, for boards whose flash does not hold it: the pen frequency
// windows, the hotkey strips, the hardware flags and the serial-number prefix.
#pragma once

#include "foundation/board_records.h"
#include "foundation/connect_info.h"

void HID_SetFREQInfo(CONNECTINFO *conn, FREQINFO *freq);
void HID_SetHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey);
void HID_SetHardwareInfo(CONNECTINFO *conn);

void IRHID_SetHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey);
void EMHID_SetHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey);
void TMCCDHID_SetHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey);
void EMHID_SetFREQInfo(CONNECTINFO *conn, FREQINFO *freq);
void IRHID_SetHardwareInfo(CONNECTINFO *conn);
