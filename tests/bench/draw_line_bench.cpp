// Cost of one line-test report of 8 moving touches in the draw-line window,
// with 1k and with 100k points already drawn: the hand-over to the window,
// the drawing and the repaint. A window that keeps up only with short tests
// shows here as a cost that grows with the points held.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QList>
#include <algorithm>
#include <memory>

#include "bench_app.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "support/fake_display.h"
#include "tools/cal_result_win.h"

namespace {

using tavimo::bench::EnsureApplication;

constexpr int kTouches = 8;

// Point i of touch k, raw 0..32767: each touch sweeps its own band of the
// screen in steps of a few pixels, as a finger does at 200 reports a second.
ResultPoint Touch(int k, int i)
{
    ResultPoint p;
    p.id = static_cast<qint8>(k);
    p.state = LINE_STATE_DOWN;
    p.x = 1000 + (i % 500) * 60;
    p.y = 2000 + k * 3600 + (i / 500 % 10) * 300;
    return p;
}

QByteArray Report(int i)
{
    QByteArray r(64, '\0');
    r[3] = 1;
    r[4] = kTouches;
    for (int k = 0; k < kTouches; ++k) {
        const ResultPoint p = Touch(k, i);
        const int at = 5 + 7 * k;
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        r[at] = static_cast<char>(k);
        r[at + 2] = static_cast<char>(LINE_STATE_DOWN);
        r[at + 3] = static_cast<char>(x & 0xFF);
        r[at + 4] = static_cast<char>(x >> 8);
        r[at + 5] = static_cast<char>(y & 0xFF);
        r[at + 6] = static_cast<char>(y >> 8);
    }
    return r;
}

// Counts the window's repaints.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

int HeldPoints(const CalResultWin &w)
{
    int n = 0;
    for (const auto &stroke : w.Strokes().open)
        n += stroke.size();
    return n;
}

// A fresh picture holding `held` points in 8 open strokes; returns the
// index of the next point of each stroke.
int Fill(CalResultWin &w, int held)
{
    w.clearScreen();
    QList<ResultPoint> points;
    const int perTouch = held / kTouches;
    for (int i = 0; i < perTouch; ++i)
        for (int k = 0; k < kTouches; ++k)
            points.append(Touch(k, i));
    w.reportIdPoints(points);
    QCoreApplication::sendPostedEvents(&w, 0);
    return perTouch;
}

void BM_DrawLineReport(benchmark::State &state)
{
    if (!EnsureApplication()) {
        state.SkipWithError("no widget application");
        return;
    }
    const int savedLevel = g_nDebugLevel.load();
    g_nDebugLevel = 0;
    const int held = static_cast<int>(state.range(0));
    tavimo::test::FakeDisplay display{{{0, 0, 1920, 1080}}};
    CalResultWin w;
    w.setGeometry(0, 0, 1920, 1080);
    w.startPlay();
    QCoreApplication::processEvents();
    int next = Fill(w, held);
    // A picture that holds nothing would leave only the hand-over to measure.
    if (HeldPoints(w) != held) {
        state.SkipWithError("the window did not take the points");
        g_nDebugLevel = savedLevel;
        return;
    }
    // Refilled after a tenth of `held` more points, so the count stays near it.
    PaintCounter counter;
    w.installEventFilter(&counter);
    const int refillEvery = std::max(8, held / 10 / kTouches);
    int sinceFill = 0;
    for (auto _ : state) {
        w.DataGeted(Report(next++));
        // The queued hand-over, then the repaint it asked for.
        QCoreApplication::sendPostedEvents(&w, 0);
        QCoreApplication::sendPostedEvents(&w, 0);
        if (++sinceFill == refillEvery) {
            state.PauseTiming();
            next = Fill(w, held);
            sinceFill = 0;
            state.ResumeTiming();
        }
    }
    if (HeldPoints(w) != held + sinceFill * kTouches)
        state.SkipWithError("reports were not drawn");
    else if (counter.paints == 0)
        state.SkipWithError("the window was never repainted");
    w.removeEventFilter(&counter);
    state.counters["held"] = held;
    state.SetItemsProcessed(state.iterations());
    w.close();
    g_nDebugLevel = savedLevel;
}

} // namespace

BENCHMARK(BM_DrawLineReport)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
