// Frames in bulk mode through the real threads: connection by the scan,
// tube set-up from flash or from a design, scan rounds from the libusb
// endpoint into the engine and on to the injector, data-mode switches,
// silence, the frame test's stop and two frames side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "boardcomm/device_scan.h"
#include "boardcomm/hid_reader_threads.h"
#include "irmult_bulk_fixture.h"
#include "reader_clock_bound.h"
#include "support/pcb_examples.h"
#include "touch/irengine/pcb_design.h"

using namespace tavimo::test;

namespace {

// The 1000 x 600 frame of the engine's end-to-end tests.
SynthGeometry Frame()
{
    return MakeFanFrame(1000, 600, 10, 40, 76);
}

int Count(const std::vector<InjectedEvent> &events, InjectedEvent::Kind kind)
{
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [&](const InjectedEvent &e) { return e.kind == kind; }));
}

// The last contact of each id, in screen pixels of the 1920 x 1080 screen.
std::map<int, std::pair<int, int>> LastContacts(const std::vector<InjectedEvent> &events)
{
    std::map<int, std::pair<int, int>> last;
    for (const InjectedEvent &e : events)
        if (e.kind == InjectedEvent::TouchContact)
            last[e.a] = {e.c, e.d};
    return last;
}

// Mode records the program sent with 05 06 (byte 4 is the data mode).
std::vector<int> ModeSwitches(const FakeHidBoard &board)
{
    std::vector<int> modes;
    for (const FakeHidBoard::Report &r : board.written())
        if (r.size() > 4 && r[0] == 0x05 && r[1] == 0x06)
            modes.push_back(r[4]);
    return modes;
}

class IrBulk : public IrBulkTest {
protected:
    // The pool record of a frame whose connection read the name of its
    // design from its firmware, as that board generation's connection fills
    // it; its slot, or -1.
    int poolFirmwareDesignFrame(BulkIrFrame &f, const char *design)
    {
        return poolFrame(f, TOUCH_PROTOCOL_BOOTLOADER_FIRST, design);
    }
    // The pool record of a frame in bulk mode, as its connection fills it.
    int poolFrame(BulkIrFrame &f, int protocol, const char *design = "")
    {
        BoardModel model = boards::kMultiIrBulkFrame;
        model.touchProtocol = protocol;
        TestBoard tb = PipelineBoard(model, 601);
        if (h.connect(tb, false) != 0)
            return -1;
        const int seq = g_cPool.GetSeq(601);
        if (seq < 0)
            return -1;
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        CONNECTINFO &rec = g_cPool.ConInfo[seq];
        std::snprintf(rec.sDeviceName, sizeof rec.sDeviceName, "%s", f.board().path().c_str());
        std::snprintf(rec.BomText + 16, sizeof rec.BomText - 16, "%s", design);
        rec.nBulkFlag = kBulkOffered;
        rec.touchprotocol = protocol;
        return seq;
    }
};

