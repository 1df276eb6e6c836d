/*
 * Picks and starts the reader thread for a HID board. Each reader is a name plus an entry that
 * adapts a thread function taking CONNECTINFO to the VOS thread signature through the Entry
 * template. HID_ChooseReaderThread maps board type, touch protocol and bulk flag to one of these
 * entries. HID_StartReaderThread runs it on the pool slot's own record. HID_WaitReaderThreads
 * polls the per-slot identifiers.
 */
#include "boardcomm/hid_reader_threads.h"

#include "boardcomm/emir_hid_threads.h"
#include "boardcomm/ir_em_hid_threads.h"
#include "boardcomm/irmult_bulk.h"
#include "boardcomm/irmult_hid.h"
#include "boardcomm/newtouch_hid_thread.h"
#include "boardcomm/tmccd_cap_threads.h"
#include "foundation/ms_clock.h"

// Indexed by pool slot; VOS_CreateThread writes each entry when its thread starts.
std::atomic<unsigned> g_com_anReaderThreadId[POOL_SLOT_NUM];

namespace {

// Entry<Fn> casts the thread argument back to the pool record and returns Fn's result as the exit
// code, so a -1 becomes the largest unsigned value.
template <int (*Fn)(CONNECTINFO *)>
unsigned Entry(void *arg)
{
    return static_cast<unsigned>(Fn(static_cast<CONNECTINFO *>(arg)));
}

const HIDREADERTHREAD kNewTouch = {"NEWTOUCHHID_ThreadFn", &Entry<NEWTOUCHHID_ThreadFn>};
const HIDREADERTHREAD kIR = {"IRHID_ThreadFn", &Entry<IRHID_ThreadFn>};
const HIDREADERTHREAD kEMIR = {"EMIRHID_ThreadFn", &Entry<EMIRHID_ThreadFn>};
const HIDREADERTHREAD kIRMultCtrl = {"IRMULTCtrlHID_ThreadFn", &Entry<IRMULTCtrlHID_ThreadFn>};
const HIDREADERTHREAD kIRMult = {"IRMULTHID_ThreadFn", &Entry<IRMULTHID_ThreadFn>};
const HIDREADERTHREAD kIRMBulk = {"IRMCtrlBulk_ThreadFn", &Entry<IRMCtrlBulk_ThreadFn>};
const HIDREADERTHREAD kTMCCD = {"TMCCDHID_ThreadFn", &Entry<TMCCDHID_ThreadFn>};
const HIDREADERTHREAD kNewEMIR = {"NEWEMIRHID_ThreadFn", &Entry<NEWEMIRHID_ThreadFn>};
const HIDREADERTHREAD kCap = {"CAPHID_ThreadFn", &Entry<CAPHID_ThreadFn>};
const HIDREADERTHREAD kEM = {"EMHID_ThreadFn", &Entry<EMHID_ThreadFn>};

} // namespace

HIDREADERTHREAD HID_ChooseReaderThread(int boardType, int touchprotocol, int bulkFlag)
{
    // Only BULK_FLAG_OFFERED counts as bulk.
    const bool bulk = bulkFlag == BULK_FLAG_OFFERED;
    // Both bootloader protocols override the board type: a bulk multi-IR board with bulk offered
    // gets the bulk control reader, and every other board gets the NewTouch reader.
    if (touchprotocol == TOUCH_PROTOCOL_BOOTLOADER_FIRST || touchprotocol == TOUCH_PROTOCOL_BOOTLOADER_2015)
        return boardType == BOARD_TYPE_MULTI_IR_BULK && bulk ? kIRMBulk : kNewTouch;
    switch (boardType) {
    case BOARD_TYPE_IR: return kIR;
    case BOARD_TYPE_EMIR: return kEMIR;
    case BOARD_TYPE_MULTI_IR:
    // Both multi-IR classes choose by the bulk flag alone.
    case BOARD_TYPE_MULTI_IR_BULK: return bulk ? kIRMultCtrl : kIRMult;
    case BOARD_TYPE_TMCCD:
    case BOARD_TYPE_TMCCD2: return kTMCCD;
    case BOARD_TYPE_EMIR_IR:
    case BOARD_TYPE_EMIR_EM: return kNewEMIR;
    case BOARD_TYPE_CAPACITIVE: return kCap;
    // Any board type not listed, unknown values included, gets the EM reader.
    default: return kEM;
    }
}

HIDREADERTHREAD HID_BulkControlReader()
{
    return kIRMultCtrl;
}

int HID_StartReaderThread(int seq, HIDREADERTHREAD reader)
{
    if (!IsValidSeq(seq))
        return -1;
    // The record lives in the pool for as long as the board is connected; the
    // thread frees the slot itself (Pub_BoardDisconnected) before it returns.
    if (VOS_CreateThread(&g_com_anReaderThreadId[seq], reader.fn, &g_cPool.ConInfo[seq]) != 0)
        return -1;
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    g_cPool.ConInfo[seq].hThread = g_com_anReaderThreadId[seq].load();
    return 0;
}

bool HID_WaitReaderThreads(int timeoutMs)
{
    const int64_t start = GetTickMs();
    for (;;) {
        bool running = false;
        for (const auto &id : g_com_anReaderThreadId)
            running = running || id.load() != 0;
        if (!running)
            return true;
        // Polls every 10 ms, so timeoutMs 100 allows about ten checks; with timeoutMs 0 or less,
        // the first pass returns false when any thread still runs.
        if (GetTickMs() - start >= timeoutMs)
            return false;
        SleepMs(10);
    }
}
