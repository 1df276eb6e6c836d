// Small helpers shared by the transports and protocols of board communication.
#pragma once

#include <cstdint>

#include "foundation/connect_info.h"

class HIDDevice;

// COM port numbers of the board serial devices found by the serial discovery,
// -1 for an empty entry.
constexpr int VALID_WB_COM_NUM = 8;
extern int g_com_anValidWBCom[VALID_WB_COM_NUM];

// Milliseconds since a GetTickMs() stamp (never negative); 0 for a negative stamp.
int GetElapsedMs(int64_t stamp);

// "%02X " per byte, at most 65 bytes; null for a null pointer or no bytes.
// The text stays valid until the same thread calls HexDump again.
const char *HexDump(const unsigned char *bytes, int count);

constexpr int COM_PATH_LEN = 256;

// Device node of COM port n (by the serial service's fixed rule: COM 1 is
// "/dev/ttyS0", COM 33 "/dev/ttyUSB0", COM 97 "/dev/ttyACM0"), empty for 0,
// into a COM_PATH_LEN buffer. 0, or -1 for a negative number, a number no
// device has, or a null out.
int MakeComPath(int port, char *path);

// Port number of g_com_anValidWBCom[index] and its path (empty when the entry
// is below 1). -1 for an index outside 0..7 or a null out.
int MakeComPathByIndex(int index, char *path);

// The board's calibrated screen extent: the x distance between the first and
// third standard points and the y distance between the first and seventh of
// the connection's calibration. 0, or -1 for null outs or a board not in the pool.
int COM_IRGetRealScreenXY(int comNo, int *x, int *y);

float GetFloatValue(const float *value);

// c * a / b truncated towards zero; 0 when b is 0.
int ScaleByRatio(float a, float b, int c);

// The EM-to-IR transform of composite boards with the EMIRPARAM/posrate factors.
void PosRateTransform(int x, int y, CALPOINT *out);

// The raw WB handshake over HID: writes 02 01 00, reads until a reply echoes
// 02 01 with byte 12 = 00 and copies its 64 bytes. 0, or 1 on failure.
int COM_WB_HandShake(HIDDevice *device, int reportLen, unsigned char *reply);

// Overall bound of the handshake loops that read until the expected answer:
// a board that keeps streaming other reports must not hold the caller for ever.
constexpr int HANDSHAKE_LIMIT_MS = 3000;

// Reads reports every 60 ms until isAnswer accepts one (copied into in, 0) or
// a read fails or HANDSHAKE_LIMIT_MS pass (1): a board that keeps streaming
// other reports must not hold its caller for ever. Lines are logged under fn.
int COM_ReadHandShakeAnswer(HIDDevice *device, int reportLen, const char *fn, const char *readFailText,
                            const char *wrongText, bool (*isAnswer)(const unsigned char *in), unsigned char *in);
