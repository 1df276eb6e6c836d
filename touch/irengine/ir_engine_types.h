// Records shared by the objects of the IR touch engine of one board slot: the
// engine configuration, the receiver record, the ring entry and the table
// sizes every stage relies on. Plain 32-bit integer records; the test pages
// copy them out by value.
#pragma once

#include <cstddef>
#include <type_traits>

// Engine slots: one per connection-pool slot.
constexpr int IR_SLOT_NUM = 8;

// Capacities of the engine's tables. A tube table that does not fit them is
// refused at set-up; nothing is ever written beyond them. (The same names and
// values as the PCB design's limits, so the two can share one definition.)
constexpr int IR_MAX_RCV = 90;        // receivers of one frame
constexpr int IR_MAX_SND = 1000;      // senders of one frame
constexpr int IR_MAX_RCV_SND = 250;   // senders one receiver sees
constexpr int IR_MAX_VALUES = 8000;   // one-byte values of one scan round
constexpr int IR_RCV_SND_SLOTS = 300; // per-sender arrays of a receiver record
constexpr int IR_BASE_HISTORY = 5;    // baseline rounds kept for the average

// Scan rounds: 64-byte packets, a start pack, data packs, an end pack.
constexpr int IR_PACKET_BYTES = 64;
constexpr int IR_MAX_DATA_PACKS = IR_MAX_VALUES / IR_PACKET_BYTES; // 125

// Bulk ring.
constexpr int IR_RING_ENTRIES = 3000;
constexpr int IR_RING_BACKLOG = 500; // entries waiting beyond which the reader drops them

// Ring entry types.
enum : int { BULK_START_PACK = 1, BULK_DATA_PACK = 2, BULK_END_PACK = 3 };

// Engine positions run 0..32767 across the frame's width and height.
constexpr int IR_ENGINE_UNITS = 32767;

struct IRCONFIG {
    int workMode;      // 1, 2 or 3
    int nMaxChangeNum; // changed values per round above which a new baseline is taken
    int nReserved2;
    int nChangePercent; // change in percent of the baseline from which a value counts
    int nMissRounds;    // rounds without a match after which a track ends
    int nConfirmRounds; // a new track is reported once matched more often than this
    int nReserved6;
    int nReserved7;
    int nMinBase;   // a sender whose baseline is below this is a bad tube
    int nMergeDist; // candidate points closer than this merge
    int nReserved10;
    int baseFromHardware; // 0: the engine takes the baseline itself
    int getBaseOK;        // 1 once a baseline exists
    int nReserved13;
    int dataSeq; // data layout code of a round
    int nReserved15;
    int sidegain[4];  // the frame's side gains
    int lightTime[4]; // the frame's light open/close times
    int nBorderX1;    // frame borders for touches near the edge
    int nBorderX2;
    int nBorderY1;
    int nBorderY2;
};

static_assert(std::is_trivially_copyable<IRCONFIG>::value, "IRCONFIG is copied by value");
static_assert(sizeof(IRCONFIG) == 28 * 4, "IRCONFIG is 28 integers");
static_assert(offsetof(IRCONFIG, dataSeq) == 14 * 4, "IRCONFIG layout");
static_assert(offsetof(IRCONFIG, sidegain) == 16 * 4, "IRCONFIG layout");
static_assert(offsetof(IRCONFIG, nBorderX1) == 24 * 4, "IRCONFIG layout");

// One receiver of the engine's tube table. Sender index j means sender
// number nSndFrom + j.
struct RCVINFO {
    int nIndex;      // receiver number
    int nSndFrom;    // first sender number this receiver sees
    int nSndTo;      // last sender number this receiver sees
    int nRangeAFrom; // first scanned range (-1 none)
    int nRangeATo;
    int nRangeBFrom; // second scanned range (-1 none)
    int nRangeBTo;
    int nSndNum; // nSndTo - nSndFrom + 1, computed on store
    int nSide;   // side 0..3 as supplied; only logged
    int nGrp;    // kind of the receiver's shadow lines
    int x;       // position, engine units
    int y;
    int nBase[IR_RCV_SND_SLOTS];    // baseline per sender index
    int nChanged;                   // 1 when a sender changed in the current round
    int nDiff[IR_RCV_SND_SLOTS];    // baseline minus current value
    int nPercent[IR_RCV_SND_SLOTS]; // change in percent of the baseline
};

static_assert(std::is_trivially_copyable<RCVINFO>::value, "RCVINFO is copied by value");
static_assert(sizeof(RCVINFO) == 913 * 4, "RCVINFO is 913 integers");
static_assert(offsetof(RCVINFO, nBase) == 12 * 4, "RCVINFO layout");
static_assert(offsetof(RCVINFO, nChanged) == 312 * 4, "RCVINFO layout");
static_assert(offsetof(RCVINFO, nPercent) == 613 * 4, "RCVINFO layout");

// One 64-byte packet in the ring, kept as sixteen little-endian words.
struct BULKENTRY {
    int nType; // BULK_START_PACK, BULK_DATA_PACK or BULK_END_PACK
    int data[16];
};

static_assert(sizeof(BULKENTRY) == 17 * 4, "BULKENTRY is 17 integers");

// A sender position, engine units.
struct IRPOS {
    int x;
    int y;
};

// Which (receiver, sender index) pair a value of a round belongs to;
// {-1, -1} where none does.
struct IRVALUEPAIR {
    int receiver;
    int sender;
};