TEST_F(IrBulk, TheScanConnectsAFrameAndSeveralTouchesReachTheInjector)
{
    BulkIrFrame &f = plugFrame(Frame());
    g_nScanHID = 1;
    // Points are ignored for 2 s after the calibration: the clock runs on
    // behind the frame's stream.
    const ClockBehindStream behind(h.clock, f);
    ASSERT_EQ(DeviceScan_Start(), 1);
    ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(601) >= 0; })) << "the scan did not connect the frame";
    DeviceScan_Stop();
    const int seq = g_cPool.GetSeq(601);
    calibrate(601);
    ASSERT_TRUE(WaitFor([&] { return g_cBaseInfo[seq].GetConfig().getBaseOK == 1; }, 30000));
    // The board went to bulk mode and was told to send simple full data.
    EXPECT_EQ(f.board().workModes(), std::vector<int>{HID_WORKMODE_RAW_DATA});
    EXPECT_EQ(ModeSwitches(f.board()), std::vector<int>{0});

    h.injector.clear();
    const std::vector<SynthTouch> three = {{200, 150, 5}, {500, 300, 5}, {800, 450, 5}};
    f.setTouches(three);
    // All three are found in each round and handed to the pipeline, whose
    // main pen reaches the injector.
    ASSERT_TRUE(WaitFor([&] { return IrBulkOutput(seq).size() == 3; }));
    ASSERT_TRUE(WaitFor([&] { return !contactIds().empty(); }));
    ASSERT_TRUE(rounds(seq, 3));
    const std::vector<ACTPOINT> out = IrBulkOutput(seq);
    std::set<int> ids;
    for (const SynthTouch &t : three) {
        bool found = false;
        for (const ACTPOINT &a : out) {
            if (std::abs(a.x * 1000.0 / 32767 - t.x) < 8 && std::abs(a.y * 600.0 / 32767 - t.y) < 8) {
                found = true;
                ids.insert(a.nID);
            }
        }
        EXPECT_TRUE(found) << t.x << "," << t.y;
    }
    EXPECT_EQ(ids.size(), 3u);
    const auto last = LastContacts(h.injector.events());
    ASSERT_FALSE(last.empty());
    bool injectedOne = false;
    for (const SynthTouch &t : three)
        injectedOne |= std::abs(last.begin()->second.first - 1920 * t.x / 1000) < 12 &&
                       std::abs(last.begin()->second.second - 1080 * t.y / 600) < 12;
    EXPECT_TRUE(injectedOne);
    // Lifted when the fingers leave.
    f.setTouches({});
    EXPECT_TRUE(WaitFor([&] { return Count(h.injector.events(), InjectedEvent::TouchLiftoff) >= 1; }));
}

TEST_F(IrBulk, ARoundOnePacketShortIsDroppedAndTheNextRoundIsReadWhole)
{
    BulkIrFrame &f = plugFrame(Frame());
    const ClockBehindStream behind(h.clock, f);
    ASSERT_EQ(connectFrame(f), 601);
    const int seq = g_cPool.GetSeq(601);
    h.injector.clear();
    std::vector<uint8_t> touched = f.frame().Round({{400, 250, 5}});
    std::vector<uint8_t> shortRound(touched.begin(), touched.end() - 64);
    // A short round keeps its end pack where the last packet would be.
    std::copy(touched.end() - 64, touched.end() - 58, shortRound.end() - 64);
    f.queueRaw({shortRound, shortRound, shortRound});
    ASSERT_TRUE(WaitFor([&] { return f.rawQueued() == 0; }));
    ASSERT_TRUE(rounds(seq, 5));
    EXPECT_TRUE(contactIds().empty()) << "a short round reached the engine: " << contactIds().size();
    // Three whole rounds in a row are a touch (reported from its third
    // round), once the 2 s in which a calibration ignores points are over.
    // A process thread the machine starves drops rounds behind a live frame,
    // as it must: three that lost rounds on the way go again.
    ASSERT_TRUE(WaitFor([&] { return now() >= calibratedAt + 2100; }));
    const CBulkBuffer &ring = g_cBulkBuffer[seq];
    const auto lost = [&] { return ring.nDroppedRounds.load() + ring.nSkippedRounds.load(); };
    for (int tries = 0; tries < 10; ++tries) {
        const unsigned before = lost();
        f.queueRaw({touched, touched, touched});
        ASSERT_TRUE(WaitFor([&] { return !contactIds().empty() || (f.rawQueued() == 0 && lost() != before); }));
        if (!contactIds().empty())
            break;
        ASSERT_TRUE(rounds(seq, 5)); // the three are behind the engine
        if (!contactIds().empty())
            break;
    }
    EXPECT_EQ(contactIds().size(), 1u);
}

