// The readers of the flash-protocol board classes on the fake HID board, the
// real connection code and pool, and the test clock.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "boardcomm/device_requests.h"
#include "boardcomm/emir_hid_threads.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/irmult_hid.h"
#include "foundation/device_solutions.h"
#include "foundation/vos_thread.h"
#include "hid_reader_fixture.h"
#include "touch/connect_pool.h"
#include "touch/cursor_data.h"

using namespace tavimo::test;

namespace {

using Report = FakeHidBoard::Report;
using C = FakeHidBoard::Contact;

int Count(const std::vector<InjectedEvent> &events, InjectedEvent::Kind kind)
{
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [&](const InjectedEvent &e) { return e.kind == kind; }));
}

bool Written(const FakeHidBoard &b, const Report &prefix)
{
    for (const Report &r : b.written())
        if (r.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), r.begin()))
            return true;
    return false;
}

int WrittenCount(const FakeHidBoard &b, const Report &prefix)
{
    int n = 0;
    for (const Report &r : b.written())
        n += r.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), r.begin());
    return n;
}

// ---- multi-point report parser ---------------------------------------------

std::vector<CURSORDATA> g_seen;
const HidReportSink kRecord = {[](CURSORDATA d) { g_seen.push_back(d); }, [](int, int, int) {}};

struct SinkGuard {
    SinkGuard()
    {
        g_seen.clear();
        HID_SetReportSink(&kRecord);
    }
    ~SinkGuard() { HID_SetReportSink(nullptr); }
};

TEST(IRMultParse, ResultsAndTheRecordsThatCount)
{
    SinkGuard sink;
    g_com_nIRMultRoverFlag = 0;
    Report heartbeat = {0x02, 0x03}, other02 = {0x02, 0x05}, unknown = {0x09};
    for (Report *r : {&heartbeat, &other02, &unknown})
        r->resize(64);
    const struct {
        const char *name;
        Report report;
        int boardType;
        int result;
        std::vector<int> penIds; // delivered, in order
    } cases[] = {
        {"two contacts", FakeHidBoard::ContactReport({{7, 0, 100, 200}, {7, 1, 300, 400}}), 8, 1, {1, 2}},
        {"id 10 is no contact", FakeHidBoard::ContactReport({{7, 10, 1, 1}, {7, 0, 1, 1}}), 8, 1, {1}},
        {"id 2 on a two-contact board", FakeHidBoard::ContactReport({{7, 0, 1, 1}, {7, 2, 1, 1}}), 9, 1, {1}},
        {"two places after its id",
         FakeHidBoard::ContactReport({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {7, 1, 5, 5}}),
         8,
         1,
         {}},
        {"one place after its id", FakeHidBoard::ContactReport({{0, 0, 0, 0}, {0, 0, 0, 0}, {7, 1, 5, 5}}), 8, 1, {2}},
        {"release only", FakeHidBoard::ContactReport({{4, 0, 5, 5}}), 8, 3, {1}},
        {"contact and release", FakeHidBoard::ContactReport({{7, 0, 5, 5}, {4, 1, 5, 5}}), 8, 1, {1, 2}},
        {"two-contact board reads two records",
         FakeHidBoard::ContactReport({{7, 0, 1, 1}, {7, 1, 1, 1}, {7, 1, 1, 1}}),
         9,
         1,
         {1, 2}},
        {"ten-contact board reads the third",
         FakeHidBoard::ContactReport({{7, 0, 1, 1}, {7, 1, 1, 1}, {7, 1, 1, 1}}),
         14,
         1,
         {1, 2, 2}},
        {"other states", FakeHidBoard::ContactReport({{1, 0, 5, 5}, {5, 1, 5, 5}}), 8, 1, {}},
        {"heartbeat", heartbeat, 8, 10, {}},
        {"02 other", other02, 8, 0, {}},
        {"unknown id", unknown, 8, -1, {}},
    };
    for (const auto &c : cases) {
        g_seen.clear();
        EXPECT_EQ(IRMULTHID_PressXYPos(601, -1, c.report.data(), c.boardType), c.result) << c.name;
        std::vector<int> ids;
        for (const CURSORDATA &d : g_seen)
            ids.push_back(d.penID);
        EXPECT_EQ(ids, c.penIds) << c.name;
    }
    g_seen.clear();
    IRMULTHID_PressXYPos(601, -1, FakeHidBoard::ContactReport({{7, 1, 0x1234, 0x5678}, {4, 0, 9, 9}}).data(), 8);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].penType, 1);
    EXPECT_EQ(g_seen[0].Xpos, 0x1234);
    EXPECT_EQ(g_seen[0].Ypos, 0x5678);
    EXPECT_EQ(g_seen[1].penType, 3);
    EXPECT_EQ(IRMULTHID_PressXYPos(601, -1, nullptr, 8), -1);
    EXPECT_EQ(IRMULTHID_PressXYPos(-1, -1, heartbeat.data(), 8), -1);
    EXPECT_EQ(IRMULTHID_PressXYPos(601, -1, heartbeat.data(), -1), -1);
}

