// The pass/fail rules of the multi-point IR frame test, free of widgets: the
// receivers (saturation, levels, neighbouring receivers), the beams (one
// receiver seeing one sender: deviation, basic value, neighbours), the
// faulty-beam records, and the verdicts of the receiver and sender grids.
#pragma once

#include <QList>
#include <map>
#include <vector>

#include "foundation/multi_ir_info.h"

// A copy of the frame test's value maps taken under their lock, so a paint
// judges one consistent picture and never inserts into the worker's maps. A
// missing entry reads 0.
class BeamValues {
public:
    BeamValues();
    // Receivers 0 .. receivers - 1, bounded by the worker's maps.
    static BeamValues Snapshot(int receivers);
    int value(int r, int s) const;
    int average(int r, int s) const;
    // For tests and for callers that build a picture by hand.
    void set(int r, int s, int value, int average);

private:
    std::vector<std::map<int, int>> m_value;
    std::vector<std::map<int, int>> m_avg;
};

struct BeamThresholds {
    int basic = 500;         // B: a beam below it is low
    int diffPercent = 15;    // D: allowed deviation from the average, percent
    int comparePercent = 33; // C: allowed dip below the neighbours' mean, percent
};

// Receivers the test can judge: those of the record that the worker's maps
// hold (at most 60 of the record's 90).
int TestedReceiverCount(const MULTIIRINFO &m);
// Senders receiver r sees (0 for an index outside the record or a negative
// count; a count above the sender grid's capacity is cut to it).
int ReceiverBeamCount(const MULTIIRINFO &m, int r);

struct ReceiverVerdict {
    int saturated = 0;     // receivers with 70 % of their beams at 95 % of full scale
    bool waveHigh = false; // saturated receivers are at least half of them
    int diffPair = -1;     // first i whose level differs from i + 1's by more than 1000
};
// fullScale: 256 for 8-bit samples, else 4096.
ReceiverVerdict CheckReceivers(const MULTIIRINFO &m, const BeamValues &v, int fullScale);
// Level of receiver r: the mean of its values, 0 without senders.
int ReceiverLevel(const MULTIIRINFO &m, const BeamValues &v, int r);

struct BeamFlags {
    bool fault = false;     // deviates from its average, or low
    bool low = false;       // below the basic value
    bool neighbour = false; // dips below its neighbours' mean
};
// Beam from sender s at receiver r; an edge beam (the receiver's first or
// last) gets no neighbour test.
BeamFlags JudgeBeam(const BeamValues &v, int r, int s, bool edge, const BeamThresholds &t);
// The edge rule of the normal view: s is the receiver's startid or endid.
bool IsEdgeBeam(const MULTIIRINFO &m, int r, int s);

// Faulty beams over every tested receiver (the count that restarts the
// averages).
int CountFaultyBeams(const MULTIIRINFO &m, const BeamValues &v, const BeamThresholds &t);
// More faulty beams than this restart the worker's averages.
constexpr int MULTIIR_RESTART_AVG_ABOVE = 60;

// Records the faulty beams of one pass into the three lists: a (receiver,
// sender) pair already recorded is not recorded again; a new record on
// full lists pushes out the oldest; a pass without faulty beams empties
// them. Returns the beams that qualified.
int RecordFaultyBeams(const MULTIIRINFO &m, const BeamValues &v, const BeamThresholds &t, QList<int> &recv,
                      QList<int> &send, QList<int> &value);

// Receiver grid: good when one of its senders gives a steady value at or
// above the basic value.
bool ReceiverGood(const MULTIIRINFO &m, const BeamValues &v, int r, int diffPercent, int basic);

// Sender grid: sender s judged at the first two receivers that see it.
struct SenderVerdict {
    bool fault = true;
    bool neighbour = false;
    int value1 = 0; // latest values at the two receivers (0 when missing)
    int value2 = 0;
};
SenderVerdict JudgeSender(const MULTIIRINFO &m, const BeamValues &v, int s, const QList<int> &receivers,
                          const BeamThresholds &t);
// Rebuilds the per-sender receiver lists (0 .. senders - 1, bounded by the
// lists' capacity) from the record.
void BuildSendRecvLists(const MULTIIRINFO &m, QList<int> *lists, int capacity);
