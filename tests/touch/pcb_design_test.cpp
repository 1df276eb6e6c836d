// Designs: the catalogue, GetParam, and the geometry of the example frame
// (200 x 120, offsets 10, common PCB of pitch 8 with 2 receivers and 6 senders).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDirIterator>
#include <QFile>

#include "foundation/debug_log.h"
#include "support/pcb_examples.h"
#include "support/temp_folders.h"
#include "touch/irengine/common_pcb.h"
#include "touch/irengine/pcb_design.h"

namespace {

using pcbtest::DumpDesign;
using pcbtest::ExampleDesign;

// Each test starts from the example PCB and four extra common PCBs filed in the global catalogue
// g_astCommPcb, and from a fresh CPCBDesign, so stored designs and computed results never carry
// over between tests.
class PcbDesignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pcbtest::RegisterExamplePcb();
        // TINY, WIDE and P10 serve the capacity and rate tests below; ODD, 7 senders on 2
        // receivers, is a PCB the common-PCB computation refuses and stands in the refusal table
        // as a bad common PCB.
        g_astCommPcb.SetPcb("TINY", 10.0, 1, 2);
        g_astCommPcb.SetPcb("WIDE", 6.0, 1, 50);
        g_astCommPcb.SetPcb("ODD", 8.0, 2, 7);
        g_astCommPcb.SetPcb("P10", 10.0, 2, 6);
        cat.reset(new CPCBDesign());
    }

    // Computes a design and hands back the work area.
    const PCBDESIGNINFO &Compute(const PCBDESIGNINFO &d, int expected = 1)
    {
        // Both the return value and valid() must match, so a refused design is also checked for
        // leaving the work area marked invalid.
        EXPECT_EQ(cat->Calculate(d), expected);
        EXPECT_EQ(cat->valid(), expected);
        return cat->current();
    }

    // Computes a design with the log on at the level and returns the
    // pointer-pipeline log it wrote.
    std::string Logged(const PCBDESIGNINFO &d, int level, int expected)
    {
        // The log is read back from every debug_pub.txt below the temporary root, in any
        // subfolder; the files are closed first so the reader sees everything written to them.
        tavimo::test::TempFolders folders;
        ResetLogRun();
        // Only this computation runs with logging on; the level returns to 0 before the files are
        // read, so later computations in the same test write nothing.
        g_nDebugLevel = level;
        EXPECT_EQ(cat->Calculate(d), expected);
        EXPECT_EQ(cat->valid(), expected);
        g_nDebugLevel = 0;
        CloseLogFiles();
        std::string text;
        QDirIterator it(QString::fromStdString(folders.root()), {"debug_pub.txt"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                text += f.readAll().toStdString();
        }
        // Resetting again lets the next Logged call start a log run of its own.
        ResetLogRun();
        return text;
    }

    // The error lines of a design that must be refused.
    std::string Refusal(const PCBDESIGNINFO &d) { return Logged(d, 3, 0); }

    std::unique_ptr<CPCBDesign> cat;
};

// Copies the example design and sets both sender-window widths to jump, 1 unless given.
std::unique_ptr<PCBDESIGNINFO> Example(int mode, int flag, int jump = 1)
{
    auto d = ExampleDesign(mode, flag);
    d->leftjump = d->rightjump = jump;
    return d;
}

// ---- the chain -------------------------------------------------------------