TEST(IRMultParse, TheRoverTurnsEveryReportIntoOnePoint)
{
    SinkGuard sink;
    g_com_nIRMultRoverFlag = 0;
    auto cmd = [](uint8_t b2) {
        Report r = {0x03, 0x09, b2};
        r.resize(64);
        return r;
    };
    Report roverPoint(64, 0);
    roverPoint[0] = 0x01;
    roverPoint[1] = 0x07;
    roverPoint[3] = 0x10;
    roverPoint[5] = 0x20;
    EXPECT_EQ(IRMULTHID_PressXYPos(601, -1, cmd(0x01).data(), 8), 0);
    EXPECT_EQ(IRMULTHID_PressXYPos(601, -1, roverPoint.data(), 8), 1);
    roverPoint[1] = 0x04;
    EXPECT_EQ(IRMULTHID_PressXYPos(601, -1, roverPoint.data(), 8), 3);
    EXPECT_EQ(IRMULTHID_PressXYPos(601, -1, cmd(0x05).data(), 8), 0); // changes nothing
    EXPECT_EQ(IRMULTHID_PressXYPos(601, -1, roverPoint.data(), 8), 3);
    ASSERT_EQ(g_seen.size(), 3u);
    for (const CURSORDATA &d : g_seen) {
        EXPECT_EQ(d.penID, 1);
        EXPECT_EQ(d.penType, 8);
        EXPECT_EQ(d.Xpos, 0x10);
        EXPECT_EQ(d.Ypos, 0x20);
    }
    IRMULTHID_PressXYPos(601, -1, cmd(0x02).data(), 8);
    g_seen.clear();
    IRMULTHID_PressXYPos(601, -1, FakeHidBoard::ContactReport({{7, 0, 1, 1}, {7, 1, 2, 2}}).data(), 8);
    EXPECT_EQ(g_seen.size(), 2u);
}

// ---- reader threads ---------------------------------------------------------

class HidReaders : public HidReaderTest {
protected:
    // Connects the board with the real connection code; false when its
    // reader is not running.
    bool connectModel(const BoardModel &model)
    {
        plug(model);
        listDevices();
        if (HID_Scan(0) != 0)
            return false;
        h.calibrate(601, HalfScaleGrid());
        return WaitFor([&] { return readerRunning(); });
    }
    // A new calibration saved on the PC asks the reader to write it back.
    void raiseWriteBack()
    {
        const int s = seq();
        {
            std::lock_guard<PoolMutex> g(g_cPool.Lock());
            g_cPool.ConInfo[s].FlashUsedTimes = 0;
            ConnFlagStore(g_cPool.ConInfo[s].nCalChanged, 1);
        }
        ASSERT_EQ(SaveHIDCalibrateInfoToFlash_Start(s), 0);
        ASSERT_EQ(ConnFlagLoad(g_cPool.ConInfo[s].nFlashSaveRequest), 1);
    }
    // Steps the clock until cond holds or ms have passed.
    bool tickUntil(const std::function<bool()> &cond, int ms, int step = 1)
    {
        for (int t = 0; t < ms; t += step) {
            if (cond())
                return true;
            if (!tick(step, step))
                return cond(); // nobody sleeps any more: the readers may have ended meanwhile
        }
        return cond();
    }
};

