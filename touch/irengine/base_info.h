// Head object of the IR touch engine of one board slot: the frame's tube
// table, the engine configuration, the value table of a scan round, the
// flushing of whole rounds out of the slot's ring, and the baseline and
// change detection every round goes through.
//
// Set-up (SetTubeNum .. FinishSet) runs on the frame's control thread before
// the receiver and process threads exist; everything else runs on the
// process thread, except SetGain, which board communication may call at any
// time, and GetConfig, which the test pages call. Every change of the
// configuration and its publication to the stage objects of the slot happen
// under cfgLock, so a late SetGain and a publication of the process thread
// never lose each other's update.
#pragma once

#include <mutex>

#include "touch/irengine/ir_engine_types.h"

class CBaseInfo {
public:
    // Every member starts at zero, so the slots' objects are set up at
    // compile time in zero-filled storage: a program without an IR frame
    // never touches their pages. A frame's set-up fills what it uses.
    constexpr CBaseInfo() = default;
    CBaseInfo(const CBaseInfo &) = delete;
    CBaseInfo &operator=(const CBaseInfo &) = delete;

    // --- set-up: tube table and work mode ---
    int SetTubeNum(int tbrcv, int rlrcv, int tbsnd, int rlsnd, float maxx, float maxy, float offsetx, float offsety,
                   const float offsetFirst[4]);
    void SetRcvInfo(const RCVINFO &info);
    int GetRcvInfo(int receiver, RCVINFO *out) const;
    void SetWorkMode(int mode);
    void SetGain(int gain1, int gain2, int gain3, int gain4);
    int FinishSet(int seq);
    int GetBulkPackNum() const;
    void SetGroups();
    // A consistent copy of the configuration for other threads.
    IRCONFIG GetConfig() const;

    // --- whole rounds out of the ring ---
    void FlushAllRounds();
    int StartFlushProcess();

    // --- baseline and change detection ---
    void SetBaseValue(int k, int v);
    void SetFullValue(int k, int v);
    void SetChangeValue(int i, int j, int d);
    void EndOneRound();
    int EndBaseSignal();
    void RefreshBase();

    // Members, in the order the engine documents them.
    int nSeq = 0;
    IRCONFIG config{};
    int setFinished = 0;
    int tbrcvnum = 0, rlrcvnum = 0;
    int tbsndnum = 0, rlsndnum = 0;
    float maxX = 0, maxY = 0;
    float offsetX = 0, offsetY = 0;
    float offsetfirst[4]{};
    int nSndTotal = 0;
    IRPOS sndPos[IR_MAX_SND]{}; // written directly by the set-up code
    int nRcvTotal = 0;
    RCVINFO rcv[IR_MAX_RCV]{};
    int nChangeNum = 0;
    int nBadNum = 0;
    int nBadList[IR_MAX_RCV]{};
    int nValueNum = 0;
    // Entries 0 .. nValueNum - 1 are filled at set-up ({-1, -1} where no
    // pair belongs); nothing reads beyond them.
    IRVALUEPAIR valueTable[IR_MAX_VALUES]{};
    int nBaseRound = 0;
    // Every receiver the set-up accepts has its place in each history round.
    RCVINFO baseHistory[IR_BASE_HISTORY][IR_MAX_RCV]{};

    mutable std::mutex cfgLock;

private:
    int PosInSide(int i) const;
    int ValueNumFor(int workMode) const;
    void BuildValueTable();
    void LogSetUp();
    bool LookUpPair(int k, int *i, int *j) const;
    bool IsBadSender(int sender) const;
    void InterpolateBadTubes();
    // Sets nSeq to the slot this object is in g_cBaseInfo. Caller holds
    // cfgLock.
    void BindOwnSlotLocked();
    // Copies the configuration (and, at set-up, the slot number) into the
    // slot's ring and stage objects. Caller holds cfgLock.
    void PublishLocked(bool withSeq);
};

extern CBaseInfo g_cBaseInfo[IR_SLOT_NUM];

// Called on the process thread at the end of every scan round the engine
// completes (baseline or computed), before the round is handed on. For
// diagnosis and tests; null by default.
extern void (*g_pfnIRRoundEnded)(int seq);
