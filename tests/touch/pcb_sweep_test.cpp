// A sweep over generated designs: whatever the design file says, an accepted
// design hands out only indexes its tables hold, and senders that stand
// inside the frame in order along their edges. Run under AddressSanitizer
// and UBSan (TAVIMO_SANITIZE=address,undefined) it also shows that refused
// designs never wrote outside the records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "touch/irengine/common_pcb.h"
#include "touch/irengine/ir_limits.h"
#include "touch/irengine/pcb_design.h"
#include "touch/irengine/tube_table_check.h"

namespace {

// Common PCB name that RandomCommonPcb registers and that about 98 in 100 random designs refer to;
// the rest name "NONE".
constexpr const char *kSweepPcb = "SWEEP";

// Everything is drawn from one seeded mt19937, so a failing design number reproduces under the
// same seed. pick is inclusive at both ends and real is half-open [lo, hi); chance(p) is pick(1,
// 100) <= p, so chance(5) holds about 5 times in 100.
struct Gen {
    std::mt19937 rng;
    explicit Gen(unsigned seed) : rng(seed) {}
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
};

// Mostly rcv is 1..6 and snd an exact multiple of it, e.g. rcv 4 and pick 3 give snd 12. In 5% of
// cases rcv is -1..12, zero and negative included. Another 5% shift snd by -2..2 so it is no
// longer a multiple, and 3% get an interval of -2..0.5 instead of 3..16.
void RandomCommonPcb(Gen &g)
{
    const int rcv = g.chance(5) ? g.pick(-1, 12) : g.pick(1, 6);
    int snd = rcv * g.pick(1, 12);
    if (g.chance(5))
        snd += g.pick(-2, 2);
    const double interval = g.chance(3) ? g.real(-2.0, 0.5) : g.real(3.0, 16.0);
    g_astCommPcb.SetPcb(kSweepPcb, interval, rcv, snd);
}

void RandomDesign(Gen &g, PCBDESIGNINFO *d)
{
    // Zeroing first means every field not set below, the computed counts and tables included,
    // starts at 0 rather than at the previous design's values.
    memset(d, 0, sizeof *d);
    d->maxx = g.real(-50.0, 2600.0);
    d->maxy = g.chance(10) ? g.real(-10.0, 300.0) : g.real(40.0, 1700.0);
    d->offsetx = g.chance(10) ? g.real(-5.0, 5.0) : g.real(0.0, 60.0);
    d->offsety = g.chance(10) ? g.real(-5.0, 5.0) : g.real(0.0, 60.0);
    strcpy(d->commonpcb, g.chance(2) ? "NONE" : kSweepPcb);
    d->pcbflag = g.chance(3) ? g.pick(-100, 3) : g.pick(0, 1);
    d->pcbcombine = g.pick(0, 1);
    d->scandir = g.chance(3) ? g.pick(-1, 2) : g.pick(0, 1);
    d->failedlen = g.chance(70) ? 0.0 : g.real(-6.0, 12.0);
    d->algmethod = g.pick(0, 2);
    d->leftjump = g.pick(0, 6);
    d->rightjump = g.pick(0, 6);
    // Scan order: mostly a permutation, sometimes what a bad file gives.
    int perm[4] = {0, 1, 2, 3};
    // Shuffling with g.rng itself keeps these draws inside the same seeded sequence.
    std::shuffle(perm, perm + 4, g.rng);
    for (int k = 0; k < 4; ++k) {
        d->sndScanSide[k] = g.chance(3) ? g.pick(-3, 5) : perm[k];
        d->sndScandir[k] = g.pick(0, 1);
        // Receivers take the permutation shifted by one, so both sides are valid but differ. Each
        // entry still has a 3% chance of -3..5, which may repeat a side or fall outside 0..3.
        d->rcvScanSide[k] = g.chance(3) ? g.pick(-3, 5) : perm[(k + 1) % 4];
        d->rcvScandir[k] = g.pick(0, 1);
    }
    // Most designs keep the same length limit; the rest get anything from -99 to 900, negative
    // values included.
    d->pcblenlimit = g.chance(80) ? 470.0 : g.real(-99.0, 900.0);
    d->specialsndrate = g.chance(5) ? g.pick(-2, 0) : g.pick(1, 30);
    d->pcbmode = g.chance(5) ? g.pick(-99, 8) : g.pick(0, 2);
}

bool SenderIndex(int s, int total)
{
    return s >= 0 && s < total;
}

// -1 stands for "no sender" and is accepted alongside any index in [0, total).
bool OptionalSender(int s, int total)
{
    return s == -1 || SenderIndex(s, total);
}

// Every map of the scan order is a permutation of its items.
void ExpectPermutation(const int *map, int count, const char *what)
{
    // seen counts how often each value occurs; a duplicate leaves one slot at 2 and another at 0.
    // For example, map {0,2,2} gives seen {1,0,2}, and the check fails at position 1. The ASSERTs
    // return only from this helper, so callers test HasFatalFailure.
    std::vector<int> seen(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(map[i] >= 0 && map[i] < count) << what << " " << i << " -> " << map[i];
        ++seen[static_cast<size_t>(map[i])];
    }
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(seen[static_cast<size_t>(i)], 1) << what << " position " << i;
}

void CheckAccepted(const PCBDESIGNINFO &d)
{
    ASSERT_GE(d.tbrcvnum, 1);
    ASSERT_GE(d.tbsndnum, 1);
    // Both counts are twice the per-edge sums because edges come in pairs, e.g. tbrcvnum 3 and
    // rlrcvnum 2 give rcvNum 10.
    ASSERT_EQ(d.rcvNum, 2 * (d.tbrcvnum + d.rlrcvnum));
    ASSERT_EQ(d.sndNum, 2 * (d.tbsndnum + d.rlsndnum));
    ASSERT_LT(d.rcvNum, PCB_MAX_RCV);
    ASSERT_LE(d.sndNum, IR_MAX_SND);
    ASSERT_LE(d.pcbNum, PCB_MAX_PLACED);
    ASSERT_LE(d.secNum, PCB_MAX_RCV);
    ASSERT_EQ(IR_CheckTubeCounts(d.tbrcvnum, d.rlrcvnum, d.tbsndnum, d.rlsndnum), IR_LIMITS_OK);

    // Closed rectangle from the origin to (maxx, maxy), so points on the border pass.
    const auto inside = [&](double x, double y) { return x >= 0 && x <= d.maxx && y >= 0 && y <= d.maxy; };
    for (int i = 0; i < d.sndNum; ++i)
        ASSERT_TRUE(inside(d.sndX[i], d.sndY[i])) << "sender " << i;

    for (int i = 0; i < d.rcvNum; ++i) {
        const PCBRCVINFO &r = d.rcvInfo[i];
        ASSERT_TRUE(inside(r.x, r.y)) << "receiver " << i;
        ASSERT_TRUE(SenderIndex(r.minSnd, d.sndNum)) << i;
        ASSERT_TRUE(SenderIndex(r.maxSnd, d.sndNum)) << i;
        ASSERT_LE(r.minSnd, r.maxSnd) << i;
        ASSERT_EQ(r.sndCount, r.maxSnd - r.minSnd + 1);
        // A range is either fully unset (-1, -1) or made of two valid indexes. Only an ordered
        // range must also lie within minSnd..maxSnd; a reversed one is checked for bounds alone.
        for (const int *range : {r.rangeA, r.rangeB}) {
            const bool unset = range[0] == -1 && range[1] == -1;
            ASSERT_TRUE(unset || (SenderIndex(range[0], d.sndNum) && SenderIndex(range[1], d.sndNum))) << i;
            if (!unset && range[0] <= range[1]) {
                ASSERT_GE(range[0], r.minSnd) << i;
                ASSERT_LE(range[1], r.maxSnd) << i;
            }
        }
        ASSERT_EQ(IR_CheckRcvSenders(d.sndNum, r.minSnd, r.maxSnd, r.rangeA[0], r.rangeA[1], r.rangeB[0], r.rangeB[1]),
                  IR_LIMITS_OK);
        ASSERT_TRUE(OptionalSender(r.L, d.sndNum) && OptionalSender(r.R, d.sndNum)) << i;
        ASSERT_TRUE(r.L >= 0 || r.R >= 0) << "a receiver without neighbours " << i;
        for (int rv : {r.LRcv, r.RRcv, r.oppRcv})
            ASSERT_TRUE(rv >= 0 && rv < d.rcvNum) << i;
        ASSERT_TRUE(r.side >= 0 && r.side <= 3);
    }
    for (int i = 0; i < d.secNum; ++i) {
        const SECINFO &s = d.secInfo[i];
        ASSERT_TRUE(OptionalSender(s.sndFirst, d.sndNum) && OptionalSender(s.sndLast, d.sndNum)) << i;
        for (int rv : {s.rcvEnd1, s.rcvEnd2, s.oppRcv})
            ASSERT_TRUE(rv >= 0 && rv < d.rcvNum) << "section " << i;
    }

    // The PCB list covers the senders in order, and along each edge the
    // senders run the way the chain is laid. (A merged first PCB may span a
    // corner; its senders are checked on the design computed unmerged.)
    ASSERT_EQ(d.pcbInfo[0].firstSnd, 0);
    // Together with the contiguity check below, the PCBs tile senders 0..sndNum-1 with no gap or
    // overlap.
    ASSERT_EQ(d.pcbInfo[d.pcbNum - 1].lastSnd, d.sndNum - 1);
    for (int p = 0; p < d.pcbNum; ++p) {
        const PCBINFO &pc = d.pcbInfo[p];
        if (p > 0) {
            ASSERT_EQ(pc.firstSnd, d.pcbInfo[p - 1].lastSnd + 1) << "pcb " << p;
        }
        // Merged designs skip the per-edge checks; the sweep recomputes them unmerged and checks
        // them there.
        if (d.pcbcombine == 1)
            continue;
        const bool tb = pc.side == 1 || pc.side == 3;
        // The sign of dir is the direction the PCB is laid. Each sender step must share that sign:
        // with dir 50, senders at x 10 then 14 give 4 * 50 = 200 > 0.
        const double dir = tb ? pc.x2 - pc.x1 : pc.y2 - pc.y1;
        ASSERT_NE(dir, 0.0);
        // When the previous PCB lies on the same side, the check starts one sender earlier so the
        // join between the two boards is checked too.
        const int from = (p > 0 && d.pcbInfo[p - 1].side == pc.side) ? pc.firstSnd - 1 : pc.firstSnd;
        for (int s = from; s < pc.lastSnd; ++s) {
            const double step = tb ? d.sndX[s + 1] - d.sndX[s] : d.sndY[s + 1] - d.sndY[s];
            ASSERT_GT(step * dir, 0.0) << "sender " << s << " on pcb " << p;
            const double fixedA = tb ? d.sndY[s] : d.sndX[s];
            const double fixedB = tb ? d.sndY[s + 1] : d.sndX[s + 1];
            ASSERT_EQ(fixedA, fixedB) << "sender " << s << " off its edge";
        }
    }

    // The maps are checked only for designs with scandir 0.
    if (d.scandir == 0) {
        ExpectPermutation(d.sndMap, d.sndNum, "sndMap");
        ExpectPermutation(d.rcvMap, d.rcvNum, "rcvMap");
        ExpectPermutation(d.pcbMap, 2 * (d.tbpcbnum + d.rlpcbnum), "pcbMap");
        ExpectPermutation(d.secMap, 2 * (d.tbsecnum + d.rlsecnum), "secMap");
    }
}

// The receivers as the engine's set-up is handed them: an accepted design
// must be a tube table the engine accepts.
void ExpectEngineAccepts(const PCBDESIGNINFO &d, std::vector<RCVINFO> *rcv)
{
    // Slot i of the vector gets receiver i, so the vector must hold at least rcvNum entries.
    // CheckTubeTable returns nullptr for an accepted table and a message otherwise.
    for (int i = 0; i < d.rcvNum; ++i) {
        const PCBRCVINFO &r = d.rcvInfo[i];
        RCVINFO &e = (*rcv)[static_cast<size_t>(i)];
        e.nIndex = i;
        e.nSndFrom = r.minSnd;
        e.nSndTo = r.maxSnd;
        e.nRangeAFrom = r.rangeA[0];
        e.nRangeATo = r.rangeA[1];
        e.nRangeBFrom = r.rangeB[0];
        e.nRangeBTo = r.rangeB[1];
        e.nSndNum = r.sndCount;
        e.nSide = r.side;
    }
    const char *problem =
        CheckTubeTable(d.tbrcvnum, d.rlrcvnum, d.tbsndnum, d.rlsndnum, d.sndNum, d.rcvNum, rcv->data());
    ASSERT_EQ(problem, nullptr) << problem;
}

TEST(PcbSweep, AcceptedDesignsKeepEveryIndexInRange)
{
    const int kDesigns = 10000;
    Gen g(20140301u);
    auto cat = std::make_unique<CPCBDesign>();
    auto design = std::make_unique<PCBDESIGNINFO>();
    std::vector<RCVINFO> engineRcv(IR_MAX_RCV);
    int accepted = 0;
    int acceptedByMode[2] = {0, 0};
    int acceptedFourEdges = 0;
    int acceptedShort = 0;
    for (int i = 0; i < kDesigns; ++i) {
        // A new common PCB every 8 designs lets several designs share one.
        if (i % 8 == 0)
            RandomCommonPcb(g);
        RandomDesign(g, design.get());
        // A refused design must leave the catalogue without a valid current design.
        if (cat->Calculate(*design) != 1) {
            ASSERT_EQ(cat->valid(), 0);
            continue;
        }
        ++accepted;
        ++acceptedByMode[g_nPcbMode == 0 ? 0 : 1];
        acceptedFourEdges += design->pcbflag == 0;
        acceptedShort += cat->current().tbShortLast || cat->current().rlShortLast;
        SCOPED_TRACE("design " + std::to_string(i));
        CheckAccepted(cat->current());
        ExpectEngineAccepts(cat->current(), &engineRcv);
        // Helper ASSERTs return only from the helper, so the sweep stops here on the first failing
        // design.
        if (HasFatalFailure())
            return;
        // The same design is recalculated unmerged. It must still be accepted, and the recheck
        // covers the sender order that the merged pass skipped.
        if (design->pcbcombine == 1) {
            design->pcbcombine = 0;
            ASSERT_EQ(cat->Calculate(*design), 1) << "merging is the last step";
            CheckAccepted(cat->current());
            if (HasFatalFailure())
                return;
        }
    }
    // The sweep says something only when it accepted designs of every kind.
    EXPECT_GT(accepted, kDesigns / 10);
    // Lower bounds on each kind of accepted design, so a generator that drifts into refusing them
    // shows up as a failure rather than as a vacuous pass.
    EXPECT_GT(acceptedByMode[0], 50);
    EXPECT_GT(acceptedByMode[1], 50);
    EXPECT_GT(acceptedFourEdges, 50);
    EXPECT_GT(acceptedShort, 10);
    RecordProperty("accepted", accepted);
    printf("sweep: %d of %d designs accepted (mode 0: %d, other modes: %d, four edges: %d, short PCB: %d)\n", accepted,
           kDesigns, acceptedByMode[0], acceptedByMode[1], acceptedFourEdges, acceptedShort);
}

} // namespace