TEST_F(HidReaders, IrBoardGetsAHeartbeatEveryTwoSecondsUntilItAsksToBeAnswered)
{
    ASSERT_TRUE(connectModel(boards::kIrHid));
    manualClock();
    board->clearWritten();
    ASSERT_TRUE(tick(4100, 5));
    EXPECT_EQ(WrittenCount(*board, {0x02, 0x03, 0x00}), 2);
    // The board asks to be answered: each of its heartbeats is, and the
    // program sends none of its own.
    board->clearWritten();
    for (int i = 0; i < 5; ++i) {
        board->sendHeartbeat(true);
        ASSERT_TRUE(tick(1000, 5));
    }
    EXPECT_EQ(WrittenCount(*board, {0x02, 0x03, 0x01}), 5);
    EXPECT_EQ(WrittenCount(*board, {0x02, 0x03, 0x00}), 0);
    // A plain heartbeat hands the exchange back to the program.
    board->clearWritten();
    board->sendHeartbeat(false);
    ASSERT_TRUE(tick(2100, 5));
    EXPECT_EQ(WrittenCount(*board, {0x02, 0x03, 0x00}), 1);
    EXPECT_TRUE(readerRunning());
}

TEST_F(HidReaders, IrBoardTakesThePenStatusAndLiftsThePen40msAfterTheLastContact)
{
    ASSERT_TRUE(connectModel(boards::kIrHid));
    manualClock();
    ASSERT_TRUE(settle());
    h.injector.clear();
    const auto count = [&](InjectedEvent::Kind kind) { return Count(h.injector.events(), kind); };
    // A report every millisecond, so the reader looks at the pen at each: a
    // stroke of five contacts 10 ms apart, heartbeats between and after them.
    // In silence the reader would look only when a read has waited out, later
    // than the pen-up time. The lift is timed from the stroke's last contact:
    // not from its first, nor from the last report.
    constexpr int kLastContactMs = 40, kPenUpMs = 40;
    const int64_t start = now();
    for (int t = 0; t <= kLastContactMs + kPenUpMs + 10; ++t) {
        ASSERT_TRUE(stepTo(start + t, 1));
        if (t <= kLastContactMs && t % 10 == 0)
            board->sendTouch(0x07, 0x00, 17384 + 2 * t, 17384);
        else
            board->sendHeartbeat(false);
        ASSERT_TRUE(settle());
        ASSERT_EQ(count(InjectedEvent::ButtonUp), t < kLastContactMs + kPenUpMs ? 0 : 1)
            << t - kLastContactMs << " ms after the last contact";
    }
    EXPECT_EQ(count(InjectedEvent::ButtonDown), 1);

    h.clock.setMode(FakeClock::Mode::Auto);
    IRHIDSwitchPenStatus1_Start();
    ASSERT_TRUE(WaitFor([&] { return g_com_nIRHIDPenStatus.load() == -1 && Written(*board, {0x03, 0x0D, 0x01}); }));
}

TEST_F(HidReaders, EmReportsThatAreNoPacketsDoNotKeepTheBoardAlive)
{
    for (const bool packets : {true, false}) {
        SCOPED_TRACE(packets ? "EM packets" : "other reports");
        ASSERT_TRUE(connectModel(boards::kEmHid2));
        manualClock();
        Report r = {0x80, 0x04, 0x00, uint8_t(packets ? 0xFA : 0xFB), 0x52, 0xCE};
        for (int i = 0; i < 9 && readerRunning(); ++i) {
            board->send(r);
            if (!tick(1000, 10))
                break; // the reader has ended and sleeps no more
        }
        EXPECT_EQ(readerRunning(), packets); // 8000 ms of no EM packet end it
        stopReaders();
        board.reset();
        HID_ResetDevList();
    }
}

