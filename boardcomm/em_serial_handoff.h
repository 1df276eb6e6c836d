// The step every serial EM family's scan ends with: the board it found goes
// to the connect pool and its reader starts on the pool slot's record.
#pragma once

#include "boardcomm/hid_reader_threads.h"
#include "foundation/board_records.h"
#include "foundation/connect_info.h"

class COMDevice;

// What the families do differently at that step.
struct EMSERIALHANDOFF {
    HIDREADERTHREAD reader;
    // A board the pool refuses: false counts it as handled (0, logged with
    // its COM number), true as a failed scan (1).
    bool refusalFails;
    const char *startFailedLog; // logged when the reader does not start
    const char *startedLog;     // logged when it does; null logs nothing
};

// Hands the board to the pool and, when its slot's COM number lies above
// base, starts the reader; once the pool has taken the board, a slot it
// cannot name or a reader that does not start undoes the connection. fn
// names the scan in the log. 0 connected (or refused and counted as
// handled), 1 failed.
// What every serial EM reader does when it leaves (and when its port does
// not open): the port closed, the slot's stop flag cleared, the board
// disconnected.
void EMCOM_EndReader(COMDevice &dev, CONNECTINFO *conn, int comNo);
// What every serial EM reader does once its port is open: the slot is marked
// as read (stop flag 2), unless a stop was asked for while the reader started.
void EMCOM_StartReading(CONNECTINFO *conn);
// Whether a stop was asked for; logs the reader's leaving when it was.
bool EMCOM_StopAsked(CONNECTINFO *conn, const char *fn, int comNo, int subType);
// The reader's last steps: a pause of pauseMs, then EMCOM_EndReader, and the
// end logged.
void EMCOM_FinishReader(COMDevice &dev, CONNECTINFO *conn, const char *fn, int comNo, int subType, int pauseMs);

int EMCOM_HandOffBoard(const char *fn, const CONNECTINFO &conn, const HOTKEYINFO &hotkey, const FREQINFO &freq,
                       int base, const EMSERIALHANDOFF &how);

// How a serial EM family greets a board it found: its speed, its handshake
// (0 on success, filling the record) and its own log lines (the open lines
// get the path, the error number and text, the speed).
struct EMSERIALGREETING {
    int baud;
    int (*handShake)(COMDevice *dev, const char *path, CONNECTINFO *conn);
    const char *openFailedLog; // path, errno, its text
    const char *openedLog;     // path, speed
    const char *shakeFailedLog;
    const char *shakeOkLog;
    int flashUsedTimes; // what the record says of calibrations in the flash
};

// Opens the port at path, shakes hands and closes it again; then the record
// the handshake filled (COM number port + base + 1, the speed, the path, the
// connection type, status 1, no stop asked) and its default records go to
// EMCOM_HandOffBoard. 0 connected, 1 failed.
int EMCOM_GreetAndHandOff(const char *fn, const char *path, int port, int base, int connectType,
                          const EMSERIALGREETING &greeting, const EMSERIALHANDOFF &how);