TEST_F(IrBulk, AStatusOfFiveSendsTheDifferenceModeOnceAndRefusalsAreRetriedWithALimit)
{
    BulkIrFrame &f = plugFrame(Frame());
    // Given up for the refusals, not for a silence a busy machine made.
    const ClockBehindStream behind(h.clock, f);
    ASSERT_EQ(connectFrame(f), 601);
    const int seq = g_cPool.GetSeq(601);
    CBulkBuffer &ring = g_cBulkBuffer[seq];
    f.board().clearWritten();
    ring.nStatus.store(2);
    ring.nSwitchPending.store(1);
    ASSERT_TRUE(WaitFor([&] { return ring.GetStatus() == 2; }));
    // Give the control thread many more passes: still one switch.
    const int64_t t = now();
    ASSERT_TRUE(WaitFor([&] { return now() - t > 300; }));
    EXPECT_EQ(ModeSwitches(f.board()), std::vector<int>{2});
    const FakeHidBoard::Report sent = [&] {
        for (const FakeHidBoard::Report &r : f.board().written())
            if (r[0] == 0x05 && r[1] == 0x06)
                return r;
        return FakeHidBoard::Report{};
    }();
    ASSERT_GE(sent.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 4, sent.begin() + 8), (std::vector<uint8_t>{0x02, 0x00, 0x1E, 0x00}));

    // A board that answers every switch wrongly: the switch stays pending,
    // is tried again, and after IRBULK_SWITCH_TRIES the frame is given up.
    f.board().answerWith(0x05, 0x06, {0x05, 0x06, 0x01, 0x00, 0x07});
    f.board().clearWritten();
    ring.nStatus.store(1);
    ring.nSwitchPending.store(1);
    ASSERT_TRUE(WaitFor([&] { return g_cPool.GetSeq(601) < 0; })) << "the frame was kept";
    EXPECT_EQ(ModeSwitches(f.board()), std::vector<int>(IRBULK_SWITCH_TRIES, 1));
    EXPECT_EQ(ring.GetStatus(), 4);
    EXPECT_EQ(f.board().workModes().back(), HID_WORKMODE_NO_DRIVER);
}

TEST_F(IrBulk, TwoFramesRunSideBySideAndOneFallingSilentLeavesTheOther)
{
    g_nTotalConnectNum = 2;
    BulkIrFrame &a = plugFrame(Frame(), 0);
    BulkIrFrame &b = plugFrame(Frame(), 1, boards::kSecondVendorBulkFrame);
    // The clock goes on behind A's stream: B's silence passes, A's cannot.
    const ClockBehindStream behindA(h.clock, a);
    const int comA = connectFrame(a), comB = connectFrame(b);
    ASSERT_GT(comA, 0);
    ASSERT_GT(comB, 0);
    const int seqA = g_cPool.GetSeq(comA), seqB = g_cPool.GetSeq(comB);
    ASSERT_NE(seqA, seqB);
    // Each slot gets its own frame's rounds.
    a.setTouches({{300, 300, 5}});
    ASSERT_TRUE(WaitFor([&] { return IrBulkOutput(seqA).size() == 1; }));
    ASSERT_TRUE(rounds(seqB, 5));
    EXPECT_TRUE(IrBulkOutput(seqB).empty());

    // B stops streaming: it is given up after its silence limit; A goes on.
    b.setStreaming(false);
    ASSERT_TRUE(WaitFor([&] { return g_cPool.GetSeq(comB) < 0; }, 30000));
    EXPECT_EQ(b.board().writtenCount(0x04, 0xFF), 1); // reset before the disconnection
    EXPECT_TRUE(threadsOfSlotEnded(seqB));
    EXPECT_EQ(g_cPool.GetSeq(comA), seqA);
    const int before = g_irBulkRoundsEnded[seqA].load();
    a.setTouches({{600, 200, 5}});
    ASSERT_TRUE(rounds(seqA, 5));
    EXPECT_GT(g_irBulkRoundsEnded[seqA].load(), before);
    EXPECT_EQ(a.board().writtenCount(0x04, 0xFF), 0);
}

