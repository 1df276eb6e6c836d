// Latency of a frame in bulk mode on the largest frame the engine takes:
// from the moment the last packet of a round is handed to the receiver
// thread (the bulk read returns) to the moment the round's touches are
// injected, through the real receiver and process threads, the engine and
// the pointer pipeline; and the receiver thread's own CPU time per round.
// The injected point is the first contact the round injects (the pipeline
// injects the main pen; the others go on as the pipeline's multi-touch
// rules say). The figures are printed; the bound checked is loose (shared
// CI machines), the goal is a p99 under 1 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "irmult_bulk_fixture.h"

using namespace tavimo::test;

namespace {

struct Figures {
    double p50Us = 0, p99Us = 0, maxUs = 0;
    double receiverCpuUs = 0;
    int missed = 0;      // rounds that injected nothing
    int notAllFound = 0; // rounds whose engine output lacked a touch (printed only:
                         // the engine's detection on this frame, not the path's)
};

double Percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

int Contacts(const RecordingInjector &injector)
{
    int n = 0;
    for (const InjectedEvent &e : injector.events())
        n += e.kind == InjectedEvent::TouchContact;
    return n;
}

class IrBulkLatency : public IrBulkTest {
protected:
    // touches fingers, spread over the frame, moving 1 mm a round.
    Figures measure(BulkIrFrame &f, int seq, int touches, int roundsMeasured)
    {
        const SynthGeometry &g = f.frame().Geometry();
        auto layout = [&](int round) {
            // Back and forth over 20 mm, 1 mm a round.
            const int step = round % 40 < 20 ? round % 20 : 20 - round % 20;
            std::vector<SynthTouch> v;
            for (int i = 0; i < touches; ++i)
                v.push_back({g.maxX * (0.2 + 0.3 * (i % 3)) + step, g.maxY * (0.2 + 0.3 * (i / 3)), 6});
            return v;
        };
        std::vector<double> latencies;
        Figures out;
        for (int r = 0; r < roundsMeasured + 10; ++r) {
            f.setTouches(layout(r));
            h.injector.clear();
            if (r == 10)
                f.resetReaderCpu();
            f.release();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            bool seen = false;
            while (std::chrono::steady_clock::now() < deadline) {
                if (Contacts(h.injector) >= 1) {
                    seen = true;
                    break;
                }
                std::this_thread::yield();
            }
            const auto done = std::chrono::steady_clock::now();
            if (r < 10)
                continue;
            // The engine's output of the round (the next round is not
            // released yet).
            if (!WaitFor([&] { return static_cast<int>(IrBulkOutput(seq).size()) == touches; }, 100))
                ++out.notAllFound;
            if (!seen) {
                ++out.missed;
                continue;
            }
            latencies.push_back(std::chrono::duration<double, std::micro>(done - f.lastHandedOut()).count());
        }
        out.receiverCpuUs = static_cast<double>(f.readerCpuNs()) / 1000.0 / roundsMeasured;
        if (!latencies.empty()) {
            out.p50Us = Percentile(latencies, 0.50);
            out.p99Us = Percentile(latencies, 0.99);
            out.maxUs = *std::max_element(latencies.begin(), latencies.end());
        }
        return out;
    }
};

TEST_F(IrBulkLatency, LastPacketToInjectedTouchOnTheLargestFrame)
{
    BulkIrFrame &f = plugFrame(MakeLargestFrame());
    ASSERT_EQ(connectFrame(f), 601);
    f.setOnDemand(true);
    for (int touches : {1, 9}) {
        const Figures fig = measure(f, g_cPool.GetSeq(601), touches, 300);
        std::printf("bulk round latency, largest frame, %d touch(es): p50 %.0f us, p99 %.0f us, max %.0f us; "
                    "receiver CPU %.1f us/round; rounds injecting nothing %d, missing a touch %d\n",
                    touches, fig.p50Us, fig.p99Us, fig.maxUs, fig.receiverCpuUs, fig.missed, fig.notAllFound);
        RecordProperty("p99_us_" + std::to_string(touches), static_cast<int>(fig.p99Us));
        EXPECT_LE(fig.missed, 15) << touches; // a round whose main pen missed injects nothing
        EXPECT_LT(fig.p99Us, 50000) << touches;
    }
    f.setOnDemand(false);
}

} // namespace
