/*
 * Judges infrared beam readings taken from a copy of the shared per-receiver maps of sender to
 * reading and running average. Snapshot copies those maps under their mutex, and every other
 * function works only on that copy together with a MULTIIRINFO layout (startid, endid, nSendNum).
 * A beam is flagged when it is below a basic level, strays from its average, or dips below its two
 * neighbours. These flags are summed into counts, a bounded list of faulty receiver/sender pairs,
 * and verdicts per receiver and per sender.
 */
#include "tools/beam_evaluation.h"

#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "boardcomm/irmult_bulk.h"
#include "tools/frame_test_globals.h"

namespace {

int Clamp(int v, int lo, int hi)
{
    return std::min(std::max(v, lo), hi);
}

// A missing receiver or sender reads as 0. A neighbour past the end of a range therefore pulls the
// mean down, which is why edge beams skip the neighbour check.
int Read(const std::vector<std::map<int, int>> &maps, int r, int s)
{
    if (r < 0 || r >= static_cast<int>(maps.size()))
        return 0;
    const auto it = maps[static_cast<size_t>(r)].find(s);
    return it == maps[static_cast<size_t>(r)].end() ? 0 : it->second;
}

int FirstSender(const MULTIIRINFO &m, int r)
{
    return r >= 0 && r < MULTIIR_MAX_RECV ? m.startid[r] : 0;
}

// The comparison is strict. With an average of 1000 and 20 percent, a reading of 800 (off by 200)
// passes and 799 deviates. With an average of 0, any nonzero reading deviates.
bool DeviatesFromAverage(int value, int average, int diffPercent)
{
    return diffPercent / 100.0 * average < std::abs(value - average);
}

// Nm - L > C% of Nm, Nm the integer mean of the two neighbours.
bool DipsBelowNeighbours(const BeamValues &v, int r, int s, int comparePercent)
{
    // Neighbours of 1000 and 1001 give a mean of 1000. With C at 30 the limit is 300, so a reading
    // of 699 dips and 700 does not.
    const int mean = (v.value(r, s - 1) + v.value(r, s + 1)) / 2;
    return comparePercent / 100.0 * mean < mean - v.value(r, s);
}

} // namespace

BeamValues::BeamValues() : m_value(IRMULT_MAP_NUM), m_avg(IRMULT_MAP_NUM) {}

// Taking values and averages under one lock keeps them from the same moment. Receivers at or
// beyond the clamped count stay empty and read as 0.
BeamValues BeamValues::Snapshot(int receivers)
{
    BeamValues v;
    const int n = Clamp(receivers, 0, IRMULT_MAP_NUM);
    std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
    for (int r = 0; r < n; ++r) {
        v.m_value[static_cast<size_t>(r)] = g_com_mapIRMultValue[r];
        v.m_avg[static_cast<size_t>(r)] = g_com_mapIRMultAvg[r];
    }
    return v;
}

int BeamValues::value(int r, int s) const
{
    return Read(m_value, r, s);
}

int BeamValues::average(int r, int s) const
{
    return Read(m_avg, r, s);
}

// An out-of-range receiver is ignored. Any sender key is accepted and creates its entry.
void BeamValues::set(int r, int s, int value, int average)
{
    if (r < 0 || r >= static_cast<int>(m_value.size()))
        return;
    m_value[static_cast<size_t>(r)][s] = value;
    m_avg[static_cast<size_t>(r)][s] = average;
}

// Bounded by both limits, so that r indexes both the MULTIIRINFO arrays and the maps.
int TestedReceiverCount(const MULTIIRINFO &m)
{
    return Clamp(m.nTotalRecvNum, 0, std::min(MULTIIR_MAX_RECV, IRMULT_MAP_NUM));
}

int ReceiverBeamCount(const MULTIIRINFO &m, int r)
{
    if (r < 0 || r >= MULTIIR_MAX_RECV)
        return 0;
    return Clamp(m.nSendNum[r], 0, MULTIIR_SEND_GRID_MAX);
}

