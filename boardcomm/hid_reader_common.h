// What several HID readers serve alike: the calibration write-back of their
// own board, the report as hex text for the trace, and the thread start that
// the connection table hands them.
#pragma once

#include "boardcomm/connect_info.h"
#include "boardcomm/hid_transport.h"

class HidReaderSkeleton;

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
