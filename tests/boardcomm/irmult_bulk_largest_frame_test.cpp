// The largest frame the engine takes, in bulk mode: every scan round handed
// to the receiver thread ends, through the real receiver and process
// threads, the engine and the pointer pipeline, in an injected touch (the
// main pen; the other touches go on as the pipeline's multi-touch rules
// say). How long that takes is a benchmark's figure
// (tests/bench/irmult_bulk_latency_bench.cpp).
#include <gtest/gtest.h>

#include <vector>

#include "irmult_bulk_fixture.h"

using namespace tavimo::test;

namespace {

class IrBulkLargestFrame : public IrBulkTest {};

TEST_F(IrBulkLargestFrame, EveryRoundReachesTheInjector)
{
    BulkIrFrame &f = plugFrame(MakeLargestFrame());
    ASSERT_EQ(connectFrame(f), 601);
    const int seq = g_cPool.GetSeq(601);
    const SynthGeometry &g = f.frame().Geometry();
    // touches fingers spread over the frame, moving 1 mm a round.
    auto layout = [&](int touches, int round) {
        std::vector<SynthTouch> v;
        for (int i = 0; i < touches; ++i)
            v.push_back({g.maxX * (0.2 + 0.3 * (i % 3)) + round % 20, g.maxY * (0.2 + 0.3 * (i / 3)), 6});
        return v;
    };
    for (int touches : {1, 9}) {
        ASSERT_TRUE(settleTouches(f, seq, layout(touches, 0))) << touches << " touch(es)";
        for (int r = 1; r <= 40; ++r) {
            f.setTouches(layout(touches, r));
            h.injector.clear();
            f.release();
            ASSERT_TRUE(runClockUntil([&] { return !contactIds().empty(); }, 15000))
                << touches << " touch(es), round " << r;
        }
    }
    f.setOnDemand(false);
}

} // namespace
