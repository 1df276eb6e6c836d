/*
 * Holds the request words and records through which the user interface asks the boards' reader
 * threads to act, and the functions that raise, serve and poll them. For the four board-directed
 * kinds, Raise turns a pool slot into the board's connection number and keeps it in g_anTarget.
 * StatusOf turns a still-pending request into failure once that board is out of the pool.
 * DevReq_IsMine and DevReq_Done let only the targeted reader take the request and store its
 * outcome. The calibration write-back instead lives in the slot's record flag, mirrored per slot
 * in g_astWriteBack, so its status can still be read after the board leaves.
 */
#include "boardcomm/device_requests.h"

#include <cstring>

#include "boardcomm/flash_layout.h"
#include "boardcomm/pool_slot.h"
#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"

std::atomic<int> g_com_nSetAutoCaliStatus{0};
AUTOCALIPARAM g_com_stAutoCaliParam = {};
std::atomic<int> g_com_nSetSleepStatus{0};
SLEEPINTERVAL g_com_stSleepInterval = {};
std::atomic<int> g_com_nSetIncrStatus{0};
INCRINFO g_com_stIncrInfo = {};
std::atomic<int> g_com_nCapSetLMDStatus{0};
std::atomic<int> g_com_nCapSetLMDValue{-1};
std::atomic<int> g_com_nIRHIDPenStatus{-1};
std::atomic<int> g_com_nIRResponseRate{-1};
std::atomic<int> g_com_nIREquableRate{-1};
std::atomic<int> g_com_nPSThresholdRequest{0};
// Starts at 400, so SetPSThreshold_Start(400, 1) returns at its equality check and asks no board
// to take it.
std::atomic<int> g_com_nPSThreshold{400};
std::atomic<int> g_com_nMultiCalibrate{0};
std::atomic<int> g_com_nIRMultTestResetAvg{1};
std::atomic<int> g_com_nIRMultConnStatus{0};

namespace {

// Matches the `> 7` slot checks below; g_astWriteBack is indexed by pool slot.
constexpr int kSlots = 8;

struct RequestDesc {
    std::atomic<int> *word;
    int failure; // what the word reports when the board went away
};

// Each failure is -1. The null word of the default case is never reached from the public
// functions, which either check the kind's range first or pass a fixed kind.
RequestDesc Desc(DevRequestKind kind)
{
    switch (kind) {
    case DEVREQ_AUTOCALI: return {&g_com_nSetAutoCaliStatus, -1};
    case DEVREQ_SLEEP: return {&g_com_nSetSleepStatus, -1};
    case DEVREQ_INCR: return {&g_com_nSetIncrStatus, -1};
    case DEVREQ_CAPLMD: return {&g_com_nCapSetLMDStatus, -1};
    default: return {nullptr, -1};
    }
}

bool IsPending(DevRequestKind kind, int word)
{
    // The LMD word carries the command type itself, so 1..3 all mean pending; e.g.
    // CAPHIDAdjustLMD_Start(2, 100, seq) leaves the word at 2. The other kinds are pending only at
    // 1.
    return kind == DEVREQ_CAPLMD ? word >= 1 && word <= 3 : word == 1;
}

// Connection number each kind was last raised for, 0 when raised at an empty slot.
std::atomic<int> g_anTarget[DEVREQ_KIND_NUM] = {};

// Write-back requests: the board each slot's last request was raised for and
// its outcome as last seen, so that the status survives the board leaving.
struct WriteBackShadow {
    std::atomic<int> comNo{0};
    std::atomic<int> state{0};
};
// Indexed by pool slot 0..7.
WriteBackShadow g_astWriteBack[kSlots];

// Connection number of the board in slot seq, 0 when the slot is free.
int ComNoOfSlot(int seq)
{
    const CONNECTINFO *rec = PoolSlotRecord(seq);
    return rec ? rec->comNo : 0;
}

// Raises a board-directed request at the board of slot seq. The record must
// be stored before. false (and the word set to failure) when the slot holds
// no board.
bool Raise(DevRequestKind kind, int seq, int value)
{
    const RequestDesc d = Desc(kind);
    const int comNo = ComNoOfSlot(seq);
    // Stored before the word's release store, so a reader that acquires the pending word also sees
    // the target it was raised for. An empty slot stores 0, which clears an older target.
    g_anTarget[kind].store(comNo, std::memory_order_relaxed);
    if (comNo == 0) {
        // The failure shows at once in the matching _Status call.
        d.word->store(d.failure, std::memory_order_release);
        return false;
    }
    d.word->store(value, std::memory_order_release);
    return true;
}

// The word, with a pending request whose board has left turned into failure.
int StatusOf(DevRequestKind kind)
{
    const RequestDesc d = Desc(kind);
    int word = d.word->load(std::memory_order_acquire);
    if (IsPending(kind, word)) {
        const int target = g_anTarget[kind].load(std::memory_order_relaxed);
        if (target == 0 || g_cPool.GetSeq(target) < 0) {
            // The compare-exchange fails if the reader stored an outcome in the meantime; the
            // reload then returns that outcome instead of overwriting it. Only the caller that
            // wins logs.
            if (d.word->compare_exchange_strong(word, d.failure, std::memory_order_acq_rel))
                WriteDebugLog(LOG_COM, "DevReq_Status", LOG_LEVEL_NOTICE, "board[%d] of request %d is gone", target,
                              kind);
            return d.word->load(std::memory_order_acquire);
        }
    }
    return word;
}

} // namespace

