// A synthetic multi-point IR frame for tests: a frame geometry and a list of
// touches (disks that block the beams crossing them) become the values of
// whole scan rounds, packed into the 64-byte start, data and end packets the
// frame sends over its bulk endpoint. Noise, dead senders and ambient light
// are options. Alongside: helpers that load the geometry into an engine slot
// the way the frame's set-up code does, and that run the slot's ring through
// the engine the way the frame's process thread does.
//
// The geometry is plain positions, so it can be written by hand or converted
// from a computed PCB design.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "touch/irengine/ir_engine_types.h"

class CBaseInfo;

namespace tavimo::test {

// Sides in receiver and sender numbering order: 0 top (y = maxY, laid
// toward increasing x), 1 right (x = maxX, toward decreasing y), 2 bottom
// (y = 0, toward decreasing x), 3 left (x = 0, toward increasing y). The
// receivers of a side look at the senders of the opposite side.
struct SynthPoint {
    double x = 0;
    double y = 0;
};

struct SynthReceiver {
    SynthPoint pos;
    int side = 0;
    int sndFrom = 0; // senders seen, by sender number
    int sndTo = 0;
    int rangeAFrom = -1, rangeATo = -1; // scanned ranges (-1 none)
    int rangeBFrom = -1, rangeBTo = -1;
};

struct SynthGeometry {
    double maxX = 0;
    double maxY = 0;
    int tbrcvnum = 0, rlrcvnum = 0;       // receivers on each top/bottom and right/left side
    int tbsndnum = 0, rlsndnum = 0;       // senders likewise
    std::vector<SynthPoint> senders;      // by sender number
    std::vector<SynthReceiver> receivers; // by receiver number
};

// A rectangular frame from positions per axis: tbSenderX / tbReceiverX are
// the x positions of the senders and receivers on each of the top and bottom
// sides, rlSenderY / rlReceiverY the y positions on each right and left side
// (empty: no right/left tubes). Each receiver sees the senders of the
// opposite side that lie within `window` of it along the side (at least the
// nearest one). With twoRanges the receiver scans its senders as two ranges
// starting at different senders (lower half and upper half); otherwise both
// ranges are its whole window.
SynthGeometry MakeRectFrame(double maxX, double maxY, const std::vector<double> &tbSenderX,
                            const std::vector<double> &rlSenderY, const std::vector<double> &tbReceiverX,
                            const std::vector<double> &rlReceiverY, double window, bool twoRanges = false);

// Evenly spaced positions: count positions from `first` at `pitch`.
std::vector<double> EvenPositions(int count, double first, double pitch);

struct SynthTouch {
    double x = 0; // centre, design units
    double y = 0;
    double radius = 0;
};

struct SynthOptions {
    int light = 200;              // value of an unblocked beam
    double shadowDepth = 0.9;     // share of the light a touch's core removes
    double softEdge = 0;          // width of the partial shadow inside a touch's rim
    int noise = 0;                // each value moves by up to +-noise
    unsigned seed = 1;            // of the noise
    std::vector<int> deadSenders; // sender numbers whose beams always read 0
    int ambient = 0;              // light added to every beam (values saturate at 255)
    int ambientSide = -1;         // receivers of this side only; -1 all
};

// Packets of a round of valueCount values: start pack, data packs, end pack.
int ScanRoundPackets(int valueCount);

// A whole round: the start pack (01 06 01 03 00 00 ...), the values in data
// packs (zero-padded), the end pack (01 06 01 04 00 00 ...).
std::vector<std::uint8_t> PackScanRound(const std::vector<std::uint8_t> &values, int packets);

class SyntheticIRFrame {
public:
    explicit SyntheticIRFrame(SynthGeometry geometry, SynthOptions options = SynthOptions());

    const SynthGeometry &Geometry() const { return m_geo; }
    SynthOptions &Options() { return m_opt; }

    // The frame's data layout: 1 without right/left receivers, 2 when
    // receiver 0's two ranges start at the same sender, 3 otherwise.
    int WorkMode() const;
    int ValueCount() const;
    int PacketCount() const { return ScanRoundPackets(ValueCount()); }
    // The (receiver, sender number) pair behind value k, {-1, -1} none.
    IRVALUEPAIR PairOfValue(int k) const;

    // Engine units of a design position.
    int EngineX(double x) const;
    int EngineY(double y) const;

    // Fills an engine slot's tube table like the frame's set-up code:
    // SetTubeNum, the sender positions, SetRcvInfo per receiver. The caller
    // calls FinishSet.
    void LoadInto(CBaseInfo &engine) const;

    // Light receiver r gets from sender s with the given touches on the frame.
    int BeamValue(int receiver, int sender, const std::vector<SynthTouch> &touches);

    // One round's values in wire order, and the whole packed round.
    std::vector<std::uint8_t> RoundValues(const std::vector<SynthTouch> &touches);
    std::vector<std::uint8_t> Round(const std::vector<SynthTouch> &touches);

private:
    void BuildLayout();

    SynthGeometry m_geo;
    SynthOptions m_opt;
    std::mt19937 m_rng;
    std::vector<IRVALUEPAIR> m_layout; // value index -> (receiver, sender number)
};

// Puts an engine slot back to its state at process start (tests reuse the
// process-wide objects).
void ResetIRSlot(int seq);

// Runs the slot's ring through the engine like the frame's process thread:
// takes every waiting entry; a start pack taken while the ring status is 0
// flushes the rounds that wait. Returns the entries taken.
int DrainIRSlot(int seq);

// Queues one packed round into the slot's ring like the bulk receiver thread.
void QueueRound(int seq, const std::vector<std::uint8_t> &round);

} // namespace tavimo::test