// The integer mean over sender startid onward. Readings of 100, 200 and 250 give 550 / 3 = 183.
// The sum is 64-bit so it cannot overflow.
int ReceiverLevel(const MULTIIRINFO &m, const BeamValues &v, int r)
{
    const int n = ReceiverBeamCount(m, r);
    if (n == 0)
        return 0;
    long long sum = 0;
    for (int k = 0; k < n; ++k)
        sum += v.value(r, FirstSender(m, r) + k);
    return static_cast<int>(sum / n);
}

// A receiver is saturated when at least 70 percent of its beams reach 95 percent of fullScale, for
// example 7 of 10. waveHigh needs at least half of all receivers saturated.
ReceiverVerdict CheckReceivers(const MULTIIRINFO &m, const BeamValues &v, int fullScale)
{
    ReceiverVerdict out;
    const int receivers = TestedReceiverCount(m);
    std::vector<int> level(static_cast<size_t>(receivers), 0);
    for (int r = 0; r < receivers; ++r) {
        const int n = ReceiverBeamCount(m, r);
        int high = 0;
        for (int k = 0; k < n; ++k)
            if (v.value(r, FirstSender(m, r) + k) >= 0.95 * fullScale)
                ++high;
        if (n > 0 && high >= 0.7 * n)
            ++out.saturated;
        level[static_cast<size_t>(r)] = ReceiverLevel(m, v, r);
    }
    out.waveHigh = receivers > 0 && out.saturated >= 0.5 * receivers;

    const int b = m.sideRecvNum[MULTIIR_BOTTOM];
    const int rr = m.sideRecvNum[MULTIIR_RIGHT];
    const int t = m.sideRecvNum[MULTIIR_TOP];
    // Receivers run bottom, right, then top. With b=10, rr=6 and t=10, the pairs starting at i=9,
    // 15 and 25 are skipped.
    for (int i = 0; i + 1 < receivers; ++i) {
        // Pairs that straddle a corner see different lengths of frame.
        if (i == b - 1 || i == b + rr - 1 || i == b + rr + t - 1)
            continue;
        // Only the first adjacent pair differing by more than 1000 is reported.
        if (std::abs(level[static_cast<size_t>(i)] - level[static_cast<size_t>(i + 1)]) > 1000) {
            out.diffPair = i;
            break;
        }
    }
    return out;
}

// Being low also counts as a fault. The neighbour test is left off for edge beams, whose outer
// neighbour would read 0.
BeamFlags JudgeBeam(const BeamValues &v, int r, int s, bool edge, const BeamThresholds &t)
{
    BeamFlags f;
    const int value = v.value(r, s);
    f.low = value < t.basic;
    f.fault = DeviatesFromAverage(value, v.average(r, s), t.diffPercent) || f.low;
    f.neighbour = !edge && DipsBelowNeighbours(v, r, s, t.comparePercent);
    return f;
}

// An unknown receiver counts as edge, so its beams never get the neighbour test.
bool IsEdgeBeam(const MULTIIRINFO &m, int r, int s)
{
    if (r < 0 || r >= MULTIIR_MAX_RECV)
        return true;
    return s == m.startid[r] || s == m.endid[r];
}

// Only fault counts here; a neighbour dip alone does not.
int CountFaultyBeams(const MULTIIRINFO &m, const BeamValues &v, const BeamThresholds &t)
{
    int count = 0;
    for (int r = 0; r < TestedReceiverCount(m); ++r) {
        const int n = ReceiverBeamCount(m, r);
        for (int k = 0; k < n; ++k) {
            const int s = FirstSender(m, r) + k;
            if (JudgeBeam(v, r, s, IsEdgeBeam(m, r, s), t).fault)
                ++count;
        }
    }
    return count;
}

