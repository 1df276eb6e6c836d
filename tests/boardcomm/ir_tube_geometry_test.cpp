// Tube geometry of multi-point IR frames: the numbering around the frame,
// the logical positions, the three flash blocks read from a fake board and
// the tables taken from a PCB design, each checked against the synthetic
// frame the same geometry describes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boardcomm/ir_tube_geometry.h"
#include "hid_test_fixture.h"
#include "platform/hid_double.h"
#include "support/bulk_ir_frame.h"
#include "support/ir_engine_rig.h"
#include "support/pcb_examples.h"
#include "support/pipeline_harness.h"
#include "touch/connect_pool.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/pcb_design.h"

using namespace tavimo::test;
namespace platform = tavimo::platform;

namespace {

// COM number the pipeline board is connected under. SetUp requires it to map to pool sequence 0,
// and the flash tests read slot 0 after each call that passes it. 602 is used as a number the pool
// does not hold.
constexpr int kComNo = 601;

// ---- numbering ------------------------------------------------------------

// A frame of 100 x 60 with three tubes on the bottom and top (x 10, 50, 90)
// and two on the right and left (y 20, 40); the first tube of each edge in
// the scan direction and the pitch sign follow from the direction.
IRTUBEGEOMETRY SmallFrame(int scandir)
{
    IRTUBEGEOMETRY g{};
    g.tbrcvnum = g.tbsndnum = 3;
    g.rlrcvnum = g.rlsndnum = 2;
    g.maxX = 100;
    g.maxY = 60;
    // Pitch between neighbouring tubes: 40 along the bottom and top (10, 50, 90) and 20 along the
    // right and left (20, 40).
    g.offsetX = 40;
    g.offsetY = 20;
    // For scandir 0 the bottom edge starts at x 10 and the right edge at y 40; scandir 1 takes
    // every edge from its other end. The expected table of
    // ThreeByTwoFromBottomLeftCounterClockwise follows the scandir 0 values.
    g.offsetfirst[IR_FIRST_BOTTOM] = scandir == 0 ? 10 : 90;
    g.offsetfirst[IR_FIRST_RIGHT] = scandir == 0 ? 40 : 20;
    g.offsetfirst[IR_FIRST_TOP] = scandir == 0 ? 90 : 10;
    g.offsetfirst[IR_FIRST_LEFT] = scandir == 0 ? 20 : 40;
    return g;
}

// Angle around the frame's centre as seen on the screen (y grows downwards),
// counter-clockwise positive.
double ScreenAngle(IRPOS p)
{
    // 16383.5 is the middle of the 0..32767 logical range. Negating y makes a counter-clockwise
    // turn on the screen a positive angle: bottom-left (0, 32767) gives -135 degrees.
    return std::atan2(-(p.y - 16383.5), p.x - 16383.5);
}

TEST(TubeNumbering, EveryCornerAndDirectionWalksTheFrameOnce)
{
    // Starting corners 0 bottom-left, 1 bottom-right, 2 top-right, 3 top-left.
    const IRPOS corner[4] = {{0, 32767}, {32767, 32767}, {32767, 0}, {0, 0}};
    for (int startpos = 0; startpos < 4; ++startpos) {
        for (int scandir = 0; scandir < 2; ++scandir) {
            SCOPED_TRACE("startpos " + std::to_string(startpos) + " scandir " + std::to_string(scandir));
            const IRTUBEGEOMETRY g = SmallFrame(scandir);
            CBaseInfo &engine = g_cBaseInfo[0];
            // Fills the first ten entries with 0xFF bytes, so an index the call leaves unwritten
            // keeps that pattern instead of a position from an earlier corner or direction.
            std::memset(engine.sndPos, 0xFF, sizeof(IRPOS) * 10);
            ASSERT_EQ(HID_CalcIRTubSnderLogicPosNew(0, startpos, scandir, &g), 0);
            // Every index 0..9 is one tube, and the tubes are the ten of
            // the frame.
            std::vector<std::pair<int, int>> seen;
            for (int i = 0; i < 10; ++i)
                seen.push_back({engine.sndPos[i].x, engine.sndPos[i].y});
            std::sort(seen.begin(), seen.end());
            // After sorting, std::unique returns end only when no two neighbours are equal, so the
            // ten positions are all distinct.
            EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
            // The walk turns one way all round: counter-clockwise for 0.
            double turned = 0;
            for (int i = 1; i < 10; ++i) {
                double d = ScreenAngle(engine.sndPos[i]) - ScreenAngle(engine.sndPos[i - 1]);
                // std::remainder maps the difference into [-pi, pi], so crossing atan2's seam at
                // pi counts as a small step. For example, 170 to -170 degrees gives +20, not -340.
                d = std::remainder(d, 2 * M_PI);
                EXPECT_EQ(d > 0, scandir == 0) << "step " << i;
                turned += d;
            }
            // The walk sums to less than a full turn, so it never passes its own start while going
            // round.
            EXPECT_LT(std::fabs(turned), 2 * M_PI);
            // The first and the last tube flank the starting corner.
            const double a0 = ScreenAngle(engine.sndPos[0]), a9 = ScreenAngle(engine.sndPos[9]);
            const double ac = ScreenAngle(corner[startpos]);
            // For startpos 0, scandir 0: the corner is at -135 degrees, and tube 0 (3276, 32767)
            // lies at about -128.7, which is past the corner in the walk's direction. Tube 9 (0,
            // 21844) lies at about -161.6, before it. Both must be within 45 degrees.
            EXPECT_EQ(std::remainder(a0 - ac, 2 * M_PI) > 0, scandir == 0);
            EXPECT_EQ(std::remainder(a9 - ac, 2 * M_PI) < 0, scandir == 0);
            EXPECT_LT(std::fabs(std::remainder(a0 - ac, 2 * M_PI)), M_PI / 4);
            EXPECT_LT(std::fabs(std::remainder(a9 - ac, 2 * M_PI)), M_PI / 4);
        }
    }
}

TEST(TubeNumbering, ThreeByTwoFromBottomLeftCounterClockwise)
{
    const IRTUBEGEOMETRY g = SmallFrame(0);
    ASSERT_EQ(HID_CalcIRTubSnderLogicPosNew(0, 0, 0, &g), 0);
    const IRPOS *p = g_cBaseInfo[0].sndPos;
    // Logical positions are the millimetre value over the maximum times 32767, truncated. For
    // example, 90/100 gives 29490.3, which becomes 29490, and 40/60 gives 21844.67, which becomes
    // 21844. The bottom edge sits at y 32767 because y grows downwards.
    const int x10 = 3276, x50 = 16383, x90 = 29490, y20 = 10922, y40 = 21844;
    const std::vector<std::pair<int, int>> expected = {
        {x10, 32767}, {x50, 32767}, {x90, 32767}, // bottom, left to right
        {32767, y40}, {32767, y20},               // right, bottom to top
        {x90, 0},     {x50, 0},     {x10, 0},     // top, right to left
        {0, y20},     {0, y40},                   // left, top to bottom
    };
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(p[i].x, expected[static_cast<size_t>(i)].first) << i;
        EXPECT_EQ(p[i].y, expected[static_cast<size_t>(i)].second) << i;
    }
}