TEST_F(IrBulk, SilenceEndsTheFrameWithItsWorkersJoinedBeforeTheSlotIsFreed)
{
    BulkIrFrame &f = plugFrame(Frame());
    ASSERT_EQ(connectFrame(f), 601);
    const int seq = g_cPool.GetSeq(601);
    // The receiver sits in a read that hands out nothing.
    f.setOnDemand(true);
    ASSERT_TRUE(WaitFor([&] { return g_cPool.GetSeq(601) < 0; }, 30000));
    // The moment the slot is free the workers have returned.
    EXPECT_TRUE(threadsOfSlotEnded(seq));
    EXPECT_EQ(f.board().writtenCount(0x04, 0xFF), 1);
    EXPECT_EQ(f.board().workModes(), (std::vector<int>{HID_WORKMODE_RAW_DATA, HID_WORKMODE_NO_DRIVER}));
    EXPECT_EQ(g_com_nBulkRcvStop[seq].load(), 1);
    EXPECT_TRUE(WaitFor([&] { return readerEnded(); }));
}

TEST_F(IrBulk, StoppingTheFrameTestEndsTheWorkersAndSkipsTheReset)
{
    BulkIrFrame &f = plugFrame(Frame());
    // Until the frame test's stop has ended the receiver the clock stands
    // behind the stream; then the silence it leaves ends the frame.
    std::optional<ClockBehindStream> behind;
    behind.emplace(h.clock, f);
    ASSERT_EQ(connectFrame(f), 601);
    const int seq = g_cPool.GetSeq(601);
    g_com_nIRMultStop.store(0);
    f.setTouches({{500, 300, 5}});
    // The test's maps show the receivers' baselines and values: receiver
    // 0's senders, its window.
    const SynthReceiver &r0 = f.frame().Geometry().receivers.front();
    const int seen = r0.sndTo - r0.sndFrom + 1;
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
        return static_cast<int>(g_com_mapIRMultValue[0].size()) == seen;
    }));
    {
        std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
        ASSERT_EQ(static_cast<int>(g_com_mapIRMultAvg[0].size()), seen);
        EXPECT_EQ(g_com_mapIRMultAvg[0].begin()->first, r0.sndFrom);
        EXPECT_EQ(g_com_mapIRMultAvg[0].rbegin()->first, r0.sndTo);
    }
    g_com_nIRMultStop.store(1);
    ASSERT_TRUE(WaitFor([&] { return threadsOfSlotEnded(seq); }));
    EXPECT_EQ(g_cPool.GetSeq(601), seq); // the control thread still runs
    behind.reset();
    ASSERT_TRUE(WaitFor([&] { return g_cPool.GetSeq(601) < 0; }, 30000));
    EXPECT_EQ(f.board().writtenCount(0x04, 0xFF), 0);
    ASSERT_TRUE(WaitFor([&] { return readerEnded(); }));
    EXPECT_EQ(g_com_nIRMultStop.load(), -1);
}