int DevReq_Target(DevRequestKind kind)
{
    if (kind < 0 || kind >= DEVREQ_KIND_NUM)
        return 0;
    return g_anTarget[kind].load(std::memory_order_relaxed);
}

bool DevReq_IsMine(DevRequestKind kind, int comNo)
{
    if (kind < 0 || kind >= DEVREQ_KIND_NUM || comNo <= 0)
        return false;
    const int word = Desc(kind).word->load(std::memory_order_acquire);
    // Both checks are needed: the word alone cannot tell which board a pending request was raised
    // for.
    return IsPending(kind, word) && g_anTarget[kind].load(std::memory_order_relaxed) == comNo;
}

void DevReq_Done(DevRequestKind kind, int comNo, int outcome)
{
    if (kind < 0 || kind >= DEVREQ_KIND_NUM)
        return;
    // A request raised meanwhile for another board has changed the target, so this late outcome is
    // dropped and the new request stays pending.
    if (g_anTarget[kind].load(std::memory_order_relaxed) != comNo)
        return;
    Desc(kind).word->store(outcome, std::memory_order_release);
}

int SaveHIDCalibrateInfoToFlash_Start(int seq)
{
    // The unsigned cast rejects negatives too: -1 becomes a huge value above 7.
    if (static_cast<unsigned>(seq) > 7) {
        WriteDebugLog(LOG_COM, "SaveHIDCalibrateInfoToFlash_Start", LOG_LEVEL_NOTICE,
                      "invalid parameter, seqno is [%d]", seq);
        return -1;
    }
    CONNECTINFO *rec = PoolSlotRecord(seq);
    // Nothing is raised unless the slot holds an HID board whose calibration changed; the return
    // is still 0.
    if (!rec || rec->connectType != CONNECT_TYPE_HID || ConnFlagLoad(rec->nCalChanged) != 1)
        return 0;
    // At FLASH_CAL_MAX_WRITES the call returns 0 without raising, and nCalChanged stays 1.
    if (rec->FlashUsedTimes >= 0 && rec->FlashUsedTimes < FLASH_CAL_MAX_WRITES) {
        rec->FlashUsedTimes += 1;
        ConnFlagStore(rec->nCalChanged, 0);
        // The shadow is filled before the record's flag is raised, so Status already knows which
        // board a pending write-back belongs to.
        g_astWriteBack[seq].comNo.store(rec->comNo);
        g_astWriteBack[seq].state.store(1);
        ConnFlagStore(rec->nFlashSaveRequest, 1);
    }
    return 0;
}