TEST(TubeNumbering, LogicalPositionsAndArgumentsOutsideTheTable)
{
    // A zero, negative or NaN maximum gives 0. A position below 0 or NaN gives 0, and one at or
    // past the maximum, infinity included, gives 32767.
    const struct {
        double p, max;
        int logic;
    } cases[] = {
        {0, 100, 0}, {100, 100, 32767}, {50, 100, 16383},       {1, 3, 10922},
        {5, 0, 0},   {-4, 100, 0},      {400, 100, 32767},      {NAN, 100, 0},
        {5, NAN, 0}, {5, -100, 0},      {INFINITY, 100, 32767},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IR_LogicPos(c.p, c.max), c.logic) << c.p << "/" << c.max;
    // Each call differs from an accepted set of arguments in one place (4 first, 2 second, 4 last)
    // and is answered with -1.
    EXPECT_EQ(IR_TubeEdgeStart(4, 0, 3, 2, 0), -1);
    EXPECT_EQ(IR_TubeEdgeStart(0, 2, 3, 2, 0), -1);
    EXPECT_EQ(IR_TubeEdgeStart(0, 0, 3, 2, 4), -1);
    const IRTUBEGEOMETRY g = SmallFrame(0);
    // Refused: start corner 4, and slot 8, one past the slots 0..7 the other tests use.
    EXPECT_EQ(HID_CalcIRTubSnderLogicPosNew(0, 4, 0, &g), -1);
    EXPECT_EQ(HID_CalcIRTubSnderLogicPosNew(8, 0, 0, &g), -1);
    IRTUBEGEOMETRY huge = g;
    huge.tbsndnum = 600; // 1200 senders: beyond the engine's table
    EXPECT_EQ(HID_CalcIRTubSnderLogicPosNew(0, 0, 0, &huge), -1);
}