TEST_F(IrBulk, AFrameWithoutUsableTubeTablesIsDisconnectedBeforeBulkMode)
{
    const struct {
        const char *name;
        int usePcbCfg;
        const char *design;
        bool eraseSummary;
    } cases[] = {
        {"summary unreadable ten times", 0, "", true},
        {"design not in the catalogue", 1, "NOSUCHDESIGN", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_nUsePcbCfg = c.usePcbCfg;
        std::snprintf(g_szPcbCfgName, sizeof g_szPcbCfgName, "%s", c.design);
        BulkIrFrame &f = plugFrame(Frame());
        if (c.eraseSummary)
            f.board().setFlashBlock(0x60, std::vector<uint8_t>(60, 0xFF));
        listDevices();
        ASSERT_EQ(HID_Scan(0), 0);
        ASSERT_TRUE(WaitFor([&] { return readerEnded(); }));
        EXPECT_LT(g_cPool.GetSeq(601), 0);
        EXPECT_TRUE(f.board().workModes().empty()) << "switched to bulk mode";
        stopReaders();
        frames.clear();
        HID_ResetDevList();
        g_com_mapHidDevUsedTimes.clear();
        g_com_strlistHidDevName.clear();
    }
}

TEST_F(IrBulk, ABootloaderFrameRunsOnTheDesignNamedByItsFirmware)
{
    pcbtest::RegisterExamplePcb();
    std::unique_ptr<PCBDESIGNINFO> d = pcbtest::ExampleDesign(0, 0);
    g_cPcbDesign.AddDesign("EXFRAME", *d);
    std::unique_ptr<PCBDESIGNINFO> design(new PCBDESIGNINFO());
    ASSERT_EQ(g_cPcbDesign.GetParam("EXFRAME", design.get()), 1);

    // The connection of this board generation reads the firmware name;
    // here the pool record is filled as it would be.
    BoardModel model = boards::kMultiIrBulkFrame;
    model.touchProtocol = TOUCH_PROTOCOL_BOOTLOADER_FIRST;
    BulkIrFrame &f = plugFrame(GeometryOfDesign(*design), 0, model);
    const int seq = poolFirmwareDesignFrame(f, "EXFRAME");
    ASSERT_GE(seq, 0);
    calibrate(601);
    // Points are ignored for 2 s after the calibration: the clock runs on
    // behind the frame's stream.
    const ClockBehindStream behind(h.clock, f);
    const HIDREADERTHREAD reader = HID_ChooseReaderThread(BOARD_TYPE_MULTI_IR_BULK, 1, kBulkOffered);
    ASSERT_STREQ(reader.name, "IRMCtrlBulk_ThreadFn");
    ASSERT_EQ(HID_StartReaderThread(seq, reader), 0);
    ASSERT_TRUE(WaitFor([&] { return g_cBaseInfo[seq].GetConfig().getBaseOK == 1; }, 30000));
    h.injector.clear();
    const double cx = design->maxx / 2, cy = design->maxy / 2;
    f.setTouches({{cx, cy, 6}});
    ASSERT_TRUE(WaitFor([&] { return !contactIds().empty(); })) << contactIds().size();
    const auto last = LastContacts(h.injector.events());
    EXPECT_NEAR(last.begin()->second.first, 960, 40);
    EXPECT_NEAR(last.begin()->second.second, 540, 40);
}

} // namespace

