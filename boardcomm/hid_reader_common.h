// What several HID readers serve alike: the calibration write-back of their
// own board, the report as hex text for the trace, and the thread start that
// the connection table hands them.
#pragma once

#include <functional>

#include "boardcomm/hid_transport.h"
#include "foundation/connect_info.h"

class HidReaderSkeleton;
struct TUIOTOUCHREPORT;

// Touch-record states of the contact report formats.
constexpr unsigned char HID_TOUCH_CONTACT = 0x07;
constexpr unsigned char HID_TOUCH_RELEASE = 0x04;

// Outcome of a pass's write-back.
enum : int {
    WRITEBACK_NONE = 1, // nothing pending for this board
    WRITEBACK_DONE = 0,
    WRITEBACK_FAILED = -1,
};

// When the board of r has a calibration write-back pending: writes the slot's
// 17 points to its flash, stores the outcome (0 written, -1 failed) where the
// user interface reads it and counts the write as activity.
int HidReader_ServeWriteBack(HidReaderSkeleton &r, const char *fn);
// The same on a device a reader holds outside the skeleton.
int HidReader_WriteBackOn(HIDDevice *device, int seq, int comNo, const char *fn);
bool HidReader_WriteBackPending(const HidReaderSkeleton &r);
// The pool record's field read under the pool's lock.
int HidReader_PoolInt(int seq, int CONNECTINFO::*field);

// Hands one touch record on: to the pipeline, or, when frame is given, into
// that TUIO frame of the live contacts (calibrated boards only: an
// uncalibrated one has no screen position to send).
void HidReader_DeliverContact(int comNo, int id, unsigned char state, int x, int y, TUIOTOUCHREPORT *frame);
// Whether any of a contact report's records (after the report id 0x01,
// stride bytes apart) is a lift: the reports a full ring must not lose.
bool HidReader_AnyRecordLifted(const unsigned char *report, int len, int records, int stride);

// How a reader of a contact report format takes its reports.
struct HidReportLoop {
    int reportLen;
    // The report's parse: its result, of which heartbeat and contact are two.
    std::function<int(const unsigned char *report)> parse;
    const char *parseName; // in the trace
    int heartbeat;
    int contact;
    bool answerHeartbeats;               // the board expects its heartbeats answered
    std::function<void()> serveRequests; // before each read
    std::function<bool()> writeBackPending;
};
// The reader's loop from its start to its stop: requests served, the pen
// lifted after the last contact, each report parsed and traced, silence
// handled by the skeleton. Logs the leaving with fn; r.End() is the caller's.
void HidReader_RunReportLoop(HidReaderSkeleton &r, CONNECTINFO *conn, const char *fn, const HidReportLoop &loop);