TEST_F(HidReaders, EmBoardOfTheSecondDesignIsConnectedAnewAfterACalibrationWrite)
{
    ASSERT_TRUE(connectModel(boards::kEmHid2));
    const int s = seq();
    const int64_t raised = now();
    raiseWriteBack();
    ASSERT_TRUE(WaitFor([&] { return readerEnded() && g_cPool.GetSeq(601) < 0; }));
    EXPECT_LT(now() - raised, 4000); // at once, long before its silence limit
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Status(s), 0);
    listDevices();
    EXPECT_EQ(HID_Scan(0), 0);
    EXPECT_TRUE(WaitFor([&] { return readerRunning(); }));
}

TEST_F(HidReaders, MultiPointFrameAnswersHeartbeatsOnlyFromNewerFirmware)
{
    for (const uint32_t id : {0x20120730u, 0x20120731u}) {
        SCOPED_TRACE(id);
        plug(boards::kMultiIrFrame);
        for (int i = 0; i < 4; ++i)
            board->setWBReplyByte(7 + i, uint8_t(id >> (24 - 8 * i)));
        listDevices();
        ASSERT_EQ(HID_Scan(0), 0);
        ASSERT_TRUE(WaitFor([&] { return readerRunning(); }));
        board->clearWritten();
        board->sendHeartbeat(false);
        // An answer is waited for as long as it may take; its absence only
        // for a while (a slow machine can only hide a wrong answer here).
        const bool newer = id > 0x20120730u;
        const bool answered = WaitFor([&] { return Written(*board, {0x02, 0x03, 0x00}); }, newer ? 30000 : 500);
        EXPECT_EQ(answered, newer);
        stopReaders();
        board.reset();
        HID_ResetDevList();
    }
    EXPECT_GE(priority.asked.load(), 2); // the reader asked for its priority
}

// One test over every model of a group of the catalogue.
class HidReaderModels : public HidReaders, public ::testing::WithParamInterface<const BoardModel *> {};

std::string ModelTestName(const ::testing::TestParamInfo<const BoardModel *> &info)
{
    std::string name;
    for (const char *c = info.param->name; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name;
}

// The reader classes that write a calibration back to their flash.
using FlashWriteBackModels = HidReaderModels;

TEST_P(FlashWriteBackModels, AFailedCalibrationWriteShowsFailedAndTheReaderGoesOn)
{
    ASSERT_TRUE(connectModel(*GetParam()));
    board->setFlashAckStatus(1);
    const int s = seq();
    raiseWriteBack();
    ASSERT_TRUE(WaitFor([&] { return SaveHIDCalibrateInfoToFlash_Status(s) != 1; }, 30000));
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Status(s), -1);
    EXPECT_TRUE(readerRunning());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, FlashWriteBackModels,
                         ::testing::Values(&boards::kMultiIrFrame, &boards::kIrHid, &boards::kCapacitive,
                                           &boards::kTmccd),
                         ModelTestName);

TEST_F(HidReaders, TmccdBoardEndsTheStrokeAtOnceWhenItReportsMoreReleases)
{
    ASSERT_TRUE(connectModel(boards::kTmccd));
    // While calibrating, a pen-left shows on the hub and a release record
    // does not.
    h.setStatus(601, COM_STATUS_CALIBRATING);
    manualClock();
    h.hub.clear();
    Report contact = FakeHidBoard::ContactReport({{7, 0, 17384, 17384}});
    contact.resize(32);
    board->send(contact);
    ASSERT_TRUE(tick(5));
    Report release = FakeHidBoard::ContactReport({{4, 0, 17384, 17384}});
    release.resize(32);
    board->send(release);
    ASSERT_TRUE(tick(5));
    // The clock stands well before the 40 ms pen-up time.
    EXPECT_TRUE(h.hub.waitFor("PenLeftBoard", 1));
}