int SaveHIDCalibrateInfoToFlash_Status(int seq)
{
    if (static_cast<unsigned>(seq) > 7) {
        WriteDebugLog(LOG_COM, "SaveHIDCalibrateInfoToFlash_Status", LOG_LEVEL_NOTICE,
                      "invalid parameter, seqno is [%d]", seq);
        return -1;
    }
    WriteBackShadow &shadow = g_astWriteBack[seq];
    const int raisedFor = shadow.comNo.load();
    CONNECTINFO *rec = PoolSlotRecord(seq);
    if (raisedFor != 0 && (!rec || rec->comNo != raisedFor)) {
        // The board the write-back was meant for has left the slot.
        int state = shadow.state.load();
        // Only a pending write-back becomes -1; an outcome already mirrored (0 or -1) is kept and
        // returned.
        if (state == 1 && shadow.state.compare_exchange_strong(state, -1))
            WriteDebugLog(LOG_COM, "SaveHIDCalibrateInfoToFlash_Status", LOG_LEVEL_NOTICE, "board[%d] is gone",
                          raisedFor);
        return shadow.state.load();
    }
    // With no write-back ever raised, an empty or non-HID slot reports 0.
    if (!rec || rec->connectType != CONNECT_TYPE_HID)
        return 0;
    const int flag = ConnFlagLoad(rec->nFlashSaveRequest);
    // Mirrors the flag so the last outcome is still known after the board leaves the slot.
    if (raisedFor != 0)
        shadow.state.store(flag);
    return flag;
}

bool SaveHIDCalibrateInfoToFlash_IsMine(int seq, int comNo)
{
    CONNECTINFO *rec = PoolSlotRecord(seq);
    return rec && rec->comNo == comNo && ConnFlagLoad(rec->nFlashSaveRequest) == 1;
}

void SaveHIDCalibrateInfoToFlash_Done(int seq, int comNo, int outcome)
{
    if (static_cast<unsigned>(seq) > 7)
        return;
    // The shadow and the record are each updated only when they still belong to comNo.
    if (g_astWriteBack[seq].comNo.load() == comNo)
        g_astWriteBack[seq].state.store(outcome);
    CONNECTINFO *rec = PoolSlotRecord(seq);
    if (rec && rec->comNo == comNo)
        ConnFlagStore(rec->nFlashSaveRequest, outcome);
}

void SetAutoCalibrateInfo_Start(const CALPOINT *points, AUTOCALIPARAM *out, int seq)
{
    if (!points)
        return;
    // Cleared before computing so fields the calculation leaves unset do not keep older values;
    // out gets the result even when Raise then fails.
    g_com_stAutoCaliParam = AUTOCALIPARAM{};
    CalcAutoCalibrateParams(points, &g_com_stAutoCaliParam);
    if (out)
        *out = g_com_stAutoCaliParam;
    // The result of Raise is not returned; an empty slot shows as -1 in
    // SetAutoCalibrateInfo_Status.
    Raise(DEVREQ_AUTOCALI, seq, 1);
}

int SetAutoCalibrateInfo_Status()
{
    return StatusOf(DEVREQ_AUTOCALI);
}

void SetSleepInterval_Start(const SLEEPINTERVAL *interval, int seq)
{
    if (!interval)
        return;
    // The record is stored before Raise publishes the word.
    g_com_stSleepInterval = *interval;
    Raise(DEVREQ_SLEEP, seq, 1);
}

int SetSleepInterval_Status()
{
    return StatusOf(DEVREQ_SLEEP);
}

void GetSleepInterval(SLEEPINTERVAL *out)
{
    if (out)
        *out = g_com_stSleepInterval;
}

int SetIncrInfo_Start(const INCRINFO *incr, int seq)
{
    if (!incr)
        return -1;
    g_com_stIncrInfo = *incr;
    return Raise(DEVREQ_INCR, seq, 1) ? 0 : -1;
}

int SetIncrInfo_Status()
{
    return StatusOf(DEVREQ_INCR);
}

int CAPHIDAdjustLMD_Start(int cmdType, int lmd, int seq)
{
    WriteDebugLog(LOG_COM, "CAPHIDAdjustLMD_Start", LOG_LEVEL_DETAIL, "  CmdType:%d, nLMD:%d", cmdType, lmd);
    // The unsigned cast takes lmd 0..255 in one check.
    if (cmdType < 1 || cmdType > 3 || static_cast<unsigned>(lmd) > 255)
        return -1;
    // The relaxed store is published by Raise's release store of the word.
    g_com_nCapSetLMDValue.store(lmd, std::memory_order_relaxed);
    return Raise(DEVREQ_CAPLMD, seq, cmdType) ? 0 : -1;
}

