// Facing windows, sections, the senders each receiver is paired with, and
// the largest viewing angle.
#include <climits>
#include <cmath>

#include "touch/irengine/ir_limits.h"
#include "touch/irengine/pcb_geometry_detail.h"

namespace pcbgeo {

namespace {

// Window table: value = o + kl * leftjump + kr * rightjump + c. Worked out
// wide and saturated: the jumps come from a design, and every use clamps the
// result to an edge anyway.
struct Lin {
    int kl, kr, c;
    int at(int o, int lj, int rj) const
    {
        // Example: o 10, kl 1, lj 3, c -1 give 12. Jumps near the int limits saturate instead of
        // wrapping.
        const long long v =
            static_cast<long long>(o) + static_cast<long long>(kl) * lj + static_cast<long long>(kr) * rj + c;
        return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : static_cast<int>(v));
    }
};

// These choose which neighbouring senders bound a section. XR runs from the receiver's R to the
// next receiver's L, and XL from L to R. The NZ rules switch to the other neighbour at the block's
// first and last sections.
enum SndRule { SND_XR, SND_XL, SND_NZ_A, SND_NZ_B };
enum RangeRule { RNG_NONE, RNG_1, RNG_2, RNG_3, RNG_4 };

struct BlockRule {
    // lrcv and rrcv give the window ends and end1 and end2 the section ends, all computed from the
    // facing receiver o; mirror is copied into every section.
    Lin lrcv, rrcv, end1, end2;
    int mirror;
    SndRule snd0;  // sections in mode 0
    SndRule sndNz; // sections in mode non-zero
    RangeRule range;
};

// P_LJ is o + leftjump, M_RJ is o - rightjump, M_LJ is o - leftjump and P_RJ is o + rightjump; the
// forms ending in 1 subtract one more. The empty kRules entries for blocks 1 and 3 under pcbflag 1
// are never read, because FaceBlocks skips those blocks.
const Lin P_LJ{1, 0, 0}, M_RJ{0, -1, 0}, M_LJ{-1, 0, 0}, P_RJ{0, 1, 0};
const Lin P_LJ1{1, 0, -1}, P_RJ1{0, 1, -1};

// [cp1][pcbflag][block]
const BlockRule kRules[2][2][4] = {
    {
        // CalculateParm
        {
            // four edges
            {P_LJ, M_RJ, P_LJ1, M_RJ, 0, SND_XR, SND_NZ_A, RNG_1},
            {M_RJ, P_LJ, P_LJ1, M_RJ, 0, SND_XL, SND_NZ_B, RNG_2},
            {M_RJ, P_LJ, P_LJ1, M_RJ, 0, SND_XL, SND_NZ_B, RNG_2},
            {P_RJ, M_LJ, P_LJ1, M_RJ, 0, SND_XR, SND_NZ_A, RNG_1},
        },
        {
            // tb edges only
            {P_LJ, M_RJ, P_LJ1, M_RJ, 0, SND_NZ_A, SND_NZ_A, RNG_1},
            {},
            {M_LJ, P_RJ, P_RJ1, M_LJ, 0, SND_NZ_B, SND_NZ_B, RNG_2},
            {},
        },
    },
    {
        // CalculateParm1
        {
            {M_RJ, P_LJ, M_RJ, P_LJ1, 1, SND_XR, SND_NZ_B, RNG_NONE},
            {M_RJ, P_LJ, M_RJ, P_LJ1, 1, SND_XL, SND_NZ_B, RNG_NONE},
            {P_RJ, M_LJ, M_LJ, P_RJ1, 1, SND_XR, SND_NZ_A, RNG_NONE},
            {P_RJ, M_LJ, M_LJ, P_RJ1, 1, SND_XL, SND_NZ_A, RNG_NONE},
        },
        {
            {M_RJ, P_LJ, M_RJ, P_LJ1, 0, SND_NZ_A, SND_NZ_A, RNG_3},
            {},
            {P_LJ, M_RJ, M_RJ, P_LJ1, 0, SND_NZ_A, SND_NZ_A, RNG_4},
            {},
        },
    },
};

int Clamp(int v, int b, int e)
{
    return v < b ? b : (v > e ? e : v);
}

// One block facing another: the receiver at i of n faces o, between b and e.
struct Facing {
    const BlockRule &rule;
    int i, n, o, b, e;
};

// The receiver's two sender ranges, read from the receivers of its window.
void SetRanges(const PCBDESIGNINFO &d, PCBRCVINFO &rv, const Facing &f)
{
    // H and Lo are the higher and lower receiver indices of the window, whichever of LRcv and RRcv
    // holds each.
    const int H = rv.LRcv > rv.RRcv ? rv.LRcv : rv.RRcv;
    const int Lo = rv.LRcv > rv.RRcv ? rv.RRcv : rv.LRcv;
    const PCBRCVINFO &O = d.rcvInfo[f.o];
    const PCBRCVINFO &RH = d.rcvInfo[H];
    const PCBRCVINFO &RL = d.rcvInfo[Lo];
    const int i = f.i, n = f.n, o = f.o, b = f.b, e = f.e;
    // Each case picks L or R of the facing receiver and of the window ends, taking the other
    // neighbour at the facing block's first (b) or last (e) receiver. RNG_1 and RNG_2 give a
    // block's first receiver no rangeA and its last receiver no rangeB; RNG_3 and RNG_4 do the
    // reverse. Those ends keep -1.
    switch (f.rule.range) {
    case RNG_1:
        if (i > 0) {
            rv.rangeA[0] = o == b ? O.R : O.L;
            rv.rangeA[1] = H == e ? RH.L : RH.R;
        }
        if (i < n - 1) {
            rv.rangeB[0] = Lo == b ? RL.R : RL.L;
            rv.rangeB[1] = o == e ? O.L : O.R;
        }
        break;
    case RNG_2:
        if (i > 0) {
            rv.rangeA[0] = o == b ? O.L : O.R;
            rv.rangeA[1] = H == e ? RH.R : RH.L;
        }
        if (i < n - 1) {
            rv.rangeB[0] = Lo == b ? RL.L : RL.R;
            rv.rangeB[1] = o == e ? O.R : O.L;
        }
        break;
    case RNG_3:
        if (i < n - 1) {
            rv.rangeA[0] = Lo == b ? RL.L : RL.R;
            rv.rangeA[1] = o == e ? O.R : O.L;
        }
        if (i > 0) {
            rv.rangeB[0] = o == b ? O.L : O.R;
            rv.rangeB[1] = H == e ? RH.R : RH.L;
        }
        break;
    case RNG_4:
        if (i < n - 1) {
            rv.rangeA[0] = Lo == b ? RH.R : RL.L;
            rv.rangeA[1] = o == e ? O.L : O.R;
        }
        if (i > 0) {
            rv.rangeB[0] = o == b ? O.R : O.L;
            rv.rangeB[1] = H == e ? RL.L : RH.R;
        }
        break;
    case RNG_NONE: break;
    }
}

// The section between the receiver and the next one of its block.
const char *AddSection(PCBDESIGNINFO &d, int ri, int mode, const Facing &f)
{
    // secNum counts across all blocks, so the cap applies to the design's total number of
    // sections.
    if (d.secNum >= PCB_MAX_RCV)
        return "too many sections";
    const int lj = d.leftjump;
    const int rj = d.rightjump;
    const int i = f.i, n = f.n;
    SECINFO &sec = d.secInfo[d.secNum++];
    const PCBRCVINFO &rv = d.rcvInfo[ri];
    // ri + 1 lies in the same block, because FaceBlocks calls this only for i < n - 1.
    const PCBRCVINFO &next = d.rcvInfo[ri + 1];
    sec.mirror = f.rule.mirror;
    sec.rcvEnd1 = Clamp(f.rule.end1.at(f.o, lj, rj), f.b, f.e);
    sec.rcvEnd2 = Clamp(f.rule.end2.at(f.o, lj, rj), f.b, f.e);
    sec.side = rv.side;
    // Mode 0 and non-zero modes can use different sender rules for the same block.
    switch (mode == 0 ? f.rule.snd0 : f.rule.sndNz) {
    case SND_XR:
        sec.sndFirst = rv.R;
        sec.sndLast = next.L;
        break;
    case SND_XL:
        sec.sndFirst = rv.L;
        sec.sndLast = next.R;
        break;
    case SND_NZ_A:
        sec.sndFirst = i == 0 ? rv.L : rv.R;
        sec.sndLast = i == n - 2 ? next.R : next.L;
        break;
    case SND_NZ_B:
        sec.sndFirst = i == 0 ? rv.R : rv.L;
        sec.sndLast = i == n - 2 ? next.L : next.R;
        break;
    }
    sec.oppRcv = f.o;
    // Example: a block of 5 receivers has sections i = 0..3, flagged 1, 0, 0, 2. With 2 receivers,
    // the only section gets 1.
    sec.interFlag = i == 0 ? 1 : (i == n - 2 ? 2 : 0);
    return nullptr;
}

// Facing windows and sections: the receivers of each block face the block
// two places further in the chain, in reverse order.
const char *FaceBlocks(PCBDESIGNINFO &d, const Params &k)
{
    const int lj = d.leftjump;
    const int rj = d.rightjump;
    const int nX = d.tbrcvnum;
    const int nY = d.rlrcvnum;
    // Receiver blocks follow chain order: edge 0 starts at 0, edge 1 after nX and edge 2 after nX
    // + nY, and the last block runs to rcvNum - 1.
    const int bStart[4] = {0, nX, nX + nY, 2 * nX + nY};
    const int bEnd[4] = {nX - 1, nX + nY - 1, 2 * nX + nY - 1, d.rcvNum - 1};
    for (int blk = 0; blk < 4; ++blk) {
        if ((blk == 1 || blk == 3) && d.pcbflag != 0)
            continue;
        const BlockRule &rule = kRules[k.cp1][d.pcbflag][blk];
        const int fb = (blk + 2) % 4;
        const int b = bStart[fb], e = bEnd[fb];
        const int n = bEnd[blk] - bStart[blk] + 1;
        if (n < 1 || e < b)
            return "edge without receivers";
        for (int i = 0; i < n; ++i) {
            const int ri = bStart[blk] + i;
            PCBRCVINFO &rv = d.rcvInfo[ri];
            // The facing block runs in reverse. Example: nX 4, nY 3, rcvNum 14; block 0 (receivers
            // 0..3) faces 7..10, so receiver 0 faces 10. With both jumps 1, P_LJ and M_RJ give
            // LRcv = clamp(11) = 10 and RRcv = 9.
            const int o = e - i;
            // o drops below b only when this block has more receivers than the block it faces.
            if (o < b)
                return "facing edges of different sizes";
            rv.oppRcv = o;
            rv.LRcv = Clamp(rule.lrcv.at(o, lj, rj), b, e);
            rv.RRcv = Clamp(rule.rrcv.at(o, lj, rj), b, e);
            const Facing f{rule, i, n, o, b, e};
            SetRanges(d, rv, f);
            if (i < n - 1) {
                if (const char *why = AddSection(d, ri, k.mode, f))
                    return why;
            }
        }
    }
    return nullptr;
}

// The senders the receiver sees, and whether the engine can hold them.
const char *SenderRange(PCBDESIGNINFO &d, PCBRCVINFO &rv, int mode)
{
    const PCBRCVINFO &lr = d.rcvInfo[rv.LRcv];
    const PCBRCVINFO &rr = d.rcvInfo[rv.RRcv];
    // The range covers the senders between the window's end receivers, from the R neighbour of
    // LRcv to the L neighbour of RRcv.
    int lo = lr.R, hi = rr.L;
    // In non-zero modes, a window end sitting at the end of its edge (pos 1 or 2) also takes in
    // its outer neighbour.
    if (mode != 0) {
        if (lr.pos == 1)
            lo = lr.L;
        if (rr.pos == 2)
            hi = rr.R;
    }
    // The window may run toward lower indices, so the ends are put in order. Example: lo 30 and hi
    // 12 become 12..30, giving sndCount 19.
    if (hi < lo) {
        const int t = lo;
        lo = hi;
        hi = t;
    }
    rv.minSnd = lo;
    rv.maxSnd = hi;
    rv.sndCount = hi - lo + 1;
    // When the combined width is under 8, both sub-ranges become the whole range and replace what
    // SetRanges wrote. The sum is taken in long long so large jumps cannot overflow.
    if (static_cast<long long>(d.leftjump) + d.rightjump < 8) {
        rv.rangeA[0] = rv.rangeB[0] = lo;
        rv.rangeA[1] = rv.rangeB[1] = hi;
    }
    const int fits =
        IR_CheckRcvSenders(d.sndNum, rv.minSnd, rv.maxSnd, rv.rangeA[0], rv.rangeA[1], rv.rangeB[0], rv.rangeB[1]);
    return fits != IR_LIMITS_OK ? IR_LimitText(fits) : nullptr;
}

// The angle under which the receiver sees its outermost senders, kept when
// it is the largest so far.
const char *TakeAngle(PCBDESIGNINFO &d, int ri)
{
    const PCBRCVINFO &rv = d.rcvInfo[ri];
    // maxSnd is tried before minSnd, and the strict > keeps the first receiver and sender that
    // reach a given maximum.
    const int seqs[2] = {rv.maxSnd, rv.minSnd};
    for (int q : seqs) {
        const double dx = rv.x - d.sndX[q];
        const double dy = rv.y - d.sndY[q];
        // along is the offset along the receiver's own edge: x for edges 1 and 3, y otherwise.
        const double along = (rv.side == 1 || rv.side == 3) ? std::fabs(dx) : std::fabs(dy);
        const double dist = std::sqrt(dx * dx + dy * dy);
        if (!(dist > 0.0))
            return "a receiver on one of its senders";
        // fmin stops rounding from pushing the ratio above 1, outside the domain of asin; the
        // result is in degrees.
        const double angle = std::asin(std::fmin(1.0, along / dist)) / 3.1415926 * 180.0;
        if (angle > d.maxAngle) {
            d.maxAngle = angle;
            d.maxAngleSndSeq = q;
            d.maxAngleRcvSeq = ri;
        }
    }
    return nullptr;
}

} // namespace

const char *PairReceivers(PCBDESIGNINFO &d, const Params &k)
{
    // tbsecnum comes out -1 when tb edges have no receivers, and FaceBlocks then refuses the
    // design. rlsecnum is floored at 0, so an rl count of 0 gives no sections.
    d.tbsecnum = d.tbrcvnum - 1;
    d.rlsecnum = d.rlrcvnum - 1 < 0 ? 0 : d.rlrcvnum - 1;
    // Windows come first, because SenderRange reads each receiver's LRcv and RRcv and the ranges
    // that SetRanges wrote.
    if (const char *why = FaceBlocks(d, k))
        return why;

    // Reset, so the largest angle is sought over this computation alone.
    d.maxAngle = 0.0;
    d.maxAngleSndSeq = 0;
    d.maxAngleRcvSeq = 0;
    for (int ri = 0; ri < d.rcvNum; ++ri) {
        if (const char *why = SenderRange(d, d.rcvInfo[ri], k.mode))
            return why;
        if (const char *why = TakeAngle(d, ri))
            return why;
    }
    return nullptr;
}

} // namespace pcbgeo
