// Cost of one TUIO frame of 10 moving cursors: encoding and the UDP send to a
// loopback socket.
#include <benchmark/benchmark.h>

#include "qtuio/qtuio_server.h"
#include "support/fake_clock.h"
#include "support/tuio_receiver.h"

namespace {

constexpr int kCursors = 10;
// Generous: only a frame that never comes fails the set-up.
constexpr int kFirstFrameMs = 10000;

float Wobble(int64_t frame, int i)
{
    return 0.05f + 0.09f * i + 0.01f * static_cast<float>(frame % 2);
}

// The sender alone: one bundle (alive, 10 set messages, fseq) per frame.
void BM_TuioSenderFrameOf10Cursors(benchmark::State &state)
{
    tavimo::test::FakeClock clock;
    tavimo::test::TuioReceiver rx;
    TUIO::TuioServer server("127.0.0.1", rx.port(), TUIO_SENDER_PACKET_SIZE);
    int64_t ms = 1000000;
    server.initFrame(TUIO::TuioTime::fromMilliseconds(ms));
    TUIO::TuioCursor *cursors[kCursors];
    for (int i = 0; i < kCursors; i++)
        cursors[i] = server.addTuioCursor(Wobble(0, i), 0.5f);
    server.commitFrame();
    // A frame that reaches no socket would leave only the encoding to measure.
    if (!rx.next("/tuio/2Dcur", kFirstFrameMs)) {
        state.SkipWithError("the first frame never arrived");
        return;
    }

    int64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        server.initFrame(TUIO::TuioTime::fromMilliseconds(ms + frame));
        for (int i = 0; i < kCursors; i++)
            server.updateTuioCursor(cursors[i], Wobble(frame, i), 0.5f);
        server.commitFrame();
        if ((frame & 255) == 0) {
            state.PauseTiming();
            rx.drain();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TuioSenderFrameOf10Cursors);

// The reader thread's hand-over: 10 packed contacts through updateTouchPoints.
void BM_TuioUpdateTouchPoints10(benchmark::State &state)
{
    tavimo::test::FakeClock clock;
    tavimo::test::TuioReceiver base;
    tavimo::test::TuioReceiver rx;
    QTuioServer server("127.0.0.1", base.port());
    server.start("127.0.0.1", rx.port());

    TUIOTOUCHREPORT reports[2];
    for (int f = 0; f < 2; f++) {
        TUIO_ClearReport(&reports[f]);
        for (int i = 0; i < kCursors; i++)
            TUIO_AddContact(&reports[f], i + 1, Wobble(f, i), 0.5f);
    }

    // A frame that reaches no socket would leave only the encoding to measure.
    clock.advance(1);
    server.updateTouchPoints(reports[1].astPoint, reports[1].nCount);
    if (!server.isStarted() || !rx.next("/tuio/2Dcur", kFirstFrameMs)) {
        state.SkipWithError("the first frame never arrived");
        server.stop();
        return;
    }

    int64_t frame = 1;
    for (auto _ : state) {
        ++frame;
        clock.advance(1);
        const TUIOTOUCHREPORT &r = reports[frame & 1];
        server.updateTouchPoints(r.astPoint, r.nCount);
        if ((frame & 255) == 0) {
            state.PauseTiming();
            rx.drain();
            state.ResumeTiming();
        }
    }
    server.stop();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TuioUpdateTouchPoints10);

} // namespace
