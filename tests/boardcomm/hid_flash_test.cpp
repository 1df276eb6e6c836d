/*
 * Exercises the HID flash routines against a FakeHidBoard. Each test opens a fake board in a
 * device slot, calls the flash read, write or series functions, and then checks three things: the
 * return code, the requests the board recorded, and the bytes left in its flash blocks. The
 * helpers Blocks and ModesAsked filter the board's written reports by their leading bytes. The
 * HidFlash fixture adds pool(), which registers a board in a connection-pool slot; the series
 * functions look boards up there, and TearDown empties every slot. Timed cases measure their
 * duration on the program's clock through ClockPusher or TimeOnProgramClock. Tests that change
 * globals such as g_nWriteFlashMode, g_cBulkBuffer or g_com_stIncrInfo set them explicitly before
 * use.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boardcomm/device_requests.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_flash.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/oem_board.h"
#include "foundation/board_records.h"
#include "foundation/ms_clock.h"
#include "hid_test_fixture.h"
#include "pool_slots.h"
#include "support/clock_pusher.h"
#include "touch/irengine/bulk_buffer.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Flash-block requests (02 F0 / 02 F2) the program wrote, as block numbers.
std::vector<int> Blocks(const FakeHidBoard &b, uint8_t code)
{
    std::vector<int> out;
    for (const auto &r : b.written()) {
        // The size check guards the read of r[2], so one- and two-byte reports are skipped rather
        // than read past their end.
        if (r.size() > 2 && r[0] == 0x02 && r[1] == code)
            out.push_back(r[2]);
    }
    return out;
}

std::vector<uint8_t> Head(const std::vector<uint8_t> &block, size_t n)
{
    // n is clamped to the block's size, so Head(block, 4) on a 64-byte block gives four bytes
    // while Head(block, 100) gives all 64 and never runs past end().
    return std::vector<uint8_t>(block.begin(), block.begin() + static_cast<long>(std::min(n, block.size())));
}

// Work modes the program asked for (02 04 T0), in order.
std::vector<int> ModesAsked(const FakeHidBoard &b)
{
    std::vector<int> out;
    for (const auto &r : b.written()) {
        // The third byte is the requested mode; reports shorter than three bytes carry none and
        // are skipped.
        if (r.size() > 2 && r[0] == 0x02 && r[1] == 0x04)
            out.push_back(r[2]);
    }
    return out;
}

// Fixture for flash tests that need a board registered in the connection pool as well as opened in
// a device slot.
class HidFlash : public HidBoardTest {
protected:
    void TearDown() override
    {
        // Slots filled through pool() persist between tests unless freed, so each test ends with
        // the pool empty.
        FreeAllPoolSlots();
        HidBoardTest::TearDown();
    }

    // Puts the board into pool slot seq as the connection code would.
    void pool(int seq, const FakeHidBoard &b, int boardType, int comNo = 601, int bulkFlag = 0)
    {
        // Zero-initialised so every field pool() does not set, including the tail of sDeviceName,
        // starts at zero.
        CONNECTINFO c = {};
        c.comNo = comNo;
        c.boardType = boardType;
        c.connectType = CONNECT_TYPE_HID;
        c.nBulkFlag = bulkFlag;
        // Copying at most size-1 bytes leaves the last byte zero from the initialiser, so the name
        // stays terminated even when the path is long.
        std::strncpy(c.sDeviceName, b.path().c_str(), sizeof c.sDeviceName - 1);
        PutInPool(seq, c);
    }
};

TEST_F(HidFlash, FlashStateFromTheInitialisationTag)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    // The value openInSlot returns is the board's report length, 64 here and 32 for the kTmccd32
    // board.
    ASSERT_EQ(openInSlot(b.path()), 64);
    EXPECT_EQ(HID_GetFlashState(&dev, 64), FLASH_STATE_NOT_INIT) << "an erased flash has no tag";
    // Block 0x20 is where the tag is looked for; a five-letter prefix still reads as
    // uninitialised.
    b.setFlashBlock(0x20, {'P', 'Z', 'N', 'H', 'I'});
    EXPECT_EQ(HID_GetFlashState(&dev, 64), FLASH_STATE_NOT_INIT) << "five letters are not the tag";
    // Writing the tag turns the same board's state to initialised.
    ASSERT_EQ(HID_SetFlashInitInfo(&dev, 64), 0);
    EXPECT_EQ(HID_GetFlashState(&dev, 64), FLASH_STATE_INIT);
    b.setOldFlashProtocol(true);
    EXPECT_EQ(HID_GetFlashState(&dev, 64), FLASH_STATE_OLD_PROTOCOL);
    // With no reply to 02 F2 reads, the state is reported as failed rather than not initialised.
    b.silence(0x02, 0xF2);
    EXPECT_EQ(HID_GetFlashState(&dev, 64), FLASH_STATE_FAILED);
}

TEST_F(HidFlash, ThirtyTwoByteBoardMovesPartOfTheBlock)
{
    FakeHidBoard b(hid, boards::kTmccd32, 1);
    ASSERT_EQ(openInSlot(b.path()), 32);
    Bytes data(FLASH_DATA_LEN);
    // Each byte differs (0x40, 0x41, ...), so any shift or truncation in the transfer shows up in
    // the comparisons.
    for (int i = 0; i < FLASH_DATA_LEN; ++i)
        data[static_cast<size_t>(i)] = static_cast<uint8_t>(0x40 + i);
    ASSERT_EQ(HID_FlashWrite(&dev, 0x23, data.data(), 32), 0);
    const Bytes stored = b.flashBlock(0x23);
    // A write carries 28 of the block's bytes in one 32-byte report; the rest of the stored block
    // stays zero.
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 28), Bytes(data.begin(), data.begin() + 28));
    EXPECT_EQ(stored[28], 0) << "only data bytes 0..27 fit a 32-byte report";

    b.setFlashBlock(0x23, data);
    unsigned char out[FLASH_DATA_LEN];
    // Pre-filling with 0xAA proves that the zeros past byte 26 come from the read, not from the
    // buffer.
    std::memset(out, 0xAA, sizeof out);
    ASSERT_EQ(HID_FlashRead(&dev, 0x23, out, 32), 0);
    // A read reply spends five bytes before its data (02 F3 block 00 00, as the fake replies at
    // the handler further down build it), so 32 - 5 = 27 data bytes arrive and the rest is zeroed.
    EXPECT_EQ(Bytes(out, out + 27), Bytes(data.begin(), data.begin() + 27));
    for (int i = 27; i < FLASH_DATA_LEN; ++i)
        EXPECT_EQ(out[i], 0) << i;
}

TEST_F(HidFlash, ReadTakesOnlyTheReplyToItsBlock)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    b.setFlashBlock(0x21, Bytes(FLASH_DATA_LEN, 0x21));
    unsigned char out[FLASH_DATA_LEN];
    std::memset(out, 0xAA, sizeof out);
    // Each reply is given to one 02 F2 request for block 0x21, and the read must reject it without
    // copying anything.
    struct Case {
        FakeHidBoard::Report reply;
        int result;
    } cases[] = {
        {{0x02, 0xF3, 0x22, 0x00, 0x00, 9, 9}, 1}, // another block's data
        {{0x02, 0xF3, 0x21, 0x01, 0x00, 9, 9}, 1},
        {{0x01, 0x07, 0x00, 0x10, 0x20}, 1}, // a touch report
        {{0x02}, 1},                         // one byte
        {{0x02, 0xFF, 0x21}, FLASH_READ_OLD_PROTOCOL},
    };
    for (const Case &c : cases) {
        // answerWith replaces the board's normal reply to 02 F2, so every read in this loop
        // receives c.reply instead of the stored block.
        b.answerWith(0x02, 0xF2, c.reply);
        EXPECT_EQ(HID_FlashRead(&dev, 0x21, out, 64), c.result);
        // Since out is never refilled, this also checks that earlier rejected cases left out[0]
        // alone.
        EXPECT_EQ(out[0], 0xAA) << "nothing is copied from a reply that is not the block's";
    }
    b.silence(0x02, 0xF2);
    EXPECT_EQ(HID_FlashRead(&dev, 0x21, out, 64), 1) << "no reply";
}

TEST_F(HidFlash, SixtyFourByteReadEndsWithATerminator)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    b.setFlashBlock(0x69, Bytes(FLASH_DATA_LEN, 'N'));
    unsigned char out[FLASH_DATA_LEN];
    // A 64-byte read yields 64 - 5 = 59 data bytes, so out[58] is the last data byte and out[59]
    // is set to zero.
    ASSERT_EQ(HID_FlashRead(&dev, 0x69, out, 64), 0);
    EXPECT_EQ(out[58], 'N');
    EXPECT_EQ(out[59], 0);
    char name[16];
    // The firmware name comes back as 15 characters plus a terminator in a 16-byte buffer, even
    // though the block holds 'N' throughout.
    ASSERT_EQ(HID_GetFlashFirmwareNameInfo(&dev, name), 0);
    EXPECT_EQ(std::string(name), std::string(15, 'N'));
}

TEST_F(HidFlash, AcknowledgementWithErrorStatusFailsAfterTenSeconds)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    // Every acknowledgement now carries status 0x01, so the board answers each write yet never
    // reports success.
    b.setFlashAckStatus(0x01);
    const unsigned char data[FLASH_DATA_LEN] = {1, 2, 3};
    const int64_t t0 = GetTickMs();
    int r;
    {
        // The pusher is scoped to the call alone, so the measured wait covers just HID_FlashWrite.
        ClockPusher push(clock);
        r = HID_FlashWrite(&dev, 0x25, data, 64);
    }
    EXPECT_EQ(r, 1);
    const int64_t waited = GetTickMs() - t0;
    // The write keeps polling until its 10 s limit even though an acknowledgement came; 500 ms is
    // the allowed overrun.
    EXPECT_GE(waited, 10000);
    EXPECT_LT(waited, 10500);
    EXPECT_EQ(Blocks(b, 0xF0), std::vector<int>({0x25})) << "one write, no retry";
}

// Each flash exchange's pauses and time limit on the program's clock, for
// the HID and the OEM block protocols: a board that answers at once is
// answered after exactly the exchange's pauses; one that answers just before
// the limit is still heard; one that never answers is given up at the limit,
// not before and not a poll later.
TEST_F(HidFlash, FlashExchangesKeepTheirPausesAndTimeLimits)
{
    const unsigned char data[OEM_BLOCK_LEN] = {1, 2, 3};
    unsigned char in[OEM_BLOCK_LEN];
    HOTKEYPOSINFO keys = {};
    BOARDINFO composite = {};
    composite.nBoardType = BOARD_TYPE_EMIR;
    std::unique_ptr<FakeHidBoard> b;
    // Builds a scheduled event that makes the current board send r at atMs on the program's clock;
    // b is captured by reference, so the event reaches the board made for the current case.
    const auto sends = [&b](int64_t atMs, FakeHidBoard::Report r) {
        return BoardSendsAt{atMs, [&b, r] { b->send(r); }};
    };
    // The board takes the request and leaves it unanswered.
    const auto unanswered = [&b](uint8_t kind, uint8_t code) {
        // The no-op handler replaces the board's default reply, so the request is still recorded
        // in written() but never answered.
        return [&b, kind, code] { b->on(kind, code, [](FakeHidBoard &, const FakeHidBoard::Report &) {}); };
    };
    // While a burn dialog is open a read waits 2 s, so the hotkey read's own
    // time limit, not its count of reads, ends its search for the reply.
    const auto hotkeyInBurnMode = [&] {
        // Set per case and reset to 0 at the start of every loop pass, so the burn-dialog timing
        // never leaks into other cases.
        g_nWriteFlashMode = 1;
        unanswered(0x02, 0xF2)();
    };
    // A running board keeps sending other reports, one each 100 ms from
    // the end of the read's first pause.
    const auto streaming = [&b](int64_t lastMs) {
        // The first heartbeat lands at 160 ms (the 60 ms pause plus 100), then one every 100 ms
        // until lastMs.
        return Every(60 + 100, 100, lastMs, [&b] { b->sendHeartbeat(false); });
    };
    // Takes the vector by value and returns the extended copy, so streaming's schedule can be
    // combined with a reply without changing it.
    const auto plus = [](std::vector<BoardSendsAt> a, BoardSendsAt r) {
        a.push_back(std::move(r));
        return a;
    };
    const auto write = [&] { return HID_FlashWrite(&dev, 0x25, data, 64); };
    const auto hotkeys = [&] { return HID_GetFlashHotkeyInfo(&dev, &keys, 64); };
    const auto oemWrite = [&] { return OEM_Write(data, &dev, 0x20); };
    const auto oemMode = [&] { return OEM_SetWorkMode(&dev, 1); };
    const int64_t limit = 10000;
    // That is 1060 ms, and the hotkey cases expect the call to end at or just after it.
    const int64_t hotkeyLimit = 60 + 1000; // from the end of the first pause
    // The 330 ms expected for switching back to raw data mode after a series, summed from its
    // separate pauses.
    const int64_t driverMode = 250 + 60 + 10 + 10;
    struct Case {
        const char *name;
        bool oem;
        std::function<void()> boardSetUp;
        std::function<int()> call;
        std::vector<BoardSendsAt> board;
        int result;
        // Equal bounds mean the call must end at exactly that time, for example 60 ms for a board
        // that answers the first poll.
        int64_t fromMs; // the call ends within [fromMs, toMs] of the program's clock
        int64_t toMs;
    };
    const Case cases[] = {
        {"block write acknowledged at once", false, {}, write, {}, 0, 60, 60},
        {"block write acknowledged just before the limit",
         false,
         unanswered(0x02, 0xF0),
         write,
         {sends(limit - 10, {0x02, 0xF1, 0x25, 0x00, 0x00})},
         0,
         limit - 10,
         limit - 10},
        // A silent board: each poll is a pause and a read's whole time-out.
        {"block write never acknowledged", false, unanswered(0x02, 0xF0), write, {}, 1, limit, limit + 60 + 50},
        {"block read", false, {}, [&] { return HID_FlashRead(&dev, 0x25, in, 64); }, {}, 0, 60, 60},
        {"raw data mode again after a series",
         false,
         [&] { pool(0, *b, BOARD_TYPE_MULTI_IR_BULK, 601, kBulkOffered); },
         [&] {
             return HID_ChangeToDriverModeAfterSavingCaliInfo(&dev, b->path().c_str(), BOARD_TYPE_MULTI_IR_BULK, 0);
         },
         {},
         0,
         driverMode,
         driverMode},
        {"position rates of the composite board, two blocks",
         false,
         {},
         [&] { return HID_SetFlashPosRateInfo(&dev, &composite); },
         {},
         0,
         2 * (60 + 250),
         2 * (60 + 250)},
        {"hotkey read answered at once", false, {}, hotkeys, {}, 0, 60, 60},
        {"hotkey reply just before its limit, behind other reports", false, hotkeyInBurnMode, hotkeys,
         plus(streaming(hotkeyLimit - 100), sends(hotkeyLimit - 10, {0x02, 0xF3, 0x30, 0x00, 1, 7})), 0,
         hotkeyLimit - 10, hotkeyLimit - 10},
        {"hotkey reply never comes among other reports", false, hotkeyInBurnMode, hotkeys, streaming(5 * hotkeyLimit),
         1, hotkeyLimit, hotkeyLimit + 100},
        {"OEM block write acknowledged at once", true, {}, oemWrite, {}, 0, 60, 60},
        {"OEM block write acknowledged just before the limit",
         true,
         unanswered(0xFE, 0xB0),
         oemWrite,
         {sends(limit - 10, {0xFE, 0xB1, 0x20, 0x00})},
         0,
         limit - 10,
         limit - 10},
        {"OEM block write never acknowledged", true, unanswered(0xFE, 0xB0), oemWrite, {}, 1, limit, limit + 60 + 50},
        {"OEM block read", true, {}, [&] { return OEM_Read(in, &dev, 0x20); }, {}, 0, 60, 60},
        {"OEM work mode echoed just before the limit",
         true,
         unanswered(0xFE, 0xA2),
         oemMode,
         {sends(limit - 10, {0xFE, 0xA3, 0x01})},
         0,
         limit - 10,
         limit - 10},
        {"OEM work mode never echoed", true, unanswered(0xFE, 0xA2), oemMode, {}, 1, limit, limit + 60 + 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's device and pool slots are released first so each case starts from a
        // freshly opened board.
        dev.CloseHID();
        FreeAllPoolSlots();
        g_nWriteFlashMode = 0;
        b.reset(); // its node goes first: the fresh board takes the same one
        b = std::make_unique<FakeHidBoard>(hid, c.oem ? boards::kOemFrame : boards::kIrFlash);
        if (c.oem)
            b->speakOem();
        // Only a positive slot is required, since the OEM frame's report length is not what this
        // test checks.
        ASSERT_GT(openInSlot(b->path()), 0);
        if (c.boardSetUp)
            c.boardSetUp();
        // Runs c.call on the program's clock while firing c.board's scheduled events, returning
        // the call's result and how long it took.
        const TimedCall t = TimeOnProgramClock(clock, c.call, c.board);
        EXPECT_EQ(t.result, c.result);
        EXPECT_GE(t.tookMs, c.fromMs);
        EXPECT_LE(t.tookMs, c.toMs);
    }
    dev.CloseHID();
}

TEST_F(HidFlash, OnlyStartAndEndMarkersAreAccepted)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    // 0x52 is neither marker: the call returns 1 and sends nothing to the board.
    EXPECT_EQ(HID_FlashStartOrEnd(&dev, 0x52, 64), 1);
    EXPECT_TRUE(b.written().empty());
    EXPECT_EQ(HID_FlashStartOrEnd(&dev, FLASH_BLOCK_START, 64), 0);
    EXPECT_EQ(HID_FlashStartOrEnd(&dev, FLASH_BLOCK_END, 64), 0);
    // The start marker is written as block 0x51 and the end marker as block 0x50, in call order.
    EXPECT_EQ(Blocks(b, 0xF0), std::vector<int>({0x51, 0x50}));
}

TEST_F(HidFlash, BoardInformationRoundTripsThroughFlash)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    BOARDINFO in = {};
    in.nBoardType = BOARD_TYPE_MULTI_IR;
    // Each string is sized to be stored and read back whole, including the 15-character BOM
    // number.
    std::strcpy(in.acSubType, "8612 frame");
    std::strcpy(in.acSerialNum, "A1B2C3D4E5F6G7");
    std::strcpy(in.acBomNo, "BOM-123456789AB");
    in.nExpressKey = 6;
    in.nLeftHotkeyNum = 15;
    in.nRightHotkeyNum = 14;
    in.nBottomHotkeyNum = 0;
    in.nHardkeyNum = 2;
    in.nHotkeyWidth = 100;
    in.nHotkeyHeight = 90;
    in.nHotkeyInterval = 10;
    in.nParmNum = 11;
    for (int i = 0; i < 11; ++i)
        in.aucParm[i] = static_cast<uint8_t>(i + 1);
    in.nSupportGes = 1;
    in.nGesStartY = 300;
    in.nGesEndY = 32000;
    in.nScrX0 = 10;
    in.nScrY0 = 20;
    in.nScrX1 = 32000;
    in.nScrY1 = 31000;
    ASSERT_EQ(HID_SetCommonFlashInfo(&dev, &in), OK_HID_FLASH);

    HOTKEYPOSINFO keys = {};
    keys.nKeyNum = 1;
    // The one key sits at record slot 4 with X0 greater than X1, to show how the read-back
    // reorders it.
    keys.anPresent[4] = 1;
    keys.anX0[4] = 500;
    keys.anX1[4] = 100;
    keys.anY0[4] = 40;
    keys.anY1[4] = 80;
    keys.aucK0[4] = 0x11;
    keys.aucK1[4] = 0x22;
    keys.aucK3[4] = 0x33;
    ASSERT_EQ(HID_SetFlashHotkeyInfo(&dev, &keys, &in), 0);

    BOARDINFO out = {};
    // The board type is set before the read, since which blocks HID_GetFlashInfo reads depends on
    // it (see the TMCCD2 test).
    out.nBoardType = BOARD_TYPE_MULTI_IR;
    HOTKEYPOSINFO outKeys = {};
    ASSERT_EQ(HID_GetFlashInfo(&dev, &out, &outKeys), 0);
    EXPECT_STREQ(out.acSubType, "8612 frame");
    EXPECT_STREQ(out.acSerialNum, "A1B2C3D4E5F6G7");
    EXPECT_STREQ(out.acBomNo, "BOM-123456789AB");
    EXPECT_EQ(out.nExpressKey, 6);
    EXPECT_EQ(out.nLeftHotkeyNum, 15);
    EXPECT_EQ(out.nRightHotkeyNum, 14);
    EXPECT_EQ(out.nHardkeyNum, 2);
    EXPECT_EQ(out.nHotkeyWidth, 100);
    EXPECT_EQ(out.nHotkeyHeight, 90);
    EXPECT_EQ(out.nHotkeyInterval, 10);
    EXPECT_EQ(out.nParmNum, 11);
    EXPECT_EQ(Bytes(out.aucParm, out.aucParm + 11), Bytes(in.aucParm, in.aucParm + 11));
    EXPECT_EQ(out.nSupportGes, 1);
    EXPECT_EQ(out.nGesStartY, 300);
    EXPECT_EQ(out.nGesEndY, 32000);
    EXPECT_EQ(out.nScrX0, 10);
    EXPECT_EQ(out.nScrY1, 31000);
    EXPECT_EQ(outKeys.nKeyNum, 1);
    // The key comes back compacted into slot 0, and its x pair comes back ordered, smaller first:
    // X0 = 100 and X1 = 500.
    EXPECT_EQ(outKeys.anPresent[0], 1);
    EXPECT_EQ(outKeys.anX0[0], 100);
    EXPECT_EQ(outKeys.anX1[0], 500);
    EXPECT_EQ(outKeys.anY0[0], 40);
    EXPECT_EQ(outKeys.aucK3[0], 0x33);
}

TEST_F(HidFlash, CommonWriteNamesTheFailedStep)
{
    struct Case {
        int boardType;
        int failBlock;
        int expected;
    } cases[] = {
        {BOARD_TYPE_MULTI_IR, 0x20, ERR_HID_INIT},
        {BOARD_TYPE_EM, 0x20, OK_HID_FLASH}, // EM boards go on without the tag
        {BOARD_TYPE_MULTI_IR, 0x22, ERR_HID_SN},
        {BOARD_TYPE_IR, 0x22, OK_HID_FLASH}, // IR boards get no serial-number block
        {BOARD_TYPE_EMIR, 0x35, ERR_HID_PRIVATE},
        {BOARD_TYPE_MULTI_IR, 0x31, ERR_HID_DISPLAY},
    };
    constexpr int n = sizeof cases / sizeof cases[0];
    // Each refused block waits out its 10 s; the boards run side by side.
    std::vector<std::unique_ptr<FakeHidBoard>> boards;
    std::vector<std::unique_ptr<HIDDevice>> devs;
    for (int i = 0; i < n; ++i) {
        boards.push_back(std::make_unique<FakeHidBoard>(hid, boards::kIrFlash, i));
        const int fail = cases[i].failBlock;
        // Each board acknowledges every block but gives status 1 for its own failBlock, so a
        // single step fails per board.
        boards.back()->on(0x02, 0xF0, [fail](FakeHidBoard &board, const FakeHidBoard::Report &q) {
            board.send({0x02, 0xF1, q[2], 0x00, uint8_t(q[2] == fail ? 1 : 0)});
        });
        // Entry i of the device list gets board i's path, matching the device opened for that
        // board below.
        std::strncpy(g_com_astHidDevList[i].szDevName, boards.back()->path().c_str(), HID_DEV_NAME_LEN - 1);
        devs.push_back(std::make_unique<HIDDevice>());
        ASSERT_EQ(devs.back()->OpenHID(boards.back()->path().c_str()), 64);
    }
    // Each thread writes only its own index, and results are read after every join.
    int results[n];
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            BOARDINFO in = {};
            in.nBoardType = cases[i].boardType;
            // Each thread drives its own HIDDevice, so the six 10 s waits overlap rather than add
            // up.
            results[i] = HID_SetCommonFlashInfo(devs[static_cast<size_t>(i)].get(), &in);
        });
    }
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(results[i], cases[i].expected) << cases[i].boardType << " / " << cases[i].failBlock;
        devs[static_cast<size_t>(i)]->CloseHID();
    }
    // The IR board (case 3) is never asked for block 0x22, which is why its failBlock has no
    // effect and it returns OK_HID_FLASH.
    EXPECT_EQ(Blocks(*boards[3], 0xF0), std::vector<int>({0x20, 0x21, 0x23, 0x24, 0x31}));
}

TEST_F(HidFlash, TypeFourteenReadsOnlyTheFirstThreeBlocks)
{
    FakeHidBoard b(hid, boards::kTmccd32, 1);
    ASSERT_EQ(openInSlot(b.path()), 32);
    BOARDINFO info = {};
    info.nBoardType = BOARD_TYPE_TMCCD2;
    HOTKEYPOSINFO keys = {};
    ASSERT_EQ(HID_GetFlashInfo(&dev, &info, &keys), 0);
    // A TMCCD2 board's info read requests blocks 0x21 to 0x23 and nothing else.
    EXPECT_EQ(Blocks(b, 0xF2), std::vector<int>({0x21, 0x22, 0x23}));
}

TEST_F(HidFlash, StoredCountsAreClampedToWhatWasRead)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    Bytes priv(FLASH_DATA_LEN, 0x5A);
    // Byte 26 of block 0x24 gives the stored parameter count, and 200 is more than the block can
    // hold.
    priv[26] = 200; // a private count the block cannot hold
    b.setFlashBlock(0x24, priv);
    // A key count beyond the record's 150 keys.
    b.on(0x02, 0xF2, [](FakeHidBoard &board, const FakeHidBoard::Report &q) {
        FakeHidBoard::Report r = {0x02, 0xF3, q[2], 0x00};
        // Block 0x30 replies with 17 bytes whose last byte, 0xFF, is a key count beyond the
        // record's capacity; other blocks reply with a five-byte header followed by stored data,
        // padded to 64 bytes.
        if (q[2] == 0x30) {
            r.resize(17, 0);
            r[16] = 0xFF;
        } else {
            const Bytes blk = board.flashBlock(q[2]);
            r.push_back(0);
            r.insert(r.end(), blk.begin(), blk.end());
            r.resize(64);
        }
        board.send(r);
    });
    BOARDINFO info = {};
    info.nBoardType = BOARD_TYPE_MULTI_IR;
    HOTKEYPOSINFO keys = {};
    ASSERT_EQ(HID_GetFlashInfo(&dev, &info, &keys), 0);
    // The count of 200 is clamped to 30, and the key count to HOTKEYPOS_KEY_NUM.
    EXPECT_EQ(info.nParmNum, 30);
    EXPECT_EQ(keys.nKeyNum, HOTKEYPOS_KEY_NUM);
}

TEST_F(HidFlash, HotkeyReadSkipsTouchAndHeartbeatReports)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    BOARDINFO info = {};
    info.nBoardType = BOARD_TYPE_MULTI_IR;
    HOTKEYPOSINFO keys = {};
    keys.nKeyNum = 1;
    keys.anPresent[0] = 1;
    keys.anX0[0] = 7;
    keys.anX1[0] = 9;
    ASSERT_EQ(HID_SetFlashHotkeyInfo(&dev, &keys, &info), 0);

    // A running board keeps streaming: touches and heartbeats come first.
    b.setNoiseBeforeAnswer(3, {0x01, 0x07, 0x00, 0x34, 0x12, 0x78, 0x56});
    HOTKEYPOSINFO out = {};
    ASSERT_EQ(HID_GetFlashHotkeyInfo(&dev, &out, 64), 0);
    EXPECT_EQ(out.anX0[0], 7);
    EXPECT_EQ(out.anX1[0], 9);
    EXPECT_EQ(out.nKeyNum, 1);

    // Only noise within the bound: failure, and the record is left alone.
    b.setNoiseBeforeAnswer(0, {});
    b.silence(0x02, 0xF2);
    b.on(0x02, 0xF2, [](FakeHidBoard &board, const FakeHidBoard::Report &) {
        // Thirty 02 03 reports per request and no 02 F3 reply: the read exhausts its bound without
        // finding the block.
        for (int i = 0; i < 30; ++i)
            board.send({0x02, 0x03, 0x00});
    });
    HOTKEYPOSINFO untouched = {};
    untouched.nKeyNum = 77;
    EXPECT_EQ(HID_GetFlashHotkeyInfo(&dev, &untouched, 64), 1);
    // On failure the output record is not cleared, so the caller's old value of 77 survives.
    EXPECT_EQ(untouched.nKeyNum, 77);
}

TEST_F(HidFlash, TwentyNineKeysAreWrittenThirtyRefused)
{
    for (int present : {29, 30}) {
        FakeHidBoard b(hid, boards::kIrFlash);
        ASSERT_EQ(openInSlot(b.path()), 64);
        BOARDINFO info = {};
        info.nBoardType = BOARD_TYPE_MULTI_IR;
        HOTKEYPOSINFO keys = {};
        keys.nKeyNum = present;
        for (int i = 0; i < present; ++i) {
            // Keys sit in even slots (0, 2, ..., 56 for 29), so the written numbering must follow
            // writing order, not slot index.
            keys.anPresent[2 * i] = 1; // every other slot
            keys.anX0[2 * i] = 10 * i;
            keys.anX1[2 * i] = 10 * i + 5;
        }
        // With 30 keys the call returns 1, yet the board still holds 30 records, each carrying 30
        // at byte 12.
        EXPECT_EQ(HID_SetFlashHotkeyInfo(&dev, &keys, &info), present == 29 ? 0 : 1) << present;
        const auto written = b.flashKeys();
        ASSERT_EQ(static_cast<int>(written.size()), present);
        for (int i = 0; i < present; ++i) {
            EXPECT_EQ(written[static_cast<size_t>(i)][0], i) << "keys are numbered in writing order";
            EXPECT_EQ(written[static_cast<size_t>(i)][12], present);
        }
        dev.CloseHID();
    }
}

TEST_F(HidFlash, NoKeysWriteOneEmptyRecordOnlyFromTypeEight)
{
    for (int type : {BOARD_TYPE_IR, BOARD_TYPE_MULTI_IR}) {
        FakeHidBoard b(hid, boards::kIrFlash);
        ASSERT_EQ(openInSlot(b.path()), 64);
        BOARDINFO info = {};
        info.nBoardType = type;
        HOTKEYPOSINFO keys = {};
        EXPECT_EQ(HID_SetFlashHotkeyInfo(&dev, &keys, &info), 0);
        // An IR board with no keys writes no key record, while a multi-IR board writes one empty
        // record.
        EXPECT_EQ(b.flashKeys().size(), type == BOARD_TYPE_IR ? 0u : 1u);
        dev.CloseHID();
    }
}

TEST_F(HidFlash, SpecialZonesCloseUpTheirIndices)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    BOARDINFO info = {};
    info.nHotLX0 = 0; // left zone absent
    info.nHotLX1 = 0;
    // A zone counts as present when X0 or X1 is non-zero, so the right zone counts and the
    // all-zero left zone does not.
    info.nHotRX0 = 0; // right zone present through X1 alone
    info.nHotRX1 = 500;
    info.nHotRY0 = 90;
    info.nHotRY1 = 10;
    info.nHotBX0 = 30;
    info.nHotBX1 = 20;
    info.aucSpecialKey[3] = 0xA1;
    info.aucSpecialKey[8] = 0xB3;
    ASSERT_EQ(HID_SetFlashSpecialHotkeyInfo(&dev, &info, 64), 0);
    const auto k = b.flashKeys();
    ASSERT_EQ(k.size(), 2u);
    // With the left zone absent, the right zone takes index 0 and the bottom zone index 1, and
    // each record gives 2 as the zone count.
    EXPECT_EQ(k[0][0], 0);
    EXPECT_EQ(FlashGet16(k[0].data(), 3), 10); // top is the smaller y
    EXPECT_EQ(FlashGet16(k[0].data(), 5), 500);
    EXPECT_EQ(k[0][9], 0xA1);
    EXPECT_EQ(k[0][12], 2);
    EXPECT_EQ(k[1][0], 1);
    // The bottom zone's x pair (30, 20) is stored smaller first, so offset 1 holds 20.
    EXPECT_EQ(FlashGet16(k[1].data(), 1), 20);
    EXPECT_EQ(k[1][11], 0xB3);
}

TEST_F(HidFlash, GainOfEightWritesNothing)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    const int bad[4] = {1, 2, 3, 8};
    // One gain of 8 rejects the whole set before anything is sent, and a null device returns -1.
    EXPECT_EQ(HID_SetFlashIncrInfo(&dev, bad), 1);
    EXPECT_TRUE(b.written().empty());
    EXPECT_EQ(HID_SetFlashIncrInfo(nullptr, bad), -1);
    const int good[4] = {0, 1, 6, 7};
    ASSERT_EQ(HID_SetFlashIncrInfo(&dev, good), 0);
    // The four gains are stored in reverse order in block 0x44, and reading the block back
    // restores 0, 1, 6, 7.
    EXPECT_EQ(Head(b.flashBlock(0x44), 4), Bytes({7, 6, 1, 0}));
    g_com_stIncrInfo = {};
    ASSERT_EQ(HID_GetIncrInfoFromFlash(&dev), 0);
    EXPECT_EQ(std::vector<int>(g_com_stIncrInfo.nGain, g_com_stIncrInfo.nGain + 4), std::vector<int>({0, 1, 6, 7}));
}

TEST_F(HidFlash, CalibrationRoundTripsThroughAWriteSeries)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    pool(2, b, BOARD_TYPE_MULTI_IR);
    CALPOINT pts[17];
    for (int i = 0; i < 17; ++i)
        pts[i] = {1000 + 1900 * i, 65000 - 3000 * i};
    ASSERT_EQ(HID_WriteBackCal(&dev, 2, 37, 17, pts), 0);
    // A full series: start marker 0x51, three point blocks 0x40 to 0x42, then end marker 0x50,
    // bracketed by configuration and driver modes.
    EXPECT_EQ(Blocks(b, 0xF0), std::vector<int>({0x51, 0x40, 0x41, 0x42, 0x50}));
    EXPECT_EQ(b.workModes(), std::vector<int>({HID_WORKMODE_CONFIG, HID_WORKMODE_DRIVER}));

    CONNECTINFO conn = {};
    conn.boardType = BOARD_TYPE_MULTI_IR;
    CALPOINT back[17] = {};
    ASSERT_EQ(HID_SetConnCaliInfo(&dev, &conn, back), 0);
    // The use count given to the write (37) comes back as FlashUsedTimes, along with every point.
    EXPECT_EQ(conn.FlashUsedTimes, 37);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(back[i].x, pts[i].x) << i;
        EXPECT_EQ(back[i].y, pts[i].y) << i;
    }

    // A CCD board (type 3) takes the points without the mode switch and the
    // start marker, but the series is still closed.
    b.clearWritten();
    // The same fake board is registered a second time in slot 3 as type 3 with COM 604.
    pool(3, b, 3, 604);
    ASSERT_EQ(HID_WriteBackCal(&dev, 3, 38, 17, pts), 0);
    EXPECT_EQ(Blocks(b, 0xF0), std::vector<int>({0x40, 0x41, 0x42, 0x50}));
    EXPECT_TRUE(ModesAsked(b).empty());

    // Seventeen points are required, so 16 returns -1, as does a slot with no board in it.
    EXPECT_EQ(HID_WriteBackCal(&dev, 2, 37, 16, pts), -1);
    EXPECT_EQ(HID_WriteBackCal(&dev, 5, 37, 17, pts), -1) << "no board in that slot";
    b.setOldFlashProtocol(true);
    // A board speaking the old flash protocol makes the calibration read-back return 1.
    EXPECT_EQ(HID_SetConnCaliInfo(&dev, &conn, back), 1);
}

TEST_F(HidFlash, DriverModeAfterASeriesFollowsTheBoard)
{
    struct Case {
        int boardType;
        int bulkFlag;
        int driverMode;
    } cases[] = {
        {BOARD_TYPE_MULTI_IR, 0, HID_WORKMODE_DRIVER},
        {BOARD_TYPE_EM, 0, HID_WORKMODE_EM_DRIVER},
        {BOARD_TYPE_EMIR_EM, 0, HID_WORKMODE_EM_DRIVER},
        {BOARD_TYPE_MULTI_IR_BULK, kBulkOffered, HID_WORKMODE_RAW_DATA},
    };
    for (const Case &c : cases) {
        FakeHidBoard b(hid, boards::kIrFlash);
        ASSERT_EQ(openInSlot(b.path()), 64);
        pool(1, b, c.boardType, 602, c.bulkFlag);
        // Marks the bulk ring for pool slot 1 as not in full-data mode, so the bulk case can show
        // the series resetting it.
        g_cBulkBuffer[1].nStatus = 1;
        const AUTOCALIPARAM p = {4194, 6990, 1, 2389};
        ASSERT_EQ(HID_SetAutoCalibrateInfo(&p, &dev, 1), 0);
        EXPECT_EQ(b.workMode(), c.driverMode) << c.boardType;
        if (c.bulkFlag == kBulkOffered) {
            EXPECT_EQ(g_cBulkBuffer[1].nStatus.load(), 0) << "the bulk ring is back to full data";
        }
        const Bytes blk = b.flashBlock(0x26);
        // The auto-calibration block is stored as 16-bit fields in the order p[0], p[2], p[1],
        // p[3], not in the struct's order.
        EXPECT_EQ(FlashGet16(blk.data(), 0), 4194);
        EXPECT_EQ(FlashGet16(blk.data(), 2), 1);
        EXPECT_EQ(FlashGet16(blk.data(), 4), 6990);
        EXPECT_EQ(FlashGet16(blk.data(), 6), 2389);
        dev.CloseHID();
    }
    // The global is reset because the non-bulk cases leave it at 1.
    g_cBulkBuffer[1].nStatus = 0;
}

TEST_F(HidFlash, FailedConfigurationModeFailsTheSeriesEvenWhenDriverModeReturns)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    pool(0, b, BOARD_TYPE_MULTI_IR);
    // The board refuses configuration mode but takes every other mode.
    b.on(0x02, 0x04, [](FakeHidBoard &board, const FakeHidBoard::Report &q) {
        if (q[2] != HID_WORKMODE_CONFIG)
            board.send({0x02, 0x04, q[2]});
    });
    const AUTOCALIPARAM p = {1, 2, 3, 4};
    CALPOINT pts[17] = {};
    // The pusher covers both calls, so the unanswered configuration request's wait passes on the
    // program's clock.
    ClockPusher push(clock);
    EXPECT_EQ(HID_SetAutoCalibrateInfo(&p, &dev, 0), 1);
    EXPECT_EQ(HID_WriteBackCal(&dev, 0, 1, 17, pts), 1);
    EXPECT_TRUE(Blocks(b, 0xF0).empty()) << "nothing is written outside configuration mode";
    EXPECT_EQ(ModesAsked(b),
              std::vector<int>({HID_WORKMODE_CONFIG, HID_WORKMODE_DRIVER, HID_WORKMODE_CONFIG, HID_WORKMODE_DRIVER}))
        << "each series still returns the board to driver mode";
}

TEST_F(HidFlash, CapLmdAndIncrementReportFailedSteps)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    pool(0, b, BOARD_TYPE_CAPACITIVE);
    // Argument 1 stores the value 99 in block 0xA1 without opening a series, so no work mode is
    // requested.
    EXPECT_EQ(HID_WriteFlashCapLMD(&dev, 0, 1, 99), 0);
    EXPECT_EQ(Head(b.flashBlock(0xA1), 2), Bytes({1, 99}));
    EXPECT_TRUE(b.workModes().empty()) << "apply is written outside a series";
    // 4 is outside the accepted range and returns -1.
    EXPECT_EQ(HID_WriteFlashCapLMD(&dev, 0, 4, 99), -1);

    g_com_nCapLMD = 0;
    // Argument 2 also copies the value into g_com_nCapLMD.
    EXPECT_EQ(HID_WriteFlashCapLMD(&dev, 0, 2, 120), 0);
    EXPECT_EQ(g_com_nCapLMD, 120);

    ClockPusher push(clock);
    b.setFlashAckStatus(2);
    EXPECT_EQ(HID_WriteFlashCapLMD(&dev, 0, 3, 0), 1) << "a failed write is not reported as done";
    b.setFlashAckStatus(0);

    // The gain block fails: the series still ends in raw data mode, and fails.
    g_com_stIncrInfo = {{1, 2, 3, 4}, {0, 0, 0, 0}};
    b.on(0x02, 0xF0, [](FakeHidBoard &board, const FakeHidBoard::Report &q) {
        board.send({0x02, 0xF1, q[2], 0x00, uint8_t(q[2] == 0x44 ? 1 : 0)});
    });
    EXPECT_EQ(HID_SetIncrInfoToFlash(&dev, b.path().c_str()), -1);
    // Even though block 0x44 failed, the board still leaves configuration mode for raw data mode
    // and receives the end marker.
    EXPECT_EQ(b.workMode(), HID_WORKMODE_RAW_DATA);
    EXPECT_EQ(Blocks(b, 0xF0).back(), 0x50);
}

TEST_F(HidFlash, IncrementSeriesEndsInRawDataMode)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    g_com_stIncrInfo = {{7, 6, 5, 4}, {1, 2, 3, 4}};
    EXPECT_EQ(HID_SetIncrInfoToFlash(&dev, b.path().c_str()), 0);
    // The increment series opens in configuration mode and ends in raw data mode, not driver mode,
    // around start, gain block and end.
    EXPECT_EQ(b.workModes(), std::vector<int>({HID_WORKMODE_CONFIG, HID_WORKMODE_RAW_DATA}));
    EXPECT_EQ(Blocks(b, 0xF0), std::vector<int>({0x51, 0x44, 0x50}));
    EXPECT_EQ(Head(b.flashBlock(0x44), 4), Bytes({0, 1, 2, 3}));
}

TEST_F(HidFlash, SleepIntervalIsKeptOnceTheBoardAcknowledged)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    pool(0, b, BOARD_TYPE_MULTI_IR);
    g_com_stSleepInterval = {};
    const SLEEPINTERVAL s = {{100, 2000, 30000}};
    ASSERT_EQ(HID_WriteFlashSleepInterval(&dev, 0, &s), 0);
    // The global copy is updated only after the board acknowledged the block.
    EXPECT_EQ(g_com_stSleepInterval.nInterval[2], 30000);

    // Read back when the frame connects.
    g_com_stSleepInterval = {};
    BOARDINFO info = {};
    info.nBoardType = BOARD_TYPE_MULTI_IR;
    HOTKEYPOSINFO keys = {};
    ASSERT_EQ(HID_GetFlashInfo(&dev, &info, &keys), 0);
    EXPECT_EQ(g_com_stSleepInterval.nInterval[0], 100);
    EXPECT_EQ(g_com_stSleepInterval.nInterval[1], 2000);
}

// Two frames, each with its own reader: a request raised for the second one
// is written into its flash only.
TEST_F(HidFlash, RequestForOneBoardNeverReachesTheOthersFlash)
{
    FakeHidBoard a(hid, boards::kIrFlash, 0);
    FakeHidBoard b(hid, boards::kIrFlash, 1);
    HIDDevice devA, devB;
    std::strncpy(g_com_astHidDevList[0].szDevName, a.path().c_str(), HID_DEV_NAME_LEN - 1);
    std::strncpy(g_com_astHidDevList[1].szDevName, b.path().c_str(), HID_DEV_NAME_LEN - 1);
    ASSERT_EQ(devA.OpenHID(a.path().c_str()), 64);
    ASSERT_EQ(devB.OpenHID(b.path().c_str()), 64);
    pool(0, a, BOARD_TYPE_MULTI_IR, 601);
    pool(1, b, BOARD_TYPE_MULTI_IR, 602);

    // What each reader thread does between two reads.
    auto serve = [](HIDDevice &d, int seq, int comNo) {
        if (DevReq_IsMine(DEVREQ_SLEEP, comNo))
            DevReq_Done(DEVREQ_SLEEP, comNo, HID_WriteFlashSleepInterval(&d, seq, &g_com_stSleepInterval));
    };
    const SLEEPINTERVAL s = {{11, 22, 33}};
    // Raises a sleep-interval request addressed to pool slot 1, board b, with COM 602.
    SetSleepInterval_Start(&s, 1);
    serve(devA, 0, 601); // the first board's reader sees the request first
    // A status of 1 means still pending: board a's reader, on COM 601, left the request alone.
    EXPECT_EQ(SetSleepInterval_Status(), 1);
    serve(devB, 1, 602);
    EXPECT_EQ(SetSleepInterval_Status(), 0);
    EXPECT_TRUE(Blocks(a, 0xF0).empty());
    // The third interval, 33, sits at offset 4 of block 0x25 on board b, while board a received no
    // block write at all.
    EXPECT_EQ(FlashGet16(b.flashBlock(0x25).data(), 4), 33);

    // Raised again, then the board goes: failure, and still nothing on the other.
    SetSleepInterval_Start(&s, 1);
    FreePoolSlot(1);
    serve(devA, 0, 601);
    // With slot 1 freed, the request ends with -1 when board a's reader next looks, and board a's
    // flash is still untouched.
    EXPECT_EQ(SetSleepInterval_Status(), -1);
    EXPECT_TRUE(Blocks(a, 0xF0).empty());
    devA.CloseHID();
    devB.CloseHID();
}

TEST_F(HidFlash, TubeGainOfAnErasedBlockIsOne)
{
    FakeHidBoard b(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(b.path()), 64);
    // An erased block reads as all 0xFF; the fourth gain decodes to 1.0 rather than a value
    // derived from the 0xFF bytes.
    b.setFlashBlock(0x80, Bytes(FLASH_DATA_LEN, 0xFF));
    float g[4] = {};
    ASSERT_EQ(HID_GetFlashTubDevGainInfo(&dev, g), 0);
    EXPECT_FLOAT_EQ(g[3], 1.0f);
    EXPECT_EQ(HID_GetFlashTubDevGainInfo(nullptr, g), -1);
}

} // namespace