TEST_F(PcbDesignTest, ChainOfTheTopEdgeAndItsTail)
{
    struct Want {
        int mode;
        int tbrcvnum;
        double gap;
        int tailRcv;
    };
    // The top edge runs from 10 to 190, 180 long: two common PCBs of length 52 reach 114, and the
    // remaining 76 form a tail PCB of type 1 with 8 senders. Each edge then holds 6 + 6 + 8 = 20
    // senders and the two edges 40; receivers per edge are 2 + 2 + 3 = 7 in mode 0 and 2 + 2 + 4 =
    // 8 in mode 1.
    for (const Want &w : {Want{0, 7, 8.0, 3}, Want{1, 8, 7.0, 4}}) {
        SCOPED_TRACE(w.mode);
        const PCBDESIGNINFO &d = Compute(*Example(w.mode, 1));
        EXPECT_EQ(d.tbpcbnum, 3);
        EXPECT_EQ(d.pcbNum, 6);
        // Flag 1 lays only the top and bottom edges, so no PCB lies on a right or left edge.
        EXPECT_EQ(d.rlpcbnum, 0);
        const double xs[][2] = {{10, 62}, {62, 114}, {114, 190}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(d.pcbInfo[i].x1, xs[i][0]);
            EXPECT_DOUBLE_EQ(d.pcbInfo[i].x2, xs[i][1]);
            EXPECT_DOUBLE_EQ(d.pcbInfo[i].y1, 120.0);
            EXPECT_EQ(d.pcbInfo[i].side, 3);
        }
        const PCBINFO &tail = d.pcbInfo[2];
        EXPECT_EQ(tail.type, 1);
        EXPECT_DOUBLE_EQ(tail.len, 76.0);
        EXPECT_EQ(tail.sndnum, 8);
        EXPECT_EQ(tail.rcvnum, w.tailRcv);
        EXPECT_EQ(tail.sub, 3);
        EXPECT_DOUBLE_EQ(d.tbTailGap, w.gap);
        EXPECT_EQ(d.tbrcvnum, w.tbrcvnum);
        EXPECT_EQ(d.tbsndnum, 20);
        EXPECT_EQ(d.rcvNum, 2 * w.tbrcvnum);
        EXPECT_EQ(d.sndNum, 40);
        EXPECT_DOUBLE_EQ(d.maxLen, 76.0);
        EXPECT_EQ(d.tbShortLast, 0);
        // The facing edge is laid from the other corner.
        EXPECT_EQ(d.pcbInfo[3].side, 1);
        // The bottom edge's first PCB runs from 190 back to 190 - 52 = 138.
        EXPECT_DOUBLE_EQ(d.pcbInfo[3].x1, 190.0);
        EXPECT_DOUBLE_EQ(d.pcbInfo[3].x2, 138.0);
    }
}

TEST_F(PcbDesignTest, FourEdgesPutTheRightEdgeBetweenTopAndBottom)
{
    // Flag 0 lays all four edges; in the list come three top PCBs (side 3), one right (2), three
    // bottom (1) and one left (0).
    const PCBDESIGNINFO &d = Compute(*Example(0, 0));
    const int sides[] = {3, 3, 3, 2, 1, 1, 1, 0};
    ASSERT_EQ(d.pcbNum, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d.pcbInfo[i].side, sides[i]) << i;
    // Counts the receivers on side 2 to check rlrcvnum against the receiver list itself.
    int rightRcv = 0;
    for (int i = 0; i < d.rcvNum; ++i)
        rightRcv += d.rcvInfo[i].side == 2;
    EXPECT_EQ(d.rlrcvnum, rightRcv);
    EXPECT_EQ(d.rlrcvnum, 4);
    EXPECT_EQ(d.rlsndnum, d.pcbInfo[3].sndnum);
    EXPECT_EQ(d.rlpcbnum, 1);
    // Each count covers one edge of a facing pair and is doubled for the whole frame; sections are
    // one fewer than receivers on each edge.
    EXPECT_EQ(d.rcvNum, 2 * (d.tbrcvnum + d.rlrcvnum));
    EXPECT_EQ(d.sndNum, 2 * (d.tbsndnum + d.rlsndnum));
    EXPECT_EQ(d.tbsecnum, d.tbrcvnum - 1);
    EXPECT_EQ(d.rlsecnum, d.rlrcvnum - 1);
    EXPECT_EQ(d.secNum, 2 * (d.tbsecnum + d.rlsecnum));
}

// ---- senders and receivers ------------------------------------------------

struct Rcv {
    // Expected fields of one receiver: its index, x, the neighbouring sender indexes L and R (-1
    // where there is none), pos and AD.
    int index;
    double x;
    int L, R, pos, AD;
};

