// QX EM boards on serial ports: a text handshake and single-letter queries
// padded to 32 bytes at 57600 or 19200 baud, then 6-byte position packets
// and a 5-byte heartbeat, with the board kept awake by an active heartbeat.
// QXEMCOM_Scan itself is declared with the other serial EM scans (em_board.h).
#pragma once

#include "foundation/board_records.h"
#include "foundation/connect_info.h"

class COMDevice;

// Every request is padded with zero bytes to this length.
constexpr int QXEM_REQUEST_LEN = 32;
// The fixed words of the handshake: the command (sent with CR LF after it)
// and the board's answer.
constexpr char QXEM_HANDSHAKE_COMMAND[6] = "TVQXH";
constexpr char QXEM_HANDSHAKE_REPLY[6] = "TVQXA";
// The rest of the board between two active heartbeats.
constexpr int QXEM_HEARTBEAT_MS = 1500;

// 0 the board answered the handshake word, 1 not (or a missing argument).
int QXEMCOM_HandShake(COMDevice *dev, const char *path);
// The 2-byte answers of the version and pen-type queries: 0 / 1.
int QXEMCOM_GetVer(COMDevice *dev, unsigned char *reply);
int QXEMCOM_GetPenType(COMDevice *dev, unsigned char *reply);
// Keeps the board reporting: 0 written, 1 not.
int QXEMCOM_SendActiveHB(COMDevice *dev);
// One packet of length bytes from the QX packet read: 10 heartbeat, 1, 3 or
// 4 the pen type reported, 0 otherwise (nothing reported).
int QXEMCOM_PressXYPos(int comNo, const unsigned char *packet, int length, FREQINFO *windows);
// The family's one hotkey layout: 0, 1 on a missing pointer.
int QXEMCOM_GetDefaultHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey);
// Reader of a QX board on its pool slot's record.
int QXEMCOM_ThreadFn(CONNECTINFO *conn);