TEST(TubeSummary, CountsPcbTypeAndRefusals)
{
    // Builds a 60-byte tube summary. It holds four 16-bit little-endian counts at bytes 0..7, in
    // the order bottom/top senders, right/left senders, bottom/top receivers, right/left
    // receivers. Bytes 9, 10 and 11 carry pcbtype, start corner and direction, and byte 8 stays 0.
    auto block = [](int tbs, int rls, int tbr, int rlr, int pcbtype, int startpos, int scandir) {
        std::vector<uint8_t> d(60, 0);
        const int v[4] = {tbs, rls, tbr, rlr};
        for (int i = 0; i < 4; ++i) {
            d[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(v[i]);
            d[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>(v[i] >> 8);
        }
        d[9] = static_cast<uint8_t>(pcbtype);
        d[10] = static_cast<uint8_t>(startpos);
        d[11] = static_cast<uint8_t>(scandir);
        return d;
    };
    const struct {
        const char *name;
        std::vector<uint8_t> d;
        bool fits;
        int pcbtype;
    } cases[] = {
        {"four edges", block(300, 200, 27, 18, 3, 0, 0), true, 3},
        {"two edges: pcbtype 1 whatever d9 says", block(300, 0, 27, 0, 3, 1, 1), true, 1},
        {"too many receivers", block(300, 200, 40, 10, 0, 0, 0), false, 0},
        {"too many senders", block(400, 200, 27, 18, 0, 0, 0), false, 0},
        {"no receivers on top and bottom", block(300, 200, 0, 18, 0, 0, 0), false, 0},
        {"corner 4", block(300, 200, 27, 18, 0, 4, 0), false, 0},
        {"direction 2", block(300, 200, 27, 18, 0, 0, 2), false, 0},
    };
    for (const auto &c : cases) {
        IRTUBESUMMARY s{};
        EXPECT_EQ(IR_UnpackTubeSummary(c.d.data(), &s), c.fits) << c.name;
        // pcbtype is compared only for accepted blocks; a refusal leaves nothing to check.
        if (c.fits) {
            EXPECT_EQ(s.pcbtype, c.pcbtype) << c.name;
        }
    }
}

// ---- from a board's flash --------------------------------------------------

class TubeFlash : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the device list and both IR slots, then connects the board so the pool gives
        // kComNo sequence 0.
        HID_ResetDevList();
        ResetIRSlot(0);
        ResetIRSlot(1);
        ASSERT_EQ(h.connect(PipelineBoard(boards::kMultiIrBulkFrame, kComNo), false), 0);
        ASSERT_EQ(g_cPool.GetSeq(kComNo), 0);
    }
    void TearDown() override
    {
        // The device is closed before the slots are reset, so nothing reads into a slot after it
        // is cleared.
        device.CloseHID();
        ResetIRSlot(0);
        ResetIRSlot(1);
    }
    // A frame whose flash describes the geometry; the device opened on it.
    BulkIrFrame &plug(const SynthGeometry &g)
    {
        // Replacing the unique_ptr destroys any frame plugged earlier in the same test. OpenHID
        // must return a positive value for the device to be usable.
        frame = std::make_unique<BulkIrFrame>(hid, usb, boards::kMultiIrBulkFrame, 0, 1, 4, g);
        EXPECT_GT(device.OpenHID(frame->board().path().c_str()), 0);
        return *frame;
    }
    // The receiver list answered with these replies instead.
    void answerReceiverList(const std::vector<FakeHidBoard::Report> &replies)
    {
        // Requests 02 F2 for any block but 0x62 are answered from the fake flash as 02 F3, the
        // block number, two zero bytes and the block data, padded to 64 bytes. The receiver list,
        // block 0x62, gets the given replies in order.
        frame->board().on(0x02, 0xF2, [replies](FakeHidBoard &b, const FakeHidBoard::Report &q) {
            if (q[2] != 0x62) {
                FakeHidBoard::Report r = {0x02, 0xF3, q[2], 0x00, 0x00};
                const std::vector<uint8_t> block = b.flashBlock(q[2]);
                r.insert(r.end(), block.begin(), block.end());
                r.resize(64);
                b.send(r);
                return;
            }
            for (const FakeHidBoard::Report &r : replies)
                b.send(r);
        });
    }

    PipelineHarness h;
    platform::InProcessHid hid;
    platform::FakeUsbBulk usb;
    platform::ScopedService<platform::UsbBulkService> usbInstalled{&usb};
    std::unique_ptr<BulkIrFrame> frame;
    HIDDevice device;
};

