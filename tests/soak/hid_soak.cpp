// Soak of the HID reading path: two fake boards of the new touch protocol,
// connected by the real connection code, stream strokes (nine contacts and a
// lift) through the real transport and reader threads into the
// pointer pipeline. Prints the reports dropped, the lifts lost and the mouse
// buttons left down:
//   tavimo_hid_soak [REPORTS [PER_MS]]
// REPORTS over both boards (default 100000); each board sends PER_MS reports
// every millisecond of real time (default 2, twice what a full-speed USB
// interrupt endpoint carries; 8 is the high-speed limit), 0 as fast as it can
// (more than any bus carries: the reader then falls behind by design).
// Fails (exit status 1) when a board does not connect, or, at a paced rate,
// when a lift is lost or a button is left down. CTest runs a short one
// (soak.smoke).
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "boardcomm/device_scan.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/pointer_hooks.h"
#include "hid_reader_fixture.h"
#include "touch/cursor_pipeline.h"
#include "touch/hotkeys.h"

using namespace tavimo::test;

namespace {

long g_reports = 100000;
int g_perMs = 2;

struct Counts {
    std::atomic<long> contacts{0};
    std::atomic<long> lifts{0};
};
Counts g_counts[2];

int BoardOf(int comNo)
{
    return comNo == 602 ? 1 : 0;
}

void CountingCursor(CURSORDATA d)
{
    Counts &c = g_counts[BoardOf(d.comNo)];
    (d.penType == 3 ? c.lifts : c.contacts).fetch_add(1, std::memory_order_relaxed);
    Pub_ProcessCursorData(d);
}

void ForwardPentray(int comNo, int pen, int code)
{
    Pub_ProcessPentrayData(comNo, pen, code);
}

const HidReportSink kCounting = {&CountingCursor, &ForwardPentray};

class HidSoak : public HidReaderTest {};

TEST_F(HidSoak, TwoBoardsStream)
{
    plug();
    // A board of that model carries the bootloader that answers the flash
    // state; one that only claims the protocol in its handshake never connects.
    FakeHidBoard second(hid, boards::kSecondVendorBootloader, 1);
    g_nDualMode = 0;
    listDevices();
    g_nWriteFlashMode = 1; // the second handshake runs while the first reader does
    ASSERT_EQ(HIDDEV_Scan(), 0);
    g_nWriteFlashMode = 0;
    ASSERT_GE(g_cPool.GetSeq(601), 0);
    ASSERT_GE(g_cPool.GetSeq(602), 0);
    h.calibrate(601, HalfScaleGrid());
    h.calibrate(602, HalfScaleGrid());
    ASSERT_TRUE(WaitFor([&] { return board->workMode() == 3 && second.workMode() == 3; }));
    HID_SetReportSink(&kCounting);

    FakeHidBoard *boards[2] = {board.get(), &second};
    const long perBoard = g_reports / 2;
    long liftsSent[2] = {0, 0};
    auto stream = [&](int b) {
        auto tick = std::chrono::steady_clock::now();
        for (long i = 0; i < perBoard; ++i) {
            if (g_perMs > 0 && i % g_perMs == 0) {
                tick += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(tick);
            }
            const bool lift = i % 10 == 9;
            const int x = 3000 + static_cast<int>(i % 10) * 1000;
            boards[b]->send(NewTouchReport({{uint8_t(lift ? 4 : 7), 0, x, 17384}}));
            liftsSent[b] += lift ? 1 : 0;
        }
    };
    const auto start = std::chrono::steady_clock::now();
    std::thread t0(stream, 0), t1(stream, 1);
    t0.join();
    t1.join();
    // Settled: every lift sent has come (at a pace a bus carries none may be
    // lost; a busy machine only delays them), then nothing more arrives for
    // half a second. Unpaced, reports are dropped by design: settled once
    // quiet. The deadline only keeps a lost lift from hanging the run.
    const auto liftsIn = [&] {
        return g_counts[0].lifts.load() >= liftsSent[0] && g_counts[1].lifts.load() >= liftsSent[1];
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    long last = -1;
    for (;;) {
        long now = 0;
        for (const Counts &c : g_counts)
            now += c.contacts.load() + c.lifts.load();
        if (now == last && (g_perMs == 0 || liftsIn()))
            break;
        if (std::chrono::steady_clock::now() > deadline)
            break;
        last = now;
        if (getenv("SOAK_TRACE"))
            std::printf("delivered so far %ld, readers running %d %d\n", now,
                        ConnFlagLoad(g_cPool.ConInfo[g_cPool.GetSeq(601)].nStopFlag),
                        ConnFlagLoad(g_cPool.ConInfo[g_cPool.GetSeq(602)].nStopFlag));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stopReaders();
    HID_SetReportSink(nullptr);

    // A button is left down when the last event of it pressed it.
    bool pressed[2][3] = {};
    for (const InjectedEvent &e : h.injector.events()) {
        if (e.a < 0 || e.a > 2)
            continue;
        if (e.kind == InjectedEvent::ButtonDown || e.kind == InjectedEvent::ButtonUp)
            pressed[0][e.a] = e.kind == InjectedEvent::ButtonDown;
        else if (e.kind == InjectedEvent::LibButtonDown || e.kind == InjectedEvent::LibButtonUp)
            pressed[1][e.a] = e.kind == InjectedEvent::LibButtonDown;
    }
    int down = 0;
    for (const auto &path : pressed)
        for (bool p : path)
            down += p ? 1 : 0;
    long dropped = 0, liftsLost = 0;
    for (int b = 0; b < 2; ++b) {
        const long delivered = g_counts[b].contacts.load() + g_counts[b].lifts.load();
        const long lost = liftsSent[b] - g_counts[b].lifts.load();
        std::printf("board %d: reports sent %ld, delivered %ld, dropped %ld; lifts sent %ld, lost %ld\n", b, perBoard,
                    delivered, perBoard - delivered, liftsSent[b], lost < 0 ? 0 : lost);
        dropped += perBoard - delivered;
        liftsLost += lost < 0 ? 0 : lost;
    }
    std::printf("pace %d a ms per board; ", g_perMs);
    std::printf("reports %ld in %.1f s: reports dropped %ld (%.2f %%), lifts lost %ld, buttons left down %d\n",
                perBoard * 2, secs, dropped, 100.0 * dropped / (perBoard * 2), liftsLost, down < 0 ? 0 : down);
    if (g_perMs > 0) {
        // At a pace a bus can carry, nothing that matters may be lost.
        EXPECT_EQ(liftsLost, 0);
        EXPECT_LE(down, 0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    BoardComm_InstallPointerHooks();
    if (argc > 1)
        g_reports = std::max(2L, std::atol(argv[1]));
    if (argc > 2)
        g_perMs = std::max(0, std::atoi(argv[2]));
    return RUN_ALL_TESTS();
}
