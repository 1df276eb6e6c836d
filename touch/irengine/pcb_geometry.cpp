// Geometry of an IR frame design: the PCB chain round the frame, senders and
// receivers, facing windows, sections, sender ranges and the largest angle.
//
// The two ways round the frame share one computation; they differ in the
// edge order, the tables of windows, sections and ranges, and a few log texts.
#include "touch/irengine/pcb_design.h"

#include <cmath>
#include <cstring>

#include "foundation/debug_log.h"
#include "touch/irengine/common_pcb.h"
#include "touch/irengine/ir_limits.h"
#include "touch/irengine/pcb_geometry_detail.h"

namespace {

// Function names passed to WriteDebugLog, one for each way round the frame.
const char kFuncCP[] = "CPCBDesign::CalculateParm";
const char kFuncCP1[] = "CPCBDesign::CalculateParm1";

// The design's own values: sizes, flags and scan sides as read from the file.
bool DesignValuesSound(const PCBDESIGNINFO &d, bool cp1, const char *func)
{
    // Written as !(x > 0.0) so that a NaN size is refused along with zero and negative ones.
    if (!(d.maxx > 0.0) || !(d.maxy > 0.0) || d.pcbflag < 0 || d.pcbflag > 1 || d.scandir < 0 || d.scandir > 1)
        return false;
    // For the chain laid the other way (cp1), both offsets must be strictly positive; otherwise
    // zero is allowed.
    if (cp1 ? !(d.offsetx > 0.0 && d.offsety > 0.0) : !(d.offsetx >= 0.0 && d.offsety >= 0.0))
        return false;
    // Infinite values pass the comparisons above, so they are refused here.
    if (!std::isfinite(d.maxx) || !std::isfinite(d.maxy) || !std::isfinite(d.offsetx) || !std::isfinite(d.offsety) ||
        !std::isfinite(d.failedlen) || !std::isfinite(d.pcblenlimit))
        return false;
    // Scan sides come from the file: each must name an edge, and each laid
    // edge must be scanned exactly once, or the maps would point outside.
    for (int k = 0; k < 4; ++k) {
        if (d.sndScanSide[k] < 0 || d.sndScanSide[k] > 3 || d.rcvScanSide[k] < 0 || d.rcvScanSide[k] > 3) {
            WriteDebugLog(LOG_PUB, func, LOG_LEVEL_NOTICE, "Return 0, scan side out of 0..3");
            return false;
        }
    }
    // With scandir 1, Remap writes identity maps and never reads the scan sides, so only their
    // range is checked.
    if (d.scandir != 0)
        return true;
    for (int b = 0; b < 4; ++b) {
        // With pcbflag 1 only edges 0 and 2 are checked, so entries naming 1 or 3 may repeat;
        // MapBlocks skips those edges anyway.
        if ((b == 1 || b == 3) && d.pcbflag != 0)
            continue;
        int snd = 0, rcv = 0;
        for (int k = 0; k < 4; ++k) {
            snd += d.sndScanSide[k] == b;
            rcv += d.rcvScanSide[k] == b;
        }
        if (snd != 1 || rcv != 1) {
            WriteDebugLog(LOG_PUB, func, LOG_LEVEL_NOTICE, "Return 0, edge %d not scanned once", b);
            return false;
        }
    }
    return true;
}

// The chain's measures, with the short PCB that replaces the last regular
// one when a grown tail would be too long.
pcbgeo::Params ChainParams(const PCBDESIGNINFO &d, const PCBINFO &C, bool cp1)
{
    const double p = C.interval;
    const double f = C.rcvPitch;
    const double Lc = C.len;
    // The short PCB defaults to length 240 with 24 senders and one receiver, or 160 with 16
    // senders when the common PCB is shorter than 400.
    double Ls = 240.0;
    int Ss = 24, Sr = 1;
    if (Lc < 400.0) {
        Ls = 160.0;
        Ss = 16;
    }
    // Below a pitch of 9, the short PCB takes integer halves of the common PCB's counts and
    // rebuilds its length from sender gaps and receiver pitches. Example: sndnum 40, rcvnum 4, p
    // 5, f 3 give Ss 20, Sr 2 and Ls = 18*2 + 22*3 = 102.
    if (p < 9.0) {
        Ss = C.sndnum / 2;
        Sr = C.rcvnum / 2;
        Ls = (Ss - Sr) * (p - f) + (Ss + Sr) * f;
    }
    const int adm = d.algmethod == 1 ? 4 : 2;
    return pcbgeo::Params{cp1, p, f, f / 2.0, 2 * f - p, d.failedlen, Lc, Ls, C.sub, g_nPcbMode, adm, Ss, Sr};
}

void LogDesign(const PCBDESIGNINFO &d, const PCBINFO &C, bool cp1, const char *func)
{
    // comLen3 is 1.5 times the larger of 180 and the common length per receiver, and only
    // CalculateParm logs it. Example: len 480 over 4 receivers gives 1.5*180 = 270.
    if (cp1)
        WriteDebugLog(
            LOG_PUB, func, LOG_LEVEL_DETAIL,
            " maxX=%7.2f, maxY=%7.2f, offX=%7.2f, offY=%7.2f, pcbFlag=%d, scandir=%d, ComPCB(%d, %d, len=%7.2f)",
            d.maxx, d.maxy, d.offsetx, d.offsety, d.pcbflag, d.scandir, C.rcvnum, C.sndnum, C.len);
    else
        WriteDebugLog(LOG_PUB, func, LOG_LEVEL_DETAIL,
                      " maxX=%7.2f, maxY=%7.2f, offX=%7.2f, offY=%7.2f, pcbFlag=%d, scandir=%d, ComPCB(%d, %d, "
                      "len=%7.2f), comLen3=%6.1f",
                      d.maxx, d.maxy, d.offsetx, d.offsety, d.pcbflag, d.scandir, C.rcvnum, C.sndnum, C.len,
                      1.5 * std::fmax(180.0, C.len / C.rcvnum));
}

void LogChain(const PCBDESIGNINFO &d, bool cp1, bool trace, const char *func)
{
    if (cp1)
        WriteDebugLog(LOG_PUB, func, LOG_LEVEL_DETAIL,
                      " rcvNum=%d, sndNum=%d, %4d, %4d, %4d, %4d, pcbNum=%d, maxLen=%7.2f, failLen=%7.2f", d.rcvNum,
                      d.sndNum, d.tbrcvnum, d.rlrcvnum, d.tbsndnum, d.rlsndnum, d.pcbNum, d.maxLen, d.failedlen);
    else
        WriteDebugLog(LOG_PUB, func, LOG_LEVEL_DETAIL,
                      " rcvNum=%d, sndNum=%d, %4d, %4d, %4d, %4d, pcbNum=%d, maxLen=%7.2f", d.rcvNum, d.sndNum,
                      d.tbrcvnum, d.rlrcvnum, d.tbsndnum, d.rlsndnum, d.pcbNum, d.maxLen);
    // Per-PCB lines are written only when trace is set (debug level 6 or more); the summary above
    // is always written.
    for (int i = 0; trace && i < d.pcbNum; ++i) {
        const PCBINFO &pc = d.pcbInfo[i];
        if (cp1)
            WriteDebugLog(LOG_PUB, func, LOG_LEVEL_DETAIL,
                          " pcbInfo, seq=%2d, len=%7.2f, (%7.2f, %7.2f) - (%7.2f, %7.2f), side=%d, sub=%d, dir=%d, "
                          "type=%d, rcvNum=%d, sndNum=%d",
                          i, pc.len, pc.x1, pc.y1, pc.x2, pc.y2, pc.side, pc.sub, pc.dir, pc.type, pc.rcvnum,
                          pc.sndnum);
        else
            WriteDebugLog(LOG_PUB, func, LOG_LEVEL_DETAIL,
                          " pcbInfo, seq=%2d, len=%7.2f, (%7.2f, %7.2f) - (%7.2f, %7.2f), side=%d, sub=%d, dir=%d, "
                          "type=%d, rcvNum=%d, sndNum=%d, (%d, %d)",
                          i, pc.len, pc.x1, pc.y1, pc.x2, pc.y2, pc.side, pc.sub, pc.dir, pc.type, pc.rcvnum, pc.sndnum,
                          pc.firstSnd, pc.firstRcv);
    }
}

void LogTubes(const PCBDESIGNINFO &d, bool trace, const char *func)
{
    for (int i = 0; trace && i < d.sndNum; ++i)
        WriteDebugLog(LOG_PUB, func, LOG_LEVEL_DETAIL, " sndInfo, seq=%4d, (%7.2f, %7.2f)", i, d.sndX[i], d.sndY[i]);
    for (int i = 0; trace && i < d.rcvNum; ++i) {
        const PCBRCVINFO &rv = d.rcvInfo[i];
        WriteDebugLog(LOG_PUB, func, LOG_LEVEL_DETAIL,
                      " rcvInfo, seq=%4d, (%7.2f, %7.2f), side=%d, pos=%d, L=%4d, R=%4d, AD=%d", i, rv.x, rv.y, rv.side,
                      rv.pos, rv.L, rv.R, rv.AD);
    }
}

void LogPairs(const PCBDESIGNINFO &d, bool cp1, bool trace, const char *func)
{
    WriteDebugLog(LOG_PUB, func, LOG_LEVEL_DETAIL, " max angle=%7.2f(rcvSeq=%d, sndSeq=%d)", d.maxAngle,
                  d.maxAngleRcvSeq, d.maxAngleSndSeq);
    for (int i = 0; trace && i < d.rcvNum; ++i) {
        const PCBRCVINFO &rv = d.rcvInfo[i];
        WriteDebugLog(LOG_PUB, func, LOG_LEVEL_DETAIL,
                      cp1 ? " rcvInfo, seq=%4d, minSnd=%4d, maxSnd=%4d, LRcv=%2d, RRcv=%2d, (%5d - %5d) (%5d - %5d)"
                          : " rcvInfo, seq=%4d, minSnd=%4d, maxSnd=%4d, LRcv=%2d, RRcv=%2d (%5d - %5d) (%5d - %5d)",
                      i, rv.minSnd, rv.maxSnd, rv.LRcv, rv.RRcv, rv.rangeA[0], rv.rangeA[1], rv.rangeB[0],
                      rv.rangeB[1]);
    }
}

// The first two PCBs as one; maps and counts describe the list before.
void CombineFirstPcbs(PCBDESIGNINFO &d, bool cp1)
{
    if (d.pcbcombine != 1 || d.pcbNum < 2)
        return;
    PCBINFO &p0 = d.pcbInfo[0];
    const double dir = cp1 ? -1.0 : 1.0;
    // Sides 1 and 3 run along x, so x2 moves on them; on other sides y2 moves. PCB 0 grows by its
    // own length, forward when cp1 is 0 and backward when it is 1. Its counts are doubled rather
    // than added from PCB 1, and only lastSnd is taken from PCB 1.
    if (p0.side == 1 || p0.side == 3)
        p0.x2 += dir * p0.len;
    else
        p0.y2 += dir * p0.len;
    p0.len *= 2;
    p0.sndnum *= 2;
    p0.rcvnum *= 2;
    p0.lastSnd = d.pcbInfo[1].lastSnd;
    // Later PCBs shift down one place, and the old last entry stays in the array beyond the new
    // pcbNum. Example: five PCBs become four, with entries 2..4 moving to 1..3.
    for (int i = 1; i + 1 < d.pcbNum; ++i)
        d.pcbInfo[i] = d.pcbInfo[i + 1];
    --d.pcbNum;
}

} // namespace

