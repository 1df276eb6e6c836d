// EM boards on serial ports: connecting one candidate port and the tables
// that give an EM board's subtype, pen-frequency windows and hotkeys.
#pragma once

#include <atomic>

#include "foundation/board_records.h"
#include "foundation/connect_info.h"

class COMDevice;

// The fixed letters of the two subtype handshakes (each sent XORed with the
// handshake's key byte); boards answer only requests that carry them.
constexpr char EM_OLD_HANDSHAKE_LETTERS[5] = "TVEM";
constexpr char EM_NEW_HANDSHAKE_LETTERS[6] = "TVEMB";

// The NFC module a new handshake found on a port (0 none, 1 or 2) and that
// port's name; the NFC thread clears the kind when it ends, the tray menu
// reads it.
extern std::atomic<int> g_com_nNFCDevType;
extern char g_com_szNFCComName[256];
// The NFC module's channel on g_com_szNFCComName.
int NFCCOM_ProcThread();

// 0 when the board was connected, else non-zero.
int EMCOM_Scan(int port, const char *path, int connectType, int base);
// QX EM boards at one baud rate: 0 connected or refused by the pool, 1 not such a board.
int QXEMCOM_Scan(int port, const char *path, int base, int baud);
// The early EM family (19200 baud): 0 connected, 1 not such a board, -1 bad input.
int EMCOM_UvraScan(int port, const char *path, int base);
// The steps of the serial EM handshake on an open port: 0 / 1.
int EMCOM_HandShake(COMDevice *dev, const char *path, CONNECTINFO *conn);
int EMCOM_GetHardwareInfo(COMDevice *dev, CONNECTINFO *conn);
int EMCOM_GetSubTypeOld(COMDevice *dev, CONNECTINFO *conn, unsigned char key);
// 1 also when the port holds an NFC module (then handed to its thread).
int EMCOM_GetSubTypeNew(COMDevice *dev, const char *path, CONNECTINFO *conn, unsigned char key);
// Pen-pressure threshold 300..3000 of board type 2 (else nothing is sent).
void PS_SetThreshold(COMDevice *dev, unsigned threshold);
void EMCOM_SendReplyHB(COMDevice *dev, int comNo, int id);
// Reader of a serial EM board on its pool slot's record.
int EMCOM_ThreadFn(CONNECTINFO *conn);
// Sets conn->subType from the subtype code the board's handshake carries.
void EMCOM_SubTypeFromCode(CONNECTINFO *conn, int code);
// 1, or 0 when a pointer is missing.
int EM_GetDefaultFreqInfo(CONNECTINFO *conn, FREQINFO *freq);
int EM_GetDefaultHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey);
// subType of the old handshake's 5-character model name (0 when none matches).
int EMCOM_SubTypeFromModel(const char *model);
// "MVE-"/"MVP-" serial text of board types 1 and 2 into conn->SN.
void EMCOM_SetSnInfo(CONNECTINFO *conn);
// The records an EM board found by a scan connects with: its default pen
// frequencies and hotkey strips, and its serial text set in conn.
void EM_SetDefaultRecords(CONNECTINFO *conn, FREQINFO *freq, HOTKEYINFO *hotkey);
// FREQINFO entry 0..23 in wire order (0 outside).
int EM_FreqEntry(const FREQINFO *freq, int entry);

// Decodes one EM report packet of the board comNo and hands its pen points
// on. 0 nothing reported, 1/3/4/5/6 the pen type reported, 10 the board's
// heartbeat, 11/13 brush, -1 rejected.
// The frame must end with CE at length - 1 (or, in a report padded to its
// transport size, where its length byte says) and be long enough for its
// command. Brush and dual-pen state is kept per board.
int EMCOM_PressXYPos(int comNo, const unsigned char *packet, int length, FREQINFO *windows, int boardType);
// Direction of (dx, dy) in whole degrees 0..359.
int EM_CalcAngle(float dx, float dy);
// Forgets the brush and dual-pen state of every board (only while no EM reader runs).
void EM_ResetPenStates();
