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

int EMCOM_HandOffBoard(const char *fn, const CONNECTINFO &conn, const HOTKEYINFO &hotkey, const FREQINFO &freq,
                       int base, const EMSERIALHANDOFF &how);
