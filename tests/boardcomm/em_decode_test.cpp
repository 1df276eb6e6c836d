/*
 * Tests the pen-report decoder EMCOM_PressXYPos and the angle helper EM_CalcAngle against
 * hand-built frames. Payload fields are written as little-endian 16-bit values and wrapped by the
 * serial board's frame helper. Decoded points and pen-tray keys go to a recording sink installed
 * in SetUp instead of the pipeline. SetUp and TearDown reset the per-board pen state so brush and
 * dual-pen state never carries from one test to the next. Each test checks the decoder's return
 * code, which names the pen type or packet kind, together with what the sink recorded.
 */
#include <gtest/gtest.h>

#include <vector>

#include "boardcomm/device_requests.h"
#include "boardcomm/em_board.h"
#include "boardcomm/hid_report_parse.h"
#include "support/em_serial_board.h"
#include "support/fake_clock.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One pen-tray call as the sink saw it: board number, the slot the decoder derived and the raw key
// bits.
struct Tray {
    int comNo, slot, bits;
};
// Filled only by the sink callbacks; SetUp clears both, and tests clear them again between cases.
std::vector<CURSORDATA> g_cursors;
std::vector<Tray> g_trays;

void RecordCursor(CURSORDATA d)
{
    g_cursors.push_back(d);
}
void RecordTray(int comNo, int slot, int bits)
{
    g_trays.push_back({comNo, slot, bits});
}
// Handed to HID_SetReportSink, so cursor records land in g_cursors and tray keys in g_trays.
const HidReportSink kRecorder = {&RecordCursor, &RecordTray};

