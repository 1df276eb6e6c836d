// Records of the touch computation stages of the IR engine: shadow lines,
// their crossings, crossing groups, candidate points, tracked touches and
// the reports of a round. Plain 32-bit integer records.
#pragma once

#include <type_traits>

// Capacities of one round.
constexpr int IR_MAX_LINES = 90;        // line table
constexpr int IR_MAX_LINES_BUILT = 64;  // lines one round builds at most
constexpr int IR_MAX_LINES_MODE1 = 45;  // lines one round keeps in work mode 1
constexpr int IR_MAX_PEAKS = 30;        // peaks per receiver
constexpr int IR_KIND_NUM = 8;          // receiver groups (line kinds)
constexpr int IR_COLOR_NUM = 4;         // kind g and kind g + 4 form color g
constexpr int IR_MAX_CROSS = 280;       // crossing table
constexpr int IR_MAX_CROSS_BUILT = 240; // crossings one round builds at most
constexpr int IR_MAX_GROUPS = 40;
constexpr int IR_MAX_PRE = 30;      // candidate table
constexpr int IR_MAX_PRE_USED = 29; // candidates one round keeps
constexpr int IR_TRACK_NUM = 30;    // tracks 1..29 are used; the index is the id

// Line types.
enum : int {
    LINE_AT_FIRST = 1, // the run starts at the receiver's first sender
    LINE_AT_LAST = 2,  // the run ends at the receiver's last sender
    LINE_WIDE = 3,     // the weighting range spans more than 8 senders
    LINE_INSIDE = 4,
    LINE_MERGED = 9, // merged into another line
};

// Track states.
enum : int { TRACK_NEW = 0, TRACK_DOWN = 1, TRACK_FREE = 2 };

// Report states (they become the pen type of the report).
enum : int { ACT_CONTACT = 1, ACT_LIFTED = 3 };

struct LINEINFO {
    int nUseNum;      // times a chosen touch used the line in this round
    int nKind;        // receiver group; 0 in work mode 1
    int nType;        // LINE_*
    int nRcvX, nRcvY; // receiver position, engine units
    int nSndX, nSndY; // weighted centre of the darkened senders
};

struct CROSSPOINT {
    int nLineA; // top/bottom line (kind 0..3)
    int nLineB; // right/left line (kind nColor + 4)
    int nColor; // kind of line A
    int x, y;   // engine units
    int nSpare;
    int nUsed; // 1 while it belongs to the touch chosen last
};

struct POINTGRP {
    int nCount;
    int nMember[IR_COLOR_NUM]; // crossing index per color, -1 none
    int x, y;                  // running mean of the members
    int nAvgDist;              // mean distance of the members (when rated)
};

struct PREPOINT {
    int nValid; // 1 until matched
    int nOrder; // sort key
    int x, y;
};

struct TRACKINFO {
    int nID;
    int nMissNum; // rounds since the track last reported
    int nState;   // TRACK_*
    int nHitNum;  // rounds a new track was matched in, its first included
    int nMatched; // took a candidate in this round
    int x, y;
};

struct ACTPOINT {
    int nID;
    int nState; // ACT_CONTACT or ACT_LIFTED
    int x, y;
};

struct IRPOINT {
    int x;
    int y;
};

static_assert(sizeof(LINEINFO) == 7 * 4, "LINEINFO is seven integers");
static_assert(sizeof(POINTGRP) == 8 * 4, "POINTGRP is eight integers");
static_assert(sizeof(TRACKINFO) == 7 * 4, "TRACKINFO is seven integers");
static_assert(sizeof(ACTPOINT) == 4 * 4, "ACTPOINT is four integers");
static_assert(std::is_trivially_copyable<CROSSPOINT>::value, "records are copied by value");
