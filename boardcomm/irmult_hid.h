// The contact report of multi-point IR frames (spoken also by the TMCCD and
// capacitive boards and the IR half of composite boards) and the reader
// thread of multi-point IR frames in report mode.
#pragma once

#include <atomic>

#include "foundation/connect_info.h"

// Results of IRMULTHID_PressXYPos.
enum : int {
    IRMULT_BAD = -1,
    IRMULT_NOTHING = 0,
    IRMULT_CONTACT = 1,
    IRMULT_RELEASE = 3,
    IRMULT_HEARTBEAT = 10,
};

constexpr int IRMULT_REPORT_LEN = 64;
constexpr int IRMULT_RECORDS = 10;

// '0' (0x30) while the rover is on, else 0; shared by every board of this
// report format and kept across connections.
extern std::atomic<unsigned char> g_com_nIRMultRoverFlag;

// report: 64 bytes (shorter reports are read from a cleared 64-byte buffer).
int IRMULTHID_PressXYPos(int comNo, int seq, const unsigned char *report, int boardType);
// True for a contact report that releases a contact: kept by a full ring.
bool IRMULTHID_IsLift(const unsigned char *report, int len);

// 1 when it could not start, else 0.
int IRMULTHID_ThreadFn(CONNECTINFO *conn);