TEST_F(TubeFlash, TheFlashTablesAreTheSyntheticFramesOwn)
{
    // Same geometry two ways: read from the board into slot 0, loaded
    // directly into slot 1.
    const SynthGeometry g = MakeFanFrame(1000, 600, 10, 40, 76);
    plug(g);
    int pcbtype = -1;
    // Reads the flash into slot 0; this fan frame reports pcbtype 0.
    ASSERT_EQ(HID_GetFlashIRTubConfigInfo(&device, kComNo, &pcbtype), 0);
    EXPECT_EQ(pcbtype, 0);
    // The same geometry loaded straight into slot 1 gives the reference table.
    frame->frame().LoadInto(g_cBaseInfo[1]);
    const CBaseInfo &read = g_cBaseInfo[0], &direct = g_cBaseInfo[1];
    ASSERT_EQ(read.nSndTotal, direct.nSndTotal);
    ASSERT_EQ(read.nRcvTotal, direct.nRcvTotal);
    for (int s = 0; s < read.nSndTotal; ++s) {
        // Positions may differ by one logical unit between the two paths, but each receiver's
        // sender window (nSndFrom, nSndTo) must match exactly.
        EXPECT_NEAR(read.sndPos[s].x, direct.sndPos[s].x, 1) << "sender " << s;
        EXPECT_NEAR(read.sndPos[s].y, direct.sndPos[s].y, 1) << "sender " << s;
    }
    for (int k = 0; k < read.nRcvTotal; ++k) {
        EXPECT_NEAR(read.rcv[k].x, direct.rcv[k].x, 1) << "receiver " << k;
        EXPECT_NEAR(read.rcv[k].y, direct.rcv[k].y, 1) << "receiver " << k;
        EXPECT_EQ(read.rcv[k].nSndFrom, direct.rcv[k].nSndFrom) << k;
        EXPECT_EQ(read.rcv[k].nSndTo, direct.rcv[k].nSndTo) << k;
    }
    // The engine takes the table as it takes the synthetic one.
    EXPECT_EQ(g_cBaseInfo[0].FinishSet(0), 1);
    EXPECT_EQ(g_cBaseInfo[0].GetBulkPackNum(), frame->frame().PacketCount());
}

