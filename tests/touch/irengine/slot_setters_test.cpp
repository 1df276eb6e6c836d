// The set-up calls a frame's control thread makes before the engine slot's
// first set-up (work mode, side gains) stay in that slot: a frame running in
// slot 0 keeps its configuration while a second frame is set up in slot 1.
#include <gtest/gtest.h>

#include "support/ir_engine_rig.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/bulk_buffer.h"
#include "touch/irengine/pre_points.h"

using namespace tavimo::test;

TEST(IrSlotSetters, WorkModeAndGainsBeforeASlotsFirstSetUpStayInThatSlot)
{
    IrEngineRig running{0, MakeFanFrame(1000, 600, 10, 40, 76)};
    ASSERT_TRUE(running.Start());
    const IRCONFIG before = g_cPrePoints[0].config;
    ASSERT_EQ(before.getBaseOK, 1);

    ResetIRSlot(1); // as at process start
    g_cBaseInfo[1].SetWorkMode(1);
    g_cBaseInfo[1].SetGain(5, 6, 7, 4);

    for (const IRCONFIG &c : {g_cBulkBuffer[0].config, g_cPrePoints[0].config}) {
        EXPECT_EQ(c.workMode, before.workMode);
        EXPECT_EQ(c.getBaseOK, 1);
        EXPECT_EQ(c.nMaxChangeNum, before.nMaxChangeNum);
        EXPECT_EQ(c.sidegain[0], before.sidegain[0]);
    }
    EXPECT_EQ(g_cBulkBuffer[1].config.workMode, 1);
    EXPECT_EQ(g_cPrePoints[1].config.sidegain[2], 7);
    // The running slot still computes touches.
    std::vector<ACTPOINT> out;
    for (int r = 0; r < 3; ++r)
        out = running.Feed({{400, 300, 5}});
    EXPECT_EQ(out.size(), 1u);
    ResetIRSlot(1);
}