int CPCBDesign::CalculateParm()
{
    return Compute(0);
}

int CPCBDesign::CalculateParm1()
{
    return Compute(1);
}

int CPCBDesign::Compute(int scandirArg)
{
    UseDefaultIfUnset();
    PCBDESIGNINFO &d = m_stCur;
    // cp1 selects the rule tables, the log names and the stricter offset check; d.scandir is a
    // separate value read from the design.
    const int cp1 = scandirArg == 1 ? 1 : 0;
    const char *const func = cp1 ? kFuncCP1 : kFuncCP;

    // Cleared first, so any early return leaves the design marked invalid.
    m_nValid = 0;
    if (!DesignValuesSound(d, cp1, func))
        return 0;
    PCBINFO C;
    // The design's commonpcb selects the common PCB. Each of the three calls must return 1, and C
    // then holds the record all measures come from.
    if (g_astCommPcb.GetPcb(d.commonpcb, &C) != 1 || g_astCommPcb.SetCurPcb(C) != 1 || g_astCommPcb.GetCurPcb(&C) != 1)
        return 0;
    // Set here because Remap, called at the end, does nothing while m_nValid is 0; fail clears it
    // again.
    m_nValid = 1;
    // Ranges start unset (-1): SetRanges fills only some ends, depending on the receiver's place
    // in its block, and RNG_NONE fills none.
    for (int i = 0; i < PCB_MAX_RCV; ++i) {
        d.rcvInfo[i].rangeA[0] = d.rcvInfo[i].rangeA[1] = -1;
        d.rcvInfo[i].rangeB[0] = d.rcvInfo[i].rangeB[1] = -1;
    }
    // A design with scandir 1 always takes the cp1 path, and its values are rechecked with the
    // stricter offsets. CalculateParm1 takes that path for either scandir.
    if (d.scandir == 1 && !cp1)
        return Compute(1);

    // A null reason refuses without writing a log line.
    const auto fail = [&](const char *why) {
        m_nValid = 0;
        if (why)
            WriteDebugLog(LOG_PUB, func, LOG_LEVEL_NOTICE, "Return 0, %s", why);
        return 0;
    };

    LogDesign(d, C, cp1, func);
    const pcbgeo::Params k = ChainParams(d, C, cp1);
    if (const char *why = pcbgeo::LayChain(d, C, k))
        return fail(why);
    const bool trace = g_nDebugLevel.load(std::memory_order_relaxed) >= 6;
    LogChain(d, cp1, trace, func);

    // The records' sizes, and what the engine can hold.
    if (d.rcvNum >= PCB_MAX_RCV || d.sndNum >= PCB_MAX_SND)
        return fail(nullptr);
    // The counts from LayChain must stay below the record arrays and within the engine's limits
    // before later steps index by them; IR_LimitText supplies the refusal text.
    const int counts = IR_CheckTubeCounts(d.tbrcvnum, d.rlrcvnum, d.tbsndnum, d.rlsndnum);
    if (counts != IR_LIMITS_OK)
        return fail(IR_LimitText(counts));

    if (const char *why = pcbgeo::PlaceTubes(d, k))
        return fail(why);
    if (!pcbgeo::PositionsSound(d, cp1))
        return fail("a sender or receiver outside the frame or out of order");
    LogTubes(d, trace, func);

    // Pairing reads the sender and receiver positions that PositionsSound has just accepted.
    if (const char *why = pcbgeo::PairReceivers(d, k))
        return fail(why);
    LogPairs(d, cp1, trace, func);

    Remap();
    CombineFirstPcbs(d, cp1);
    // m_nValid is still 1 here, which GetParam also requires.
    return 1;
}