TEST_F(TubeFlash, ATwoEdgeFrameGetsItsReceiversOnTheBottomAndTop)
{
    // Tubes only on the bottom and top, with empty lists for the right and left, so the flash
    // describes a two-edge frame and pcbtype comes back as 1.
    const SynthGeometry g = MakeRectFrame(1000, 600, EvenPositions(50, 10, 20), {}, EvenPositions(10, 50, 100), {}, 60);
    plug(g);
    int pcbtype = -1;
    ASSERT_EQ(HID_GetFlashIRTubConfigInfo(&device, kComNo, &pcbtype), 0);
    EXPECT_EQ(pcbtype, 1);
    const CBaseInfo &e = g_cBaseInfo[0];
    ASSERT_EQ(e.nRcvTotal, 20);
    // The top receivers' groups cycle 2, 1, 0, 3, where the bottom ones cycle 0, 1, 2, 3. For
    // example, k 10 is group 2, k 13 group 3 and k 14 group 2 again.
    const int groupsTop[4] = {2, 1, 0, 3};
    for (int k = 0; k < 20; ++k) {
        const bool bottom = k < 10;
        EXPECT_EQ(e.rcv[k].y, bottom ? 32767 : 0) << k;
        EXPECT_EQ(e.rcv[k].nSide, bottom ? IR_EDGE_BOTTOM : IR_EDGE_TOP) << k;
        EXPECT_EQ(e.rcv[k].nGrp, bottom ? k % 4 : groupsTop[(k - 10) % 4]) << k;
        EXPECT_NEAR(e.rcv[k].x, IR_LogicPos(g.receivers[static_cast<size_t>(k)].pos.x, 1000), 1) << k;
    }
}

TEST_F(TubeFlash, BoardSuppliedReceiverRecordsAreChecked)
{
    const SynthGeometry g = MakeFanFrame(1000, 600, 10, 40, 76);
    const int n = static_cast<int>(g.receivers.size());
    const int senders = static_cast<int>(g.senders.size());
    // Each receiver-list reply carries four records, so the last reply holds exactly receivers
    // n-4..n-1.
    ASSERT_EQ(n % 4, 0);
    const std::vector<FakeHidBoard::Report> all = ReceiverListReplies(g);
    std::vector<RcvRecord> recs;
    for (int k = 0; k < n; ++k) {
        const SynthReceiver &r = g.receivers[static_cast<size_t>(k)];
        recs.push_back({k, float(r.pos.x), float(r.pos.y), r.sndFrom, r.sndTo});
    }
    // Inclusive on both ends: records(n - 4, n - 1) is four records.
    auto records = [&](int from, int to) { return std::vector<RcvRecord>(recs.begin() + from, recs.begin() + to + 1); };
    // The list with the last receiver's record changed.
    auto lastWith = [&](RcvRecord changed) {
        std::vector<FakeHidBoard::Report> v(all.begin(), all.end() - 1);
        std::vector<RcvRecord> four = records(n - 4, n - 1);
        four.back() = changed;
        v.push_back(ReceiverListReply(n - 4, n - 1, four));
        return v;
    };
    const RcvRecord lastRec = recs.back();
    // beyond uses id n, one past the last receiver. badWindow ends at index senders, one past the
    // last sender. reversed starts after its own end. seesSixteen spans 10..25, an accepted
    // window.
    RcvRecord beyond = lastRec, badWindow = lastRec, reversed = lastRec, seesSixteen = lastRec;
    beyond.id = n;
    badWindow.submax = senders;
    reversed.submin = lastRec.submax + 1;
    seesSixteen.submin = 10;
    seesSixteen.submax = 25;
    // Six records announced: only the four in the report count, and the
    // list goes on with the next report.
    std::vector<FakeHidBoard::Report> sixAnnounced(all.begin(), all.end() - 2);
    sixAnnounced.push_back(ReceiverListReply(n - 8, n - 3, records(n - 8, n - 5)));
    sixAnnounced.push_back(ReceiverListReply(n - 4, n - 1, records(n - 4, n - 1)));
    std::vector<FakeHidBoard::Report> withNoise = all;
    // A report with id 05 placed between the list replies must be skipped without ending the list.
    withNoise.insert(withNoise.begin() + 2, FakeHidBoard::Report{0x05, 0x08, 0x01, 0x08, 0x08, 0x08});
    const struct {
        const char *name;
        std::vector<FakeHidBoard::Report> replies;
        int result;
    } cases[] = {
        {"whole list", all, 0},
        {"another report in between", withNoise, 0},
        {"six records announced", sixAnnounced, 0},
        {"receiver id beyond the frame", lastWith(beyond), 1},
        {"sender beyond the frame", lastWith(badWindow), 1},
        {"first sender after the last", lastWith(reversed), 1},
        {"submin 10, submax 25", lastWith(seesSixteen), 0},
        {"last receiver never sent", std::vector<FakeHidBoard::Report>(all.begin(), all.end() - 1), 1},
    };
    plug(g);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answerReceiverList(c.replies);
        const int64_t before = h.clock.monotonicMs();
        EXPECT_EQ(HID_GetFlashIRTubConfigInfo(&device, kComNo, nullptr), c.result);
        // A list that never completes is given up after the bound.
        EXPECT_LE(h.clock.monotonicMs() - before, IR_RCV_LIST_WAIT_MS + 1000);
        // Drains reports left from the case so the next case starts from an empty read queue.
        unsigned char drain[64];
        while (device.ReadHID(drain, 64) > 0) {
        }
    }
    // The receiver of submin 10 and submax 25 sees 16 senders.
    answerReceiverList(lastWith(seesSixteen));
    ASSERT_EQ(HID_GetFlashIRTubConfigInfo(&device, kComNo, nullptr), 0);
    // 25 - 10 + 1 = 16 senders in the inclusive window.
    EXPECT_EQ(g_cBaseInfo[0].rcv[n - 1].nSndNum, 16);
}

