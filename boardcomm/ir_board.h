// Single-point IR boards of the older generation, on serial ports (wired at
// 57600 baud, or through a wireless serial link at 115200) and on the USB
// interrupt library: handshake, connection, parameter commands, record
// parsers and reader threads. Connect functions, like every connect function
// of the device layer: 0 when the board was handled, else non-zero.
#pragma once

#include "foundation/board_records.h"
#include "foundation/connect_info.h"

class COMDevice;
class USBDevice;

// Serial port candidate: comNo = port + base + 1. nodeId is the wireless
// node (-1 on wired ports).
int IRCOM_Scan(int port, const char *path, int connectType, int base, int nodeId);
// USB interrupt device index: comNo = index + 301.
int IRUSB_Scan(int index);

// Stop, version, detect and start, each with its retries. 0 ok, 1 failed or
// told to quit (scan stopping or pool full). The detect's logical size goes
// into conn->nPara[IR_PARA_WIDTH] and [IR_PARA_HEIGHT].
int IRCOM_HandShake(COMDevice *dev, CONNECTINFO *conn, int replyLen, int connectType, int nodeId);
int IRCOM_Stop(COMDevice *dev, int replyLen, int connectType, int nodeId);
int IRCOM_Detect(COMDevice *dev, int replyLen, int connectType, int nodeId);
int IRCOM_GetVer(COMDevice *dev, CONNECTINFO *conn, int replyLen, int connectType, int nodeId);
int IRCOM_Start(COMDevice *dev, CONNECTINFO *conn, int replyLen, int connectType, int nodeId);
// Waits 25 ms, then writes the bytes one at a time, 25 ms apart. 0, or 1.
int IRCOM_SendCmd(COMDevice *dev, const unsigned char *bytes, int length);
// kind 1 response rate, kind 0 equable rate. 0 acknowledged, 1 otherwise.
int IRCOM_SetParamRate(COMDevice *dev, int kind, unsigned value);
int IRUSB_SetParamRate(USBDevice *dev, int kind, unsigned value);
int IRUSB_HandShake(USBDevice *dev, CONNECTINFO *conn);

// Record parsers. Results: 0 ignored (not a record), 1 position, 2
// keep-alive, 3 position with the lift mark, 5 pen tray (*keyCode), 6
// ignored or (USB) eraser-kind position, 8 position to be scaled, 10 no
// position; -1 a bad record. *flags gets the record's status bits.
enum : int {
    IR_REC_NONE = 0,
    IR_REC_POSITION = 1,
    IR_REC_KEEPALIVE = 2,
    IR_REC_LIFT = 3,
    IR_REC_PENTRAY = 5,
    IR_REC_IGNORED = 6,
    IR_REC_SCALED = 8,
    IR_REC_NO_POSITION = 10,
};
int IRCOM_PressXYPos16(const unsigned char *rec, int length, double *x, double *y, int *keyCode, unsigned char *flags);
int IRCOM_PressXYPos8(const unsigned char *rec, int length, double *x, double *y, int *keyCode, unsigned char *flags);
int IRUSB_PressXYPos8(const unsigned char *rec, int length, double *x, double *y, int *keyCode, unsigned char *flags);
int IRUSB_PressXYPos8Legacy(const unsigned char *rec, int length, double *x, double *y, int *keyCode,
                            unsigned char *flags);

// Whether a board of this firmware id sends 16-byte records (else 8).
bool IR_Uses16ByteRecords(int subType);

void IRCOM_InitConnInfo(CONNECTINFO *conn, int connectType);
void IR_SetHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey);
void IR_SetSnInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey);
// A HID IR board's pen-tray type 1..4 as a pen taken from the tray.
void IR_ProcessPentrayType(int comNo, int type);

// The logical size from the detect reply, kept per connection: scaled
// positions divide by it.
enum : int { IR_PARA_WIDTH = 0, IR_PARA_HEIGHT = 1 };
// Process-wide copies of the last detect reply, for the log and the tools.
extern int g_com_nIRBoardWidth;
extern int g_com_nIRBoardHeight;

// Readers on the pool slot's record.
int IRCOM_ThreadFn(CONNECTINFO *conn);
int IRUSB_ThreadFn(CONNECTINFO *conn);
