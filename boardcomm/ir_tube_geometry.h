// Where the tubes of a multi-point IR frame sit, for the frame's IR engine
// slot: read from the three geometry blocks of the board's flash (0x60
// summary, 0x61 sender geometry, 0x62 receiver list) or taken from a PCB
// design of the design catalogue, converted to logical frame coordinates
// 0..32767 and numbered around the frame.
//
// Runs on the frame's control thread before its receiver and process
// threads start; the engine slot is not locked.
#pragma once

#include "boardcomm/hid_transport.h"
#include "touch/irengine/ir_engine_types.h"
#include "touch/irengine/pcb_types.h"

// Largest logical coordinate on both axes.
constexpr int IR_LOGIC_MAX = 0x7FFF;

// Flash blocks of the tube geometry.
enum : int {
    FLASH_BLOCK_TUBE_SUMMARY = 0x60,
    FLASH_BLOCK_TUBE_SENDERS = 0x61,
    FLASH_BLOCK_TUBE_RECEIVERS = 0x62,
};

// Edges of the frame as the engine's receiver records name them, and the
// order of the first-tube positions in the geometry record.
enum : int { IR_EDGE_LEFT = 0, IR_EDGE_TOP = 1, IR_EDGE_RIGHT = 2, IR_EDGE_BOTTOM = 3 };
enum : int { IR_FIRST_BOTTOM = 0, IR_FIRST_RIGHT = 1, IR_FIRST_TOP = 2, IR_FIRST_LEFT = 3 };

// Receiver records of one 0x62 reply: at most this many fit a 64-byte report.
constexpr int IR_RCV_RECORDS_PER_REPLY = 4;
constexpr int IR_RCV_RECORD_BYTES = 13;
// How long the receiver list may take to arrive.
constexpr int IR_RCV_LIST_WAIT_MS = 10000;

// The tube geometry record handed to the engine's SetTubeNum.
struct IRTUBEGEOMETRY {
    int tbrcvnum; // receivers on each of the top and bottom edges
    int rlrcvnum; // receivers on each of the right and left edges
    int tbsndnum;
    int rlsndnum;
    float maxX, maxY;       // frame size
    float offsetX, offsetY; // sender pitches
    float offsetfirst[4];   // first tube of the bottom, right, top, left edge
};

// One receiver of the board's list, indexed by receiver id; rcvid -1 while
// the board has not sent it.
struct IRRCVENTRY {
    int rcvid;
    int submin; // first and last sender this receiver sees
    int submax;
    int sndnum;
};

// The summary block as the board stores it.
struct IRTUBESUMMARY {
    int tbsndnum, rlsndnum, tbrcvnum, rlrcvnum;
    int pcbtype;
    int startpos; // starting corner 0..3
    int scandir;  // 0 counter-clockwise, 1 clockwise
};

// Logical coordinate of physical position p on an axis of length max:
// trunc(32767 p / max), 0 when max is not positive; a value from outside the
// frame (or not a number) is held to 0..32767.
int IR_LogicPos(double p, double max);

// First tube index of an edge (IR_FIRST_*) when the numbering starts at
// corner startpos and runs in direction scandir around a frame of T tubes on
// the top and bottom edges and R on the right and left; -1 for arguments
// outside those ranges.
int IR_TubeEdgeStart(int startpos, int scandir, int T, int R, int edge);

// Unpacks the 60 data bytes of block 0x60; false when a count, the starting
// corner or the direction is outside what the engine and the numbering take.
bool IR_UnpackTubeSummary(const unsigned char *d, IRTUBESUMMARY *out);
// Unpacks the float part of the geometry record from block 0x61.
void IR_UnpackTubeSenders(const unsigned char *d, IRTUBEGEOMETRY *geo);

// 0 done, 1 a block failed (the slot's table is then partly filled), -1 null
// device or the connection is not in the pool.
int HID_GetFlashIRTubConfigInfo(HIDDevice *device, int comNo, int *pcbtype);
int HID_GetFlashIRTubSnderConfigInfo(HIDDevice *device, IRTUBEGEOMETRY *geo);
// fcurrcvx, fcurrcvy and entries hold IR_MAX_RCV items, indexed by receiver
// id. 0, 1 for a failed request, a bad record or no complete list within
// IR_RCV_LIST_WAIT_MS, -1 for a null argument or a bad slot.
int HID_GetFlashIRTubRcverConfigInfo(HIDDevice *device, int seq, float *fcurrcvx, float *fcurrcvy, IRRCVENTRY *entries);
int HID_CalcIRTubSnderLogicPosNew(int seq, int startpos, int scandir, const IRTUBEGEOMETRY *geo);
int HID_CalcIRTubRcverLogicPos(int seq, int startpos, int scandir, const IRTUBEGEOMETRY *geo, const IRRCVENTRY *entries,
                               const float *fcurrcvx, const float *fcurrcvy);
int HID_CalcIR2TubRcverLogicPos(int seq, const IRTUBEGEOMETRY *geo, const IRRCVENTRY *entries, const float *fcurrcvx);
// 0, or -1 for a null design, a bad slot or a design whose counts do not
// fit the engine.
int HID_GetIRTubConfigInfoFromPcbdesign(const PCBDESIGNINFO *design, int seq);
