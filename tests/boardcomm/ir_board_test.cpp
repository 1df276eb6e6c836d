// IR boards of the older generation: record parsers, connection records,
// the serial handshake against a pseudo-terminal board and the USB command
// exchange against the stub library.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "boardcomm/com_device.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/ir_board.h"
#include "boardcomm/usb_device.h"
#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/model_tables.h"
#include "support/fake_clock.h"
#include "support/ir_serial_board.h"
#include "support/irusb_stub.h"
#include "touch/connect_pool.h"

using namespace tavimo::test;
using Bytes = std::vector<uint8_t>;
using Parser = int (*)(const unsigned char *, int, double *, double *, int *, unsigned char *);

namespace {

// Holds a parser's return value and its four outputs. The outputs start at zero, so a parser that
// leaves one untouched reads back as 0.
struct Parsed {
    int result;
    double x = 0, y = 0;
    int key = 0;
    unsigned char flags = 0;
};

// Passes the vector's own size as the length, so a short vector exercises the parser's length
// check and nothing past the buffer is read.
Parsed Parse(Parser p, const Bytes &rec)
{
    Parsed out{};
    out.result = p(rec.data(), static_cast<int>(rec.size()), &out.x, &out.y, &out.key, &out.flags);
    return out;
}

// D2 10, D5 20 and status low bits 6 give the whole coordinates X 138, Y 276;
// shares D3 64 / D4 0 and D6 0 / D7 64 put the split points at
// x1 138.625, x½ 139.125, y1 276.375, y½ 276.875.
constexpr double X = 138, Y = 276, X1 = 138.625, XH = 139.125, Y1 = 276.375, YH = 276.875;
// Only the status byte changes between calls; the six data bytes stay fixed, so each case shows
// what the status alone does to the result, the flags and the split point chosen from the
// constants above.
Bytes Rec(int status)
{
    return IrSerialBoard::Record8(status, 10, 64, 0, 20, 0, 64);
}

// Each case holds separate expected results for the serial and the USB parser; an x below zero
// means the case does not check the coordinates.
struct NibbleCase {
    int status;
    int serial; // IRCOM_PressXYPos8
    int usb;    // IRUSB_PressXYPos8
    double x, y;
};

TEST(IrRecords, EightByteStatusNibbles)
{
    // The low nibble stays 6 throughout. High nibbles 0x1 and 0x2 pick y1 and y½, 0x4 to 0x6 pick
    // x1, and 0x8 to 0xA pick x½. The two parsers differ only on 0x7 (1 against 6) and on 0xB, 0xC
    // and 0xE (6 against 10); 0x3 gives 8 on both.
    const NibbleCase cases[] = {
        {0x06, 1, 1, X, Y},   {0x16, 1, 1, X, Y1},   {0x26, 1, 1, X, YH},   {0x36, 8, 8, X, Y},    {0x46, 1, 1, X1, Y},
        {0x56, 1, 1, X1, Y1}, {0x66, 1, 1, X1, YH},  {0x76, 1, 6, X, Y},    {0x86, 1, 1, XH, Y},   {0x96, 1, 1, XH, Y1},
        {0xA6, 1, 1, XH, YH}, {0xB6, 6, 10, -1, -1}, {0xC6, 6, 10, -1, -1}, {0xE6, 6, 10, -1, -1},
    };
    for (const NibbleCase &c : cases) {
        SCOPED_TRACE(c.status);
        // The same record goes through both parsers, so a difference in result comes from the
        // parser and never from the input.
        for (Parser p : {&IRCOM_PressXYPos8, &IRUSB_PressXYPos8}) {
            const Parsed r = Parse(p, Rec(c.status));
            EXPECT_EQ(r.result, p == &IRCOM_PressXYPos8 ? c.serial : c.usb);
            // Both parsers hand back the record's high nibble as flags, whatever result they
            // return.
            EXPECT_EQ(r.flags, c.status & 0xF0);
            if (c.x >= 0) {
                EXPECT_DOUBLE_EQ(r.x, c.x);
                EXPECT_DOUBLE_EQ(r.y, c.y);
            }
        }
    }
}

TEST(IrRecords, EightByteSpecialRecords)
{
    struct Case {
        const char *name;
        Parser parser;
        Bytes rec;
        int result;
    } cases[] = {
        {"serial keep-alive beats a tray status", &IRCOM_PressXYPos8,
         IrSerialBoard::Record8(0xF0, 0x80, 0, 0, 0x80, 1, 1), 2},
        {"usb: no keep-alive, the lift mark", &IRUSB_PressXYPos8, IrSerialBoard::Record8(0x06, 0x80, 0, 0, 0x80, 0, 0),
         3},
        {"usb scaled stays scaled with the mark", &IRUSB_PressXYPos8,
         IrSerialBoard::Record8(0x36, 0x80, 0, 0, 0x80, 0, 0), 8},
        {"serial: not a record", &IRCOM_PressXYPos8, {0xFE, 0x06, 1, 2, 3, 4, 5, 6}, 0},
        {"usb: a bad record", &IRUSB_PressXYPos8, {0xFE, 0x06, 1, 2, 3, 4, 5, 6}, -1},
        {"serial: short", &IRCOM_PressXYPos8, {0xFF, 0x06, 1, 2}, 0},
        {"usb: short", &IRUSB_PressXYPos8, {0xFF, 0x06, 1, 2}, -1},
        {"legacy eraser range", &IRUSB_PressXYPos8Legacy, Rec(0x86), 6},
        {"legacy tray", &IRUSB_PressXYPos8Legacy, Rec(0xC6), 5},
        {"legacy scaled", &IRUSB_PressXYPos8Legacy, Rec(0x46), 8},
        {"legacy lift", &IRUSB_PressXYPos8Legacy, IrSerialBoard::Record8(0x06, 0x80, 0, 0, 0x80, 0, 0), 0},
        {"legacy bad", &IRUSB_PressXYPos8Legacy, {0x00, 0x06, 1, 2, 3, 4, 5, 6}, -1},
    };
    // Results depend on the parser as well as the record: a record that does not start as a record
    // gives 0 from the serial parser and -1 from either USB parser.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.parser, c.rec).result, c.result);
    }
    // Legacy split points: bit 5 takes x1, bit 4 takes y1.
    struct Split {
        int status;
        double x, y;
    } splits[] = {{0x06, X, Y}, {0x26, X1, Y}, {0x16, X, Y1}, {0x36, X1, Y1}, {0x46, X, Y}};
    // The legacy parser masks flags with 0xC0, and status 0x46 keeps the whole coordinates, so bit
    // 6 moves no split point.
    for (const Split &s : splits) {
        SCOPED_TRACE(s.status);
        const Parsed r = Parse(&IRUSB_PressXYPos8Legacy, Rec(s.status));
        EXPECT_DOUBLE_EQ(r.x, s.x);
        EXPECT_DOUBLE_EQ(r.y, s.y);
        EXPECT_EQ(r.flags, s.status & 0xC0);
    }
}

