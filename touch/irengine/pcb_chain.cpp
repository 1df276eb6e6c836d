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

const char *LayChain(PCBDESIGNINFO &d, const PCBINFO &C, const Params &k)
{
    const int cp1 = k.cp1;
    const double p = k.p, f = k.f, g = k.g, fl = k.fl, Lc = k.Lc, Ls = k.Ls;
    const int s = k.s, mode = k.mode, Ss = k.Ss, Sr = k.Sr;

    // Every count is computed afresh.
    d.pcbNum = d.rcvNum = d.sndNum = 0;
    d.tbrcvnum = d.rlrcvnum = d.tbsndnum = d.rlsndnum = 0;
    d.tbpcbnum = d.rlpcbnum = d.tbsecnum = d.rlsecnum = 0;
    d.secNum = 0;
    d.tbShortLast = d.rlShortLast = 0;
    d.maxLen = d.tbTailGap = d.rlTailGap = 0.0;

    // Each edge: regular PCBs from its start corner, then a tail PCB that
    // takes up the rest of the usable length.
    const int blockCount = 4;
    for (int blk = 0; blk < blockCount; ++blk) {
        const EdgeDef &e = kEdges[cp1][blk];
        if (!e.tb && d.pcbflag != 0)
            continue;
        const double U = e.tb ? d.maxx - 2 * d.offsetx : d.maxy - 2 * d.offsety;
        int n = 0;
        if (!TruncToInt(U / Lc, &n))
            return "edge length";
        const double rem = U - n * Lc;
        double T;
        int shortFlag = 0;
        if (rem < 190.0) {
            if (rem + Lc > d.pcblenlimit) {
                shortFlag = 1;
                T = rem + Lc - Ls;
            } else {
                --n;
                T = rem + Lc;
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

        double cx, cy;
        EdgeStart(d, e.startSel, &cx, &cy);
        const double dx = e.tb ? e.sg : 0.0;
        const double dy = e.tb ? 0.0 : e.sg;
        for (int k = 0; k < n; ++k) {
            PCBINFO &pc = d.pcbInfo[d.pcbNum];
            pc = C;
            pc.side = e.code;
            pc.dir = cp1;
            pc.type = 0;
            pc.x1 = cx;
            pc.y1 = cy;
            double L = Lc;
            if (k == n - 1 && shortFlag) {
                if (Sr <= 0 || Ss <= 0 || Ss / Sr < 1)
                    return "short PCB without receivers";
                L = Ls;
                pc.len = Ls;
                pc.rcvnum = Sr;
                pc.sndnum = Ss;
                pc.sub = Ss / Sr;
            }
            pc.x2 = cx + dx * L;
            pc.y2 = cy + dy * L;
            pc.firstSnd = d.sndNum;
            pc.lastSnd = d.sndNum + pc.sndnum - 1;
            pc.firstRcv = d.rcvNum;
            d.rcvNum += pc.rcvnum;
            d.sndNum += pc.sndnum;
            ++d.pcbNum;
            cx = pc.x2;
            cy = pc.y2;
        }

        // The tail PCB.
        int m = 0, r = 0;
        double gap = 0.0;
        if (mode == 0) {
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
        if (m < 1 || r < 1)
            return "tail without senders or receivers";
        if (d.rcvNum + r > PCB_MAX_RCV || d.sndNum + m > PCB_MAX_SND)
            return "too many receivers or senders";
        PCBINFO &tail = d.pcbInfo[d.pcbNum];
        tail = C;
        tail.side = e.code;
        tail.dir = cp1;
        tail.type = e.tb ? 1 : 2;
        tail.x1 = cx;
        tail.y1 = cy;
        tail.x2 = cx + dx * T;
        tail.y2 = cy + dy * T;
        tail.len = T;
        tail.rcvnum = r;
        tail.sndnum = m;
        tail.firstSnd = d.sndNum;
        tail.lastSnd = d.sndNum + m - 1;
        tail.firstRcv = d.rcvNum;
        d.rcvNum += r;
        d.sndNum += m;
        ++d.pcbNum;

        if (blk == 0) {
            d.maxLen = std::fmax(Lc, T);
            d.tbTailGap = gap;
            d.tbrcvnum = d.rcvNum;
            d.tbsndnum = d.sndNum;
        }
        if (blk == (cp1 ? 3 : 1)) {
            d.maxLen = std::fmax(d.maxLen, T);
            d.rlTailGap = gap;
        }
        if (blk == 1) {
            d.rlrcvnum = d.rcvNum - d.tbrcvnum;
            d.rlsndnum = d.sndNum - d.tbsndnum;
        }
    }
    if (d.pcbflag == 1) {
        d.rlrcvnum = 0;
        d.rlsndnum = 0;
        d.rlpcbnum = 0;
    }

    return nullptr;
}

const char *PlaceTubes(PCBDESIGNINFO &d, const Params &k)
{
    const int cp1 = k.cp1;
    const double p = k.p, f = k.f, h = k.h, g = k.g, fl = k.fl;
    const int mode = k.mode, adm = k.adm;

    // Senders and receivers along the placed PCBs.
    {
        int SI = 0, RI = 0, prevSnd = -1, KS = 0, prevSide = -100;
        int F = kEdges[cp1][0].sg > 0 ? 1 : 2;
        for (int pi = 0; pi < d.pcbNum; ++pi) {
            const PCBINFO &pc = d.pcbInfo[pi];
            const EdgeDef *e = nullptr;
            int blk = 0;
            for (int b = 0; b < 4; ++b) {
                if (kEdges[cp1][b].code == pc.side) {
                    e = &kEdges[cp1][b];
                    blk = b;
                }
            }
            if (pc.side != prevSide)
                KS = 0;
            prevSide = pc.side;
            const int sg = e->sg;
            const double fixed = FixedCoord(d, pc.side);
            double A = e->tb ? pc.x1 : pc.y1;
            int J = 0;
            const bool isTail = pc.type != 0;
            int q = pc.sub;
            if (isTail && mode != 0) {
                if (pc.rcvnum < 2)
                    return "tail group size";
                q = (pc.sndnum - 2) / (pc.rcvnum - 1);
            }
            if (q < 1)
                return "group size";
            // The tag of the next laid edge's starting end, -1 after the last.
            int nextTag = -1;
            for (int b = blk + 1; b < 4; ++b) {
                if (kEdges[cp1][b].tb || d.pcbflag == 0) {
                    nextTag = kEdges[cp1][b].sg > 0 ? 1 : 2;
                    break;
                }
            }
            const auto place = [&](int ri, double along) -> PCBRCVINFO & {
                PCBRCVINFO &rv = d.rcvInfo[ri];
                rv.x = e->tb ? along : fixed;
                rv.y = e->tb ? fixed : along;
                rv.side = pc.side;
                rv.AD = KS % adm;
                ++KS;
                return rv;
            };
            for (int j = 0; j < pc.sndnum; ++j) {
                if (j % q == mode && (!isTail || J < pc.rcvnum - 1)) {
                    if (RI >= d.rcvNum)
                        return "receivers do not match the layout";
                    if (mode != 0)
                        A += sg * g;
                    const double along = mode == 0 ? A + sg * (h + fl) : A - sg * h + sg * fl;
                    PCBRCVINFO &rv = place(RI, along);
                    rv.pos = F;
                    F = 0;
                    rv.L = sg > 0 ? prevSnd : SI;
                    rv.R = sg > 0 ? SI : prevSnd;
                    rv.nearSnd = rv.L < rv.R ? rv.L : rv.R;
                    ++RI;
                    ++J;
                }
                bool closed = false;
                if (isTail && j == pc.sndnum - 1) {
                    if (RI >= d.rcvNum || SI >= d.sndNum)
                        return "receivers do not match the layout";
                    double along;
                    int L, R;
                    if (mode != 0) {
                        // Midway between the PCB's last two senders.
                        if (SI < 1)
                            return "tail group size";
                        along = (e->tb ? d.sndX[SI - 1] : d.sndY[SI - 1]) + sg * f;
                        L = sg > 0 ? SI - 1 : SI;
                        R = sg > 0 ? SI : SI - 1;
                    } else {
                        // Beyond the last sender, f from it; it takes no room.
                        along = A + sg * (3 * h + fl) + sg * f;
                        L = sg > 0 ? SI : -1;
                        R = sg > 0 ? -1 : SI;
                    }
                    PCBRCVINFO &rv = place(RI, along);
                    rv.pos = sg > 0 ? 2 : 1;
                    rv.L = L;
                    rv.R = R;
                    rv.nearSnd = L < R ? L : R;
                    ++RI;
                    if (mode != 0)
                        A += sg * g;
                    F = nextTag;
                    prevSnd = -1;
                    closed = true;
                }
                if (SI >= d.sndNum)
                    return "senders do not match the layout";
                const double along = mode == 0 ? A + sg * (3 * h + fl) : A + sg * (h + fl);
                d.sndX[SI] = e->tb ? along : fixed;
                d.sndY[SI] = e->tb ? fixed : along;
                if (!closed)
                    prevSnd = SI;
                ++SI;
                A += sg * p;
            }
        }
        if (RI != d.rcvNum || SI != d.sndNum)
            return "receivers do not match the layout";
    }
    if (!PositionsSound(d, cp1))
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
