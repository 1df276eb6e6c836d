// The receiver and process threads of a frame in bulk mode.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/irmult_bulk.h"
#include "boardcomm/libusb_device.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/bulk_buffer.h"

std::atomic<int> g_com_nBulkRcvStop[POOL_SLOT_NUM];
std::atomic<int64_t> g_com_nBulkLastRcvTime[POOL_SLOT_NUM];
std::atomic<unsigned> g_com_anBulkRcvThreadId[POOL_SLOT_NUM];
std::atomic<unsigned> g_com_anBulkProcThreadId[POOL_SLOT_NUM];
std::atomic<int> g_com_nIRMultStop{-1};
std::map<int, int> g_com_mapIRMultAvg[IRMULT_MAP_NUM];
std::map<int, int> g_com_mapIRMultValue[IRMULT_MAP_NUM];
std::mutex g_com_mutexIRMultMap;

namespace {

// Wakes a slot's process thread as soon as its receiver has queued a round,
// so a round does not wait out the process thread's idle millisecond.
struct RoundSignal {
    std::mutex lock;
    std::condition_variable queued;
    unsigned rounds = 0;
};
RoundSignal g_roundSignal[POOL_SLOT_NUM];

void SignalRound(int seq)
{
    RoundSignal &s = g_roundSignal[seq];
    {
        std::lock_guard<std::mutex> g(s.lock);
        ++s.rounds;
    }
    s.queued.notify_one();
}

// Waits at most a millisecond for a round newer than *seen.
void WaitForRound(int seq, unsigned *seen)
{
    RoundSignal &s = g_roundSignal[seq];
    std::unique_lock<std::mutex> g(s.lock);
    s.queued.wait_for(g, std::chrono::milliseconds(1), [&] { return s.rounds != *seen; });
    *seen = s.rounds;
}

struct ThreadArgs {
    int comNo = 0;
    int subType = 0;
    int seq = -1;
    char path[CONNECT_DEVICE_NAME_LEN] = {};
};

// Steps every bulk worker starts with: the record and its slot. false when
// the thread must return 1.
bool TakeArgs(const char *fn, CONNECTINFO *conn, ThreadArgs *out)
{
    if (!conn) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_ERROR, "invalid input parameter.");
        return false;
    }
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        out->comNo = conn->comNo;
        out->subType = conn->subType;
        std::memcpy(out->path, conn->sDeviceName, sizeof out->path);
        out->path[sizeof out->path - 1] = '\0';
    }
    out->seq = g_cPool.GetSeq(out->comNo);
    if (!IsValidSeq(out->seq) || out->seq >= IR_SLOT_NUM) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_ERROR, "GetSeq return [%d] error.", out->seq);
        return false;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin");
    return true;
}

// The frame test's maps from the slot's receivers: positions beyond the
// maps and senders beyond a receiver's record are left out.
void FillTestMaps(int seq)
{
    const CBaseInfo &engine = g_cBaseInfo[seq];
    std::unique_ptr<RCVINFO> r(new RCVINFO);
    std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
    for (int i = 0; i < engine.nRcvTotal && i < IRMULT_MAP_NUM; ++i) {
        if (!engine.GetRcvInfo(i, r.get()))
            break;
        for (int j = 0; j < r->nSndNum && j < IR_RCV_SND_SLOTS; ++j) {
            const int sender = r->nSndFrom + j;
            // The engine keeps baseline minus value: a blocked beam has a
            // positive difference and its value falls below the baseline.
            g_com_mapIRMultAvg[i][sender] = r->nBase[j];
            g_com_mapIRMultValue[i][sender] = r->nBase[j] - r->nDiff[j];
        }
    }
}

} // namespace

int IRMULTLIBUSBRcv_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "IRMULTLIBUSBRcv_ThreadFn";
    ThreadArgs a;
    if (!TakeArgs(fn, conn, &a))
        return 1;
    LIBUSBDevice usb;
    if (usb.Open(a.path) < 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]Open libusb failed.", a.comNo);
        usb.Close();
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]Open libusb OK.", a.comNo);

    std::unique_ptr<unsigned char[]> buffer(new unsigned char[IRBULK_MAX_PACKS * 64]);
    CBulkBuffer &ring = g_cBulkBuffer[a.seq];
    const CBaseInfo &engine = g_cBaseInfo[a.seq];
    while (g_com_nBulkRcvStop[a.seq].load(std::memory_order_acquire) != 1) {
        if (g_com_nIRMultStop.load(std::memory_order_acquire) == 1) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]irmult test is stopped", a.comNo);
            usb.Close();
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] End(%04x)", a.comNo, a.subType);
            return 0;
        }
        const int packs = engine.GetBulkPackNum();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "need read len[%d]", packs * 64);
        // The set-up refuses such frames; a round that would not fit the
        // buffer is never asked for.
        if (packs < IRBULK_MIN_PACKS || packs > IRBULK_MAX_PACKS) {
            SleepMs(1);
            continue;
        }
        const int len = usb.Read(buffer.get(), packs * 64);
        if (len > 0) {
            g_com_nBulkLastRcvTime[a.seq].store(GetTickMs(), std::memory_order_release);
            if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]get data[%d]:(%s)", a.comNo, len,
                              HexDump(buffer.get(), len < 64 ? len : 64));
            ring.PutOneBulkData(a.seq, len, buffer.get());
            SignalRound(a.seq);
        } else {
            SleepMs(1);
        }
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] Status changed, thread exit( %04x )", a.comNo, a.subType);
    usb.Close();
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] End(%04x)", a.comNo, a.subType);
    return 0;
}

int IRMULTLIBUSBProc_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "IRMULTLIBUSBProc_ThreadFn";
    ThreadArgs a;
    if (!TakeArgs(fn, conn, &a))
        return 1;
    CBulkBuffer &ring = g_cBulkBuffer[a.seq];
    CBaseInfo &engine = g_cBaseInfo[a.seq];
    unsigned seen = 0;
    for (;;) {
        if (ConnFlagLoad(conn->nStopFlag) < STOP_FLAG_RUNNING) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] Status changed, thread exit( %04x )", a.comNo,
                          a.subType);
            break;
        }
        if (g_com_nIRMultStop.load(std::memory_order_acquire) == 1) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]irmult test is stopped, process quit", a.comNo);
            break;
        }
        const int status = ring.GetStatus();
        BULKENTRY e;
        if (!ring.GetOneData(&e)) {
            WaitForRound(a.seq, &seen);
            continue;
        }
        if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]get type[%d] data(%s)", a.comNo, e.nType,
                          HexDump(reinterpret_cast<const unsigned char *>(e.data), 64));
        // A start pack begins the engine's flush, which takes the round's
        // data and end packs itself. A data or end pack seen here belongs to
        // no round being flushed (what is left of a dropped one) and would
        // end a round of stale values: it is dropped, as is every pack while
        // a data-mode switch is pending.
        if (status == 0 && e.nType == BULK_START_PACK)
            engine.FlushAllRounds();
        else
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]type[%d] dropped in status[%d]", a.comNo, e.nType, status);
        if (g_com_nIRMultStop.load(std::memory_order_acquire) == 0)
            FillTestMaps(a.seq);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one process data circle.", a.comNo);
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] End(%04x)", a.comNo, a.subType);
    return 0;
}