TEST(IrRecords, SixteenByteRecordsAndTheirChecksum)
{
    // Kind 0x7F is a plain position with result 1 and no flags; kind 0x7A gives result 8 with
    // flags 0x30.
    Parsed r = Parse(&IRCOM_PressXYPos16, IrSerialBoard::Record16(0x7F, 1000, 2000));
    EXPECT_EQ(r.result, 1);
    EXPECT_DOUBLE_EQ(r.x, 1000);
    EXPECT_DOUBLE_EQ(r.y, 2000);
    EXPECT_EQ(r.flags, 0);
    r = Parse(&IRCOM_PressXYPos16, IrSerialBoard::Record16(0x7A, 300, 400));
    EXPECT_EQ(r.result, 8);
    EXPECT_EQ(r.flags, 0x30);
    EXPECT_DOUBLE_EQ(r.x, 300);

    // Unequal weights: x = ((D4 + 128 D3) D5 + D2 (D7 + 128 D6)) / (D2 + D5).
    Bytes w = IrSerialBoard::Record16(0x7F, 0, 0);
    w[2] = 3, w[3] = 1, w[4] = 0, w[5] = 1, w[6] = 0, w[7] = 100; // (128*1 + 3*100) / 4 = 107
    // The checksum is rebuilt after the bytes were overwritten. Otherwise the record would be
    // refused with -1 and x would never be checked.
    w[14] = 0;
    for (int i = 1; i <= 13; ++i)
        w[14] = static_cast<uint8_t>(w[14] + w[i]);
    // The valid checksum is the 8-bit wrapped sum of bytes 1 to 13, less one. The "one over" and
    // "one under" cases below show that either neighbour gives -1.
    w[14] = static_cast<uint8_t>(w[14] - 1);
    EXPECT_DOUBLE_EQ(Parse(&IRCOM_PressXYPos16, w).x, 107);

    // Keep-alive gives 2, the pen tray kind gives 5, and an unknown kind gives 6. A position kind
    // without weights also gives 6 rather than a position. Sixteen zero bytes, or only fifteen
    // bytes, are no record and give 0.
    struct Case {
        const char *name;
        Bytes rec;
        int result;
    } cases[] = {
        {"checksum one over", IrSerialBoard::Record16(0x7F, 1000, 2000, 1), -1},
        {"checksum one under", IrSerialBoard::Record16(0x7F, 1000, 2000, -1), -1},
        {"keep-alive", IrSerialBoard::Record16Kind(0x80), 2},
        {"pen tray", IrSerialBoard::Record16Kind(0x9F, 0x10, 0), 5},
        {"other kind", IrSerialBoard::Record16Kind(0x55), 6},
        {"no weights", IrSerialBoard::Record16Kind(0x7F), 6},
        {"not a record", Bytes(16, 0x00), 0},
        {"short", Bytes(15, 0xFF), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(&IRCOM_PressXYPos16, c.rec).result, c.result);
    }
    int key = 0;
    unsigned char flags = 0;
    double x = 0, y = 0;
    // A null buffer is handled like any unusable input: 0 from the serial 16-byte parser and -1
    // from the USB 8-byte parser.
    EXPECT_EQ(IRCOM_PressXYPos16(nullptr, 16, &x, &y, &key, &flags), 0);
    EXPECT_EQ(IRUSB_PressXYPos8(nullptr, 8, &x, &y, &key, &flags), -1);
}

