/*
 * Builds a synthetic infrared touch frame and the byte rounds it would send. MakeRectFrame lays
 * senders and receivers round a rectangle and gives each receiver the facing senders near it.
 * SyntheticIRFrame turns that geometry into a wire layout that maps each value byte to a receiver
 * and sender pair, works out each beam's brightness from the touches, and packs a round between
 * start and end packets. LoadInto gives the engine the same geometry in its own units. The free
 * slot helpers reset, feed and drain one slot of the engine's global buffers.
 */
#include "synthetic_ir_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "touch/irengine/base_info.h"
#include "touch/irengine/bulk_buffer.h"
#include "touch/irengine/cross_info.h"
#include "touch/irengine/lines_info.h"
#include "touch/irengine/pre_points.h"

namespace tavimo::test {

namespace {

// Distance from p to the segment a-b.
double SegmentDistance(SynthPoint p, SynthPoint a, SynthPoint b)
{
    // p is projected onto the line, the parameter clamped to the segment, and the distance
    // measured to that point; a zero-length segment measures to a. With p (1,1), a (0,0) and b
    // (2,0), t is 0.5, the closest point is (1,0) and the distance is 1.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double cx = a.x + t * dx - p.x, cy = a.y + t * dy - p.y;
    return std::sqrt(cx * cx + cy * cy);
}

int PosInSide(const SynthGeometry &g, int i)
{
    // Receivers are numbered side by side, with tbrcvnum on sides 0 and 2 and rlrcvnum on sides 1
    // and 3. With tb 10 and rl 6, receiver 17 is at position 1 on side 2.
    const int tb = g.tbrcvnum, rl = g.rlrcvnum;
    if (i < tb)
        return i;
    if (i < tb + rl)
        return i - tb;
    if (i < 2 * tb + rl)
        return i - tb - rl;
    return i - 2 * tb - rl;
}

} // namespace

std::vector<double> EvenPositions(int count, double first, double pitch)
{
    // Gives count values from first in steps of pitch; a count of 0 or less gives an empty list.
    std::vector<double> v;
    for (int i = 0; i < count; ++i)
        v.push_back(first + i * pitch);
    return v;
}

SynthGeometry MakeRectFrame(double maxX, double maxY, const std::vector<double> &tbSenderX,
                            const std::vector<double> &rlSenderY, const std::vector<double> &tbReceiverX,
                            const std::vector<double> &rlReceiverY, double window, bool twoRanges)
{
    SynthGeometry g;
    g.maxX = maxX;
    g.maxY = maxY;
    g.tbsndnum = static_cast<int>(tbSenderX.size());
    g.rlsndnum = static_cast<int>(rlSenderY.size());
    g.tbrcvnum = static_cast<int>(tbReceiverX.size());
    g.rlrcvnum = static_cast<int>(rlReceiverY.size());

    // Positions along a side in laying order, and where each side's tubes
    // start in the numbering.
    auto along = [&](int side, const std::vector<double> &tb, const std::vector<double> &rl) {
        // Positions are sorted ascending and reversed on sides 1 and 2, so the numbering runs
        // round the rectangle in one turning direction.
        std::vector<double> v = (side % 2 == 0) ? tb : rl;
        std::sort(v.begin(), v.end());
        if (side == 1 || side == 2)
            std::reverse(v.begin(), v.end());
        return v;
    };
    auto place = [&](int side, double a) {
        switch (side) {
        case 0: return SynthPoint{a, maxY};
        case 1: return SynthPoint{maxX, a};
        case 2: return SynthPoint{a, 0.0};
        default: return SynthPoint{0.0, a};
        }
    };

    // Senders are numbered in the same side order, and sndStart keeps each side's first number.
    int sndStart[4];
    for (int side = 0, next = 0; side < 4; ++side) {
        sndStart[side] = next;
        for (double a : along(side, tbSenderX, rlSenderY)) {
            g.senders.push_back(place(side, a));
            ++next;
        }
    }
    for (int side = 0; side < 4; ++side) {
        // A receiver faces the senders on the opposite side: side 0 faces 2, and side 1 faces 3.
        const int facing = (side + 2) % 4;
        const std::vector<double> fs = along(facing, tbSenderX, rlSenderY);
        for (double a : along(side, tbReceiverX, rlReceiverY)) {
            SynthReceiver r;
            r.pos = place(side, a);
            r.side = side;
            int lo = -1, hi = -1, nearest = 0;
            // lo and hi end as the first and last sorted facing senders within window. With facing
            // positions 0, 10 and 20 and a receiver at 12, a window of 9 gives 1..2. A window of 1
            // catches none, so the nearest, 1, is used alone; ties go to the lower index.
            for (int k = 0; k < static_cast<int>(fs.size()); ++k) {
                if (std::fabs(fs[k] - a) < std::fabs(fs[nearest] - a))
                    nearest = k;
                if (std::fabs(fs[k] - a) <= window) {
                    if (lo < 0)
                        lo = k;
                    hi = k;
                }
            }
            if (lo < 0)
                lo = hi = nearest;
            r.sndFrom = sndStart[facing] + lo;
            r.sndTo = sndStart[facing] + hi;
            // A range of two or more senders is split at its midpoint: for 4..9, mid is 6, so A is
            // 4..6 and B is 7..9. Otherwise both ranges equal the whole range, which WorkMode
            // reads as one range.
            if (twoRanges && r.sndTo > r.sndFrom) {
                const int mid = (r.sndFrom + r.sndTo) / 2;
                r.rangeAFrom = r.sndFrom;
                r.rangeATo = mid;
                r.rangeBFrom = mid + 1;
                r.rangeBTo = r.sndTo;
            } else {
                r.rangeAFrom = r.rangeBFrom = r.sndFrom;
                r.rangeATo = r.rangeBTo = r.sndTo;
            }
            g.receivers.push_back(r);
        }
    }
    return g;
}

int ScanRoundPackets(int valueCount)
{
    // The value count plus 128 bytes, divided by the packet size and rounded up.
    return (valueCount + 128 + IR_PACKET_BYTES - 1) / IR_PACKET_BYTES;
}

std::vector<std::uint8_t> PackScanRound(const std::vector<std::uint8_t> &values, int packets)
{
    // The start marker fills the first packet and the end marker the last one. Values fill the
    // packets between, cut to fit, and every unused byte stays 0, so packets is expected to be at
    // least 2.
    std::vector<std::uint8_t> round(static_cast<size_t>(packets) * IR_PACKET_BYTES, 0);
    const std::uint8_t start[6] = {0x01, 0x06, 0x01, 0x03, 0x00, 0x00};
    const std::uint8_t end[6] = {0x01, 0x06, 0x01, 0x04, 0x00, 0x00};
    std::memcpy(round.data(), start, sizeof start);
    const size_t room = static_cast<size_t>(packets - 2) * IR_PACKET_BYTES;
    std::memcpy(round.data() + IR_PACKET_BYTES, values.data(), std::min(values.size(), room));
    std::memcpy(round.data() + (packets - 1) * IR_PACKET_BYTES, end, sizeof end);
    return round;
}

SyntheticIRFrame::SyntheticIRFrame(SynthGeometry geometry, SynthOptions options)
    : m_geo(std::move(geometry)), m_opt(std::move(options)), m_rng(m_opt.seed)
{
    BuildLayout();
}

int SyntheticIRFrame::WorkMode() const
{
    // Gives mode 1 when there are no rl receivers, and mode 2 when there are no receivers or the
    // first receiver's two ranges start together. Otherwise it gives mode 3.
    if (m_geo.rlrcvnum == 0)
        return 1;
    if (m_geo.receivers.empty())
        return 2;
    return m_geo.receivers[0].rangeAFrom == m_geo.receivers[0].rangeBFrom ? 2 : 3;
}

int SyntheticIRFrame::ValueCount() const
{
    const int senders = static_cast<int>(m_geo.senders.size());
    // Mode 2 uses four bytes per sender, and the other modes double that to make room for a second
    // half. Forty senders give 160 values in mode 2 and 320 otherwise.
    return WorkMode() == 2 ? senders * 4 : senders * 8;
}

void SyntheticIRFrame::BuildLayout()
{
    // The frame's wire order: four bytes per sender number, the byte of a
    // receiver chosen by its position in its side modulo 4; in work modes 1
    // and 3 the first half of the round carries the first ranges and the
    // second half the second ranges. Where receivers share a byte the later
    // one is sent.
    const int count = ValueCount();
    m_layout.assign(static_cast<size_t>(count), IRVALUEPAIR{-1, -1});
    const int rcvNum = static_cast<int>(m_geo.receivers.size());
    // Slots outside the round are skipped, so a sender number past the count leaves no entry
    // instead of writing beyond the layout.
    auto put = [&](int k, int receiver, int sender) {
        if (k >= 0 && k < count)
            m_layout[static_cast<size_t>(k)] = {receiver, sender};
    };
    for (int i = 0; i < rcvNum; ++i) {
        const SynthReceiver &r = m_geo.receivers[static_cast<size_t>(i)];
        // A receiver at position 6 in its side uses byte 2 of each sender's four, so its value
        // from sender 5 sits at 22, or at count/2 + 22 for a range B.
        const int p = PosInSide(m_geo, i) % 4;
        if (WorkMode() == 2) {
            for (int s = r.sndFrom; s <= r.sndTo; ++s)
                put(4 * s + p, i, s);
            continue;
        }
        if (r.rangeAFrom >= 0)
            for (int s = r.rangeAFrom; s <= r.rangeATo; ++s)
                put(4 * s + p, i, s);
        if (r.rangeBFrom >= 0)
            for (int s = r.rangeBFrom; s <= r.rangeBTo; ++s)
                put(count / 2 + 4 * s + p, i, s);
    }
}

IRVALUEPAIR SyntheticIRFrame::PairOfValue(int k) const
{
    // An index out of range gives {-1, -1}, the same as an unused slot.
    if (k < 0 || k >= static_cast<int>(m_layout.size()))
        return {-1, -1};
    return m_layout[static_cast<size_t>(k)];
}

int SyntheticIRFrame::EngineX(double x) const
{
    // Scales across the frame's width to engine units, truncating toward zero.
    return static_cast<int>(std::trunc(IR_ENGINE_UNITS * x / m_geo.maxX));
}

int SyntheticIRFrame::EngineY(double y) const
{
    return static_cast<int>(std::trunc(IR_ENGINE_UNITS * y / m_geo.maxY));
}

void SyntheticIRFrame::LoadInto(CBaseInfo &engine) const
{
    const float offsets[4] = {0, 0, 0, 0};
    engine.SetTubeNum(m_geo.tbrcvnum, m_geo.rlrcvnum, m_geo.tbsndnum, m_geo.rlsndnum, static_cast<float>(m_geo.maxX),
                      static_cast<float>(m_geo.maxY), 0.0f, 0.0f, offsets);
    // Senders past IR_MAX_SND are not copied. Each receiver is zeroed before its fields are set,
    // so anything not set here reaches SetRcvInfo as 0.
    for (size_t s = 0; s < m_geo.senders.size() && s < static_cast<size_t>(IR_MAX_SND); ++s)
        engine.sndPos[s] = {EngineX(m_geo.senders[s].x), EngineY(m_geo.senders[s].y)};
    for (size_t i = 0; i < m_geo.receivers.size(); ++i) {
        const SynthReceiver &r = m_geo.receivers[i];
        RCVINFO info;
        std::memset(&info, 0, sizeof info);
        info.nIndex = static_cast<int>(i);
        info.nSndFrom = r.sndFrom;
        info.nSndTo = r.sndTo;
        info.nRangeAFrom = r.rangeAFrom;
        info.nRangeATo = r.rangeATo;
        info.nRangeBFrom = r.rangeBFrom;
        info.nRangeBTo = r.rangeBTo;
        info.nSide = r.side;
        info.x = EngineX(r.pos.x);
        info.y = EngineY(r.pos.y);
        engine.SetRcvInfo(info);
    }
}

int SyntheticIRFrame::BeamValue(int receiver, int sender, const std::vector<SynthTouch> &touches)
{
    const auto &dead = m_opt.deadSenders;
    // A dead sender's beam reads 0 before any light, ambient or noise is applied.
    if (std::find(dead.begin(), dead.end(), sender) != dead.end())
        return 0;
    const SynthReceiver &r = m_geo.receivers.at(static_cast<size_t>(receiver));
    const SynthPoint s = m_geo.senders.at(static_cast<size_t>(sender));

    double light = m_opt.light;
    // Every touch the beam passes through multiplies the light by 1 − depth, and the depth fades
    // linearly to 0 over the last softEdge of the radius. With light 200, shadowDepth 0.8, radius
    // 5, softEdge 2 and distance 4, depth is 0.8 × (5 − 4)/2 = 0.4, so the light becomes 120.
    for (const SynthTouch &t : touches) {
        const double d = SegmentDistance({t.x, t.y}, s, r.pos);
        if (d >= t.radius)
            continue;
        double depth = m_opt.shadowDepth;
        if (m_opt.softEdge > 0 && d > t.radius - m_opt.softEdge)
            depth *= (t.radius - d) / m_opt.softEdge;
        light *= 1.0 - depth;
    }
    int v = static_cast<int>(std::lround(light));
    // A negative ambientSide adds ambient on every side, and otherwise only on that side. Noise
    // comes from the generator seeded by the options, so the same seed and calls repeat the
    // values, and the result is clamped to 0..255.
    if (m_opt.ambientSide < 0 || m_opt.ambientSide == r.side)
        v += m_opt.ambient;
    if (m_opt.noise > 0)
        v += std::uniform_int_distribution<int>(-m_opt.noise, m_opt.noise)(m_rng);
    return std::clamp(v, 0, 255);
}

std::vector<std::uint8_t> SyntheticIRFrame::RoundValues(const std::vector<SynthTouch> &touches)
{
    std::vector<std::uint8_t> values(m_layout.size(), 0);
    // Slots with no receiver stay 0.
    for (size_t k = 0; k < m_layout.size(); ++k)
        if (m_layout[k].receiver >= 0)
            values[k] = static_cast<std::uint8_t>(BeamValue(m_layout[k].receiver, m_layout[k].sender, touches));
    return values;
}

std::vector<std::uint8_t> SyntheticIRFrame::Round(const std::vector<SynthTouch> &touches)
{
    return PackScanRound(RoundValues(touches), PacketCount());
}

// Returns one slot's ring, base info, lines, crosses and pre-points to their starting state so one
// test does not see another's. nSwitchPending is set to 1, and the other counters and config go to
// zero.
void ResetIRSlot(int seq)
{
    CBulkBuffer &ring = g_cBulkBuffer[seq];
    ring.nRead.store(0);
    ring.nWrite.store(0);
    ring.nWriteNext = 0;
    ring.nStatus.store(0);
    ring.nSwitchPending.store(1);
    ring.nResetRequest.store(0);
    ring.nDroppedRounds.store(0);
    ring.nSkippedRounds.store(0);
    ring.nSeq = 0;
    std::memset(&ring.config, 0, sizeof ring.config);

    CBaseInfo &base = g_cBaseInfo[seq];
    base.nSeq = 0;
    std::memset(&base.config, 0, sizeof base.config);
    base.setFinished = 0;
    const float offsets[4] = {0, 0, 0, 0};
    base.SetTubeNum(0, 0, 0, 0, 0, 0, 0, 0, offsets);
    std::memset(base.sndPos, 0, sizeof base.sndPos);
    base.nChangeNum = 0;
    base.nBadNum = 0;
    base.nValueNum = 0;
    base.nBaseRound = 0;

    g_cLinesInfo[seq] = CLinesInfo();
    g_cCrossInfo[seq] = CCrossInfo();
    g_cPrePoints[seq] = CPrePoints();
}

int DrainIRSlot(int seq)
{
    CBulkBuffer &ring = g_cBulkBuffer[seq];
    int taken = 0;
    BULKENTRY e;
    for (;;) {
        // The status is read before each entry is taken. A start packet taken while the status is
        // 0 flushes the engine's held rounds, and the loop stops once GetOneData yields nothing.
        const int status = ring.GetStatus();
        if (!ring.GetOneData(&e))
            break;
        ++taken;
        if (status == 0 && e.nType == BULK_START_PACK)
            g_cBaseInfo[seq].FlushAllRounds();
    }
    return taken;
}

void QueueRound(int seq, const std::vector<std::uint8_t> &round)
{
    // The whole round goes to the ring as one bulk write under the slot's number.
    g_cBulkBuffer[seq].PutOneBulkData(seq, static_cast<int>(round.size()), round.data());
}

} // namespace tavimo::test