// Low byte first: 1234 (0x04D2) appends D2 then 04. Bits above 16 are dropped by the casts.
void Put16(Bytes &b, int v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// A serial frame: 7E, length, 00, FA, command, payload, CE.
Bytes Frame(int command, const Bytes &payload)
{
    return tavimo::test::EmSerialBoard::Frame(command, payload);
}

// A single-pen frame: x, y and the coil frequency, six payload bytes in all.
Bytes Pen(int command, int x, int y, int f)
{
    Bytes p;
    Put16(p, x);
    Put16(p, y);
    Put16(p, f);
    return Frame(command, p);
}

// A two-coil frame: both positions, each followed by its frequency, twelve payload bytes.
Bytes Two(int command, int x1, int y1, int f1, int x2, int y2, int f2)
{
    Bytes p;
    for (int v : {x1, y1, f1, x2, y2, f2})
        Put16(p, v);
    return Frame(command, p);
}

// A dual-pen frame for command 0x41: each pen's x, y and one status byte, then the tray byte,
// eleven payload bytes.
Bytes Dual(int x1, int y1, int s1, int x2, int y2, int s2, int tray = 0)
{
    Bytes p;
    Put16(p, x1);
    Put16(p, y1);
    p.push_back(static_cast<unsigned char>(s1));
    Put16(p, x2);
    Put16(p, y2);
    p.push_back(static_cast<unsigned char>(s2));
    p.push_back(static_cast<unsigned char>(tray));
    return Frame(0x41, p);
}

// Disjoint windows, 100 wide, so each frequency names one pair.
FREQINFO Windows()
{
    // Value-initialised, so any field that is not in the table below stays zero.
    FREQINFO w{};
    // Pairs are MIN then MAX, each 100 wide, and no two overlap, so base+50 lies in exactly one
    // window.
    const int base[24] = {1000, 1100, 2000, 2100, 3000, 3100, 4000, 4100, 5000, 5100, 6000, 6100,
                          7000, 7100, 8000, 8100, 9000, 9100, 9200, 9300, 9400, 9500, 9600, 9700};
    // The order must match base: pen-up, pen-down, right, reserved, eraser, three brush windows,
    // then the four pen-2 windows.
    int *slots[24] = {&w.nFREQ_PENUP_MIN,     &w.nFREQ_PENUP_MAX,     &w.nFREQ_PENDOWN_MIN,   &w.nFREQ_PENDOWN_MAX,
                      &w.nFREQ_PENRIGHT_MIN,  &w.nFREQ_PENRIGHT_MAX,  &w.nFREQ_RESERVED_MIN,  &w.nFREQ_RESERVED_MAX,
                      &w.nFREQ_ERASER_MIN,    &w.nFREQ_ERASER_MAX,    &w.nFREQ_PAIBIL_MIN,    &w.nFREQ_PAIBIL_MAX,
                      &w.nFREQ_PAIBIH_MIN,    &w.nFREQ_PAIBIH_MAX,    &w.nFREQ_PAIBIUP_MIN,   &w.nFREQ_PAIBIUP_MAX,
                      &w.nFREQ_PENUP_MIN2,    &w.nFREQ_PENUP_MAX2,    &w.nFREQ_PENDOWN_MIN2,  &w.nFREQ_PENDOWN_MAX2,
                      &w.nFREQ_PENRIGHT_MIN2, &w.nFREQ_PENRIGHT_MAX2, &w.nFREQ_RESERVED_MIN2, &w.nFREQ_RESERVED_MAX2};
    for (int i = 0; i < 24; ++i)
        *slots[i] = base[i];
    return w;
}

// Each constant is its window's midpoint, e.g. kPenUp 1050 in 1000..1100.
constexpr int kPenUp = 1050, kPenDown = 2050, kRight = 3050, kReserved = 4050, kEraser = 5050;
constexpr int kBrushLow = 6050, kBrushHigh = 7050, kBrushLift = 8050;
// The pen-2 midpoints: 9050 in 9000..9100, 9250 in 9200..9300, and so on.
constexpr int kPen2Up = 9050, kPen2Down = 9250, kPen2Right = 9450, kPen2Reserved = 9650;

class EMDecode : public ::testing::Test {
protected:
    void SetUp() override
    {
        HID_SetReportSink(&kRecorder);
        EM_ResetPenStates();
        g_cursors.clear();
        g_trays.clear();
    }
    void TearDown() override
    {
        HID_SetReportSink(nullptr);
        EM_ResetPenStates();
    }
    // Board 5 with board type 1 unless a test says otherwise; HID tests pass 601.
    int decode(const Bytes &b, int comNo = 5, int boardType = 1)
    {
        return EMCOM_PressXYPos(comNo, b.data(), static_cast<int>(b.size()), &windows, boardType);
    }
    // A copy per test, so a test may widen a window without touching the others.
    FREQINFO windows = Windows();
    // The brush guard's timing follows this clock, which the tests move by hand.
    tavimo::test::FakeClock clock;
};

TEST_F(EMDecode, SinglePenFrequenciesPickTheirPenType)
{
    // Commands 0x11, 0x31 feed pen 1 and 0x91, 0x32 pen 2; a frequency outside every window (1999)
    // yields type 0 and no record.
    struct Case {
        int command, f, penId, type;
    } cases[] = {
        {0x11, kPenUp, 1, 3},        {0x11, kPenDown, 1, 1}, {0x31, kRight, 1, 4},    {0x31, kReserved, 1, 5},
        {0x11, kEraser, 1, 6},       {0x91, kPen2Up, 2, 3},  {0x32, kPen2Down, 2, 1}, {0x91, kPen2Right, 2, 4},
        {0x32, kPen2Reserved, 2, 5}, {0x11, 1999, 0, 0},     {0x91, kPenDown, 0, 0}, // pen 1's band on pen 2 is no band
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.command << std::dec << " f=" << c.f);
        g_cursors.clear();
        EXPECT_EQ(decode(Pen(c.command, 1234, 4321, c.f)), c.type);
        if (c.type == 0) {
            EXPECT_TRUE(g_cursors.empty());
            continue;
        }
        ASSERT_EQ(g_cursors.size(), 1u);
        const CURSORDATA &d = g_cursors[0];
        EXPECT_EQ(d.comNo, 5);
        EXPECT_EQ(d.penID, c.penId);
        EXPECT_EQ(d.penType, c.type);
        EXPECT_EQ(d.Xpos, 1234);
        EXPECT_EQ(d.Ypos, 4321);
        EXPECT_EQ(d.parm1, c.f);
        // Every single-pen report here carries parm2 = 1 and the frequency in parm1.
        EXPECT_EQ(d.parm2, 1);
    }
}

