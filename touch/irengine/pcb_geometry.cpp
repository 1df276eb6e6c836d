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

namespace {

const char kFuncCP[] = "CPCBDesign::CalculateParm";
const char kFuncCP1[] = "CPCBDesign::CalculateParm1";

struct EdgeDef {
    int code;       // edge code
    bool tb;        // along x (a tb edge) or along y
    int startSel;   // start point: 0 (offsetx|0, ...) see EdgeStart
    int sg;         // +1 toward increasing coordinate
};

// Blocks in chain order for each way round the frame.
const EdgeDef kEdges[2][4] = {
    {{3, true, 0, +1}, {2, false, 1, -1}, {1, true, 2, -1}, {0, false, 3, +1}},
    {{3, true, 4, -1}, {0, false, 5, -1}, {1, true, 6, +1}, {2, false, 7, +1}},
};

void EdgeStart(const PCBDESIGNINFO &d, int sel, double *x, double *y)
{
    switch (sel) {
    case 0: *x = d.offsetx; *y = d.maxy; break;
    case 1: *x = d.maxx; *y = d.maxy - d.offsety; break;
    case 2: *x = d.maxx - d.offsetx; *y = 0.0; break;
    case 3: *x = 0.0; *y = d.offsety; break;
    case 4: *x = d.maxx - d.offsetx; *y = d.maxy; break;
    case 5: *x = 0.0; *y = d.maxy - d.offsety; break;
    case 6: *x = d.offsetx; *y = 0.0; break;
    default: *x = d.maxx; *y = d.offsety; break;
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

// trunc() into an int, refusing what an int cannot hold.
bool TruncToInt(double v, int *out)
{
    if (!std::isfinite(v) || v > 1.0e9 || v < -1.0e9)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Window table: value = o + kl * leftjump + kr * rightjump + c.
struct Lin {
    int kl, kr, c;
    int at(int o, int lj, int rj) const { return o + kl * lj + kr * rj + c; }
};

enum SndRule { SND_XR, SND_XL, SND_NZ_A, SND_NZ_B };
enum RangeRule { RNG_NONE, RNG_1, RNG_2, RNG_3, RNG_4 };

struct BlockRule {
    Lin lrcv, rrcv, end1, end2;
    int mirror;
    SndRule snd0;   // sections in mode 0
    SndRule sndNz;  // sections in mode non-zero
    RangeRule range;
};

const Lin P_LJ{1, 0, 0}, M_RJ{0, -1, 0}, M_LJ{-1, 0, 0}, P_RJ{0, 1, 0};
const Lin P_LJ1{1, 0, -1}, P_RJ1{0, 1, -1};

// [cp1][pcbflag][block]
const BlockRule kRules[2][2][4] = {
    {   // CalculateParm
        {   // four edges
            {P_LJ, M_RJ, P_LJ1, M_RJ, 0, SND_XR, SND_NZ_A, RNG_1},
            {M_RJ, P_LJ, P_LJ1, M_RJ, 0, SND_XL, SND_NZ_B, RNG_2},
            {M_RJ, P_LJ, P_LJ1, M_RJ, 0, SND_XL, SND_NZ_B, RNG_2},
            {P_RJ, M_LJ, P_LJ1, M_RJ, 0, SND_XR, SND_NZ_A, RNG_1},
        },
        {   // tb edges only
            {P_LJ, M_RJ, P_LJ1, M_RJ, 0, SND_NZ_A, SND_NZ_A, RNG_1},
            {},
            {M_LJ, P_RJ, P_RJ1, M_LJ, 0, SND_NZ_B, SND_NZ_B, RNG_2},
            {},
        },
    },
    {   // CalculateParm1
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

// Every sender and receiver inside the frame, and the senders of each edge
// strictly in the order the chain runs along it.
bool PositionsSound(const PCBDESIGNINFO &d, int cp1)
{
    const auto inside = [&](double x, double y) {
        return x >= 0.0 && x <= d.maxx && y >= 0.0 && y <= d.maxy;
    };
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
    PCBDESIGNINFO &d = m_stCur;
    const int cp1 = scandirArg == 1 ? 1 : 0;
    const char *const func = cp1 ? kFuncCP1 : kFuncCP;

    // Step 1: validation.
    m_nValid = 0;
    if (!(d.maxx > 0.0) || !(d.maxy > 0.0) || d.pcbflag < 0 || d.pcbflag > 1 || d.scandir < 0 || d.scandir > 1)
        return 0;
    if (cp1 ? !(d.offsetx > 0.0 && d.offsety > 0.0) : !(d.offsetx >= 0.0 && d.offsety >= 0.0))
        return 0;
    if (!std::isfinite(d.maxx) || !std::isfinite(d.maxy) || !std::isfinite(d.offsetx) ||
        !std::isfinite(d.offsety) || !std::isfinite(d.failedlen) || !std::isfinite(d.pcblenlimit))
        return 0;
    // Scan sides come from the file: each must name an edge, and each laid
    // edge must be scanned exactly once, or the maps would point outside.
    for (int k = 0; k < 4; ++k) {
        if (d.sndScanSide[k] < 0 || d.sndScanSide[k] > 3 || d.rcvScanSide[k] < 0 || d.rcvScanSide[k] > 3) {
            WriteDebugLog(LOG_PUB, func, 3, "Return 0, scan side out of 0..3");
            return 0;
        }
    }
    if (d.scandir == 0) {
        for (int b = 0; b < 4; ++b) {
            if ((b == 1 || b == 3) && d.pcbflag != 0)
                continue;
            int snd = 0, rcv = 0;
            for (int k = 0; k < 4; ++k) {
                snd += d.sndScanSide[k] == b;
                rcv += d.rcvScanSide[k] == b;
            }
            if (snd != 1 || rcv != 1) {
                WriteDebugLog(LOG_PUB, func, 3, "Return 0, edge %d not scanned once", b);
                return 0;
            }
        }
    }
    PCBINFO C;
    if (g_astCommPcb.GetPcb(d.commonpcb, &C) != 1 || g_astCommPcb.SetCurPcb(C) != 1 ||
        g_astCommPcb.GetCurPcb(&C) != 1)
        return 0;
    m_nValid = 1;
    for (int i = 0; i < PCB_MAX_RCV; ++i) {
        d.rcvInfo[i].rangeA[0] = d.rcvInfo[i].rangeA[1] = -1;
        d.rcvInfo[i].rangeB[0] = d.rcvInfo[i].rangeB[1] = -1;
    }
    if (d.scandir == 1 && !cp1)
        return Compute(1);

    const auto fail = [&](const char *why) {
        m_nValid = 0;
        if (why)
            WriteDebugLog(LOG_PUB, func, 3, "Return 0, %s", why);
        return 0;
    };

    // Step 2.
    d.pcbNum = d.rcvNum = d.sndNum = 0;
    d.tbrcvnum = d.rlrcvnum = d.tbsndnum = d.rlsndnum = 0;
    d.tbpcbnum = d.rlpcbnum = d.tbsecnum = d.rlsecnum = 0;
    d.secNum = 0;
    d.tbShortLast = d.rlShortLast = 0;
    d.maxLen = d.tbTailGap = d.rlTailGap = 0.0;

    const double p = C.interval;
    const double f = C.rcvPitch;
    const double h = f / 2.0;
    const double g = 2 * f - p;
    const int s = C.sub;
    const double fl = d.failedlen;
    const int mode = g_nPcbMode;
    const int adm = d.algmethod == 1 ? 4 : 2;
    const double Lc = C.len;

    // Step 3: the short PCB.
    double Ls = 240.0;
    int Ss = 24, Sr = 1;
    if (Lc < 400.0) {
        Ls = 160.0;
        Ss = 16;
    }
    if (p < 9.0) {
        Ss = C.sndnum / 2;
        Sr = C.rcvnum / 2;
        Ls = (Ss - Sr) * (p - f) + (Ss + Sr) * f;
    }

    // Step 4.
    if (cp1)
        WriteDebugLog(LOG_PUB, func, 6,
                      " maxX=%7.2f, maxY=%7.2f, offX=%7.2f, offY=%7.2f, pcbFlag=%d, scandir=%d, ComPCB(%d, %d, len=%7.2f)",
                      d.maxx, d.maxy, d.offsetx, d.offsety, d.pcbflag, d.scandir, C.rcvnum, C.sndnum, C.len);
    else
        WriteDebugLog(LOG_PUB, func, 6,
                      " maxX=%7.2f, maxY=%7.2f, offX=%7.2f, offY=%7.2f, pcbFlag=%d, scandir=%d, ComPCB(%d, %d, "
                      "len=%7.2f), comLen3=%6.1f",
                      d.maxx, d.maxy, d.offsetx, d.offsety, d.pcbflag, d.scandir, C.rcvnum, C.sndnum, C.len,
                      1.5 * std::fmax(180.0, C.len / C.rcvnum));

    // Step 5: the chain.
    const int blockCount = 4;
    for (int blk = 0; blk < blockCount; ++blk) {
        const EdgeDef &e = kEdges[cp1][blk];
        if (!e.tb && d.pcbflag != 0)
            continue;
        const double U = e.tb ? d.maxx - 2 * d.offsetx : d.maxy - 2 * d.offsety;
        int n = 0;
        if (!TruncToInt(U / Lc, &n))
            return fail("edge length");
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
            return fail("edge too short for its PCBs");
        if (d.pcbNum + n + 1 > PCB_MAX_PLACED)
            return fail("more than 60 PCBs");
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
                    return fail("short PCB without receivers");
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
                return fail("tail length");
            r = (m % s <= 3) ? m / s + 1 : m / s + 2;
            gap = T - m * p - p / 2 - 2 * fl;
        } else {
            if (!TruncToInt((T + f - 2 * fl - 2 * g) / p, &m))
                return fail("tail length");
            if (p >= 9.0 && d.algmethod == 0) {
                r = ((m - 2) % s <= 3) ? (m - 2) / s + 1 : (m - 2) / s + 2;
            } else if (p >= 9.0) {
                if (d.specialsndrate <= 0)
                    return fail("specialsndrate");
                r = m / d.specialsndrate + 1;
                if (r < 2)
                    r = 2;
            } else {
                // A fine pitch counts its tail receivers from the group size.
                r = m / s + 1;
                if (m % s > 0.7 * s)
                    ++r;
                if (!TruncToInt((T + (p - f) - 2 * fl - r * g) / p, &m))
                    return fail("tail length");
            }
            gap = T - (r + m) * f - (m - r - 1) * (p - f) - fl;
        }
        if (m < 1 || r < 1)
            return fail("tail without senders or receivers");
        if (d.rcvNum + r > PCB_MAX_RCV || d.sndNum + m > PCB_MAX_SND)
            return fail("too many receivers or senders");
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

    // Step 6.
    const bool trace = g_nDebugLevel.load(std::memory_order_relaxed) >= 6;
    if (cp1)
        WriteDebugLog(LOG_PUB, func, 6,
                      " rcvNum=%d, sndNum=%d, %4d, %4d, %4d, %4d, pcbNum=%d, maxLen=%7.2f, failLen=%7.2f", d.rcvNum,
                      d.sndNum, d.tbrcvnum, d.rlrcvnum, d.tbsndnum, d.rlsndnum, d.pcbNum, d.maxLen, d.failedlen);
    else
        WriteDebugLog(LOG_PUB, func, 6, " rcvNum=%d, sndNum=%d, %4d, %4d, %4d, %4d, pcbNum=%d, maxLen=%7.2f",
                      d.rcvNum, d.sndNum, d.tbrcvnum, d.rlrcvnum, d.tbsndnum, d.rlsndnum, d.pcbNum, d.maxLen);
    for (int i = 0; trace && i < d.pcbNum; ++i) {
        const PCBINFO &pc = d.pcbInfo[i];
        if (cp1)
            WriteDebugLog(LOG_PUB, func, 6,
                          " pcbInfo, seq=%2d, len=%7.2f, (%7.2f, %7.2f) - (%7.2f, %7.2f), side=%d, sub=%d, dir=%d, "
                          "type=%d, rcvNum=%d, sndNum=%d",
                          i, pc.len, pc.x1, pc.y1, pc.x2, pc.y2, pc.side, pc.sub, pc.dir, pc.type, pc.rcvnum,
                          pc.sndnum);
        else
            WriteDebugLog(LOG_PUB, func, 6,
                          " pcbInfo, seq=%2d, len=%7.2f, (%7.2f, %7.2f) - (%7.2f, %7.2f), side=%d, sub=%d, dir=%d, "
                          "type=%d, rcvNum=%d, sndNum=%d, (%d, %d)",
                          i, pc.len, pc.x1, pc.y1, pc.x2, pc.y2, pc.side, pc.sub, pc.dir, pc.type, pc.rcvnum,
                          pc.sndnum, pc.firstSnd, pc.firstRcv);
    }

    // Step 7, and the engine's capacity.
    if (d.rcvNum >= PCB_MAX_RCV || d.sndNum >= PCB_MAX_SND)
        return fail(nullptr);
    const int counts = IR_CheckTubeCounts(d.tbrcvnum, d.rlrcvnum, d.tbsndnum, d.rlsndnum);
    if (counts != IR_LIMITS_OK)
        return fail(IR_LimitText(counts));

    // Step 8: senders and receivers.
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
                    return fail("tail group size");
                q = (pc.sndnum - 2) / (pc.rcvnum - 1);
            }
            if (q < 1)
                return fail("group size");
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
                        return fail("receivers do not match the layout");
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
                        return fail("receivers do not match the layout");
                    double along;
                    int L, R;
                    if (mode != 0) {
                        // Midway between the PCB's last two senders.
                        if (SI < 1)
                            return fail("tail group size");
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
                    return fail("senders do not match the layout");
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
            return fail("receivers do not match the layout");
    }
    if (!PositionsSound(d, cp1))
        return fail("a sender or receiver outside the frame or out of order");

    // Step 9.
    for (int i = 0; trace && i < d.sndNum; ++i)
        WriteDebugLog(LOG_PUB, func, 6, " sndInfo, seq=%4d, (%7.2f, %7.2f)", i, d.sndX[i], d.sndY[i]);
    for (int i = 0; trace && i < d.rcvNum; ++i) {
        const PCBRCVINFO &rv = d.rcvInfo[i];
        WriteDebugLog(LOG_PUB, func, 6, " rcvInfo, seq=%4d, (%7.2f, %7.2f), side=%d, pos=%d, L=%4d, R=%4d, AD=%d", i,
                      rv.x, rv.y, rv.side, rv.pos, rv.L, rv.R, rv.AD);
    }

    // Step 10.
    d.tbsecnum = d.tbrcvnum - 1;
    d.rlsecnum = d.rlrcvnum - 1 < 0 ? 0 : d.rlrcvnum - 1;

    // Step 11: facing windows and sections.
    const int lj = d.leftjump;
    const int rj = d.rightjump;
    const int nX = d.tbrcvnum;
    const int nY = d.rlrcvnum;
    const int bStart[4] = {0, nX, nX + nY, 2 * nX + nY};
    const int bEnd[4] = {nX - 1, nX + nY - 1, 2 * nX + nY - 1, d.rcvNum - 1};
    for (int blk = 0; blk < 4; ++blk) {
        if ((blk == 1 || blk == 3) && d.pcbflag != 0)
            continue;
        const BlockRule &rule = kRules[cp1][d.pcbflag][blk];
        const int fb = (blk + 2) % 4;
        const int b = bStart[fb], e = bEnd[fb];
        const int n = bEnd[blk] - bStart[blk] + 1;
        if (n < 1 || e < b)
            return fail("edge without receivers");
        for (int i = 0; i < n; ++i) {
            const int ri = bStart[blk] + i;
            PCBRCVINFO &rv = d.rcvInfo[ri];
            const int o = e - i;
            if (o < b)
                return fail("facing edges of different sizes");
            rv.oppRcv = o;
            rv.LRcv = Clamp(rule.lrcv.at(o, lj, rj), b, e);
            rv.RRcv = Clamp(rule.rrcv.at(o, lj, rj), b, e);

            const int H = rv.LRcv > rv.RRcv ? rv.LRcv : rv.RRcv;
            const int Lo = rv.LRcv > rv.RRcv ? rv.RRcv : rv.LRcv;
            const PCBRCVINFO &O = d.rcvInfo[o];
            const PCBRCVINFO &RH = d.rcvInfo[H];
            const PCBRCVINFO &RL = d.rcvInfo[Lo];
            switch (rule.range) {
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
            case RNG_NONE:
                break;
            }

            if (i < n - 1) {
                if (d.secNum >= PCB_MAX_RCV)
                    return fail("too many sections");
                SECINFO &sec = d.secInfo[d.secNum++];
                const PCBRCVINFO &next = d.rcvInfo[ri + 1];
                sec.mirror = rule.mirror;
                sec.rcvEnd1 = Clamp(rule.end1.at(o, lj, rj), b, e);
                sec.rcvEnd2 = Clamp(rule.end2.at(o, lj, rj), b, e);
                sec.side = rv.side;
                switch (mode == 0 ? rule.snd0 : rule.sndNz) {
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
                sec.oppRcv = o;
                sec.interFlag = i == 0 ? 1 : (i == n - 2 ? 2 : 0);
            }
        }
    }

    // Step 12: sender ranges and the largest angle.
    d.maxAngle = 0.0;
    d.maxAngleSndSeq = 0;
    d.maxAngleRcvSeq = 0;
    for (int ri = 0; ri < d.rcvNum; ++ri) {
        PCBRCVINFO &rv = d.rcvInfo[ri];
        const PCBRCVINFO &lr = d.rcvInfo[rv.LRcv];
        const PCBRCVINFO &rr = d.rcvInfo[rv.RRcv];
        int lo = lr.R, hi = rr.L;
        if (mode != 0) {
            if (lr.pos == 1)
                lo = lr.L;
            if (rr.pos == 2)
                hi = rr.R;
        }
        if (hi < lo) {
            const int t = lo;
            lo = hi;
            hi = t;
        }
        rv.minSnd = lo;
        rv.maxSnd = hi;
        rv.sndCount = hi - lo + 1;
        if (lj + rj < 8) {
            rv.rangeA[0] = rv.rangeB[0] = lo;
            rv.rangeA[1] = rv.rangeB[1] = hi;
        }
        const int fits = IR_CheckRcvSenders(d.sndNum, rv.minSnd, rv.maxSnd, rv.rangeA[0], rv.rangeA[1],
                                            rv.rangeB[0], rv.rangeB[1]);
        if (fits != IR_LIMITS_OK)
            return fail(IR_LimitText(fits));
        const int seqs[2] = {rv.maxSnd, rv.minSnd};
        for (int q : seqs) {
            const double dx = rv.x - d.sndX[q];
            const double dy = rv.y - d.sndY[q];
            const double along = (rv.side == 1 || rv.side == 3) ? std::fabs(dx) : std::fabs(dy);
            const double dist = std::sqrt(dx * dx + dy * dy);
            if (!(dist > 0.0))
                return fail("a receiver on one of its senders");
            const double angle = std::asin(std::fmin(1.0, along / dist)) / 3.1415926 * 180.0;
            if (angle > d.maxAngle) {
                d.maxAngle = angle;
                d.maxAngleSndSeq = q;
                d.maxAngleRcvSeq = ri;
            }
        }
    }

    // Step 13.
    WriteDebugLog(LOG_PUB, func, 6, " max angle=%7.2f(rcvSeq=%d, sndSeq=%d)", d.maxAngle, d.maxAngleRcvSeq,
                  d.maxAngleSndSeq);
    for (int i = 0; trace && i < d.rcvNum; ++i) {
        const PCBRCVINFO &rv = d.rcvInfo[i];
        WriteDebugLog(LOG_PUB, func, 6,
                      cp1 ? " rcvInfo, seq=%4d, minSnd=%4d, maxSnd=%4d, LRcv=%2d, RRcv=%2d, (%5d - %5d) (%5d - %5d)"
                          : " rcvInfo, seq=%4d, minSnd=%4d, maxSnd=%4d, LRcv=%2d, RRcv=%2d (%5d - %5d) (%5d - %5d)",
                      i, rv.minSnd, rv.maxSnd, rv.LRcv, rv.RRcv, rv.rangeA[0], rv.rangeA[1], rv.rangeB[0],
                      rv.rangeB[1]);
    }

    // Step 14.
    Remap();

    // Step 15: the first two PCBs as one.
    if (d.pcbcombine == 1 && d.pcbNum >= 2) {
        PCBINFO &p0 = d.pcbInfo[0];
        const double dir = cp1 ? -1.0 : 1.0;
        if (p0.side == 1 || p0.side == 3)
            p0.x2 += dir * p0.len;
        else
            p0.y2 += dir * p0.len;
        p0.len *= 2;
        p0.sndnum *= 2;
        p0.rcvnum *= 2;
        p0.lastSnd = d.pcbInfo[1].lastSnd;
        for (int i = 1; i + 1 < d.pcbNum; ++i)
            d.pcbInfo[i] = d.pcbInfo[i + 1];
        --d.pcbNum;
    }
    return 1;
}
