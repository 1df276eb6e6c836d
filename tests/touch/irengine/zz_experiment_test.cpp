/*
 * Feeds seven synthetic touch sets of one to three touches through an IR engine rig built on a fan
 * frame, four rounds per set. After every round it prints the line, active-point, cross and
 * pre-point counts of slot 0, and each reported touch's ID, state and design coordinates; only the
 * rig's start is asserted.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "support/ir_engine_rig.h"
#include "touch/irengine/lines_info.h"
#include "touch/irengine/cross_info.h"
#include "touch/irengine/pre_points.h"
using namespace tavimo::test;
TEST(Experiment, One)
{
    SynthOptions o; o.softEdge = 2;
    IrEngineRig rig(0, MakeFanFrame(1000, 600, 10, 40, 76), o);
    ASSERT_TRUE(rig.Start());
    std::vector<std::vector<SynthTouch>> cases = {{{500,300,5}}, {{123,77,5}}, {{812,411,5}}, {{500,300,5},{700,200,5}}, {{200,300,5},{600,300,5},{500,100,5}}, {{20,300,5}}, {{500, 590, 5}}};
    for (auto &c : cases) {
        for (int r = 0; r < 4; ++r) {
            auto out = rig.Feed(c);
            auto &L = g_cLinesInfo[0];
            printf("round %d lines %d act %d cross %d pre %d out %zu:", r, L.nLineNum, L.GetActPointNum(), g_cCrossInfo[0].nCrossNum, g_cPrePoints[0].nPreNum, out.size());
            for (auto &a : out) printf(" [%d %d %.1f %.1f]", a.nID, a.nState, rig.DesignX(a.x), rig.DesignY(a.y));
            printf("\n");
        }
        // Four empty feeds follow each set before the next set is fed.
        for (int r = 0; r < 4; ++r) rig.Feed({});
    }
}