TEST_F(EMDecode, OverlappingWindowsTakeTheFirstPairInOrder)
{
    // Pen-up becomes 1000..2050, so 2050 lies in both pen-up and pen-down; result 3 shows the
    // earlier pair wins.
    windows.nFREQ_PENUP_MAX = 2050; // pen-up now reaches into pen-down
    EXPECT_EQ(decode(Pen(0x11, 1, 1, 2050)), 3);
}

TEST_F(EMDecode, FramesThatAreBrokenOrTooShortReportNothing)
{
    // Each broken copy changes one byte of this valid frame.
    const Bytes good = Pen(0x11, 10, 20, kPenDown);
    Bytes wrongHead = good;
    wrongHead[0] = 0x80; // a HID head from a serial board
    Bytes noFA = good;
    noFA[3] = 0x7A;
    Bytes endMissing = good;
    endMissing.back() = 0x00;
    // A heartbeat-sized frame carrying the pen command: its position and
    // frequency would be read from bytes past the end byte.
    const Bytes shortPen = {0x7E, 0x04, 0x00, 0xFA, 0x11, 0xCE};
    // The end byte early in the buffer, stale pen bytes after it.
    Bytes staleTail = {0x7E, 0x04, 0x00, 0xFA, 0x11, 0xCE, 10, 0, 20, 0, 0x02, 0x08};
    // Only a head and an end byte.
    const Bytes tiny = {0x7E, 0xCE};
    for (const Bytes *b :
         std::initializer_list<const Bytes *>{&wrongHead, &noFA, &endMissing, &shortPen, &staleTail, &tiny}) {
        EXPECT_EQ(decode(*b), 0);
    }
    EXPECT_TRUE(g_cursors.empty());
    // A null buffer, null windows or a zero length each yield 0.
    EXPECT_EQ(EMCOM_PressXYPos(5, nullptr, 12, &windows, 1), 0);
    EXPECT_EQ(EMCOM_PressXYPos(5, good.data(), 12, nullptr, 1), 0);
    EXPECT_EQ(EMCOM_PressXYPos(5, good.data(), 0, &windows, 1), 0);
}

TEST_F(EMDecode, HidReportsAreFramedByTheirLengthByteInsideThePadding)
{
    // A HID head padded with zeros to 64 bytes: the length byte, not the buffer size, marks where
    // the frame ends.
    Bytes report = Pen(0x11, 10, 20, kPenDown);
    report[0] = 0x80;
    report.resize(64, 0);
    EXPECT_EQ(decode(report, 601), 1);
    Bytes anyHead = Pen(0x11, 10, 20, kPenDown);
    // Head 0xFE is taken on both board 601 and board 5, while the serial head 7E on board 601 is
    // refused.
    anyHead[0] = 0xFE;
    EXPECT_EQ(decode(anyHead, 601), 1);
    EXPECT_EQ(decode(anyHead, 5), 1);
    const Bytes serialHead = Pen(0x11, 10, 20, kPenDown);
    EXPECT_EQ(decode(serialHead, 601), 0);
}

TEST_F(EMDecode, HeartbeatAndUnknownCommands)
{
    // Command 0x52 with no payload is a heartbeat and returns 10; unknown 0x77 returns 0 and
    // records nothing.
    EXPECT_EQ(decode(Frame(0x52, {})), 10);
    EXPECT_EQ(decode(Frame(0x77, {1, 2})), 0);
    EXPECT_TRUE(g_cursors.empty());
}