int CAPHIDAdjustLMD_Status()
{
    return StatusOf(DEVREQ_CAPLMD);
}

void IRHIDSwitchPenStatus0_Start()
{
    g_com_nIRHIDPenStatus.store(0, std::memory_order_release);
}

void IRHIDSwitchPenStatus1_Start()
{
    g_com_nIRHIDPenStatus.store(1, std::memory_order_release);
}

int SetIRParamRate_Start(int responseRate, int equableRate)
{
    // The unsigned cast takes 0..254, refusing negatives.
    if (static_cast<unsigned>(responseRate) > 254) {
        WriteDebugLog(LOG_COM, "SetIRParamRate_Start", LOG_LEVEL_NOTICE, "invalid input paramter(%d)", responseRate);
        return 1;
    }
    if (static_cast<unsigned>(equableRate) > 100) {
        WriteDebugLog(LOG_COM, "SetIRParamRate_Start", LOG_LEVEL_NOTICE, "invalid input paramter(%d)", equableRate);
        return 1;
    }
    g_com_nIRResponseRate.store(responseRate, std::memory_order_release);
    g_com_nIREquableRate.store(equableRate, std::memory_order_release);
    WriteDebugLog(LOG_COM, "SetIRParamRate_Start", LOG_LEVEL_DETAIL, "response rate[%d], equable rate[%d]",
                  responseRate, equableRate);
    return 0;
}

int SetPSThreshold_Start(int threshold, int apply)
{
    if (threshold < 300 || threshold > 3000) {
        WriteDebugLog(LOG_COM, "SetPSThreshold_Start", LOG_LEVEL_NOTICE, "invalid ps threshold %d", threshold);
        return -1;
    }
    // An unchanged threshold returns before the apply step and before the one-second pause.
    if (threshold == g_com_nPSThreshold.load())
        return 0;
    g_com_nPSThreshold.store(threshold, std::memory_order_release);
    if (apply == 1) {
        // The new threshold stays stored even though no board is asked to take it.
        if (g_nTotalConnectNum < 1) {
            WriteDebugLog(LOG_COM, "SetPSThreshold_Start", LOG_LEVEL_NOTICE, "no connection");
            return 0;
        }
        int used;
        {
            std::lock_guard<PoolMutex> g(g_cPool.Lock());
            // Only the count is read under the lock; the slots are then looked up one by one
            // without it.
            used = g_cPool.m_nTotalNum;
        }
        for (int n = 0; n < used; ++n) {
            const int seq = g_cPool.GetValidSeq(n);
            // An invalid slot ends the loop with -1, after the new threshold has already been
            // stored.
            if (seq < 0 || seq > 7) {
                WriteDebugLog(LOG_COM, "SetPSThreshold_Start", LOG_LEVEL_NOTICE, "invalid connection");
                return -1;
            }
            const CONNECTINFO *rec = PoolSlotRecord(seq);
            if (rec && rec->boardType == BOARD_TYPE_EM_PRESSURE) {
                // One shared request word: it is set once for all pressure boards, however many
                // the pool holds.
                g_com_nPSThresholdRequest.store(1, std::memory_order_release);
                WriteDebugLog(LOG_COM, "SetPSThreshold_Start", LOG_LEVEL_DETAIL, "set ps threshold");
            }
        }
    }
    // The serving thread's pass is shorter than this.
    SleepMs(1000);
    return 0;
}

int MultiCalibrate_Start()
{
    g_com_nMultiCalibrate.store(1, std::memory_order_release);
    return 0;
}

int MultiCalibrate_Stop()
{
    g_com_nMultiCalibrate.store(0, std::memory_order_release);
    return 0;
}

void IRMULTDeviceTest_ResetAvg()
{
    g_com_nIRMultTestResetAvg.store(1, std::memory_order_release);
}

int *IRMULTDeviceTest_GetConnStatus(int *out)
{
    // A null out gives null back and reads nothing.
    if (out)
        *out = g_com_nIRMultConnStatus.load(std::memory_order_acquire);
    return out;
}