TEST_F(TubeFlash, ABlockThatFailsEndsWithOneAndBadArgumentsWithMinusOne)
{
    plug(MakeFanFrame(1000, 600, 10, 40, 76));
    // A null device and a COM number outside the pool are refused with -1 before any block is
    // requested.
    EXPECT_EQ(HID_GetFlashIRTubConfigInfo(nullptr, kComNo, nullptr), -1);
    EXPECT_EQ(HID_GetFlashIRTubConfigInfo(&device, 602, nullptr), -1);  // not in the pool
    frame->board().setFlashBlock(0x60, std::vector<uint8_t>(60, 0xFF)); // erased: 65535 tubes
    EXPECT_EQ(HID_GetFlashIRTubConfigInfo(&device, kComNo, nullptr), 1);
    // With 02 F2 requests unanswered, the block read fails and the call returns 1, not -1.
    frame->board().silence(0x02, 0xF2);
    EXPECT_EQ(HID_GetFlashIRTubConfigInfo(&device, kComNo, nullptr), 1);
    float x[IR_MAX_RCV], y[IR_MAX_RCV];
    IRRCVENTRY e[IR_MAX_RCV];
    // Slots -1 and 8 and a null device are argument errors.
    EXPECT_EQ(HID_GetFlashIRTubRcverConfigInfo(&device, -1, x, y, e), -1);
    EXPECT_EQ(HID_GetFlashIRTubRcverConfigInfo(&device, 8, x, y, e), -1);
    EXPECT_EQ(HID_GetFlashIRTubRcverConfigInfo(nullptr, 0, x, y, e), -1);
}

// ---- from a PCB design -----------------------------------------------------

class TubeDesign : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetIRSlot(0);
        ResetIRSlot(1);
        // Each test starts with both slots cleared and the example PCB registered.
        pcbtest::RegisterExamplePcb();
    }
    void TearDown() override
    {
        ResetIRSlot(0);
        ResetIRSlot(1);
    }
};