namespace {

// Each control thread gives a frame up when neither rounds nor reports have
// come for its limit: 2 s, or 30 s on a configured design. It looks between
// HID reads that wait 50 ms and 1 ms pauses, at the first look at or past the
// limit.
// Then it tells the frame to reset (and reads its answer 60 ms later) and
// pauses 500 ms, unless the frame test was stopped; pauses 250 ms; sets
// no-driver mode (written 250 ms after it is asked for, its answer read
// 60 ms later); pauses 250 ms and lets the frame go once its workers have
// returned; after a stopped frame test, it takes the stop back 500 ms later.
// The thread of a frame on the design its firmware names is timed from its
// start too: a 250 ms pause, and bulk mode written 250 ms after it is asked
// for. A frame whose tubes cannot be read from its flash is asked ten
// times: each answer read 60 ms after the question, and the next question
// 60 ms after that.
TEST_F(IrBulk, EachControlThreadKeepsItsTimesOnTheProgramsClock)
{
    constexpr int64_t kStatusPauseMs = 1, kPassMs = 51, kResetAnswerMs = 60, kResetPauseMs = 500, kEndPauseMs = 250;
    constexpr int64_t kModeWriteMs = 250, kModeAnswerMs = 60, kBeginPauseMs = 250, kTestStopPauseMs = 500;
    constexpr int64_t kBlockAnswerMs = 60, kSetUpRetryMs = 60;
    // An answer still on its way may hold a read a few milliseconds.
    constexpr int64_t kAnswerMs = 15;
    pcbtest::RegisterExamplePcb();
    g_cPcbDesign.AddDesign("EXFRAME", *pcbtest::ExampleDesign(0, 0));
    std::unique_ptr<PCBDESIGNINFO> design(new PCBDESIGNINFO());
    ASSERT_EQ(g_cPcbDesign.GetParam("EXFRAME", design.get()), 1);
    enum Tubes { kFlash, kConfiguredDesign, kFirmwareDesign };
    const struct {
        const char *name;
        Tubes tubes;
        bool testStopped; // the frame test's stop ended the workers
        int64_t silenceMs;
    } cases[] = {
        {"tubes from flash", kFlash, false, 2000},
        {"the frame test stopped", kFlash, true, 2000},
        {"a configured design", kConfiguredDesign, false, 30000},
        {"the design its firmware names", kFirmwareDesign, false, 2000},
    };
    // Each frame on a node of its own: the bulk service keeps a device
    // address for the frame that had it.
    int node = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        h.clock.setMode(FakeClock::Mode::Auto);
        frames.clear();
        HID_ResetDevList();
        g_com_mapHidDevUsedTimes.clear();
        g_nUsePcbCfg = c.tubes == kConfiguredDesign ? 1 : 0;
        std::snprintf(g_szPcbCfgName, sizeof g_szPcbCfgName, "%s", "EXFRAME");
        BoardModel model = boards::kMultiIrBulkFrame;
        if (c.tubes == kFirmwareDesign)
            model.touchProtocol = TOUCH_PROTOCOL_BOOTLOADER_FIRST;
        BulkIrFrame &f = plugFrame(c.tubes == kFlash ? Frame() : GeometryOfDesign(*design), node++, model);
        std::optional<BulkLockStep> lockstep;
        int seq = -1;
        // Half a minute of silence goes by in larger steps, up to shortly
        // before its end; the control thread's looks then no longer fall at
        // a fixed phase.
        const bool fast = c.silenceMs > 10000;
        const auto fastUntil = [&] {
            return seq < 0 || !fast ? 0 : g_com_nBulkLastRcvTime[seq].load() + c.silenceMs - 2 * kPassMs;
        };
        const int usbIndex = f.usbIndex();
        const auto reads = [this, usbIndex] { return usb.device(usbIndex).reads; };
        if (c.tubes != kFirmwareDesign) {
            {
                const ClockBehindStream behind(h.clock, f);
                ASSERT_EQ(connectFrame(f), 601);
                manualClock();
            }
            seq = g_cPool.GetSeq(601);
            lockstep.emplace(h.clock, f, seq, 601, fastUntil, reads);
        } else {
            seq = poolFirmwareDesignFrame(f, "EXFRAME");
            ASSERT_GE(seq, 0);
            manualClock();
            lockstep.emplace(h.clock, f, seq, 601, fastUntil, reads);
            ASSERT_EQ(HID_StartReaderThread(seq, HID_ChooseReaderThread(BOARD_TYPE_MULTI_IR_BULK,
                                                                        TOUCH_PROTOCOL_BOOTLOADER_FIRST, kBulkOffered)),
                      0);
            ASSERT_TRUE(WaitFor([&] { return lockstep->modeAt(0) >= 0; }));
            EXPECT_EQ(lockstep->modeAt(0) - lockstep->startedAt(), kBeginPauseMs + kModeWriteMs);
        }
        if (c.testStopped)
            g_com_nIRMultStop.store(1);
        else
            usb.setRoundSource(f.usbIndex(), nullptr); // reads time out at once
        // The frame's last word is its bulk status report, once the receiver
        // has found the endpoint silent (the clock has moved on): the control
        // thread, which reads it, looks again 1 ms later and then once a pass.
        const int64_t quietFrom = h.clock.monotonicMs();
        ASSERT_TRUE(WaitFor([&] { return h.clock.monotonicMs() > quietFrom; }));
        f.board().send({0x05, 0x08, 0x01, 0x08, 0x08, 0x08});
        ASSERT_TRUE(WaitFor([&] { return lockstep->goneAt() >= 0; }, 60000));
        ASSERT_TRUE(WaitFor([&] { return readerEnded(); }));
        const int64_t heard = g_com_nBulkLastRcvTime[seq].load();
        const int64_t resetAt = lockstep->resetAt();
        if (c.testStopped) {
            EXPECT_LT(resetAt, 0) << "reset";
            ASSERT_TRUE(WaitFor([&] { return lockstep->testStopClearedAt() >= 0; }))
                << "stop " << g_com_nIRMultStop.load() << ", clock " << h.clock.monotonicMs() << ", left at "
                << lockstep->goneAt() << ", sleepers " << h.clock.waitingSleepers();
            EXPECT_EQ(lockstep->testStopClearedAt() - lockstep->goneAt(), kTestStopPauseMs);
            EXPECT_EQ(g_com_nIRMultStop.load(), -1);
        } else {
            ASSERT_GE(resetAt, 0);
            // Meanwhile the receiver reads once a millisecond: each read of
            // the silent endpoint is followed by a 1 ms pause.
            const int64_t ended = lockstep->goneAt() - resetAt;
            EXPECT_GE(lockstep->readsFromResetToGone(), ended - ended / 10);
            EXPECT_LE(lockstep->readsFromResetToGone(), ended + 1);
        }
        // Given up at the first look at or past the limit.
        const int64_t givenUp = c.testStopped ? lockstep->modeAt(1) - kEndPauseMs - kModeWriteMs : resetAt;
        if (fast) {
            EXPECT_GE(givenUp - heard, c.silenceMs);
            EXPECT_LE(givenUp - heard, c.silenceMs + kPassMs);
        } else {
            // A millisecond either way: the report may wake the thread before
            // or after a step of the clock.
            const int64_t firstLook = kStatusPauseMs + (c.silenceMs - kStatusPauseMs + kPassMs - 1) / kPassMs * kPassMs;
            EXPECT_GE(givenUp - heard, firstLook - 1);
            EXPECT_LE(givenUp - heard, firstLook);
        }
        EXPECT_EQ(f.board().workModes(), (std::vector<int>{HID_WORKMODE_RAW_DATA, HID_WORKMODE_NO_DRIVER}));
        const int64_t toMode = (c.testStopped ? 0 : kResetAnswerMs + kResetPauseMs) + kEndPauseMs + kModeWriteMs;
        EXPECT_GE(lockstep->modeAt(1) - heard, c.silenceMs + toMode);
        EXPECT_LE(lockstep->modeAt(1) - heard, c.silenceMs + kPassMs + toMode + kAnswerMs);
        // The receiver, told to end after the last pause, ends at its next
        // look (it sleeps a millisecond between reads); the frame leaves
        // once the process thread, which waits in real time, has ended too.
        EXPECT_GE(lockstep->goneAt() - lockstep->modeAt(1), kModeAnswerMs + kEndPauseMs);
        if (!c.testStopped) {
            EXPECT_GE(lockstep->receiverEndedAt() - lockstep->modeAt(1), kModeAnswerMs + kEndPauseMs);
            EXPECT_LE(lockstep->receiverEndedAt() - lockstep->modeAt(1), kModeAnswerMs + kEndPauseMs + kAnswerMs + 1);
        }
        EXPECT_TRUE(threadsOfSlotEnded(seq));
        lockstep.reset();
    }