TEST_F(HidReaders, CapacitiveBoardWritesTheLmdRequestOnItsNextPass)
{
    ASSERT_TRUE(connectModel(boards::kCapacitive));
    board->clearWritten();
    ASSERT_EQ(CAPHIDAdjustLMD_Start(1, 120, seq()), 0);
    ASSERT_TRUE(WaitFor([&] { return CAPHIDAdjustLMD_Status() == 0; }));
    EXPECT_TRUE(Written(*board, {0x02, 0xF0}));
    EXPECT_TRUE(readerRunning());
}

// The reader classes that take a report of zeroes for no report at all.
using ZeroReportModels = HidReaderModels;

TEST_P(ZeroReportModels, ReportsOfZeroesAreNoSignOfLife)
{
    ASSERT_TRUE(connectModel(*GetParam()));
    manualClock();
    // A report of zeroes a second; the clock moves while the reader sleeps on
    // it, and stops once the reader has ended (it then sleeps no more).
    for (int i = 0; i < 700 && !readerEnded(); ++i) {
        if (i % 100 == 0)
            board->send({0x00, 0x00, 0x05});
        ASSERT_TRUE(WaitFor([&] { return readerEnded() || h.clock.waitingSleepers() >= 1; }));
        if (!readerEnded())
            h.clock.advance(10);
    }
    EXPECT_FALSE(readerRunning());
    EXPECT_TRUE(readerEnded());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ZeroReportModels, ::testing::Values(&boards::kCapacitive, &boards::kIrHid),
                         ModelTestName);

// ---- the times of the readers ------------------------------------------------

Report IrPenContact()
{
    return {0x01, 0x07, 0x00, 0xE8, 0x43, 0xE8, 0x43};
}
// An EM pen at a position (command 13).
Report EmPenContact()
{
    return {0x80, 0x0A, 0x00, 0xFA, 0x13, 0xE8, 0x43, 0xE8, 0x43, 0x00, 0x10, 0xCE};
}
const Report kEmHeartbeat = {0x80, 0x04, 0x00, 0xFA, 0x52, 0xCE};
const Report kHidHeartbeat = {0x02, 0x03, 0x00};

class HidReaderTimes : public HidReaders, public ::testing::WithParamInterface<ReaderTimes> {};

std::string TimesTestName(const ::testing::TestParamInfo<ReaderTimes> &info)
{
    return ModelTestName(::testing::TestParamInfo<const BoardModel *>(info.param.model, info.index));
}

TEST_P(HidReaderTimes, ThePenLiftsAndASilentBoardIsGivenUpAtTheirTimesNotBefore)
{
    ASSERT_TRUE(connectModel(*GetParam().model));
    expectTimes(GetParam());
}

const ReaderTimes kIrAndEm[] = {
    {&boards::kIrHid, 40, 6000, true, IrPenContact(), kHidHeartbeat, 1},
    {&boards::kEmHid, 80, 8000, false, EmPenContact(), kEmHeartbeat, 1},
};
const ReaderTimes kMultiPoint[] = {
    {&boards::kMultiIrFrame, 80, 6000, true, FakeHidBoard::ContactReport({{7, 0, 17384, 17384}}), kHidHeartbeat, 1},
};
const ReaderTimes kTmccdAndCapacitive[] = {
    {&boards::kTmccd, 40, 6000, true, FakeHidBoard::ContactReport({{7, 0, 17384, 17384}}), kHidHeartbeat, 1},
    {&boards::kCapacitive, 80, 6000, true, FakeHidBoard::ContactReport({{7, 0, 17384, 17384}}), kHidHeartbeat, 1},
};
// IR wins the composite board by the count of its points: a stroke of twelve.
const ReaderTimes kCompositeOneInterface[] = {
    {&boards::kCompositeOneInterface, 80, 6000, false, FakeHidBoard::ContactReport({{7, 0, 17384, 17384}}),
     kHidHeartbeat, 12},
};
INSTANTIATE_TEST_SUITE_P(IrAndEm, HidReaderTimes, ::testing::ValuesIn(kIrAndEm), TimesTestName);
INSTANTIATE_TEST_SUITE_P(MultiPoint, HidReaderTimes, ::testing::ValuesIn(kMultiPoint), TimesTestName);
INSTANTIATE_TEST_SUITE_P(TmccdAndCapacitive, HidReaderTimes, ::testing::ValuesIn(kTmccdAndCapacitive), TimesTestName);
INSTANTIATE_TEST_SUITE_P(CompositeOneInterface, HidReaderTimes, ::testing::ValuesIn(kCompositeOneInterface),
                         TimesTestName);

} // namespace