TEST(IrRecords, PenTraySlotBytes)
{
    // Serial 8-byte tray records carry T1 in D6 and T2 in D7.
    auto tray = [](int t1, int t2) {
        return Parse(&IRCOM_PressXYPos8, IrSerialBoard::Record8(0xF0, 1, 0, 0, 1, t1, t2)).key;
    };
    // The serial parser keeps the last T2 slot byte between calls, so this call sets a known
    // starting point. Each step below then depends on the one before it, and their order must not
    // change.
    tray(0, 0x02); // a known last T2
    struct Step {
        int t1, t2, key;
    } steps[] = {
        {0, 0x08, 10}, {0, 0x08, 0},  // the same slot byte again changes nothing
        {0, 0x04, 11}, {0, 0x0C, 11}, // bit 3 then bit 2: the later test wins
        {0, 0x01, 13}, {0x01, 0x01, 1}, {0x03, 0x01, 2}, {0x0F, 0x01, 4}, {0x11, 0x01, 5}, {0, 0x00, 0}, {0, 0x02, 12},
    };
    // A T2 equal to the previous one gives key 0 when T1 is zero. A nonzero T1 with an unchanged
    // T2 gives a tray key instead: T1 1, 3, 0x0F and 0x11 give keys 1, 2, 4 and 5.
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << s.t1 << "/" << s.t2);
        EXPECT_EQ(tray(s.t1, s.t2), s.key);
    }
}

TEST(IrRecords, SixteenByteIdsAreTheListedOnes)
{
    // The ids are hex. The decimal 4567 and the near neighbours 0x4568 and 0x5611 are refused, so
    // only exact matches count.
    for (int id : {0x4567, 0x1202, 0x5610, 0x4210, 0x4302, 0x2202})
        EXPECT_TRUE(IR_Uses16ByteRecords(id)) << std::hex << id;
    for (int id : {0, 0x4568, 0x1000, 4567, 0x5611})
        EXPECT_FALSE(IR_Uses16ByteRecords(id)) << std::hex << id;
}

class IrConnInfo : public ::testing::Test {
protected:
    // g_astIRUSBInfo is a global model table; it is cleared before and after each test so a row
    // written by one test is never seen by another.
    void SetUp() override { std::memset(g_astIRUSBInfo, 0, sizeof g_astIRUSBInfo); }
    void TearDown() override { std::memset(g_astIRUSBInfo, 0, sizeof g_astIRUSBInfo); }
};

