// Which reader thread serves a HID board, and starting it on the pool's own
// connection record.
#pragma once

#include <atomic>

#include "foundation/vos_thread.h"
#include "touch/connect_pool.h"

struct HIDREADERTHREAD {
    const char *name;
    VOS_THREAD_FN fn;
};

// The reader for a board class, touch protocol and bulk flag (0xAA bulk).
HIDREADERTHREAD HID_ChooseReaderThread(int boardType, int touchprotocol, int bulkFlag);
// The control thread of a multi-point IR frame that offers bulk transfers.
HIDREADERTHREAD HID_BulkControlReader();

// Registry identifiers of the reader threads by pool slot; 0 once a thread
// has returned.
extern std::atomic<unsigned> g_com_anReaderThreadId[POOL_SLOT_NUM];

// Starts the chosen reader on the record of pool slot seq and stores its
// identifier in the record's hThread. 0 started, -1 not (no such reader yet,
// bad slot, or the thread could not be made).
int HID_StartReaderThread(int seq, HIDREADERTHREAD reader);

// Waits (at most timeoutMs of the program's clock) until the reader threads
// of every slot have returned. true when they all have.
bool HID_WaitReaderThreads(int timeoutMs);
