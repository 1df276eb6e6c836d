// The frame test's value maps fed by a frame in bulk mode: a finger on the
// frame lowers the values of the beams it blocks below their baseline.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "boardcomm/device_requests.h"
#include "boardcomm/irmult_frame_test.h"
#include "irmult_bulk_fixture.h"
#include "support/pcb_examples.h"
#include "touch/irengine/pcb_design.h"

using namespace tavimo::test;

namespace {

class IrBulkMaps : public IrBulkTest {};

void ClearTestMaps()
{
    std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
    for (int r = 0; r < IRMULT_MAP_NUM; ++r) {
        g_com_mapIRMultValue[r].clear();
        g_com_mapIRMultAvg[r].clear();
    }
}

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
    // Until the frame test's stop the clock stands behind the stream; then
    // the silence the stop leaves ends the frame.
    std::optional<ClockBehindStream> behind;
    behind.emplace(h.clock, f);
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
    behind.reset();
    ASSERT_TRUE(WaitFor([&] { return g_cPool.GetSeq(601) < 0; }, 30000));
    ASSERT_TRUE(WaitFor([&] { return readerEnded(); }));
}

} // namespace

namespace {

bool MapsFilled()
{
    std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
    return !g_com_mapIRMultValue[0].empty();
}

// The frame of the bulk design under test, started through the test's own
// start; how its tube tables are found and what its touch protocol is vary.
class BulkFrameUnderTest : public IrBulkMaps {
protected:
    BulkIrFrame &plugForTest(const SynthGeometry &g, int touchProtocol, int node = 0, int bulkFlag = kBulkOffered)
    {
        BoardModel model = boards::kMultiIrBulkFrame;
        model.touchProtocol = touchProtocol;
        model.bulkFlag = bulkFlag;
        BulkIrFrame &f = plugFrame(g, node, model);
        f.board().setFlashBlock(0x20, {'P', 'Z', 'N', 'H', 'I', 'D'});
        listDevices();
        return f;
    }
    int start()
    {
        IRMULTDEVINFO info{};
        std::strcpy(info.szSubType, "MIR65");
        const int r = IRMULTDeviceTest_Start(50, &info);
        EXPECT_EQ(info.nBoardType, BOARD_TYPE_MULTI_IR_BULK);
        return r;
    }
    // Free: out of the pool and its reader returned.
    bool frameFree() const { return g_cPool.GetSeq(601) < 0 && readerEnded(); }
};

TEST_F(BulkFrameUnderTest, EveryTouchProtocolIsReadByTheControlThreadOnTheTubesOfItsFlash)
{
    // Each frame on a node of its own: the bulk service keeps a device
    // address for the frame that had it.
    int node = 0;
    for (const int protocol : {TOUCH_PROTOCOL_FLASH, TOUCH_PROTOCOL_BOOTLOADER_FIRST, TOUCH_PROTOCOL_BOOTLOADER_2015}) {
        frames.clear();
        HID_ResetDevList();
        ClearTestMaps();
        plugForTest(MakeFanFrame(1000, 600, 10, 40, 76), protocol, node++);
        ASSERT_EQ(start(), 0) << protocol;
        ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(601) >= 0; })) << protocol;
        EXPECT_TRUE(WaitFor(MapsFilled)) << "no values from a frame of touch protocol " << protocol;
        IRMULTDeviceTest_Stop();
        ASSERT_TRUE(WaitFor([] { return IRMULTDeviceTest_StopStatus() == 0; })) << protocol;
        EXPECT_TRUE(frameFree()) << protocol;
    }
}

TEST_F(BulkFrameUnderTest, AStopAsksTheReaderToEndAndTellsWhenTheFrameHasLeftThePool)
{
    // With a configured design the reader would wait 30 s for a silent frame.
    pcbtest::RegisterExamplePcb();
    g_cPcbDesign.AddDesign("EXFRAME", *pcbtest::ExampleDesign(0, 0));
    std::unique_ptr<PCBDESIGNINFO> design(new PCBDESIGNINFO());
    ASSERT_EQ(g_cPcbDesign.GetParam("EXFRAME", design.get()), 1);
    g_nUsePcbCfg = 1;
    std::snprintf(g_szPcbCfgName, sizeof g_szPcbCfgName, "%s", "EXFRAME");
    int node = 0;
    for (const int protocol : {TOUCH_PROTOCOL_FLASH, TOUCH_PROTOCOL_BOOTLOADER_2015}) {
        frames.clear();
        HID_ResetDevList();
        ClearTestMaps();
        BulkIrFrame &f = plugForTest(GeometryOfDesign(*design), protocol, node++);
        ASSERT_EQ(start(), 0) << protocol;
        ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(601) >= 0; })) << protocol;
        const int seq = g_cPool.GetSeq(601);
        ASSERT_TRUE(WaitFor(MapsFilled)) << protocol;

        const int64_t stoppedAt = now();
        EXPECT_EQ(IRMULTDeviceTest_Stop(), 0);
        // Held until the frame has left the pool and its threads have returned.
        ASSERT_TRUE(WaitFor([] { return IRMULTDeviceTest_StopStatus() == 0; })) << protocol;
        EXPECT_TRUE(frameFree()) << protocol;
        EXPECT_TRUE(threadsOfSlotEnded(seq)) << protocol;
        EXPECT_LT(now() - stoppedAt, IRBULK_PCB_SILENCE_MS) << "kept until its silence limit: protocol " << protocol;
        // Asked to end, not given up for silence: no reset.
        EXPECT_EQ(f.board().writtenCount(0x04, 0xFF), 0) << protocol;
        EXPECT_EQ(f.board().workMode(), 2) << protocol;
        // The frame is free for the next test.
        ASSERT_EQ(start(), 0) << protocol;
        ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(601) >= 0; })) << protocol;
        IRMULTDeviceTest_Stop();
        ASSERT_TRUE(WaitFor([] { return IRMULTDeviceTest_StopStatus() == 0; })) << protocol;
    }
}

TEST_F(BulkFrameUnderTest, AFrameNotOfferingBulkTransfersIsTestedWithoutAReaderAndDroppedByTheStop)
{
    plugForTest(MakeFanFrame(1000, 600, 10, 40, 76), TOUCH_PROTOCOL_FLASH, 0, 0);
    ASSERT_EQ(start(), 0);
    ASSERT_GE(g_cPool.GetSeq(601), 0);
    EXPECT_TRUE(readerEnded()) << "a reader was started";
    int link = -1;
    IRMULTDeviceTest_GetConnStatus(&link);
    EXPECT_EQ(link, 1);
    EXPECT_EQ(IRMULTDeviceTest_StopStatus(), 1);
    // Nobody else would take it out of the pool.
    IRMULTDeviceTest_Stop();
    EXPECT_EQ(IRMULTDeviceTest_StopStatus(), 0);
    EXPECT_LT(g_cPool.GetSeq(601), 0);
    IRMULTDeviceTest_GetConnStatus(&link);
    EXPECT_EQ(link, 0);
}

} // namespace