TEST_F(IrConnInfo, SerialNumberSuffixFromTheHotkeyStrips)
{
    struct Case {
        int l, r, b;
        const char *sn;
    } cases[] = {
        {0, 0, 0, "MVI-C4567-V5xx"},  {0, 0, 3, "MVI-C4567-V03"},   {0, 5, 0, "MVI-C4567-V25"},
        {0, 5, 3, "MVI-C4567-V5xx"},  {13, 0, 0, "MVI-C4567-V113"}, {13, 0, 3, "MVI-C4567-V5xx"},
        {13, 5, 0, "MVI-C4567-V313"}, {13, 5, 3, "MVI-C4567-V413"}, {-99, 0, 0, "MVI-C4567-V5xx"},
    };
    // With subType 0x4567 on the serial transport, only the listed key combinations give their own
    // suffix; every other combination, including a negative left key, falls back to "V5xx".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sn);
        CONNECTINFO conn{};
        conn.subType = 0x4567;
        HOTKEYINFO hk{};
        hk.nHasLeftKey = c.l;
        hk.nHasRightKey = c.r;
        hk.nHasLevelKey = c.b;
        IR_SetSnInfo(&conn, &hk);
        EXPECT_STREQ(conn.SN, c.sn);
    }
    // connectType 1 switches the letter after "MVI-" from C to U; connectType 3 leaves SN empty.
    CONNECTINFO usb{};
    usb.subType = 0x2202;
    usb.connectType = 1;
    HOTKEYINFO hk{};
    IR_SetSnInfo(&usb, &hk);
    EXPECT_STREQ(usb.SN, "MVI-U2202-V5xx");
    CONNECTINFO wireless{};
    wireless.connectType = 3;
    IR_SetSnInfo(&wireless, &hk);
    EXPECT_STREQ(wireless.SN, "") << "wireless boards get no serial number";
}

TEST_F(IrConnInfo, HotkeysFromTheModelTable)
{
    // Fields in order: subType, expressKey, left, right, level, height, width, interval. The row
    // sits at index 7, so the lookup finds it by subType rather than by position.
    g_astIRUSBInfo[7] = {0x4210, 2, 13, 12, 0, 55, 65, 9};
    CONNECTINFO conn{};
    conn.subType = 0x4210;
    HOTKEYINFO hk;
    // Filling with 0x5A makes every field nonzero, so each zero read back afterwards was written
    // by IR_SetHotkeyInfo.
    std::memset(&hk, 0x5A, sizeof hk);
    hk.nKeyNum = 0;
    IR_SetHotkeyInfo(&conn, &hk);
    EXPECT_EQ(hk.expressKey, 2);
    EXPECT_EQ(hk.nHasLeftKey, 13);
    EXPECT_EQ(hk.nHasRightKey, 12);
    EXPECT_EQ(hk.nHasLevelKey, 0);
    EXPECT_EQ(hk.nHeight, 55);
    EXPECT_EQ(hk.nWidth, 65);
    EXPECT_EQ(hk.nInterval, 9);
    // CheckKey is 1 only when a table row matched; the unknown subType below leaves it 0 and
    // clears the copied fields.
    EXPECT_EQ(hk.CheckKey, 1);
    EXPECT_EQ(hk.nKeyType, 0);
    EXPECT_EQ(hk.LeftRect.left, 0) << "the fifteen computed ints are cleared";
    EXPECT_EQ(hk.LevelOff, 0);

    conn.subType = 0x9999;
    IR_SetHotkeyInfo(&conn, &hk);
    EXPECT_EQ(hk.nHasLeftKey, 0);
    EXPECT_EQ(hk.nWidth, 0);
    EXPECT_EQ(hk.CheckKey, 0);
}

TEST_F(IrConnInfo, ConnectionDefaultsByTransport)
{
    CONNECTINFO serial{};
    // Transport 0 is serial (57600 baud, offset 1200), 3 is wireless (115200 baud) and 1 is USB
    // (no baud rate, offset 500).
    IRCOM_InitConnInfo(&serial, 0);
    EXPECT_EQ(serial.baudrate, 57600);
    EXPECT_EQ(serial.CalibrateOffset, 1200);
    EXPECT_EQ(serial.FlashUsedTimes, -1);
    EXPECT_EQ(serial.nFamilyParam, 256);
    CONNECTINFO wireless{};
    IRCOM_InitConnInfo(&wireless, 3);
    EXPECT_EQ(wireless.baudrate, 115200);
    CONNECTINFO usb{};
    IRCOM_InitConnInfo(&usb, 1);
    EXPECT_EQ(usb.baudrate, 0);
    EXPECT_EQ(usb.CalibrateOffset, 500);
    EXPECT_EQ(usb.connectType, 1);
}