// ---- composite board of two interfaces --------------------------------------

class CompositeReaders : public HidReaders {
protected:
    void SetUp() override
    {
        HidReaders::SetUp();
        g_com_mapNewEMIRDevName.clear();
        g_com_nEMIRThreadNum = 0;
        g_com_nNewEMIRHalf = -1;
        g_com_nNewEMIRIRRun = 0;
        g_com_nNewEMIREMRun = 0;
        g_com_nNewEMIRState = 0;
        m_dualMode = g_nDualMode;
        // Three threads run on the clock: the coordinator and the two halves,
        // each until it has returned. A step waits for every one of them: a
        // half left behind could miss its silence check before the clock
        // stops, or sleep inside the pipeline while the test waits for the
        // pipeline's output; and a half that fell silent takes real time to
        // close, which the coordinator waits for on the clock.
        const int others = VOS_RegisteredThreadCount();
        clockThreads = [others] { return VOS_RegisteredThreadCount() - others; };
    }
    void TearDown() override
    {
        stopReaders();
        em.reset();
        HidReaders::TearDown();
        g_com_mapNewEMIRDevName.clear();
        g_com_nNewEMIRFlag = 0;
        g_nDualMode = m_dualMode; // the pairing changes it
    }
    // Both halves plugged and the IR half connected; the coordinator has
    // started the threads of the halves.
    bool connectBoth()
    {
        plug(boards::kCompositeIrHalf, 0);
        em = std::make_unique<FakeHidBoard>(hid, boards::kCompositeEmHalf, 1);
        listDevices();
        if (g_com_strlistHidDevName.size() != 2)
            return false;
        // The scan ends its pass at the first half it connects.
        if (HID_Scan(0) != 0)
            return false;
        comNo = 601;
        h.calibrate(comNo, HalfScaleGrid());
        return WaitFor([&] {
            const int s = g_cPool.GetSeq(comNo);
            return s >= 0 && ConnFlagLoad(g_cPool.ConInfo[s].nStopFlag) == 2 && g_com_nEMIRThreadNum.load() == 2;
        });
    }
    FakeHidBoard &irBoard() { return *board; }
    std::unique_ptr<FakeHidBoard> em;
    int comNo = 0;
    int m_dualMode = 0;
};

const Report kEmHalfHeartbeat = {0x80, 0x04, 0x00, 0xFA, 0x52, 0xCE};

