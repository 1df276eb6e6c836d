/*
 * Drives each HID command against a fake board opened in a 64-byte slot. For each command it
 * checks the first report written, how bad input is refused, how replies are picked from other
 * traffic, and how long the call takes. HidCommandTest opens a fresh IR flash board before every
 * test and zeroes the global tube counts. Replies are shaped through the fake board's noise,
 * silence and answerWith hooks. Timing is read on the program's clock, either from
 * RecordingClock's list of sleeps or from TimeOnProgramClock with board sends scheduled at set
 * times.
 */
#include <atomic>
#include <mutex>
#include <thread>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/hid_commands.h"
#include "foundation/ms_clock.h"
#include "hid_test_fixture.h"

using namespace tavimo::test;
using Report = std::vector<uint8_t>;

namespace {

// Builds a report of len bytes, all set to fill, then copies head over its start. For example,
// Head({0x04, 0x01, 0x00}, 64) gives 64 bytes: 04 01 00 followed by 61 zeros. head must be no
// longer than len, because std::copy writes without a bound check.
Report Head(std::initializer_list<uint8_t> head, int len, uint8_t fill = 0)
{
    Report r(static_cast<size_t>(len), fill);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

} // namespace

TEST(HidCommands, ReportLengthByBoardType)
{
    // Types 9 and 14 are the gaps in the long-report rule from 10 upward. The two checks after the
    // loop pin 14 at 32 and its neighbour 16 at 64.
    for (int type = -1; type <= 20; ++type) {
        const bool longReports = type == 3 || type == 7 || type == 8 || (type >= 10 && type <= 13) || type >= 15;
        EXPECT_EQ(HID_GetReportLen(type), longReports ? 64 : 32) << type;
    }
    EXPECT_EQ(HID_GetReportLen(14), 32);
    EXPECT_EQ(HID_GetReportLen(16), 64);
}

class HidCommandTest : public HidBoardTest {
protected:
    void SetUp() override
    {
        HidBoardTest::SetUp();
        board = std::make_unique<FakeHidBoard>(hid, boards::kIrFlash);
        ASSERT_EQ(openInSlot(board->path()), 64);
        // The IR handshake and the tube query both write these globals, so zeroing them keeps an
        // earlier test's counts from satisfying a later check.
        g_com_nIRXCount = g_com_nIRYCount = 0;
    }
    void TearDown() override
    {
        // The device is closed before the fake board behind it is destroyed.
        dev.CloseHID();
        board.reset();
        HidBoardTest::TearDown();
    }
    std::unique_ptr<FakeHidBoard> board;
};

TEST_F(HidCommandTest, GoldenRequestBytes)
{
    // IRMULTHID_BulkSetIncrInfo sends the four single bytes as they are and the four 16-bit values
    // low byte first. So 0x0102 becomes 02 01 and 0x0600 becomes 00 06 in the expected request.
    g_com_stIncrInfo = {{1, 2, 3, 4}, {0x0102, 0x0304, 5, 0x0600}};
    const std::string p64 = board->path();
    // A 32-byte TMCCD path. HID_WB_SetWorkMode with this path must write a 32-byte report even
    // though the open device is a 64-byte board.
    const std::string p32 = boards::kTmccd32.path(9);
    CONNECTINFO conn{};
    unsigned char out = 0;
    const unsigned char bulkMode[4] = {0x00, 0x02, 0x03, 0x04};
    struct Case {
        const char *name;
        std::function<int()> call;
        Report request;
        int result;
    };
    // Each case gives the command, the exact first report it must write, and its result.
    // EMHID_SendReplyHB returns nothing, so its lambda returns 0. HID_GetIRXYCount writes 32 bytes
    // on this 64-byte board, and HID_ResetFirmware is the one case padded with 0xFF.
    const Case cases[] = {
        {"HID_HandShake", [&] { return HID_HandShake(&dev, &out, 64); }, Head({0x04, 0x01, 0x00}, 64), 0},
        {"HID_WB_HandShake", [&] { return HID_WB_HandShake(&dev, &conn, &out, 64); }, Head({0x02, 0x01, 0x00}, 64), 0},
        {"HID_WB_SetWorkMode", [&] { return HID_WB_SetWorkMode(&dev, p64.c_str(), 3); }, Head({0x02, 0x04, 0x03}, 64),
         0},
        {"HID_WB_SetWorkMode 32", [&] { return HID_WB_SetWorkMode(&dev, p32.c_str(), 0xAA); },
         Head({0x02, 0x04, 0xAA}, 32), 0},
        {"HID_GetIRXYCount", [&] { return HID_GetIRXYCount(&dev, &conn); }, Head({0x03, 0x07}, 32), 0},
        {"HID_SendActiveHeartbeat", [&] { return HID_SendActiveHeartbeat(&dev, p64.c_str(), 64); },
         Head({0x02, 0x03, 0x00}, 64), 0},
        {"HID_SendHeartbeat", [&] { return HID_SendHeartbeat(&dev, 1, 32); }, Head({0x02, 0x03, 0x01}, 32), 0},
        {"EMHID_SendReplyHB",
         [&] {
             EMHID_SendReplyHB(&dev, 601, 64);
             return 0;
         },
         Head({0x80, 0x04, 0x00, 0x7A, 0x52, 0xCE}, 64), 0},
        {"IRHID_SwitchPenStatus", [&] { return IRHID_SwitchPenStatus(&dev, 1, 64); }, Head({0x03, 0x0D, 0x01}, 64), 0},
        {"IRMULTHID_BulkSwitchMode", [&] { return IRMULTHID_BulkSwitchMode(&dev, bulkMode); },
         Head({0x05, 0x06, 0x01, 0x00, 0x00, 0x02, 0x03, 0x04}, 64), 0},
        {"IRMULTHID_BulkSetIncrInfo", [&] { return IRMULTHID_BulkSetIncrInfo(&dev); },
         Head({0x05, 0x07, 1, 2, 3, 4, 0x02, 0x01, 0x04, 0x03, 0x05, 0x00, 0x00, 0x06}, 64), 0},
        {"HID_ResetFirmware", [&] { return HID_ResetFirmware(&dev); }, Head({0x04, 0xFF}, 64, 0xFF), 0},
    };
    for (const Case &c : cases) {
        // Written reports are cleared for each case, so front() is this case's request and not a
        // report left from an earlier case.
        board->clearWritten();
        EXPECT_EQ(c.call(), c.result) << c.name;
        const auto written = board->written();
        ASSERT_FALSE(written.empty()) << c.name;
        EXPECT_EQ(written.front(), c.request) << c.name;
    }
}

TEST_F(HidCommandTest, NullArgumentsFailAtOnce)
{
    CONNECTINFO conn{};
    unsigned char out = 0;
    // All these guards return 1 except IRMULTHID_BulkSetIncrInfo, which returns -1 for a null
    // device. A length of 0 or -1 and a pen status of 2 also count as bad input, and the last
    // check requires that none of the calls wrote anything.
    EXPECT_EQ(HID_HandShake(nullptr, &out, 64), 1);
    EXPECT_EQ(HID_HandShake(&dev, nullptr, 64), 1);
    EXPECT_EQ(HID_HandShake(&dev, &out, 0), 1);
    EXPECT_EQ(HID_WB_HandShake(&dev, nullptr, &out, 64), 1);
    EXPECT_EQ(HID_WB_HandShake(&dev, &conn, nullptr, 64), 1);
    EXPECT_EQ(HID_WB_SetWorkMode(&dev, nullptr, 3), 1);
    EXPECT_EQ(HID_GetIRXYCount(&dev, nullptr), 1);
    EXPECT_EQ(HID_SendHeartbeat(&dev, 0, -1), 1);
    EXPECT_EQ(IRHID_SwitchPenStatus(&dev, 2, 64), 1);
    EXPECT_EQ(IRMULTHID_BulkSwitchMode(&dev, nullptr), 1);
    EXPECT_EQ(IRMULTHID_BulkSetIncrInfo(nullptr), -1);
    EXPECT_EQ(HID_ResetFirmware(nullptr), 1);
    EXPECT_TRUE(board->written().empty());
}

TEST_F(HidCommandTest, HandShakeHandsBackByteFourAndSkipsOtherReports)
{
    // Three reports that match 04 01 but have byte 5 set come before the real answer.
    // HID_HandShake must pass over them and copy byte 4 of the real answer, 0x5A, into out.
    board->setHandshakeByte(0x5A);
    board->setNoiseBeforeAnswer(3, {0x04, 0x01, 0x00, 0x00, 0x00, 0x01}); // byte 5 not 00
    unsigned char out = 0;
    EXPECT_EQ(HID_HandShake(&dev, &out, 64), 0);
    EXPECT_EQ(out, 0x5A);

    board->silence(0x04, 0x01);
    EXPECT_EQ(HID_HandShake(&dev, &out, 64), 1); // the first empty read ends it
}

TEST_F(HidCommandTest, WBHandShakeDecodesAnIRBoard)
{
    // Reply bytes 3 to 10 form the eight-byte firmware version, and byte 4 is also
    // firmwareType[1]. Bytes 7 to 10 are read high byte first, so 12 34 56 78 gives the firmware
    // id 0x12345678. Byte 17 becomes nLMDValue.
    for (auto [i, v] : std::vector<std::pair<int, uint8_t>>{{3, 0x05},
                                                            {4, 0x72},
                                                            {5, 0x81},
                                                            {6, 0x93},
                                                            {7, 0x12},
                                                            {8, 0x34},
                                                            {9, 0x56},
                                                            {10, 0x78},
                                                            {15, 0xAA},
                                                            {16, 0x02},
                                                            {17, 0x33}})
        board->setWBReplyByte(i, v);
    // The WB handshake of an IR board goes on to query tube counts, so 160 and 90 must reach the
    // global X and Y counts.
    board->setTubeCounts(160, 90);
    CONNECTINFO conn{};
    // 0xEE is a sentinel that the call must overwrite with class 0 for IR. The same value must
    // also land in g_com_nLastBoardType.
    unsigned char type = 0xEE;
    ASSERT_EQ(HID_WB_HandShake(&dev, &conn, &type, 64), 0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(conn.boardType, BOARD_TYPE_IR);
    EXPECT_EQ(conn.subType, 0x3125);
    EXPECT_EQ(conn.nFirmwareId, 0x12345678);
    EXPECT_EQ(conn.nBulkFlag, kBulkOffered);
    EXPECT_EQ(conn.touchprotocol, TOUCH_PROTOCOL_BOOTLOADER_2015);
    EXPECT_EQ(conn.nLMDValue, 0x33);
    EXPECT_EQ(conn.firmwareType[1], 0x72);
    const uint8_t version[8] = {0x05, 0x72, 0x81, 0x93, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(0, std::memcmp(conn.firmwareVersion, version, 8));
    EXPECT_EQ(g_com_nIRXCount, 160);
    EXPECT_EQ(g_com_nIRYCount, 90);
    EXPECT_EQ(g_com_nLastBoardType, 0);
}

TEST_F(HidCommandTest, WBHandShakeOfAnEMBoardTakesByteNineteenAndQueriesNoTubes)
{
    // For an EM board, firmwareType[1] comes from byte 19 instead of byte 4, type becomes 1, and
    // no 03 07 tube query is written.
    board->setBoardType(BOARD_TYPE_EM);
    board->setWBReplyByte(19, 41);
    CONNECTINFO conn{};
    unsigned char type = 0;
    ASSERT_EQ(HID_WB_HandShake(&dev, &conn, &type, 64), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(conn.firmwareType[1], 41);
    EXPECT_EQ(board->writtenCount(0x03, 0x07), 0);
    EXPECT_EQ(g_com_nLastBoardType, 1);
}

TEST_F(HidCommandTest, WBHandShakeSkipsRepliesWithByteTwelveSet)
{
    // Copies of the good reply with byte 12 set and byte 2 changed to 5. If either copy were
    // taken, type would read 5 instead of 0.
    Report wrong = board->wbReply();
    wrong[12] = 0x01;
    wrong[2] = 0x05;
    board->setNoiseBeforeAnswer(2, wrong);
    CONNECTINFO conn{};
    unsigned char type = 0;
    ASSERT_EQ(HID_WB_HandShake(&dev, &conn, &type, 64), 0);
    EXPECT_EQ(type, 0); // from the matching reply, not the skipped ones
}

TEST_F(HidCommandTest, HandShakesGiveUpOnABoardThatOnlyStreamsOtherReports)
{
    board->silence(0x02, 0x01);
    board->silence(0x04, 0x01);
    CONNECTINFO conn{};
    unsigned char out = 0;
    // which 0 runs HID_WB_HandShake and which 1 runs HID_HandShake. Each round queues its own
    // batch of heartbeats.
    for (int which = 0; which < 2; ++which) {
        // A board that never stops streaming: a heartbeat waits for every
        // read the whole limit long (one read each 60 ms), and more.
        for (int i = 0; i < HANDSHAKE_LIMIT_MS / 60 + 10; ++i)
            board->sendHeartbeat(false);
        const int64_t t0 = GetTickMs();
        const int r = which == 0 ? HID_WB_HandShake(&dev, &conn, &out, 64) : HID_HandShake(&dev, &out, 64);
        const int64_t took = GetTickMs() - t0;
        EXPECT_EQ(r, 1) << which;
        // The call must last at least the limit, so that streamed reports never end it early. It
        // must also end within 200 ms after the limit, so that it stops waiting while reports keep
        // coming.
        EXPECT_GE(took, HANDSHAKE_LIMIT_MS) << which;
        EXPECT_LT(took, HANDSHAKE_LIMIT_MS + 200) << which;
    }
}

namespace {

// A FakeClock that also keeps every sleep length. The mutex lets sleeps be recorded on one thread
// while the test reads or clears the list on another.
class RecordingClock : public FakeClock {
public:
    void sleepMs(int64_t ms) override
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_sleeps.push_back(ms);
        }
        FakeClock::sleepMs(ms);
    }
    // The protocol's own waits (the transport's 1 ms steps left out).
    std::vector<int64_t> longSleeps()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<int64_t> out;
        for (int64_t s : m_sleeps)
            if (s > 1)
                out.push_back(s);
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_sleeps.clear();
    }

private:
    std::mutex m_lock;
    std::vector<int64_t> m_sleeps;
};

} // namespace

TEST_F(HidCommandTest, WorkModePollsEvery250MsForModeZeroAnd60MsOtherwise)
{
    // Mode 0 waits 250 ms both before and after the write. Mode 3 keeps the first 250 ms and then
    // polls after 60 ms. The board records the modes it was sent, in order.
    RecordingClock rec;
    EXPECT_EQ(HID_WB_SetWorkMode(&dev, board->path().c_str(), 0), 0);
    EXPECT_EQ(rec.longSleeps(), (std::vector<int64_t>{250, 250}));
    rec.clear();
    EXPECT_EQ(HID_WB_SetWorkMode(&dev, board->path().c_str(), 3), 0);
    EXPECT_EQ(rec.longSleeps(), (std::vector<int64_t>{250, 60}));
    EXPECT_EQ(board->workModes(), (std::vector<int>{0, 3}));
}

TEST_F(HidCommandTest, WorkModeFailsAfterTenSecondsWithoutTheEcho)
{
    RecordingClock rec;
    // The board echoes mode 2, so the echo never matches 3 and only the time limit can end the
    // call.
    board->answerWith(0x02, 0x04, {0x02, 0x04, 0x02}); // a different mode
    // A board that never stops streaming: a heartbeat for every poll (one
    // each 60 ms) over the whole 10 s, and more.
    for (int i = 0; i < 10000 / 60 + 20; ++i)
        board->sendHeartbeat(false);
    const int64_t t0 = GetTickMs();
    EXPECT_EQ(HID_WB_SetWorkMode(&dev, board->path().c_str(), 3), 1);
    // The first 250 ms pause comes before the limit starts, so it is taken off. The upper bound
    // allows one more 60 ms pause and a 50 ms read, plus 5 ms slack. 10000 / 60 + 20 queues 186
    // heartbeats, more than the roughly 166 polls in 10 s.
    const int64_t took = GetTickMs() - t0 - 250;
    EXPECT_GE(took, 10000);
    EXPECT_LT(took, 10000 + 60 + 50 + 5);
    const auto sleeps = rec.longSleeps();
    // More than 100 sleeps shows the command kept polling. Only the first sleep is the 250 ms
    // pause, and every later one is the 60 ms gap.
    ASSERT_GT(sleeps.size(), 100u);
    EXPECT_EQ(sleeps.front(), 250);
    for (size_t i = 1; i < sleeps.size(); ++i)
        ASSERT_EQ(sleeps[i], 60) << i;
}

TEST_F(HidCommandTest, TubeCountReplyMustEchoTheCommand)
{
    CONNECTINFO conn{};
    board->setTubeCounts(0x1234, 0x0456);
    ASSERT_EQ(HID_GetIRXYCount(&dev, &conn), 0);
    EXPECT_EQ(g_com_nIRXCount, 0x1234);
    EXPECT_EQ(g_com_nIRYCount, 0x0456);
    // A reply of 03 08 instead of 03 07 is refused with 1, and the counts from the earlier good
    // reply stay unchanged.
    board->answerWith(0x03, 0x07, {0x03, 0x08, 1, 1, 1, 1});
    EXPECT_EQ(HID_GetIRXYCount(&dev, &conn), 1);
    EXPECT_EQ(g_com_nIRXCount, 0x1234);
}

TEST_F(HidCommandTest, BulkModeStoresTheTransportSizeOnlyForDataModeZero)
{
    // The global is preset to 7, so a call that does not store the size leaves a visible value.
    board->setBulkTransportSize(0x0240);
    g_com_nBulkTransportSize = 7;
    const unsigned char baseline[4] = {1, 0, 0, 0};
    // A first mode byte of 1 leaves the size alone; only a first byte of 0 stores it.
    EXPECT_EQ(IRMULTHID_BulkSwitchMode(&dev, baseline), 0);
    EXPECT_EQ(g_com_nBulkTransportSize, 7);
    const unsigned char full[4] = {0, 0, 0, 0};
    EXPECT_EQ(IRMULTHID_BulkSwitchMode(&dev, full), 0);
    EXPECT_EQ(g_com_nBulkTransportSize, 0x0240);

    board->answerWith(0x05, 0x06, {0x05, 0x33, 0x01, 0x00, 0x00, 0x01}); // byte 5 not 00
    EXPECT_EQ(IRMULTHID_BulkSwitchMode(&dev, full), 1);
    // Byte 5 being 0 makes this reply succeed even with 0x33 in byte 1. Bytes 6 and 7 are read low
    // byte first, so 10 00 gives 0x10.
    board->answerWith(0x05, 0x06, {0x05, 0x33, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00}); // byte 1 is free
    EXPECT_EQ(IRMULTHID_BulkSwitchMode(&dev, full), 0);
    EXPECT_EQ(g_com_nBulkTransportSize, 0x10);
}

TEST_F(HidCommandTest, PenStatusAndResetAcceptAnyReportAndFailWithoutOne)
{
    // A report starting 01 07 counts as success, so any report will do.
    board->answerWith(0x03, 0x0D, {0x01, 0x07});
    EXPECT_EQ(IRHID_SwitchPenStatus(&dev, 0, 64), 0);
    board->silence(0x03, 0x0D);
    EXPECT_EQ(IRHID_SwitchPenStatus(&dev, 0, 64), 1);
    board->silence(0x04, 0xFF);
    EXPECT_EQ(HID_ResetFirmware(&dev), 1);
}

// Each command's pauses and time limit on the program's clock: a board that
// answers at once is answered after exactly the command's pauses; one that
// answers just before the limit is still heard; one that never answers is
// given up at the limit, not before and not a poll later.
TEST_F(HidCommandTest, CommandsKeepTheirPausesAndTimeLimits)
{
    CONNECTINFO conn{};
    unsigned char out = 0;
    // sends schedules one report at a given program-clock time. silent returns a set-up step that
    // mutes one kind of answer, so that only the scheduled sends can reply.
    const auto sends = [this](int64_t atMs, Report r) { return BoardSendsAt{atMs, [this, r] { board->send(r); }}; };
    const auto silent = [this](uint8_t kind, uint8_t code) {
        return [this, kind, code] { board->silence(kind, code); };
    };
    // A board that keeps streaming: a heartbeat between two polls of a
    // handshake (one each 60 ms), up to lastMs.
    const auto streaming = [this](int64_t lastMs) {
        return Every(30, 60, lastMs, [this] { board->sendHeartbeat(false); });
    };
    const auto plus = [](std::vector<BoardSendsAt> a, BoardSendsAt b) {
        a.push_back(std::move(b));
        return a;
    };
    const auto handShake = [&] { return HID_HandShake(&dev, &out, 64); };
    const auto workMode = [this](int mode) {
        return [this, mode] { return HID_WB_SetWorkMode(&dev, board->path().c_str(), mode); };
    };
    const int64_t hsLimit = HANDSHAKE_LIMIT_MS;
    const int64_t wmLimit = 250 + 10000; // the limit runs from the write, after the first pause
    struct Case {
        const char *name;
        std::function<void()> boardSetUp;
        std::function<int()> call;
        std::vector<BoardSendsAt> board;
        int result;
        int64_t fromMs; // the call ends within [fromMs, toMs] of the program's clock
        int64_t toMs;
    };
    // The expected times are sums of pauses. The tube query takes 250 + 25 ms, pen status 25 + 25
    // ms, mode 3 takes 250 + 60 ms and mode 0 takes 250 + 250 ms. A work-mode echo sent 10 ms
    // before its limit ends the call at that moment, while a handshake answer sent 10 ms early
    // ends it at the limit itself.
    const Case cases[] = {
        {"handshake answered at once", {}, handShake, {}, 0, 60, 60},
        {"WB handshake of an EM board (no tube query)",
         [this] { board->setBoardType(BOARD_TYPE_EM); },
         [&] { return HID_WB_HandShake(&dev, &conn, &out, 64); },
         {},
         0,
         60,
         60},
        {"handshake answered just before its limit", silent(0x04, 0x01), handShake,
         plus(streaming(hsLimit - 90), sends(hsLimit - 10, {0x04, 0x01, 0x00, 0x00, 0x07, 0x00})), 0, hsLimit, hsLimit},
        {"handshake of a board that streams and never answers", silent(0x04, 0x01), handShake, streaming(3 * hsLimit),
         1, hsLimit, hsLimit + 60},
        {"tube counts", {}, [&] { return HID_GetIRXYCount(&dev, &conn); }, {}, 0, 250 + 25, 250 + 25},
        {"pen status", {}, [&] { return IRHID_SwitchPenStatus(&dev, 1, 64); }, {}, 0, 25 + 25, 25 + 25},
        {"firmware reset", {}, [&] { return HID_ResetFirmware(&dev); }, {}, 0, 60, 60},
        {"driver mode", {}, workMode(3), {}, 0, 250 + 60, 250 + 60},
        {"EM driver mode", {}, workMode(0), {}, 0, 250 + 250, 250 + 250},
        {"work mode echoed just before its limit",
         silent(0x02, 0x04),
         workMode(3),
         {sends(wmLimit - 10, {0x02, 0x04, 0x03})},
         0,
         wmLimit - 10,
         wmLimit - 10},
        // A silent board: each poll is a pause and a read's whole time-out.
        {"work mode never echoed", silent(0x02, 0x04), workMode(3), {}, 1, wmLimit, wmLimit + 60 + 50},
    };
    // Each case gets a new board and a newly opened device, so set-up steps such as silence or
    // setBoardType cannot carry over into the next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dev.CloseHID();
        board.reset(); // its node goes first: the fresh board takes the same one
        board = std::make_unique<FakeHidBoard>(hid, boards::kIrFlash);
        ASSERT_EQ(openInSlot(board->path()), 64);
        if (c.boardSetUp)
            c.boardSetUp();
        // Runs the call while delivering the scheduled board sends, and returns the result with
        // the time taken on the program's clock.
        const TimedCall t = TimeOnProgramClock(clock, c.call, c.board);
        EXPECT_EQ(t.result, c.result);
        EXPECT_GE(t.tookMs, c.fromMs);
        EXPECT_LE(t.tookMs, c.toMs);
    }
}