// The serial handshake against a board on a pseudo-terminal.
class IrHandshake : public ::testing::Test {
protected:
    // The handshake reads g_nTotalConnectNum, so it is pinned to 1 here and restored in TearDown.
    void SetUp() override
    {
        m_savedTotal = g_nTotalConnectNum;
        g_nTotalConnectNum = 1;
    }
    void TearDown() override
    {
        g_nTotalConnectNum = m_savedTotal;
        // SilenceAndStopsEndIt sets the scan state to 2, which makes any later handshake send
        // nothing, so it is reset after every test.
        g_com_nDeviceScanState.store(0);
    }
    // Returns -1 when the port cannot be opened, which keeps that failure apart from the
    // handshake's own 0 (connected) and 1 (refused).
    int handshake(IrSerialBoard &board, CONNECTINFO *conn, int replyLen = 8, int type = 0, int node = -1)
    {
        if (dev.OpenCom(board.slavePath().c_str(), 57600, 8, '1', 'N') != 1)
            return -1;
        return IRCOM_HandShake(&dev, conn, replyLen, type, node);
    }
    // The program time fn takes. It runs on a thread of its own while the
    // clock moves a millisecond whenever that thread sleeps on it; the board
    // answers in real time, and a read of the port waits on while the board
    // has a request in hand.
    int64_t timed(const std::function<void()> &fn)
    {
        // In manual mode only this loop moves the clock, one millisecond at a time and only while
        // the worker sleeps on it, so the measured span counts exactly the program's own waits.
        clock.setMode(FakeClock::Mode::Manual);
        const int64_t start = clock.monotonicMs();
        std::atomic<bool> done{false};
        std::thread t([&] {
            fn();
            done = true;
        });
        // Sixty seconds of real time bound the loop, so a hung fn makes timed return -1 instead of
        // hanging the test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done.load() && std::chrono::steady_clock::now() < until) {
            // Asleep, the thread cannot return between these two looks.
            if (clock.waitingSleepers() > 0)
                clock.advance(1);
            else
                std::this_thread::yield();
        }
        // The span is read before switching to Auto; after the switch a sleeping thread may move
        // the clock on by itself.
        const int64_t took = clock.monotonicMs() - start;
        // Auto mode lets a worker still asleep after the real-time limit wake up, so the join
        // below can return.
        clock.setMode(FakeClock::Mode::Auto);
        t.join();
        return done.load() ? took : -1;
    }
    FakeClock clock;
    COMDevice dev;
    int m_savedTotal = 1;
};

// 0x4567 and 17767 are the same value; both checks pass only if the text version is read as hex
// digits.
TEST_F(IrHandshake, TextVersionSelectsTheFirmwareId)
{
    IrSerialBoard board;
    CONNECTINFO conn{};
    ASSERT_EQ(handshake(board, &conn), 0);
    EXPECT_EQ(conn.subType, 0x4567);
    EXPECT_EQ(conn.subType, 17767);
    EXPECT_EQ(conn.firmwareVersion[0], 4);
    EXPECT_EQ(conn.firmwareVersion[3], 7);
    EXPECT_EQ(conn.nPara[IR_PARA_WIDTH], 4000);
    EXPECT_EQ(conn.nPara[IR_PARA_HEIGHT], 3000);
    // The handshake order is stop, version, detect, start; the start goes out only after detect
    // has given a size.
    EXPECT_EQ(board.commands(), (std::vector<int>{0x15, 0x17, 0x10, 0x16}));
    EXPECT_TRUE(board.started());
}

TEST_F(IrHandshake, BinaryVersionFillsTypeAndVersion)
{
    IrSerialBoard::Config c;
    c.subType = 0x2202;
    c.textVersion = false;
    IrSerialBoard board(c);
    CONNECTINFO conn{};
    ASSERT_EQ(handshake(board, &conn), 0);
    EXPECT_EQ(conn.subType, 0x2202);
    EXPECT_EQ(conn.firmwareVersion[0], 0x22);
    EXPECT_EQ(conn.firmwareVersion[5], 0x37);
    EXPECT_EQ(conn.firmwareType[0], 0x37) << "type bytes are R7, R6, R5, R4";
    EXPECT_EQ(conn.firmwareType[3], 0x34);
}

