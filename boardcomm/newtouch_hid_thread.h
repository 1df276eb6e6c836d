// The reader thread of HID boards with a bootloader burn protocol (touch
// protocol 1 or 2) and the parser of their input reports.
#pragma once

#include "foundation/connect_info.h"

// Results of IRStdModuleHID_PressXYPos.
enum : int {
    IRSTD_BAD = -1,
    IRSTD_NOTHING = 0,
    IRSTD_CONTACT = 1,
    IRSTD_RELEASE = 3,
    IRSTD_HEARTBEAT = 10,
};

// Input reports are 64 bytes; six contact records of 10 bytes from byte 1.
constexpr int IRSTD_REPORT_LEN = 64;
constexpr int IRSTD_RECORDS = 6;
constexpr int IRSTD_MAX_CONTACT_ID = 64;

// conn: the board's record inside the connection pool. 1 when the thread
// could not start, else 0.
int NEWTOUCHHID_ThreadFn(CONNECTINFO *conn);
// report: IRSTD_REPORT_LEN bytes.
int IRStdModuleHID_PressXYPos(int comNo, int seq, const unsigned char *report);
// True for a contact report lifting at least one contact: the reader's ring
// keeps such reports when it is too full for others.
bool IRStdModuleHID_IsLift(const unsigned char *report, int len);
