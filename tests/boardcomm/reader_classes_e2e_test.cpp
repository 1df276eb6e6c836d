// Every reader class, all the way: the real scan finds the fake board,
// connects it with its class's reader, and its contacts reach the injector,
// and TUIO where the reader has a TUIO route (several contacts at once for
// the multi-point classes).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "boardcomm/device_scan.h"
#include "hid_reader_fixture.h"
#include "qtuio/qtuio_server.h"
#include "reader_clock_bound.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"
#include "support/tuio_receiver.h"

using namespace tavimo::test;

namespace {

using Report = FakeHidBoard::Report;

int Count(const std::vector<InjectedEvent> &events, InjectedEvent::Kind kind)
{
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [&](const InjectedEvent &e) { return e.kind == kind; }));
}

enum class Format { IrPens, Contacts, Oem };

struct ClassCase {
    const BoardModel &model;
    Format format;
    bool tuio;     // the reader hands contacts to TUIO itself
    int moves = 3; // reports of one stroke
};

class ReaderClasses : public HidReaderTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        folders.useConfigFolder();
        g_nScanCom = g_nScanUsb = 0;
        g_nScanHID = 1;
        g_nSpecialCom = -1;
        g_nCom12 = 0;
        g_stLanParam.enableLan = 0;
        g_nSupportOEMBoard = 1;
    }
    void TearDown() override
    {
        DeviceScan_Stop();
        g_cTuioServer.stop();
        HidReaderTest::TearDown();
    }
    Report stroke(Format f, uint8_t state, int x, int y, bool second) const
    {
        if (f == Format::IrPens) {
            Report r = {0x01, state, 0x00, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
            r.resize(32);
            return r;
        }
        Report r = second ? FakeHidBoard::ContactReport({{state, 0, x, y}, {state, 5, 25000, 9000}})
                          : FakeHidBoard::ContactReport({{state, 0, x, y}});
        r.resize(static_cast<size_t>(board->reportLen()));
        return r;
    }
    ConfigGlobalsGuard settings;
    TempFolders folders;
};

const ClassCase kCases[] = {
    {boards::kIrHid, Format::IrPens, false},
    {boards::kMultiIrFrame, Format::Contacts, true},
    {boards::kTmccd32, Format::Contacts, true},
    {boards::kCapacitive, Format::Contacts, true},
    {boards::kCompositeOneInterface, Format::Contacts, true, 8}, // IR wins the composite board by count
    {boards::kOemFrame, Format::Oem, false},
};

TEST_P(ReaderClasses, FoundByTheScanConnectedAndItsContactsDelivered)
{
    const ClassCase &c = kCases[GetParam()];
    SCOPED_TRACE(c.model.name);
    plug(c.model);
    if (c.format == Format::Oem) {
        board->speakOem();
        board->setOemBlock(0x10, {'P', 'Z', 'N', 'H', 'I', 'D'});
        for (int b : {0x20, 0x21, 0x22, 0x23, 0x24, 0x25})
            board->setOemBlock(b, {});
    }
    // The scan is stopped as soon as the board is in the pool, before it
    // can begin its pause between passes; nothing connects the board again
    // afterwards, so its reader must not see a silence limit's worth of time.
    const auto bound = BoundFromReaderStart(h.clock);
    ASSERT_EQ(DeviceScan_Start(), 1);
    ASSERT_TRUE(WaitFor([&] { return seq() >= 0; }, 30000)) << "the scan did not connect the board";
    DeviceScan_Stop();
    ASSERT_TRUE(WaitFor([&] { return readerRunning(); }, 30000)) << "the board's reader did not start";
    h.calibrate(601, HalfScaleGrid());

    // A stroke to the pointer: press, moves, release. The clock stands while
    // the reports are read, so a busy machine cannot split the stroke.
    const int y = 17384;
    manualClock();
    h.injector.clear();
    for (int i = 0; i < c.moves; ++i)
        board->send(stroke(c.format, 7, 17384 + 500 * i, y, false));
    board->send(stroke(c.format, 4, 17384 + 500 * c.moves, y, false));
    // A tick only waits for the reader to sleep, not for it to have read what
    // is queued, so a starved reader can let any fixed number of ticks go by
    // unread: the bound is a deadline of seconds instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Count(h.injector.events(), InjectedEvent::ButtonUp) == 0 && std::chrono::steady_clock::now() < deadline)
        ASSERT_TRUE(tick(1));
    h.clock.setMode(FakeClock::Mode::Auto);
    ASSERT_GT(Count(h.injector.events(), InjectedEvent::ButtonUp), 0) << ToString(h.injector.events());
    EXPECT_EQ(Count(h.injector.events(), InjectedEvent::ButtonDown), 1);
    EXPECT_GE(Count(h.injector.events(), InjectedEvent::Move), 1);

    if (!c.tuio)
        return;
    // Two contacts at once reach TUIO, packed (ids 0 and 5: the second
    // stands in the report's first entries, not at its id).
    TuioReceiver rx;
    g_cTuioServer.stop();
    g_cTuioServer.start("127.0.0.1", rx.port());
    rx.drain();
    g_nEnableTUIO = 1;
    h.advance(20);
    board->send(stroke(c.format, 7, 17384, y, true));
    auto frame = rx.next("/tuio/2Dcur");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->error, "");
    EXPECT_EQ(frame->alive.size(), 2u);
    h.advance(20);
    board->send(stroke(c.format, 4, 17384, y, true));
    auto gone = rx.next("/tuio/2Dcur");
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->alive.empty());
}

INSTANTIATE_TEST_SUITE_P(EachClass, ReaderClasses, ::testing::Range(0, static_cast<int>(std::size(kCases))));

} // namespace