    SCOPED_TRACE("tubes unreadable");
    h.clock.setMode(FakeClock::Mode::Auto);
    frames.clear();
    HID_ResetDevList();
    g_nUsePcbCfg = 0;
    BulkIrFrame &f = plugFrame(Frame(), node);
    f.board().setFlashBlock(0x60, std::vector<uint8_t>(60, 0xFF));
    const int seq = poolFrame(f, TOUCH_PROTOCOL_FLASH);
    ASSERT_GE(seq, 0);
    manualClock();
    BulkLockStep lockstep(h.clock, f, seq, 601);
    ASSERT_EQ(HID_StartReaderThread(seq, HID_BulkControlReader()), 0);
    ASSERT_TRUE(WaitFor([&] { return lockstep.goneAt() >= 0; }));
    ASSERT_TRUE(WaitFor([&] { return readerEnded(); }));
    const std::vector<int64_t> asks = lockstep.blockAsksAt();
    ASSERT_EQ(asks.size(), 10u);
    for (size_t i = 1; i < asks.size(); ++i) {
        EXPECT_GE(asks[i] - asks[i - 1], kBlockAnswerMs + kSetUpRetryMs) << i;
        EXPECT_LE(asks[i] - asks[i - 1], kBlockAnswerMs + kSetUpRetryMs + kAnswerMs) << i;
    }
    EXPECT_TRUE(f.board().workModes().empty());
}

} // namespace
