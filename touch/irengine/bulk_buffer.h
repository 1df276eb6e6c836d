// The ring of scan-round packets between a frame's bulk receiver thread (the
// one writer) and its process thread (the one reader), one per board slot.
//
// The writer queues whole rounds only and publishes its write index once per
// round, so the reader never sees a round whose later packets are still being
// written. A round that does not fit is dropped whole and counted. Only the
// writer stores nWrite and only the reader stores nRead: emptying the ring
// from any other thread is a request that the reader carries out
// (nRead = nWrite) the next time it looks at the ring.
#pragma once

#include <atomic>
#include <cstdint>

#include "touch/irengine/ir_engine_types.h"

class CBulkBuffer {
public:
    // All zero (see CBaseInfo): the rings cost nothing until a frame uses one.
    constexpr CBulkBuffer() = default;

    // Receiver thread: checks one bulk read (a whole round of packets) and
    // queues it; a read of the wrong length or with a wrong start or end
    // pack is dropped whole.
    void PutOneBulkData(int seq, int len, const unsigned char *buf);

    // Receiver thread: copies one entry to the writer's cursor (published
    // with the rest of its round by PutOneBulkData); 1 stored, 0 refused.
    int PutOneData(const BULKENTRY &entry);

    // Process thread: takes the next entry; 1 taken, 0 the ring is empty.
    int GetOneData(BULKENTRY *out);

    // 0: the frame must send full data again; 1: take a new baseline.
    int SetStatus(int status);

    // nStatus + 3 x nSwitchPending: 3 while the switch to full data is pending.
    int GetStatus() const;

    // Asks the reader to drop everything queued so far.
    void RequestReset();

    // --- reader side, for the engine's flush of whole rounds ---
    // Takes the next entry like GetOneData, but leaves a pending reset for
    // later: inside a round the engine has checked is whole.
    int TakeOne(BULKENTRY *out);
    // Carries out a pending reset request; 1 when one was carried out.
    int ServiceReset();
    // Entries published and not yet taken.
    int PendingEntries() const;
    // Type of the next entry without taking it; 0 when the ring is empty.
    int PeekType() const;
    // Drops the whole backlog (the engine has fallen behind).
    void DropBacklog();
    // Drops entries up to the next start pack (the rest of a round that was
    // abandoned), so the next entry taken starts a round.
    void SkipToNextStart();
    // Counts one round given up by the reader.
    void CountSkippedRound() { nSkippedRounds.fetch_add(1, std::memory_order_relaxed); }

    // Members. Indexes are atomics: the writer publishes nWrite with release
    // after the round's entries are filled, the reader publishes nRead with
    // release after it copied an entry out.
    std::atomic<int> nRead{0};
    std::atomic<int> nWrite{0};
    std::atomic<int> nStatus{0}; // 0 full data; 1 only inside a baseline request
    // 1 while the frame still has to be switched to full data. The set-up
    // (SetStatus) decides it before the frame's threads start, which are the
    // only readers.
    std::atomic<int> nSwitchPending{0};
    BULKENTRY entries[IR_RING_ENTRIES]{};
    int nSeq = 0;      // pool slot, written at set-up
    IRCONFIG config{}; // copy of the slot's configuration, written under the slot's lock

    // Writer's cursor: where the round being queued goes; equal to nWrite
    // between rounds. Only the writer touches it.
    int nWriteNext = 0;
    std::atomic<int> nResetRequest{0};
    // Rounds dropped by the writer because the ring had no room for them.
    std::atomic<unsigned> nDroppedRounds{0};
    // Rounds the reader gave up: reset, backlog, abandoned.
    std::atomic<unsigned> nSkippedRounds{0};

private:
    int DiscardUpTo(int newRead); // counts the start packs it passes
};

extern CBulkBuffer g_cBulkBuffer[IR_SLOT_NUM];
