// The frame test's value maps fed by a frame in bulk mode: a finger on the
// frame lowers the values of the beams it blocks below their baseline.
#include <gtest/gtest.h>

#include <cstring>

#include "boardcomm/irmult_frame_test.h"
#include "irmult_bulk_fixture.h"

using namespace tavimo::test;

namespace {

class IrBulkMaps : public IrBulkTest {};

struct MapsSeen {
    int lowered = 0; // beams well below their baseline
    int raised = 0;  // beams well above it
};

MapsSeen LookAtMaps()
{
    MapsSeen seen;
    std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
    for (int r = 0; r < IRMULT_MAP_NUM; ++r) {
        for (const auto &kv : g_com_mapIRMultValue[r]) {
            const auto avg = g_com_mapIRMultAvg[r].find(kv.first);
            if (avg == g_com_mapIRMultAvg[r].end() || avg->second <= 0)
                continue;
            if (kv.second * 2 < avg->second)
                ++seen.lowered;
            if (kv.second * 2 > avg->second * 3)
                ++seen.raised;
        }
    }
    return seen;
}

TEST_F(IrBulkMaps, ABlockedBeamFallsBelowItsBaselineInTheTestMaps)
{
    BulkIrFrame &f = plugFrame(MakeFanFrame(1000, 600, 10, 40, 76));
    ASSERT_EQ(connectFrame(f), 601);
    const int seq = g_cPool.GetSeq(601);
    g_com_nIRMultStop.store(0);

    // Untouched, every beam reads its baseline.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
        return !g_com_mapIRMultValue[0].empty();
    }));
    ASSERT_TRUE(rounds(seq, 2));
    EXPECT_EQ(LookAtMaps().lowered, 0);
    EXPECT_EQ(LookAtMaps().raised, 0);

    f.setTouches({{500, 300, 20}});
    EXPECT_TRUE(WaitFor([&] { return LookAtMaps().lowered > 0; })) << "no beam fell under the finger";
    EXPECT_EQ(LookAtMaps().raised, 0);

    g_com_nIRMultStop.store(1);
    ASSERT_TRUE(WaitFor([&] { return threadsOfSlotEnded(seq); }));
    ASSERT_TRUE(WaitFor([&] { return g_cPool.GetSeq(601) < 0; }, 30000));
    ASSERT_TRUE(WaitFor([&] { return readerEnded(); }));
}

} // namespace

namespace {

TEST_F(IrBulkMaps, ABulkFrameUnderTestRunsUnderThePoolAndStopWaitsUntilItHasLeft)
{
    BulkIrFrame &f = plugFrame(MakeFanFrame(1000, 600, 10, 40, 76));
    f.board().setFlashBlock(0x20, {'P', 'Z', 'N', 'H', 'I', 'D'});
    listDevices();
    IRMULTDEVINFO info{};
    std::strcpy(info.szSubType, "MIR65");
    ASSERT_EQ(IRMULTDeviceTest_Start(50, &info), 0);
    EXPECT_EQ(info.nBoardType, BOARD_TYPE_MULTI_IR_BULK);
    ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(601) >= 0; }));
    const int seq = g_cPool.GetSeq(601);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
        return !g_com_mapIRMultValue[0].empty();
    }));
    IRMULTDeviceTest_Stop();
    // The frame has left the pool: a scan started now finds it free.
    EXPECT_LT(g_cPool.GetSeq(601), 0);
    EXPECT_TRUE(threadsOfSlotEnded(seq));
    ASSERT_TRUE(WaitFor([&] { return readerEnded(); }));
}

} // namespace