TEST_F(TubeDesign, TheDesignTablesAreTheSyntheticFramesOwn)
{
    for (int pcbmode : {0, 1}) {
        SCOPED_TRACE(pcbmode);
        std::unique_ptr<PCBDESIGNINFO> d = pcbtest::ExampleDesign(pcbmode, 0);
        // The design is stored under a name and read back into a fresh record; GetParam returns 1
        // when it finds the name.
        g_cPcbDesign.AddDesign("IRBULKTEST", *d);
        std::unique_ptr<PCBDESIGNINFO> out(new PCBDESIGNINFO());
        ASSERT_EQ(g_cPcbDesign.GetParam("IRBULKTEST", out.get()), 1);
        // Slot 0 is filled from the design record. The synthetic frame built from the same record
        // goes into slot 1, and here positions and ranges must agree exactly.
        ASSERT_EQ(HID_GetIRTubConfigInfoFromPcbdesign(out.get(), 0), 0);
        SyntheticIRFrame synth(GeometryOfDesign(*out));
        synth.LoadInto(g_cBaseInfo[1]);
        const CBaseInfo &a = g_cBaseInfo[0], &b = g_cBaseInfo[1];
        ASSERT_EQ(a.nRcvTotal, b.nRcvTotal);
        ASSERT_EQ(a.nSndTotal, b.nSndTotal);
        for (int s = 0; s < a.nSndTotal; ++s) {
            EXPECT_EQ(a.sndPos[s].x, b.sndPos[s].x) << s;
            EXPECT_EQ(a.sndPos[s].y, b.sndPos[s].y) << s;
        }
        for (int k = 0; k < a.nRcvTotal; ++k) {
            EXPECT_EQ(a.rcv[k].x, b.rcv[k].x) << k;
            EXPECT_EQ(a.rcv[k].y, b.rcv[k].y) << k;
            EXPECT_EQ(a.rcv[k].nRangeAFrom, b.rcv[k].nRangeAFrom) << k;
            EXPECT_EQ(a.rcv[k].nRangeBTo, b.rcv[k].nRangeBTo) << k;
            // The engine's side for each receiver is the design's own rcvInfo side.
            EXPECT_EQ(a.rcv[k].nSide, out->rcvInfo[k].side) << k;
        }
        EXPECT_EQ(g_cBaseInfo[0].FinishSet(0), 1);
        EXPECT_EQ(g_cBaseInfo[0].GetBulkPackNum(), synth.PacketCount());
        // First tubes as the record carries them.
        const int T = out->tbsndnum, R = out->rlsndnum;
        EXPECT_FLOAT_EQ(a.offsetfirst[0], float(out->sndX[0]));
        EXPECT_FLOAT_EQ(a.offsetfirst[1], float(out->sndY[T]));
        EXPECT_FLOAT_EQ(a.offsetfirst[2], float(out->maxx - out->sndX[T + R]));
        EXPECT_FLOAT_EQ(a.offsetfirst[3], float(out->maxy - out->sndY[2 * T + R]));
    }
}

TEST_F(TubeDesign, NullDesignSlotsOutsideZeroToSevenAndOversizedDesignsAreRefused)
{
    std::unique_ptr<PCBDESIGNINFO> d = pcbtest::ExampleDesign(0, 0);
    std::unique_ptr<PCBDESIGNINFO> out(new PCBDESIGNINFO());
    g_cPcbDesign.AddDesign("IRBULKTEST", *d);
    ASSERT_EQ(g_cPcbDesign.GetParam("IRBULKTEST", out.get()), 1);
    // A null record, slot 8 and slot -1 are refused with -1.
    EXPECT_EQ(HID_GetIRTubConfigInfoFromPcbdesign(nullptr, 0), -1);
    EXPECT_EQ(HID_GetIRTubConfigInfoFromPcbdesign(out.get(), 8), -1);
    EXPECT_EQ(HID_GetIRTubConfigInfoFromPcbdesign(out.get(), -1), -1);
    out->tbsndnum = 700; // an uninitialised or foreign record
    EXPECT_EQ(HID_GetIRTubConfigInfoFromPcbdesign(out.get(), 0), -1);
    // The refused design writes nothing: slot 0 keeps the zero sender count ResetIRSlot left.
    EXPECT_EQ(g_cBaseInfo[0].nSndTotal, 0);
}

} // namespace