TEST_F(EMDecode, TwoCoilsCloseTogetherAreABrushUntilLifted)
{
    // Ordinary board: positions 200 apart (within 260) with low and high coils.
    EXPECT_EQ(decode(Two(0x33, 1000, 1000, kBrushLow, 1100, 1100, kBrushHigh)), 11);
    ASSERT_EQ(g_cursors.size(), 1u);
    EXPECT_EQ(g_cursors[0].penType, 11);
    // The brush is reported at the midpoint: (1000+1100)/2 = 1050 on each axis, with the angle of
    // dx = dy = 100.
    EXPECT_EQ(g_cursors[0].Xpos, 1050);
    EXPECT_EQ(g_cursors[0].Ypos, 1050);
    EXPECT_EQ(g_cursors[0].parm1, EM_CalcAngle(100, 100));
    EXPECT_EQ(g_cursors[0].parm3, kBrushLow);
    EXPECT_EQ(g_cursors[0].parm4, kBrushHigh);

    // Within 1000 ms a pen-1 report is refused; a heartbeat is not.
    clock.advance(1000);
    // At exactly 1000 ms the guard still holds, and -1 marks the refused report.
    EXPECT_EQ(decode(Pen(0x11, 5, 5, kPenDown)), -1);
    EXPECT_EQ(decode(Frame(0x52, {})), 10);

    // The lift carries the last direction and both frequencies.
    g_cursors.clear();
    // The first frequency lies in the brush-lift window; parm1 keeps the earlier angle though
    // these positions give dx 0, dy 100.
    EXPECT_EQ(decode(Two(0x33, 1000, 1000, kBrushLift, 1000, 1100, 0)), 13);
    ASSERT_EQ(g_cursors.size(), 1u);
    EXPECT_EQ(g_cursors[0].penType, 13);
    EXPECT_EQ(g_cursors[0].parm1, EM_CalcAngle(100, 100));
    EXPECT_EQ(g_cursors[0].parm3, kBrushLift);
    EXPECT_EQ(g_cursors[0].parm4, 0);

    // After 1000 ms the guard is off again.
    clock.advance(1001);
    // 2001 ms after the brush began, the pen-1 report decodes again.
    EXPECT_EQ(decode(Pen(0x11, 5, 5, kPenDown)), 1);
}

TEST_F(EMDecode, BrushDistanceLimitDependsOnTheBoard)
{
    struct Case {
        int boardType;
        int result;
    } cases[] = {{1, 0}, {11, 11}, {12, 11}};
    // A global, so it is cleared again after the loop.
    g_com_nMultiCalibrate = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.boardType);
        // Reset per case so the brush state from one case cannot refuse the next.
        EM_ResetPenStates();
        // 300 apart on x; the composite's position transform is held off by
        // the multi-board calibration so the raw distance decides.
        EXPECT_EQ(decode(Two(0x33, 1000, 1000, kBrushLow, 1300, 1000, kBrushHigh), 7, c.boardType), c.result);
    }
    g_com_nMultiCalibrate = 0;
}

TEST_F(EMDecode, FarApartPositionsAreTwoPens)
{
    // Pen 1 down and pen 2 down far apart: pen 1 first, then pen 2.
    EXPECT_EQ(decode(Two(0x92, 100, 100, kPenDown, 5000, 5000, kPen2Down)), 1);
    ASSERT_EQ(g_cursors.size(), 2u);
    EXPECT_EQ(g_cursors[0].penID, 1);
    EXPECT_EQ(g_cursors[0].penType, 1);
    EXPECT_EQ(g_cursors[1].penID, 2);
    EXPECT_EQ(g_cursors[1].penType, 1);
    EXPECT_EQ(g_cursors[1].Xpos, 5000);

    // State 1 now: close positions are no brush any more.
    g_cursors.clear();
    // After the two-pen report, positions only 50 apart still decode as two pens, each with the
    // right button (type 4).
    EXPECT_EQ(decode(Two(0x33, 100, 100, kRight, 150, 150, kPen2Right)), 4);
    ASSERT_EQ(g_cursors.size(), 2u);
    EXPECT_EQ(g_cursors[0].penType, 4);
    EXPECT_EQ(g_cursors[1].penType, 4);
}

TEST_F(EMDecode, BrushStateIsKeptPerBoard)
{
    // Board 5 enters the brush state; board 6 keeps its own state.
    EXPECT_EQ(decode(Two(0x33, 1000, 1000, kBrushLow, 1100, 1100, kBrushHigh), 5), 11);
    // Another board's pen is not refused by the first board's brush.
    EXPECT_EQ(decode(Pen(0x11, 5, 5, kPenDown), 6), 1);
    EXPECT_EQ(decode(Pen(0x11, 5, 5, kPenDown), 5), -1);
}

