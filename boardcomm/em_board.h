// EM boards on serial ports: connecting one candidate port and the tables
// that give an EM board's subtype, pen-frequency windows and hotkeys.
#pragma once

#include "boardcomm/board_records.h"
#include "boardcomm/connect_info.h"

// 0 when the board was connected, else non-zero.
int EMCOM_Scan(int port, const char *path, int connectType, int base);
// QX EM boards at one baud rate: 0 connected or refused by the pool, 1 not such a board.
int QXEMCOM_Scan(int port, const char *path, int base, int baud);
// The early EM family (19200 baud): 0 connected, 1 not such a board, -1 bad input.
int EMCOM_UvraScan(int port, const char *path, int base);
// Sets conn->subType from the subtype code the board's handshake carries.
void EMCOM_SubTypeFromCode(CONNECTINFO *conn, int code);
// 1, or 0 when a pointer is missing.
int EM_GetDefaultFreqInfo(CONNECTINFO *conn, FREQINFO *freq);
int EM_GetDefaultHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey);

// Decodes one EM report packet of the board comNo and hands its pen points
// on. 0 nothing reported, 1/3/4/5/6 the pen type reported, 10 the board's
// heartbeat, 11/13 brush, -1 rejected.
int EMCOM_PressXYPos(int comNo, const unsigned char *packet, int length, FREQINFO *windows, int boardType);