TEST_F(CompositeReaders, ASilentHalfLeavesTheOtherAndBothSilentEndTheBoardWithOnePenUp)
{
    ASSERT_TRUE(connectBoth());
    EXPECT_EQ(g_com_nNewEMIRState.load(), 2);
    EXPECT_EQ(irBoard().workMode(), 3);
    EXPECT_EQ(em->workMode(), 0);
    manualClock();
    // The EM half's last sign of life; the IR half keeps sending heartbeats.
    // The EM half is kept six seconds and given up once a read after them
    // comes back empty.
    em->send(kEmHalfHeartbeat);
    ASSERT_TRUE(settle());
    const int64_t emAlive = now();
    for (int t = 1000; t < 6000; t += 1000) {
        ASSERT_TRUE(stepTo(emAlive + t));
        irBoard().sendHeartbeat(false);
    }
    ASSERT_TRUE(stepTo(emAlive + 5999));
    EXPECT_EQ(g_com_nNewEMIREMRun.load(), 1);
    ASSERT_TRUE(stepTo(emAlive + 6000 + kReadWaitMs + 1, 1));
    ASSERT_TRUE(WaitFor([] { return g_com_nNewEMIREMRun.load() == 0; }));
    ASSERT_TRUE(stepTo(now() + 20, 5));
    EXPECT_EQ(g_com_nNewEMIRHalf.load(), 0);
    EXPECT_EQ(g_com_nEMIRThreadNum.load(), 1);
    EXPECT_GE(g_cPool.GetSeq(comNo), 0);

    // A stroke on the IR half (IR wins the board by the count of its
    // points), then silence everywhere. While calibrating, the samples and
    // the pen-left events show on the hub.
    h.setStatus(comNo, COM_STATUS_CALIBRATING);
    h.hub.clear();
    for (int i = 0; i < 12; ++i) {
        if (i > 0) {
            ASSERT_TRUE(stepTo(now() + 5, 5));
        }
        irBoard().send(FakeHidBoard::ContactReport({{7, 0, 17384 + 10 * i, 17384}}));
        ASSERT_TRUE(settle());
    }
    const int64_t lastReport = now();
    ASSERT_TRUE(h.hub.waitFor("GetCalibratePoint", 1));
    // The coordinator lifts the pen 80 ms after the last report; it looks
    // every 5 ms.
    ASSERT_TRUE(stepTo(lastReport + 79, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(h.hub.count("PenLeftBoard"), 0);
    ASSERT_TRUE(stepTo(lastReport + 80 + 5, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(h.hub.count("PenLeftBoard"), 1);
    // The IR half is given up at its silence time, and with both halves gone
    // the coordinator reports the board gone.
    ASSERT_TRUE(stepTo(lastReport + 5999));
    EXPECT_EQ(g_com_nNewEMIRIRRun.load(), 1);
    ASSERT_TRUE(stepTo(lastReport + 6000 + kReadWaitMs + 1, 1));
    ASSERT_TRUE(WaitFor([] { return g_com_nNewEMIRIRRun.load() == 0; }));
    h.clock.setMode(FakeClock::Mode::Auto);
    ASSERT_TRUE(WaitFor([&] { return readerEnded(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(h.hub.count("PenLeftBoard"), 1);
    EXPECT_EQ(g_com_nEMIRThreadNum.load(), 0);
    EXPECT_EQ(g_com_nNewEMIRHalf.load(), -1);
    EXPECT_EQ(g_com_nNewEMIRIRRun.load() + g_com_nNewEMIREMRun.load(), 0);
}

TEST_F(CompositeReaders, WhenTheIrHalfFallsSilentTheBoardGoesOnAsItsEmHalf)
{
    ASSERT_TRUE(connectBoth());
    manualClock();
    for (int i = 0; i < 7; ++i) {
        em->send(kEmHalfHeartbeat);
        ASSERT_TRUE(tick(1000, 5));
    }
    ASSERT_TRUE(tickUntil([] { return g_com_nNewEMIRIRRun.load() == 0; }, 3000, 5))
        << g_com_nNewEMIRIRRun.load() << g_com_nNewEMIREMRun.load() << g_com_nNewEMIRState.load();
    ASSERT_TRUE(tick(20, 5));
    EXPECT_EQ(g_com_nNewEMIRHalf.load(), 1);
    const int s = g_cPool.GetSeq(comNo);
    ASSERT_GE(s, 0);
    EXPECT_EQ(std::string(g_cPool.ConInfo[s].sDeviceName), em->path());

    // The board is stopped while the half still running hangs in its last
    // command (putting its board back into no-driver mode): the coordinator
    // waits two minutes for it and then reports the board gone all the same.
    // The gate is shared with the board's handler, which may outlive a
    // failed test; a failed test opens it as well.
    struct Gate {
        std::atomic<bool> held{false};
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        void hold()
        {
            held = true;
            std::unique_lock<std::mutex> g(lock);
            opened.wait_for(g, std::chrono::minutes(5), [this] { return open; });
        }
        void letGo()
        {
            std::lock_guard<std::mutex> g(lock);
            open = true;
            opened.notify_all();
        }
    };
    const auto gate = std::make_shared<Gate>();
    struct LetGo {
        std::shared_ptr<Gate> gate;
        ~LetGo() { gate->letGo(); }
    } letGo{gate};
    em->on(0x02, 0x04, [gate](FakeHidBoard &, const Report &) { gate->hold(); });
    // A hanging half does not sleep on the clock.
    const auto threads = clockThreads;
    clockThreads = [gate, threads] { return threads() - (gate->held ? 1 : 0); };
    ConnFlagStore(g_cPool.ConInfo[s].nStopFlag, 1);
    // A millisecond at a time: the coordinator sees the stop at its next
    // look and starts to wait at that time.
    for (int t = 0; t < 100 && g_com_nNewEMIRState.load() != 1; ++t)
        ASSERT_TRUE(stepTo(now() + 1, 1));
    ASSERT_EQ(g_com_nNewEMIRState.load(), 1);
    const int64_t waitFrom = now();
    for (int t = 0; t < 1000 && !gate->held; ++t)
        ASSERT_TRUE(stepTo(now() + 1, 1));
    ASSERT_TRUE(gate->held);
    ASSERT_TRUE(stepTo(waitFrom + 119999, 1000));
    EXPECT_GE(g_cPool.GetSeq(comNo), 0);
    {
        FakeClock::AutoBound bound(h.clock, 1 + 10);
        h.clock.setMode(FakeClock::Mode::Auto);
        EXPECT_TRUE(WaitFor([&] { return readerEnded() && g_cPool.GetSeq(comNo) < 0; }));
    }
    gate->letGo();
    EXPECT_TRUE(WaitFor([] { return g_com_nNewEMIREMRun.load() == 0; }));
    EXPECT_EQ(WrittenCount(*em, {0x02, 0x04, 0x02}), 1);
}

// ---- a hotkey strip of an IR board ------------------------------------------

TEST_F(HidReaders, ATapOnAnIrBoardsStripPerformsItsKeyOnceAtTheLift)
{
    ASSERT_TRUE(connectModel(boards::kIrHid));
    // One solution: key 0 is the driver's Page Down.
    std::vector<SOLUTIONINFO> saved(&g_stSolutionInfo[0][0],
                                    &g_stSolutionInfo[0][0] + sizeof g_stSolutionInfo / sizeof(SOLUTIONINFO));
    std::memset(g_stSolutionInfo, 0, sizeof g_stSolutionInfo);
    g_stSolutionInfo[0][0] = {5, 1, BUTTON_SERVERONLY, 1};
    const int savedFlag = g_strForceKey.hotkeyFlag;
    g_strForceKey.hotkeyFlag = 1;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        HOTKEYINFO &hk = g_cPool.HotInfo[seq()];
        hk = HOTKEYINFO{};
        hk.expressKey = 5;
        hk.CheckKey = 1;
        hk.nHasLeftKey = 5;
        hk.nHeight = 100;
        hk.nWidth = 100;
        hk.nInterval = 20;
    }
    // The board's calibration puts the left strip's first key around raw (2000, 20000).
    CalPoints points = HalfScaleGrid();
    points[9] = {2000, 20000};
    points[10] = {2000, 24800};
    ASSERT_EQ(h.calibrate(601, points), 0);
    manualClock();
    h.injector.clear();
    board->sendTouch(0x07, 0x00, 2000, 20000);
    ASSERT_TRUE(tick(10));
    board->sendTouch(0x07, 0x00, 2010, 20000);
    ASSERT_TRUE(tick(10));
    EXPECT_EQ(h.injector.golden(), ""); // nothing while pressed
    board->sendTouch(0x04, 0x00, 2010, 20000);
    ASSERT_TRUE(tickUntil([&] { return !h.injector.golden().empty(); }, 200));
    EXPECT_EQ(h.injector.golden(), "keydown(34) keyup(34)");
    ASSERT_TRUE(tick(500, 10));
    EXPECT_EQ(h.injector.golden(), "keydown(34) keyup(34)");
    std::memcpy(g_stSolutionInfo, saved.data(), sizeof g_stSolutionInfo);
    g_strForceKey.hotkeyFlag = savedFlag;
}