int RecordFaultyBeams(const MULTIIRINFO &m, const BeamValues &v, const BeamThresholds &t, QList<int> &recv,
                      QList<int> &send, QList<int> &value)
{
    // The three lists are parallel; a damaged set is started afresh.
    if (recv.size() != send.size() || send.size() != value.size()) {
        recv.clear();
        send.clear();
        value.clear();
    }
    // Pairs already listed are skipped. Their stored value is not refreshed.
    QSet<QPair<int, int>> recorded;
    for (int i = 0; i < recv.size(); ++i)
        recorded.insert(qMakePair(recv[i], send[i]));

    int qualified = 0;
    for (int r = 0; r < TestedReceiverCount(m); ++r) {
        const int n = ReceiverBeamCount(m, r);
        for (int k = 0; k < n; ++k) {
            const int s = FirstSender(m, r) + k;
            const BeamFlags f = JudgeBeam(v, r, s, IsEdgeBeam(m, r, s), t);
            if (!f.fault && !f.neighbour)
                continue;
            ++qualified;
            const QPair<int, int> pair = qMakePair(r, s);
            if (recorded.contains(pair))
                continue;
            // The oldest pair goes first and also leaves the set, so it can be appended again
            // later in the same pass.
            if (send.size() >= MULTIIR_ERR_LIST_MAX) {
                recorded.remove(qMakePair(recv.front(), send.front()));
                recv.removeFirst();
                send.removeFirst();
                value.removeFirst();
            }
            recv.append(r);
            send.append(s);
            value.append(v.value(r, s));
            recorded.insert(pair);
        }
    }
    // A pass with no flagged beam empties the lists. The return value counts already-listed pairs
    // as well.
    if (qualified == 0) {
        recv.clear();
        send.clear();
        value.clear();
    }
    return qualified;
}

// Uses the startid..endid range, not nSendNum. A single beam that is within its average and at
// least basic makes the receiver good. When endid is before startid, the result is false.
bool ReceiverGood(const MULTIIRINFO &m, const BeamValues &v, int r, int diffPercent, int basic)
{
    if (r < 0 || r >= TestedReceiverCount(m))
        return false;
    const int n = std::min(m.endid[r] - m.startid[r] + 1, MULTIIR_SEND_GRID_MAX);
    for (int k = 0; k < n; ++k) {
        const int s = m.startid[r] + k;
        const int value = v.value(r, s);
        if (!DeviatesFromAverage(value, v.average(r, s), diffPercent) && value >= basic)
            return true;
    }
    return false;
}

// Only the first two receivers are read. fault is only ever cleared here, so its starting value
// stands when no receiver reads good.
SenderVerdict JudgeSender(const MULTIIRINFO &m, const BeamValues &v, int s, const QList<int> &receivers,
                          const BeamThresholds &t)
{
    SenderVerdict out;
    const int seen = std::min(static_cast<int>(receivers.size()), 2);
    // A receiver the frame test does not hold counts as missing.
    auto usable = [&](int i) { return i < seen && receivers[i] >= 0 && receivers[i] < TestedReceiverCount(m); };
    // This loop must finish first: a dip seen through either receiver stops the next loop from
    // clearing fault.
    for (int i = 0; i < 2; ++i) {
        if (!usable(i))
            continue;
        const int r = receivers[i];
        (i == 0 ? out.value1 : out.value2) = v.value(r, s);
        if (s != m.startid[r] && s != m.endid[r] && DipsBelowNeighbours(v, r, s, t.comparePercent))
            out.neighbour = true;
    }
    for (int i = 0; i < 2; ++i) {
        if (!usable(i))
            continue;
        const int r = receivers[i];
        const int value = v.value(r, s);
        if (!DeviatesFromAverage(value, v.average(r, s), t.diffPercent) && value >= t.basic && !out.neighbour)
            out.fault = false;
    }
    return out;
}

// lists needs capacity entries, and all of them are cleared. With receiver 0 on senders 0 to 5 and
// receiver 1 on senders 3 to 9, lists[4] becomes {0, 1}, in ascending order.
void BuildSendRecvLists(const MULTIIRINFO &m, QList<int> *lists, int capacity)
{
    const int senders = Clamp(m.nTotalSendNum, 0, capacity);
    const int receivers = Clamp(m.nTotalRecvNum, 0, MULTIIR_MAX_RECV);
    for (int s = 0; s < capacity; ++s)
        lists[s].clear();
    for (int s = 0; s < senders; ++s)
        for (int r = 0; r < receivers; ++r)
            if (m.startid[r] <= s && s <= m.endid[r])
                lists[s].append(r);
}