TEST_F(IrHandshake, ABoardWithoutASizeIsRefused)
{
    IrSerialBoard::Config c;
    c.width = 0;
    IrSerialBoard board(c);
    CONNECTINFO conn{};
    // Result 1 with eleven detects and no 0x16 shows that every detect was refused for the zero
    // width and the start was never sent.
    EXPECT_EQ(handshake(board, &conn), 1);
    EXPECT_EQ(board.count(0x10), 11) << "every detect attempt was refused";
    EXPECT_EQ(board.count(0x16), 0);
}

TEST_F(IrHandshake, WirelessCommandsCarryTheNode)
{
    IrSerialBoard::Config c;
    c.replyLen = 16;
    IrSerialBoard board(c);
    CONNECTINFO conn{};
    // Wireless type 3 with 16-byte replies; every command carries node 5, and the reply still
    // yields the subType.
    ASSERT_EQ(handshake(board, &conn, 16, 3, 5), 0);
    EXPECT_EQ(board.lastNode(), 5);
    EXPECT_EQ(conn.subType, 0x4567);
}

// Each command waits 25 ms, then sends its bytes 25 ms apart (the port adds
// a millisecond after each) and looks for the answer every 25 ms; a read of
// the port waits 50 ms for bytes that do not come.
TEST_F(IrHandshake, CommandTimesOnTheProgramsClock)
{
    IrSerialBoard::Config muteConfig;
    muteConfig.answer = false;
    IrSerialBoard::Config sizeless;
    sizeless.width = 0;
    // A look costs 25 ms plus a 50 ms silent read, so 75 ms. Two looks make 150 ms, past 100. For
    // the start, 26 looks make 1950 ms and do not pass 2000, while 27 make 2025. The handshake
    // totals 25 + 76 + 25 + 154 + 11 × 126 = 1666 ms.
    const struct {
        const char *name;
        IrSerialBoard::Config config;
        std::function<int(COMDevice &)> run;
        int result;
        int64_t ms;
    } cases[] = {
        {"an answered command", {}, [](COMDevice &d) { return IRCOM_Stop(&d, 8, 0, -1); }, 0, 25 + 26 + 25},
        // Looks at 75 and 150 ms after the byte: more than 100 ms have passed.
        {"an unanswered command gives up after 100 ms", muteConfig,
         [](COMDevice &d) { return IRCOM_Stop(&d, 8, 0, -1); }, 1, 25 + 26 + 2 * 75},
        // Four bytes, then looks every 75 ms until more than 2000 ms have passed.
        {"an unanswered start gives up after 2000 ms", muteConfig,
         [](COMDevice &d) {
             CONNECTINFO conn{};
             return IRCOM_Start(&d, &conn, 8, 0, -1);
         },
         1, 25 + 4 * 26 + 27 * 75},
        // A pause, the stop, a pause, the version, then eleven detect
        // commands, each 50 ms after the last.
        {"eleven refused detects 50 ms apart", sizeless,
         [](COMDevice &d) {
             CONNECTINFO conn{};
             return IRCOM_HandShake(&d, &conn, 8, 0, -1);
         },
         1, 25 + 76 + 25 + (25 + 4 * 26 + 25) + 11 * (50 + 76)},
    };
    // Each case gets a fresh board and a fresh open of the same device, closed again at the end of
    // the loop, so no bytes carry over between cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IrSerialBoard board(c.config);
        ASSERT_EQ(dev.OpenCom(board.slavePath().c_str(), 57600, 8, '1', 'N'), 1);
        int result = -1;
        EXPECT_EQ(timed([&] { result = c.run(dev); }), c.ms);
        EXPECT_EQ(result, c.result);
        dev.CloseCom();
    }
}