TEST_F(PcbDesignTest, FirstPcbPositionsInBothModes)
{
    struct Case {
        int mode;
        std::vector<double> snd;
        std::vector<Rcv> rcv;
    };
    // Mode 0 spaces the senders by 8 from 17.5. It puts receiver 0 at 12.5, 5 before sender 0 and
    // so with no left sender, and receiver 1 at 36.5 between senders 2 and 3. Mode 1 puts each
    // receiver midway between two senders 10 apart, e.g. 17.5 between 12.5 and 22.5, with the
    // other senders 8 apart.
    const Case cases[] = {
        {0, {17.5, 25.5, 33.5, 41.5, 49.5, 57.5}, {{0, 12.5, -1, 0, 1, 0}, {1, 36.5, 2, 3, 0, 1}}},
        {1, {12.5, 22.5, 30.5, 38.5, 48.5, 56.5}, {{0, 17.5, 0, 1, 1, 0}, {1, 43.5, 3, 4, 0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const PCBDESIGNINFO &d = Compute(*Example(c.mode, 1));
        for (size_t i = 0; i < c.snd.size(); ++i) {
            EXPECT_DOUBLE_EQ(d.sndX[i], c.snd[i]) << "sender " << i;
            EXPECT_DOUBLE_EQ(d.sndY[i], 120.0);
        }
        for (const Rcv &r : c.rcv) {
            const PCBRCVINFO &got = d.rcvInfo[r.index];
            EXPECT_DOUBLE_EQ(got.x, r.x) << "receiver " << r.index;
            EXPECT_DOUBLE_EQ(got.y, 120.0);
            EXPECT_EQ(got.L, r.L) << "receiver " << r.index;
            EXPECT_EQ(got.R, r.R) << "receiver " << r.index;
            EXPECT_EQ(got.pos, r.pos) << "receiver " << r.index;
            EXPECT_EQ(got.AD, r.AD) << "receiver " << r.index;
            EXPECT_EQ(got.side, 3);
            // nearSnd is the lower of L and R, so it is -1 for mode 0's receiver 0.
            EXPECT_EQ(got.nearSnd, std::min(r.L, r.R));
        }
    }
}

TEST_F(PcbDesignTest, TailReceiversInModeOne)
{
    const PCBDESIGNINFO &d = Compute(*Example(1, 1));
    const PCBINFO &tail = d.pcbInfo[2];
    ASSERT_EQ(tail.firstSnd, 12);
    ASSERT_EQ(tail.firstRcv, 4);
    // Groups of two: receivers after the tail's senders 1, 3 and 5, and the
    // closing receiver midway between its senders 6 and 7.
    const int first = tail.firstSnd;
    // With firstSnd 12, receivers 4, 5 and 6 sit between senders 12/13, 14/15 and 16/17, and the
    // closing receiver 7 between 18 and 19.
    for (int k = 0; k < 3; ++k) {
        const PCBRCVINFO &r = d.rcvInfo[4 + k];
        EXPECT_EQ(r.L, first + 2 * k) << k;
        EXPECT_EQ(r.R, first + 2 * k + 1) << k;
        EXPECT_GT(r.x, d.sndX[r.L]);
        EXPECT_LT(r.x, d.sndX[r.R]);
    }
    const PCBRCVINFO &closing = d.rcvInfo[7];
    EXPECT_EQ(closing.L, first + 6);
    EXPECT_EQ(closing.R, first + 7);
    EXPECT_DOUBLE_EQ(closing.x, (d.sndX[first + 6] + d.sndX[first + 7]) / 2);
    EXPECT_EQ(closing.pos, 2);
    // The bottom edge starts at its high-x corner.
    EXPECT_EQ(d.rcvInfo[8].pos, 2);
    EXPECT_EQ(d.rcvInfo[8].AD, 0);
    // In these tests pos is 1 for the receiver at an edge's low-x end, 2 at its high-x end and 0
    // between; bottom receivers 8 to 15 run from high x to low x.
    EXPECT_EQ(d.rcvInfo[15].pos, 1);
}

TEST_F(PcbDesignTest, ModeZeroClosingReceiverStandsBeyondTheLastSender)
{
    const PCBDESIGNINFO &d = Compute(*Example(0, 1));
    // With 7 receivers and 20 senders per edge this is receiver 6, after sender 19 and 5 beyond
    // it, with no sender on its right.
    const PCBRCVINFO &top = d.rcvInfo[d.tbrcvnum - 1];
    EXPECT_EQ(top.L, d.tbsndnum - 1);
    EXPECT_EQ(top.R, -1);
    EXPECT_DOUBLE_EQ(top.x, d.sndX[top.L] + 5.0);
    EXPECT_EQ(top.pos, 2);
    // On the bottom edge, laid toward x = 0, it stands at the low-x end.
    const PCBRCVINFO &bottom = d.rcvInfo[d.rcvNum - 1];
    EXPECT_EQ(bottom.L, -1);
    EXPECT_EQ(bottom.R, d.sndNum - 1);
    EXPECT_DOUBLE_EQ(bottom.x, d.sndX[bottom.R] - 5.0);
    EXPECT_EQ(bottom.pos, 1);
}

// ---- windows, sender ranges, angle ----------------------------------------

TEST_F(PcbDesignTest, ReceiversPairWithTheFacingEdge)
{
    for (int mode = 0; mode < 2; ++mode) {
        for (int flag = 0; flag < 2; ++flag) {
            SCOPED_TRACE(mode * 10 + flag);
            const PCBDESIGNINFO &d = Compute(*Example(mode, flag));
            // For every receiver in every mode and flag, the facing receiver lies on the opposite
            // side (3 with 1, 2 with 0), and the sender window is one unbroken run from minSnd to
            // maxSnd.
            for (int i = 0; i < d.rcvNum; ++i) {
                const PCBRCVINFO &r = d.rcvInfo[i];
                const PCBRCVINFO &opp = d.rcvInfo[r.oppRcv];
                EXPECT_EQ(std::abs(r.side - opp.side), 2) << i;
                EXPECT_EQ(d.rcvInfo[r.oppRcv].oppRcv, i) << "facing is mutual";
                EXPECT_EQ(r.sndCount, r.maxSnd - r.minSnd + 1);
                // Every paired sender stands on the facing edge.
                for (int s : {r.minSnd, r.maxSnd}) {
                    // Top and bottom senders share one y, right and left senders one x, so the
                    // coordinate compared with the facing receiver is the one fixed along that
                    // edge.
                    const double fixedGot = (opp.side == 1 || opp.side == 3) ? d.sndY[s] : d.sndX[s];
                    const double fixedWant = (opp.side == 1 || opp.side == 3) ? opp.y : opp.x;
                    EXPECT_DOUBLE_EQ(fixedGot, fixedWant) << i;
                }
            }
        }
    }
}

TEST_F(PcbDesignTest, SubRangesFromTheTableOnlyForWideWindows)
{
    auto wide = Example(1, 1);
    wide->leftjump = 4;
    wide->rightjump = 4;
    auto narrow = Example(1, 1);
    narrow->leftjump = 4;
    narrow->rightjump = 3;

    // With widths 4 and 4, receiver 1 sees the 13 bottom senders 27 to 39, split into 37 to 39 and
    // 27 to 36, which between them cover the window once.
    const PCBDESIGNINFO &w = Compute(*wide);
    // Receiver 1 of the top edge: the table splits its senders in two.
    EXPECT_EQ(w.rcvInfo[1].minSnd, 27);
    EXPECT_EQ(w.rcvInfo[1].maxSnd, 39);
    EXPECT_EQ(w.rcvInfo[1].rangeA[0], 37);
    EXPECT_EQ(w.rcvInfo[1].rangeA[1], 39);
    EXPECT_EQ(w.rcvInfo[1].rangeB[0], 27);
    EXPECT_EQ(w.rcvInfo[1].rangeB[1], 36);
    // The first receiver has no first sub-range, the last no second.
    EXPECT_EQ(w.rcvInfo[0].rangeA[0], -1);
    EXPECT_EQ(w.rcvInfo[w.tbrcvnum - 1].rangeB[0], -1);

    // With unequal widths 4 and 3 no split is made: both ranges repeat the whole window for every
    // receiver.
    const PCBDESIGNINFO &n = Compute(*narrow);
    for (int i = 0; i < n.rcvNum; ++i) {
        const PCBRCVINFO &r = n.rcvInfo[i];
        EXPECT_EQ(r.rangeA[0], r.minSnd);
        EXPECT_EQ(r.rangeA[1], r.maxSnd);
        EXPECT_EQ(r.rangeB[0], r.minSnd);
        EXPECT_EQ(r.rangeB[1], r.maxSnd);
    }
}

TEST_F(PcbDesignTest, LargestAngleIsTheWidestPairing)
{
    const PCBDESIGNINFO &d = Compute(*Example(0, 1));
    // In this top-and-bottom design, the angle is atan2 of the along-edge offset over the
    // across-frame distance, in degrees. On a straight facing edge the largest offset in a window
    // lies at one of its ends, so only minSnd and maxSnd are tried.
    double widest = 0.0;
    for (int i = 0; i < d.rcvNum; ++i) {
        const PCBRCVINFO &r = d.rcvInfo[i];
        for (int s : {r.minSnd, r.maxSnd}) {
            const double dx = std::fabs(r.x - d.sndX[s]);
            widest = std::fmax(widest, std::atan2(dx, std::fabs(r.y - d.sndY[s])) * 180.0 / M_PI);
        }
    }
    EXPECT_NEAR(d.maxAngle, widest, 1e-4);
    const PCBRCVINFO &r = d.rcvInfo[d.maxAngleRcvSeq];
    // The pair that reaches maxAngle is recorded, and its sender must be one end of that
    // receiver's window.
    EXPECT_TRUE(d.maxAngleSndSeq == r.minSnd || d.maxAngleSndSeq == r.maxSnd);
}

// ---- refusals ---------------------------------------------------------------

TEST_F(PcbDesignTest, RefusedDesigns)
{
    // The reason is what the refusal logs; the Part's own refusals log nothing.
    struct Bad {
        const char *what;
        const char *reason;
        void (*spoil)(PCBDESIGNINFO *);
    };
    // Each row spoils one field of Example(0, 0), which computes when left alone. With maxx 60,
    // for instance, the top edge runs from 10 to 50, 40 long, less than one common PCB of 52.
    const Bad cases[] = {
        {"zero width", "", [](PCBDESIGNINFO *d) { d->maxx = 0; }},
        {"negative height", "", [](PCBDESIGNINFO *d) { d->maxy = -120; }},
        {"negative offset", "", [](PCBDESIGNINFO *d) { d->offsety = -1; }},
        {"offset 0 laid the other way", "",
         [](PCBDESIGNINFO *d) {
             d->offsetx = 0;
             // Offset 0 alone computes, as OffsetZeroOnlyOneWayRound shows; it is refused only
             // together with scandir 1.
             d->scandir = 1;
         }},
        {"pcbflag 2", "", [](PCBDESIGNINFO *d) { d->pcbflag = 2; }},
        {"pcbflag missing", "", [](PCBDESIGNINFO *d) { d->pcbflag = -100; }},
        {"scandir 2", "", [](PCBDESIGNINFO *d) { d->scandir = 2; }},
        {"unknown common PCB", "", [](PCBDESIGNINFO *d) { strcpy(d->commonpcb, "nothing"); }},
        {"common PCB of 7 senders on 2 receivers", "", [](PCBDESIGNINFO *d) { strcpy(d->commonpcb, "ODD"); }},
        {"infinite width", "", [](PCBDESIGNINFO *d) { d->maxx = INFINITY; }},
        {"not-a-number offset", "", [](PCBDESIGNINFO *d) { d->offsetx = NAN; }},
        {"scan side 4", "scan side out of 0..3", [](PCBDESIGNINFO *d) { d->sndScanSide[1] = 4; }},
        {"scan side -1 (file value -5)", "scan side out of 0..3", [](PCBDESIGNINFO *d) { d->rcvScanSide[3] = -1; }},
        {"scan side -1 laid the other way", "scan side out of 0..3",
         [](PCBDESIGNINFO *d) {
             d->sndScanSide[0] = -1;
             d->scandir = 1;
         }},
        {"edge scanned twice", "edge 0 not scanned once", [](PCBDESIGNINFO *d) { d->sndScanSide[2] = 0; }},
        {"empty pcbmode (-99)", "receivers do not match the layout", [](PCBDESIGNINFO *d) { d->pcbmode = -99; }},
        {"pcbmode beyond the group", "receivers do not match the layout", [](PCBDESIGNINFO *d) { d->pcbmode = 3; }},
        {"specialsndrate 0", "specialsndrate",
         [](PCBDESIGNINFO *d) {
             // P10 with algmethod 2 is the case where specialsndrate sets the tail's receiver
             // count, as the next test shows, so a rate of 0 is refused here.
             strcpy(d->commonpcb, "P10");
             d->algmethod = 2;
             d->specialsndrate = 0;
             d->pcbmode = 1;
         }},
        {"edge shorter than a PCB", "edge too short", [](PCBDESIGNINFO *d) { d->maxx = 60; }},
        {"tail without senders", "tail without senders", [](PCBDESIGNINFO *d) { d->failedlen = 40; }},
        {"senders pushed out of the frame", "a sender or receiver outside the frame",
         [](PCBDESIGNINFO *d) {
             d->offsetx = 0;
             d->failedlen = -10;
         }},
        {"window widths 0 in mode 0", "sender window out of range",
         [](PCBDESIGNINFO *d) { d->leftjump = d->rightjump = 0; }},
        {"sub-ranges on missing senders", "scanned range", [](PCBDESIGNINFO *d) { d->leftjump = d->rightjump = 4; }},
    };
    for (const Bad &b : cases) {
        SCOPED_TRACE(b.what);
        auto d = Example(0, 0);
        b.spoil(d.get());
        const std::string log = Refusal(*d);
        if (b.reason[0] == '\0')
            EXPECT_EQ(log.find("Return 0"), std::string::npos) << log;
        else
            EXPECT_NE(log.find(std::string("Return 0, ") + b.reason), std::string::npos) << log;
    }
}

TEST_F(PcbDesignTest, SpecialSenderRateCountsTailReceiversOfCoarsePitches)
{
    auto d = Example(1, 1);
    strcpy(d->commonpcb, "P10");
    d->algmethod = 2;
    d->specialsndrate = 3;
    // At pitch 10 the tail holds sndnum / 3 + 1 receivers, by integer division.
    const PCBDESIGNINFO &r = Compute(*d);
    const PCBINFO &tail = r.pcbInfo[r.tbpcbnum - 1];
    ASSERT_EQ(tail.type, 1);
    EXPECT_EQ(tail.rcvnum, tail.sndnum / 3 + 1);
    // A fine pitch takes its count from the group size, whatever the rate.
    strcpy(d->commonpcb, pcbtest::kExamplePcb);
    d->specialsndrate = 0;
    EXPECT_EQ(Compute(*d).pcbInfo[2].rcvnum, 4);
}

TEST_F(PcbDesignTest, NinetyReceiversAreRefusedEightyEightAccepted)
{
    // A design's receivers come in pairs of facing edges, so 88 is the
    // largest count below 90.
    auto d = Example(0, 1);
    // The work area keeps the counts of a refused design, which is how 90 can be read back after
    // Compute returns 0.
    d->maxx = 1167;
    EXPECT_EQ(Compute(*d).rcvNum, 88);
    d->maxx = 1168;
    EXPECT_EQ(Compute(*d, 0).rcvNum, 90);
}

TEST_F(PcbDesignTest, SixtyPcbsAcceptedMoreRefused)
{
    auto d = Example(0, 1);
    strcpy(d->commonpcb, "TINY");
    // TINY has 1 receiver and 2 senders at pitch 10; maxx 630 gives 30 PCBs on each of the two
    // edges, 60 in all.
    d->maxx = 630;
    EXPECT_EQ(Compute(*d).pcbNum, 60);
    d->maxx = 650; // 31 PCBs on each edge
    Compute(*d, 0);
}

TEST_F(PcbDesignTest, MoreSendersThanTheEngineHoldsAreRefused)
{
    auto d = Example(1, 0);
    strcpy(d->commonpcb, "WIDE");
    d->maxy = 1300;
    // WIDE has 1 receiver and 50 senders at pitch 6 on all four edges; maxx 1790 lands exactly on
    // 1000 senders, and 1800 goes past that and is refused.
    d->maxx = 1790;
    EXPECT_EQ(Compute(*d).sndNum, 1000);
    d->maxx = 1800;
    EXPECT_GT(Compute(*d, 0).sndNum, 1000);
}

TEST_F(PcbDesignTest, OffsetZeroOnlyOneWayRound)
{
    auto d = Example(1, 0);
    d->offsetx = 0;
    // Offset 0 computes with scandir 0; the same with scandir 1 is refused, and an offset of 10
    // makes scandir 1 computable again.
    Compute(*d, 1);
    d->scandir = 1;
    Compute(*d, 0);
    d->offsetx = 10;
    const PCBDESIGNINFO &r = Compute(*d, 1);
    // Laid the other way: the top edge from its high-x corner.
    EXPECT_DOUBLE_EQ(r.pcbInfo[0].x1, 190.0);
    EXPECT_EQ(r.pcbInfo[0].dir, 1);
    // Laid this way, the list goes from the top edge to the left edge (side 0), where scandir 0
    // goes to the right edge (side 2).
    EXPECT_EQ(r.pcbInfo[r.tbpcbnum].side, 0);
}

TEST_F(PcbDesignTest, TraceLinesOfBothWaysRound)
{
    auto d = Example(0, 1);
    // Level 6 writes the full trace. Its figures agree with the chain test: 14 receivers, 40
    // senders, 6 PCBs, longest PCB 76, and the tail's first sender 12 and first receiver 4.
    std::string log = Logged(*d, 6, 1);
    EXPECT_NE(log.find("[CPCBDesign::CalculateParm()] rcvNum=14, sndNum=40,    7,    0,   20,    0, pcbNum=6, "
                       "maxLen=  76.00\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" pcbInfo, seq= 2, len=  76.00, ( 114.00,  120.00) - ( 190.00,  120.00), side=3, sub=3, "
                       "dir=0, type=1, rcvNum=3, sndNum=8, (12, 4)"),
              std::string::npos);
    EXPECT_NE(log.find(" rcvInfo, seq=   1, (  36.50,  120.00), side=3, pos=0, L=   2, R=   3, AD=1"),
              std::string::npos);
    EXPECT_NE(log.find("[CPCBDesign::Remap()]PCB Map( 2 ->>  2) snd( 12  ->  19)"), std::string::npos);
    EXPECT_EQ(log.find("Return 0"), std::string::npos);

    d->scandir = 1;
    // With scandir 1 the parameter line comes from CalculateParm1 and carries a failLen, and the
    // Remap line names a single PCB.
    log = Logged(*d, 6, 1);
    EXPECT_NE(log.find("[CPCBDesign::CalculateParm1()] rcvNum=14, sndNum=40,    7,    0,   20,    0, pcbNum=6, "
                       "maxLen=  76.00, failLen=   0.00\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[CPCBDesign::Remap()]PCB Map( 0) snd(  0  ->   5)"), std::string::npos);
    EXPECT_EQ(log.find("comLen3"), std::string::npos);
}

// ---- merge and maps ---------------------------------------------------------

TEST_F(PcbDesignTest, CombineMergesTheFirstTwoPcbs)
{
    auto d = Example(0, 1);
    d->pcbcombine = 1;
    // The top edge's first two PCBs become one: 10 to 114, 52 + 52 = 104 long, with 6 + 6 = 12
    // senders and 2 + 2 = 4 receivers. The list shrinks from 6 to 5, and the tail moves from index
    // 2 to 1.
    const PCBDESIGNINFO &c = Compute(*d);
    EXPECT_EQ(c.pcbNum, 5);
    EXPECT_EQ(c.tbpcbnum, 3) << "the counts describe the list before the merge";
    EXPECT_DOUBLE_EQ(c.pcbInfo[0].x1, 10.0);
    EXPECT_DOUBLE_EQ(c.pcbInfo[0].x2, 114.0);
    EXPECT_DOUBLE_EQ(c.pcbInfo[0].len, 104.0);
    EXPECT_EQ(c.pcbInfo[0].sndnum, 12);
    EXPECT_EQ(c.pcbInfo[0].rcvnum, 4);
    EXPECT_EQ(c.pcbInfo[0].firstSnd, 0);
    EXPECT_EQ(c.pcbInfo[0].lastSnd, 11);
    EXPECT_EQ(c.pcbInfo[1].type, 1) << "the tail moved down";
    EXPECT_EQ(c.pcbInfo[1].firstSnd, 12);
}

TEST_F(PcbDesignTest, RemapFollowsTheScanOrder)
{
    // 110 x 80 with offsets 10: 10 senders on each tb edge, 6 on each rl edge.
    auto d = Example(0, 0);
    d->maxx = 110;
    d->maxy = 80;
    // Indexed by edge in layout order (top, right, bottom, left), side gives each edge's place in
    // the scan and dir reverses it, so the scan takes right, bottom, the top reversed, then left.
    // Scan positions 0 to 15 take layout senders 10 to 25 in order, 16 to 25 take the top's 9 down
    // to 0, and 26 to 31 take the left's own.
    const int side[4] = {2, 0, 1, 3};
    const int dir[4] = {1, 0, 0, 0};
    memcpy(d->sndScanSide, side, sizeof side);
    memcpy(d->sndScandir, dir, sizeof dir);
    memcpy(d->rcvScanSide, side, sizeof side);
    memcpy(d->rcvScandir, dir, sizeof dir);
    const PCBDESIGNINFO &m = Compute(*d);
    ASSERT_EQ(m.tbsndnum, 10);
    ASSERT_EQ(m.rlsndnum, 6);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(m.sndMap[16 + i], 9 - i);
        EXPECT_EQ(m.sndMap[i], 10 + i);
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.sndMap[10 + i], 20 + i);
        EXPECT_EQ(m.sndMap[26 + i], 26 + i);
    }
    // Receivers alike, with their own counts.
    const int T = m.tbrcvnum, R = m.rlrcvnum;
    for (int i = 0; i < T; ++i) {
        EXPECT_EQ(m.rcvMap[T + R + i], T - 1 - i);
        EXPECT_EQ(m.rcvMap[i], T + i);
    }
    // Laid the other way round, every map is the identity.
    d->scandir = 1;
    const PCBDESIGNINFO &id = Compute(*d);
    for (int i = 0; i < PCB_MAX_SND; ++i)
        ASSERT_EQ(id.sndMap[i], i);
    for (int i = 0; i < PCB_MAX_RCV; ++i)
        ASSERT_EQ(id.rcvMap[i], i);
}

// ---- catalogue and GetParam -------------------------------------------------

TEST_F(PcbDesignTest, CatalogueNameRulesAndCapacity)
{
    auto d = Example(1, 1);
    const std::string n19(19, 'x'), n20(20, 'y');
    // Of the five adds only the 19-character name, "Frame" and "frame" are kept, names being
    // case-sensitive; the 20-character and empty names are dropped.
    cat->AddDesign(n19.c_str(), *d);
    cat->AddDesign(n20.c_str(), *d);
    cat->AddDesign("", *d);
    d->maxx = 300;
    cat->AddDesign("Frame", *d);
    d->maxx = 250;
    cat->AddDesign("frame", *d);
    EXPECT_EQ(cat->count(), 3);

    auto out = std::make_unique<PCBDESIGNINFO>();
    EXPECT_EQ(cat->GetParam(n19.c_str(), out.get()), 1);
    EXPECT_EQ(cat->GetParam(n20.c_str(), out.get()), 0);
    ASSERT_EQ(cat->GetParam("Frame", out.get()), 1);
    EXPECT_DOUBLE_EQ(out->maxx, 300);
    ASSERT_EQ(cat->GetParam("frame", out.get()), 1);
    EXPECT_DOUBLE_EQ(out->maxx, 250);

    d->maxx = 280;
    cat->AddDesign("Frame", *d);
    EXPECT_EQ(cat->count(), 3) << "a repeated name overwrites";
    ASSERT_EQ(cat->GetParam("Frame", out.get()), 1);
    EXPECT_DOUBLE_EQ(out->maxx, 280);

    // Names d3 to d199 fill the remaining 197 slots up to the 200 the catalogue holds, so d200 is
    // dropped.
    for (int i = cat->count(); i < 201; ++i)
        cat->AddDesign(("d" + std::to_string(i)).c_str(), *d);
    EXPECT_EQ(cat->count(), 200);
    EXPECT_EQ(cat->GetParam("d199", out.get()), 1);
    EXPECT_EQ(cat->GetParam("d200", out.get()), 0);
}

TEST_F(PcbDesignTest, GetParamAppliesDefaultWidthsBeforeComputing)
{
    struct Case {
        int algmethod;
        int want;
    };
    for (const Case &c : {Case{0, 1}, Case{1, 2}}) {
        SCOPED_TRACE(c.algmethod);
        // GetParam replaces the stored widths of 0 with 1 for algmethod 0 and 2 for algmethod 1
        // before computing; widths 0 themselves are refused in mode 0.
        auto d = Example(0, 0, 0);
        d->algmethod = c.algmethod;
        cat->AddDesign("nojump", *d);
        auto first = std::make_unique<PCBDESIGNINFO>();
        auto second = std::make_unique<PCBDESIGNINFO>();
        // Computing with widths 0 pairs receivers with missing senders: the
        // design is only computable with the default widths.
        ASSERT_EQ(cat->GetParam("nojump", first.get()), 1);
        EXPECT_EQ(first->leftjump, c.want);
        EXPECT_EQ(first->rightjump, c.want);
        ASSERT_EQ(cat->GetParam("nojump", second.get()), 1);
        EXPECT_EQ(DumpDesign(*first), DumpDesign(*second)) << "every connection gets the same geometry";
        // Computing the same design with those widths directly agrees.
        d->leftjump = d->rightjump = c.want;
        EXPECT_EQ(DumpDesign(Compute(*d)), DumpDesign(*first));
    }
}

TEST_F(PcbDesignTest, GetParamLeavesOutAloneOnFailure)
{
    auto bad = Example(0, 0);
    bad->pcbflag = 5;
    cat->AddDesign("bad", *bad);
    auto out = std::make_unique<PCBDESIGNINFO>();
    // Filling out with 0x5a lets the byte check catch any write of a different byte by a failing
    // call.
    memset(out.get(), 0x5a, sizeof *out);
    EXPECT_EQ(cat->GetParam("bad", out.get()), 0);
    EXPECT_EQ(cat->GetParam("missing", out.get()), 0);
    // A null out is refused with 0 as well.
    EXPECT_EQ(cat->GetParam("bad", nullptr), 0);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(out.get());
    for (size_t i = 0; i < sizeof *out; ++i)
        ASSERT_EQ(bytes[i], 0x5a) << "byte " << i;
}

TEST_F(PcbDesignTest, GetParamServesThreadsOneAtATime)
{
    cat->AddDesign("m0", *Example(0, 0));
    // m1 uses mode 1, flag 1 and widths 4, the design whose windows the table splits, so its dump
    // differs from m0's.
    cat->AddDesign("m1", *Example(1, 1, 4));
    auto ref0 = std::make_unique<PCBDESIGNINFO>();
    auto ref1 = std::make_unique<PCBDESIGNINFO>();
    ASSERT_EQ(cat->GetParam("m0", ref0.get()), 1);
    ASSERT_EQ(cat->GetParam("m1", ref1.get()), 1);
    const std::string want0 = DumpDesign(*ref0), want1 = DumpDesign(*ref1);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            auto out = std::make_unique<PCBDESIGNINFO>();
            for (int i = 0; i < 30; ++i) {
                // Offsetting by t makes the two threads ask for different designs at the same
                // step, so a result computed for one thread and read by the other shows up as a
                // mismatch.
                const bool first = (i + t) % 2 == 0;
                if (cat->GetParam(first ? "m0" : "m1", out.get()) != 1 || DumpDesign(*out) != (first ? want0 : want1))
                    ++mismatches;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