TEST_F(EMDecode, PenTrayAndPenOnePosition)
{
    struct Case {
        int bits, slot;
    } cases[] = {{0x01, 4}, {0x03, 4}, {0x02, 3}, {0x04, 2}, {0x08, 1}, {0x10, 0}};
    for (const Case &c : cases) {
        g_trays.clear();
        EXPECT_EQ(decode(Frame(0x13, {0, 0, 0, 0, static_cast<unsigned char>(c.bits), 0})), 0);
        ASSERT_EQ(g_trays.size(), 1u);
        EXPECT_EQ(g_trays[0].slot, c.slot) << c.bits;
        EXPECT_EQ(g_trays[0].bits, c.bits);
    }
    // A nonzero position (x 0x10, y 0x20) with bit 0x01 reports pen 1 down there, parm1 taken from
    // the last byte (77), and returns 6.
    EXPECT_EQ(decode(Frame(0x13, {0x10, 0, 0x20, 0, 0x01, 77})), 6);
    ASSERT_EQ(g_cursors.size(), 1u);
    EXPECT_EQ(g_cursors[0].penType, 1);
    EXPECT_EQ(g_cursors[0].Xpos, 0x10);
    EXPECT_EQ(g_cursors[0].parm1, 77);
}

TEST_F(EMDecode, DualPenFallFromDownSendsOneLastContact)
{
    // Status 7 on pen 1 decodes as down (type 1), status 2 on pen 2 as hover (type 3).
    EXPECT_EQ(decode(Dual(10, 20, 7, 30, 40, 2)), 3);
    ASSERT_EQ(g_cursors.size(), 2u);
    EXPECT_EQ(g_cursors[0].penID, 1);
    EXPECT_EQ(g_cursors[0].penType, 1);
    EXPECT_EQ(g_cursors[1].penID, 2);
    EXPECT_EQ(g_cursors[1].penType, 3);

    // Pen 1 falls from 7 to 5: once more as down, then silent.
    g_cursors.clear();
    EXPECT_EQ(decode(Dual(11, 21, 5, 30, 40, 2)), 3);
    ASSERT_EQ(g_cursors.size(), 2u);
    EXPECT_EQ(g_cursors[0].penID, 1);
    EXPECT_EQ(g_cursors[0].penType, 1);
    EXPECT_EQ(g_cursors[0].Xpos, 11);
    g_cursors.clear();
    // With pen 1 still at status 5, only pen 2 is recorded.
    EXPECT_EQ(decode(Dual(12, 22, 5, 30, 40, 2)), 3);
    ASSERT_EQ(g_cursors.size(), 1u);
    EXPECT_EQ(g_cursors[0].penID, 2);

    // Both statuses 0: tray key from the last byte, no call without a key bit.
    g_cursors.clear();
    // A tray byte of 0x04 gives slot 2, as in the tray table; a tray byte of 0x00 makes no call.
    EXPECT_EQ(decode(Dual(0, 0, 0, 0, 0, 0, 0x04)), 0);
    EXPECT_EQ(decode(Dual(0, 0, 0, 0, 0, 0, 0x00)), 0);
    ASSERT_EQ(g_trays.size(), 1u);
    EXPECT_EQ(g_trays[0].slot, 2);
    EXPECT_TRUE(g_cursors.empty());
}

// Angles run from +y (0) through -x (90), -y (180) and +x (270); a zero vector gives 0.
TEST(EMAngle, QuadrantsAndAxes)
{
    struct Case {
        float dx, dy;
        int degrees;
    } cases[] = {{0, 5, 0},   {0, -5, 180},  {-5, 0, 90},  {5, 0, 270}, {-1, 1, 45},
                 {1, 1, 315}, {-1, -1, 135}, {1, -1, 225}, {0, 0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(EM_CalcAngle(c.dx, c.dy), c.degrees) << c.dx << "," << c.dy;
}

} // namespace
