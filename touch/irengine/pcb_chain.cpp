// The PCB chain round the frame, and the senders and receivers on it.
#include <cmath>

#include "touch/irengine/ir_limits.h"
#include "touch/irengine/pcb_geometry_detail.h"

namespace pcbgeo {

const EdgeDef kEdges[2][4] = {
    {{3, true, 0, +1}, {2, false, 1, -1}, {1, true, 2, -1}, {0, false, 3, +1}},
    {{3, true, 4, -1}, {0, false, 5, -1}, {1, true, 6, +1}, {2, false, 7, +1}},
};

void EdgeStart(const PCBDESIGNINFO &d, int sel, double *x, double *y)
{
    switch (sel) {
    case 0:
        *x = d.offsetx;
        *y = d.maxy;
        break;
    case 1:
        *x = d.maxx;
        *y = d.maxy - d.offsety;
        break;
    case 2:
        *x = d.maxx - d.offsetx;
        *y = 0.0;
        break;
    case 3:
        *x = 0.0;
        *y = d.offsety;
        break;
    case 4:
        *x = d.maxx - d.offsetx;
        *y = d.maxy;
        break;
    case 5:
        *x = 0.0;
        *y = d.maxy - d.offsety;
        break;
    case 6:
        *x = d.offsetx;
        *y = 0.0;
        break;
    default:
        *x = d.maxx;
        *y = d.offsety;
        break;
    }
}

double FixedCoord(const PCBDESIGNINFO &d, int code)
{
    switch (code) {
    case 3: return d.maxy;
    case 2: return d.maxx;
    default: return 0.0;
    }
}

bool TruncToInt(double v, int *out)
{
    if (!std::isfinite(v) || v > 1.0e9 || v < -1.0e9)
        return false;
    *out = static_cast<int>(v);
    return true;
}

namespace {

void ResetCounts(PCBDESIGNINFO &d)
{
    d.pcbNum = d.rcvNum = d.sndNum = 0;
    d.tbrcvnum = d.rlrcvnum = d.tbsndnum = d.rlsndnum = 0;
    d.tbpcbnum = d.rlpcbnum = d.tbsecnum = d.rlsecnum = 0;
    d.secNum = 0;
    d.tbShortLast = d.rlShortLast = 0;
    d.maxLen = d.tbTailGap = d.rlTailGap = 0.0;
}

// How an edge is laid: n regular PCBs (the last one short when shortFlag)
// and a tail of length T.
struct EdgeSplit {
    int n = 0;
    double T = 0.0;
    int shortFlag = 0;
};

const char *SplitEdge(PCBDESIGNINFO &d, const EdgeDef &e, const Params &k, EdgeSplit *out)
{
    const double U = e.tb ? d.maxx - 2 * d.offsetx : d.maxy - 2 * d.offsety;
    int n = 0;
    if (!TruncToInt(U / k.Lc, &n))
        return "edge length";
    const double rem = U - n * k.Lc;
    double T;
    int shortFlag = 0;
    if (rem < 190.0) {
        if (rem + k.Lc > d.pcblenlimit) {
            shortFlag = 1;
            T = rem + k.Lc - k.Ls;
        } else {
            --n;
            T = rem + k.Lc;
        }
    } else {
        T = rem;
    }
    // An edge too short for its PCBs, or a short PCB with nothing to shorten.
    if (n < 0 || (shortFlag && n == 0))
        return "edge too short for its PCBs";
    if (d.pcbNum + n + 1 > PCB_MAX_PLACED)
        return "more than 60 PCBs";
    if (e.tb) {
        d.tbShortLast = shortFlag;
        d.tbpcbnum = n + 1;
    } else {
        d.rlShortLast = shortFlag;
        d.rlpcbnum = n + 1;
    }
    *out = EdgeSplit{n, T, shortFlag};
    return nullptr;
}

// Appends a PCB from (*cx, *cy) and moves the point to its end.
PCBINFO &AppendPcb(PCBDESIGNINFO &d, const PCBINFO &C, const EdgeDef &e, int cp1, double *cx, double *cy)
{
    PCBINFO &pc = d.pcbInfo[d.pcbNum];
    pc = C;
    pc.side = e.code;
    pc.dir = cp1;
    pc.x1 = *cx;
    pc.y1 = *cy;
    return pc;
}

void CloseAppended(PCBDESIGNINFO &d, PCBINFO &pc, const EdgeDef &e, double len, double *cx, double *cy)
{
    const double dx = e.tb ? e.sg : 0.0;
    const double dy = e.tb ? 0.0 : e.sg;
    pc.x2 = *cx + dx * len;
    pc.y2 = *cy + dy * len;
    pc.firstSnd = d.sndNum;
    pc.lastSnd = d.sndNum + pc.sndnum - 1;
    pc.firstRcv = d.rcvNum;
    d.rcvNum += pc.rcvnum;
    d.sndNum += pc.sndnum;
    ++d.pcbNum;
    *cx = pc.x2;
    *cy = pc.y2;
}

const char *LayRegular(PCBDESIGNINFO &d, const PCBINFO &C, const EdgeDef &e, const Params &k, const EdgeSplit &sp,
                       double *cx, double *cy)
{
    for (int i = 0; i < sp.n; ++i) {
        PCBINFO &pc = AppendPcb(d, C, e, k.cp1, cx, cy);
        pc.type = 0;
        double L = k.Lc;
        if (i == sp.n - 1 && sp.shortFlag) {
            if (k.Sr <= 0 || k.Ss <= 0 || k.Ss / k.Sr < 1)
                return "short PCB without receivers";
            L = k.Ls;
            pc.len = k.Ls;
            pc.rcvnum = k.Sr;
            pc.sndnum = k.Ss;
            pc.sub = k.Ss / k.Sr;
        }
        CloseAppended(d, pc, e, L, cx, cy);
    }
    return nullptr;
}

// The tail's senders m and receivers r, and the gap it leaves.
const char *TailCounts(const PCBDESIGNINFO &d, const Params &k, double T, int *mOut, int *rOut, double *gapOut)
{
    const double p = k.p, f = k.f, g = k.g, fl = k.fl;
    const int s = k.s;
    int m = 0, r = 0;
    double gap = 0.0;
    if (k.mode == 0) {
        if (!TruncToInt((T - p / 2 - 2 * fl - 2 * g) / p, &m))
            return "tail length";
        r = (m % s <= 3) ? m / s + 1 : m / s + 2;
        gap = T - m * p - p / 2 - 2 * fl;
    } else {
        if (!TruncToInt((T + f - 2 * fl - 2 * g) / p, &m))
            return "tail length";
        if (p >= 9.0 && d.algmethod == 0) {
            r = ((m - 2) % s <= 3) ? (m - 2) / s + 1 : (m - 2) / s + 2;
        } else if (p >= 9.0) {
            if (d.specialsndrate <= 0)
                return "specialsndrate not positive";
            r = m / d.specialsndrate + 1;
            if (r < 2)
                r = 2;
        } else {
            // A fine pitch counts its tail receivers from the group size.
            r = m / s + 1;
            if (m % s > 0.7 * s)
                ++r;
            if (!TruncToInt((T + (p - f) - 2 * fl - r * g) / p, &m))
                return "tail length";
        }
        gap = T - (r + m) * f - (m - r - 1) * (p - f) - fl;
    }
    *mOut = m;
    *rOut = r;
    *gapOut = gap;
    return nullptr;
}

// The tail PCB, which takes up the rest of the edge's usable length.
const char *LayTail(PCBDESIGNINFO &d, const PCBINFO &C, const EdgeDef &e, const Params &k, double T, double *cx,
                    double *cy, double *gap)
{
    int m = 0, r = 0;
    if (const char *why = TailCounts(d, k, T, &m, &r, gap))
        return why;
    if (m < 1 || r < 1)
        return "tail without senders or receivers";
    if (d.rcvNum + r > PCB_MAX_RCV || d.sndNum + m > PCB_MAX_SND)
        return "too many receivers or senders";
    PCBINFO &tail = AppendPcb(d, C, e, k.cp1, cx, cy);
    tail.type = e.tb ? 1 : 2;
    tail.len = T;
    tail.rcvnum = r;
    tail.sndnum = m;
    CloseAppended(d, tail, e, T, cx, cy);
    return nullptr;
}

// The edge totals the design keeps, once the edge's tail is laid.
void RecordEdge(PCBDESIGNINFO &d, int blk, const Params &k, double T, double gap)
{
    if (blk == 0) {
        d.maxLen = std::fmax(k.Lc, T);
        d.tbTailGap = gap;
        d.tbrcvnum = d.rcvNum;
        d.tbsndnum = d.sndNum;
    }
    if (blk == (k.cp1 ? 3 : 1)) {
        d.maxLen = std::fmax(d.maxLen, T);
        d.rlTailGap = gap;
    }
    if (blk == 1) {
        d.rlrcvnum = d.rcvNum - d.tbrcvnum;
        d.rlsndnum = d.sndNum - d.tbsndnum;
    }
}

} // namespace

const char *LayChain(PCBDESIGNINFO &d, const PCBINFO &C, const Params &k)
{
    // Every count is computed afresh.
    ResetCounts(d);

    // Each edge: regular PCBs from its start corner, then a tail PCB that
    // takes up the rest of the usable length.
    const int blockCount = 4;
    for (int blk = 0; blk < blockCount; ++blk) {
        const EdgeDef &e = kEdges[k.cp1][blk];
        if (!e.tb && d.pcbflag != 0)
            continue;
        EdgeSplit sp;
        if (const char *why = SplitEdge(d, e, k, &sp))
            return why;
        double cx, cy;
        EdgeStart(d, e.startSel, &cx, &cy);
        if (const char *why = LayRegular(d, C, e, k, sp, &cx, &cy))
            return why;
        double gap = 0.0;
        if (const char *why = LayTail(d, C, e, k, sp.T, &cx, &cy, &gap))
            return why;
        RecordEdge(d, blk, k, sp.T, gap);
    }
    if (d.pcbflag == 1) {
        d.rlrcvnum = 0;
        d.rlsndnum = 0;
        d.rlpcbnum = 0;
    }
    return nullptr;
}

namespace {

// What runs on from one PCB to the next while tubes are placed.
struct TubeCursor {
    int SI = 0, RI = 0, prevSnd = -1, KS = 0, prevSide = -100;
    int F = 0; // the position tag of the next receiver
};

// The PCB being filled: its edge, where along it the next tube goes, and
// how many senders make a receiver group.
struct PcbRun {
    const PCBINFO *pc;
    const EdgeDef *e;
    int sg;
    double fixed;
    double A;
    int q;
    bool isTail;
    int nextTag; // the tag of the next laid edge's starting end, -1 after the last
    int J;       // receivers placed on this PCB
};

const char *StartRun(const PCBDESIGNINFO &d, const Params &k, int pi, TubeCursor &t, PcbRun *out)
{
    const PCBINFO &pc = d.pcbInfo[pi];
    const EdgeDef *e = nullptr;
    int blk = 0;
    for (int b = 0; b < 4; ++b) {
        if (kEdges[k.cp1][b].code == pc.side) {
            e = &kEdges[k.cp1][b];
            blk = b;
        }
    }
    if (pc.side != t.prevSide)
        t.KS = 0;
    t.prevSide = pc.side;
    const bool isTail = pc.type != 0;
    int q = pc.sub;
    if (isTail && k.mode != 0) {
        if (pc.rcvnum < 2)
            return "tail group size";
        q = (pc.sndnum - 2) / (pc.rcvnum - 1);
    }
    if (q < 1)
        return "group size";
    int nextTag = -1;
    for (int b = blk + 1; b < 4; ++b) {
        if (kEdges[k.cp1][b].tb || d.pcbflag == 0) {
            nextTag = kEdges[k.cp1][b].sg > 0 ? 1 : 2;
            break;
        }
    }
    *out = PcbRun{&pc, e, e->sg, FixedCoord(d, pc.side), e->tb ? pc.x1 : pc.y1, q, isTail, nextTag, 0};
    return nullptr;
}

PCBRCVINFO &PlaceReceiver(PCBDESIGNINFO &d, const Params &k, TubeCursor &t, const PcbRun &run, double along)
{
    PCBRCVINFO &rv = d.rcvInfo[t.RI];
    rv.x = run.e->tb ? along : run.fixed;
    rv.y = run.e->tb ? run.fixed : along;
    rv.side = run.pc->side;
    rv.AD = t.KS % k.adm;
    ++t.KS;
    return rv;
}

// A receiver of a group, between the sender before it and the next one.
const char *GroupReceiver(PCBDESIGNINFO &d, const Params &k, TubeCursor &t, PcbRun &run)
{
    if (t.RI >= d.rcvNum)
        return "receivers do not match the layout";
    const int sg = run.sg;
    if (k.mode != 0)
        run.A += sg * k.g;
    const double along = k.mode == 0 ? run.A + sg * (k.h + k.fl) : run.A - sg * k.h + sg * k.fl;
    PCBRCVINFO &rv = PlaceReceiver(d, k, t, run, along);
    rv.pos = t.F;
    t.F = 0;
    rv.L = sg > 0 ? t.prevSnd : t.SI;
    rv.R = sg > 0 ? t.SI : t.prevSnd;
    rv.nearSnd = rv.L < rv.R ? rv.L : rv.R;
    ++t.RI;
    ++run.J;
    return nullptr;
}

// The receiver that closes a tail PCB and with it the edge.
const char *ClosingReceiver(PCBDESIGNINFO &d, const Params &k, TubeCursor &t, PcbRun &run)
{
    if (t.RI >= d.rcvNum || t.SI >= d.sndNum)
        return "receivers do not match the layout";
    const int sg = run.sg;
    double along;
    int L, R;
    if (k.mode != 0) {
        // Midway between the PCB's last two senders.
        if (t.SI < 1)
            return "tail group size";
        along = (run.e->tb ? d.sndX[t.SI - 1] : d.sndY[t.SI - 1]) + sg * k.f;
        L = sg > 0 ? t.SI - 1 : t.SI;
        R = sg > 0 ? t.SI : t.SI - 1;
    } else {
        // Beyond the last sender, f from it; it takes no room.
        along = run.A + sg * (3 * k.h + k.fl) + sg * k.f;
        L = sg > 0 ? t.SI : -1;
        R = sg > 0 ? -1 : t.SI;
    }
    PCBRCVINFO &rv = PlaceReceiver(d, k, t, run, along);
    rv.pos = sg > 0 ? 2 : 1;
    rv.L = L;
    rv.R = R;
    rv.nearSnd = L < R ? L : R;
    ++t.RI;
    if (k.mode != 0)
        run.A += sg * k.g;
    t.F = run.nextTag;
    t.prevSnd = -1;
    return nullptr;
}

// Senders and receivers along one placed PCB.
const char *FillPcb(PCBDESIGNINFO &d, const Params &k, int pi, TubeCursor &t)
{
    PcbRun run{};
    if (const char *why = StartRun(d, k, pi, t, &run))
        return why;
    const int sg = run.sg;
    for (int j = 0; j < run.pc->sndnum; ++j) {
        if (j % run.q == k.mode && (!run.isTail || run.J < run.pc->rcvnum - 1)) {
            if (const char *why = GroupReceiver(d, k, t, run))
                return why;
        }
        bool closed = false;
        if (run.isTail && j == run.pc->sndnum - 1) {
            if (const char *why = ClosingReceiver(d, k, t, run))
                return why;
            closed = true;
        }
        if (t.SI >= d.sndNum)
            return "senders do not match the layout";
        const double along = k.mode == 0 ? run.A + sg * (3 * k.h + k.fl) : run.A + sg * (k.h + k.fl);
        d.sndX[t.SI] = run.e->tb ? along : run.fixed;
        d.sndY[t.SI] = run.e->tb ? run.fixed : along;
        if (!closed)
            t.prevSnd = t.SI;
        ++t.SI;
        run.A += sg * k.p;
    }
    return nullptr;
}

} // namespace

const char *PlaceTubes(PCBDESIGNINFO &d, const Params &k)
{
    TubeCursor t;
    t.F = kEdges[k.cp1][0].sg > 0 ? 1 : 2;
    for (int pi = 0; pi < d.pcbNum; ++pi) {
        if (const char *why = FillPcb(d, k, pi, t))
            return why;
    }
    if (t.RI != d.rcvNum || t.SI != d.sndNum)
        return "receivers do not match the layout";
    if (!PositionsSound(d, k.cp1))
        return "a sender or receiver outside the frame or out of order";
    return nullptr;
}

bool PositionsSound(const PCBDESIGNINFO &d, int cp1)
{
    const auto inside = [&](double x, double y) { return x >= 0.0 && x <= d.maxx && y >= 0.0 && y <= d.maxy; };
    for (int i = 0; i < d.rcvNum; ++i) {
        if (!inside(d.rcvInfo[i].x, d.rcvInfo[i].y))
            return false;
    }
    for (int i = 0; i < d.sndNum; ++i) {
        if (!inside(d.sndX[i], d.sndY[i]))
            return false;
    }
    for (int p = 0; p < d.pcbNum; ++p) {
        const PCBINFO &pcb = d.pcbInfo[p];
        int sg = 1;
        bool tb = true;
        for (const EdgeDef &e : kEdges[cp1]) {
            if (e.code == pcb.side) {
                sg = e.sg;
                tb = e.tb;
            }
        }
        // The first sender of a PCB against the one before it on the same edge.
        const int first = (p > 0 && d.pcbInfo[p - 1].side == pcb.side) ? pcb.firstSnd - 1 : pcb.firstSnd;
        for (int s = first; s < pcb.lastSnd; ++s) {
            const double a = tb ? d.sndX[s] : d.sndY[s];
            const double b = tb ? d.sndX[s + 1] : d.sndY[s + 1];
            if (!(sg * (b - a) > 0.0))
                return false;
        }
    }
    return true;
}

} // namespace pcbgeo
