// The early EM board family on serial ports: 19200 baud, a keyed handshake
// answered by a 5-character model name, then 5-byte reports with every byte
// XORed with the handshake's key. EMCOM_UvraScan is declared with the other
// serial EM scans (em_board.h).
#pragma once

#include "foundation/connect_info.h"

class COMDevice;

constexpr int UVRA_BAUD = 19200;
constexpr int UVRA_REPORT_LEN = 5;
// The fixed letters of the handshake request, each sent XORed with the key.
constexpr char UVRA_HANDSHAKE_LETTERS[5] = "TVKP";
// The connection's XOR key lives in its record: each board keeps the key of
// its own handshake.
constexpr int UVRA_PARA_KEY = 3;

// Whether a key may be used. Eight keys are drawn again: those that would put
// 0x7E into the request as the key byte or as a letter (boards of the framed
// EM family on a probed port would take it for the start of a packet and
// lose the bytes after it), 0xCE and 0xFF (the framed end byte and the
// request's own start byte), and 0x00 (which would send the letters in clear).
bool UVRA_KeyAllowed(unsigned char key);
// A key from a generator seeded with the current time in seconds.
unsigned char UVRA_DrawKey();
// The connection's key (stored by a successful handshake).
unsigned char UVRA_KeyOf(const CONNECTINFO &conn);

// 0 a known model answered (conn filled, its key stored), 1 failed, -1 bad input.
int EMCOM_UvraHandShake(COMDevice *dev, CONNECTINFO *conn);
// subType of a model name of 5 characters (0 for the other models), -1 when
// the name is none of the family's.
int EMCOM_UvraSubTypeFromModel(const char *model);
// One report already XORed back: the pen type, -1 when a coordinate byte
// has its high bit set or input is missing.
int EMCOM_UvraPressXYPos(int comNo, const unsigned char *report);
// Reader of an early EM board on its pool slot's record.
int EMCOM_UvraThreadFn(CONNECTINFO *conn);