TEST_F(IrHandshake, SilenceAndStopsEndIt)
{
    IrSerialBoard::Config c;
    c.answer = false;
    IrSerialBoard mute(c);
    CONNECTINFO conn{};
    // A mute board ends the handshake at the stop: the stop goes out twice, and neither version
    // nor detect is sent.
    EXPECT_EQ(handshake(mute, &conn), 1);
    EXPECT_EQ(mute.count(0x15), 2) << "stop and its one retry";
    dev.CloseCom();

    IrSerialBoard board;
    // With the scan state at 2 the handshake returns 1 before sending anything; conn is reused
    // because it is never written.
    g_com_nDeviceScanState.store(2);
    EXPECT_EQ(handshake(board, &conn), 1);
    EXPECT_TRUE(board.commands().empty()) << "a scan being stopped sends nothing";
}

// The USB interrupt commands against the stub library.
class IrUsbCommands : public ::testing::Test {
protected:
    // Members are built in order, so the fake clock and the stub exist before the device, and the
    // device is destroyed first.
    FakeClock clock;
    IrUsbStub stub;
    USBDevice dev;
};

TEST_F(IrUsbCommands, RepliesAreAcceptedByTheirOwnHeader)
{
    ASSERT_TRUE(stub.ok());
    stub.setReadWait(0); // refused replies are read until the 1000 ms of the test clock are over
    ASSERT_EQ(dev.OpenUSB(), 1);
    struct Case {
        const char *name;
        int (*cmd)(USBDevice &);
        Bytes reply;
        int result;
    } cases[] = {
        {"stop FF 95 20", [](USBDevice &d) { return d.CMD_Stop(); }, {0xFF, 0x95, 0x20, 0, 0, 0, 0, 0}, 0},
        {"stop FF D5 20", [](USBDevice &d) { return d.CMD_Stop(); }, {0xFF, 0xD5, 0x20, 0, 0, 0, 0, 0}, 0},
        {"stop FF 15 21", [](USBDevice &d) { return d.CMD_Stop(); }, {0xFF, 0x15, 0x21, 0, 0, 0, 0, 0}, 1},
        {"start FF 16 20", [](USBDevice &d) { return d.CMD_Start(); }, {0xFF, 0x16, 0x20, 0, 0, 0, 0, 0}, 0},
        {"start FF 15 20", [](USBDevice &d) { return d.CMD_Start(); }, {0xFF, 0x15, 0x20, 0, 0, 0, 0, 0}, 1},
        {"detect FF 10 any", [](USBDevice &d) { return d.CMD_Detect(); }, {0xFF, 0x10, 0x00, 0, 9, 0, 7, 0}, 0},
        // Another command's acknowledgement carries no counts.
        {"detect FF 15 20", [](USBDevice &d) { return d.CMD_Detect(); }, {0xFF, 0x15, 0x20, 0, 1, 0, 1, 0}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's reply is scripted just before its command, so a refused reply cannot answer
        // a later case.
        stub.scriptReply(c.reply);
        EXPECT_EQ(c.cmd(dev), c.result);
    }
    // The counts are bytes 4 and 6 of the accepted detect reply; the refused detect after it
    // carried 1 and 1 and left 9 and 7 in place.
    EXPECT_EQ(g_nIRUSBReadXCount, 9);
    EXPECT_EQ(g_nIRUSBReadYCount, 7);

    stub.scriptReply({0xFF, 0x17, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    CONNECTINFO conn{};
    ASSERT_EQ(dev.CMD_GetVer(&conn), 0);
    // subType is bytes 2 and 3 high byte first (0x01, 0x02 give 0x0102); firmwareVersion is bytes
    // 2 to 7.
    EXPECT_EQ(conn.subType, 0x0102);
    EXPECT_EQ(Bytes(conn.firmwareVersion, conn.firmwareVersion + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    // Without a record to fill, GetVer returns 1.
    EXPECT_EQ(dev.CMD_GetVer(nullptr), 1);
}

TEST_F(IrUsbCommands, OpenNeedsTheLibraryAndTheDevice)
{
    char saved[sizeof g_szExeDir];
    std::memcpy(saved, g_szExeDir, sizeof saved);
    // With no library in the program's folder, OpenUSB gives -1 and a command on the unopened
    // device gives 1.
    std::strcpy(g_szExeDir, "/nonexistent");
    EXPECT_EQ(dev.OpenUSB(), -1);
    EXPECT_EQ(dev.CMD_Stop(), 1);
    std::memcpy(g_szExeDir, saved, sizeof saved);
    EXPECT_TRUE(stub.commands().empty()) << "no command without the library";

    std::strcpy(g_szIRUSBLibrary, "../stub_irusb/Relvik.dll");
    // A name that leads out of the program's folder is refused even though the file exists; the
    // plain name is restored afterwards.
    EXPECT_EQ(dev.OpenUSB(), -1) << "only a file in the program's folder is loaded";
    std::strcpy(g_szIRUSBLibrary, "Relvik.dll");

    // Per the test's message, this stub has the library but no device: OpenUSB returns 0, the
    // device stays closed and the scan reports 1.
    IrUsbStub noDevice(0x4567, 40, 30, -1);
    EXPECT_EQ(dev.OpenUSB(), 0);
    EXPECT_FALSE(dev.IsOpenUSB());
    EXPECT_EQ(IRUSB_Scan(0), 1) << "a library without its device is no board";
}

// Every scan pass asks for the library: a missing one, or one that would
// not load, is not looked for again until its file appears or changes.
TEST_F(IrUsbCommands, AMissingLibraryIsTriedAgainWhenItsFileAppearsOrChanges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    char saved[sizeof g_szExeDir];
    std::memcpy(saved, g_szExeDir, sizeof saved);
    // The temporary folder becomes the program's folder, so the library file can be added,
    // replaced and linked within the test.
    std::snprintf(g_szExeDir, sizeof g_szExeDir, "%s", dir.path().toLocal8Bit().constData());
    const QString file = dir.filePath(QStringLiteral("Relvik.dll"));

    // Both calls fail while the file is absent; the second shows that a repeat attempt stays a
    // failure.
    EXPECT_EQ(dev.OpenUSB(), -1);
    EXPECT_EQ(dev.OpenUSB(), -1);
    {
        QFile junk(file);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a library");
    }
    // A file that is not a library is not loaded, and an unchanged file is not tried again.
    EXPECT_EQ(dev.OpenUSB(), -1) << "a file that is no library";
    EXPECT_EQ(dev.OpenUSB(), -1);
    // The stub's own file behind a link, so the library is the one the stub
    // object holds.
    ASSERT_TRUE(QFile::remove(file));
    // The link points at the stub's own library, so the new file loads and OpenUSB returns 1.
    ASSERT_TRUE(QFile::link(QString::fromStdString(IrUsbStub::Folder()) + QStringLiteral("/Relvik.dll"), file));
    EXPECT_EQ(dev.OpenUSB(), 1) << "the library that appeared is loaded";
    dev.CloseUSB();
    std::memcpy(g_szExeDir, saved, sizeof saved);
}

TEST_F(IrUsbCommands, RateCommandsCheckTheirRanges)
{
    ASSERT_EQ(dev.OpenUSB(), 1);
    // On USB, rate 0 for kind 1 and rate 101 for kind 0 are both refused before any command goes
    // out.
    EXPECT_EQ(IRUSB_SetParamRate(&dev, 1, 0), 1) << "0 is refused on USB";
    EXPECT_EQ(IRUSB_SetParamRate(&dev, 0, 101), 1);
    EXPECT_TRUE(stub.commands().empty());
    EXPECT_EQ(IRUSB_SetParamRate(&dev, 1, 254), 0);
    EXPECT_EQ(IRUSB_SetParamRate(&dev, 0, 100), 0);
    // Kind 1 sends 0x18 and kind 0 sends 0x19, each once.
    EXPECT_EQ(stub.commands(), (std::vector<int>{0x18, 0x19}));
}

TEST_F(IrHandshake, RateCommandsOnASerialBoard)
{
    IrSerialBoard board;
    ASSERT_EQ(dev.OpenCom(board.slavePath().c_str(), 57600, 8, '1', 'N'), 1);
    // On serial, rate 0 for kind 1 is accepted while 255 is refused, and 101 for kind 0 is
    // refused, so a single 0x18 and no 0x19 reach the board.
    EXPECT_EQ(IRCOM_SetParamRate(&dev, 1, 0), 0) << "0 is accepted on a serial board";
    EXPECT_EQ(IRCOM_SetParamRate(&dev, 0, 101), 1);
    EXPECT_EQ(IRCOM_SetParamRate(&dev, 1, 255), 1);
    EXPECT_EQ(board.count(0x18), 1);
    EXPECT_EQ(board.count(0x19), 0);
}

} // namespace
