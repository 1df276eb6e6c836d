// A synthetic multi-point IR frame for the frame test's views: its model in
// g_stMultiIRInfo and its beam values in the test worker's maps, both put
// back when the fixture ends.
#pragma once

#include <gtest/gtest.h>

#include <mutex>

#include "boardcomm/device_requests.h"
#include "boardcomm/irmult_bulk.h"
#include "foundation/multi_ir_info.h"
#include "support/config_globals_guard.h"
#include "support/fake_display.h"
#include "tools/frame_test_globals.h"

namespace tavimo::test {

// A frame with `perSide` receivers on each side and `sendersPerSide` senders
// on each side (indexes bottom, right, top, left); each receiver sees the
// `seen` senders of the opposite side starting at its own place on it.
inline MULTIIRINFO SyntheticFrame(int perSide, int sendersPerSide, int seen)
{
    MULTIIRINFO m{};
    m.nTotalRecvNum = 4 * perSide;
    m.nTotalSendNum = 4 * sendersPerSide;
    m.nHalfRcvSndNum = m.nTotalSendNum; // as the loader leaves it
    for (int side = 0; side < 4; ++side) {
        m.sideStart[side] = side * sendersPerSide;
        m.sideEnd[side] = side * sendersPerSide + sendersPerSide - 1;
        m.sideRecvNum[side] = perSide;
        m.sidePcbNum[side] = 2;
        m.pcbStart[side][0] = m.sideStart[side];
        m.pcbEnd[side][0] = m.sideStart[side] + sendersPerSide / 2 - 1;
        m.pcbStart[side][1] = m.sideStart[side] + sendersPerSide / 2;
        m.pcbEnd[side][1] = m.sideEnd[side];
    }
    for (int r = 0; r < m.nTotalRecvNum && r < MULTIIR_MAX_RECV; ++r) {
        const int side = r / perSide, opposite = (side + 2) % 4;
        m.startid[r] = m.sideStart[opposite] + (r % perSide) * (sendersPerSide - seen) / std::max(perSide - 1, 1);
        m.endid[r] = m.startid[r] + seen - 1;
        m.nSendNum[r] = seen;
    }
    return m;
}

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedInfo = g_stMultiIRInfo;
        savedMirroring = g_nMultiIRMirroring;
        clearMaps();
        ClearFaultyBeamLists();
        g_gui_nMultiIR8BitMode = 0;
        g_gui_nMultiIRImgMaxValue = 5000;
        g_gui_nSndInfoOpen = 0;
        g_com_nIRMultTestResetAvg.store(0);
    }
    void TearDown() override
    {
        g_stMultiIRInfo = savedInfo;
        g_nMultiIRMirroring = savedMirroring;
        clearMaps();
        ClearFaultyBeamLists();
        g_gui_nSndInfoOpen = 0;
        g_com_nIRMultTestResetAvg.store(0);
    }
    static void clearMaps()
    {
        std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
        for (int r = 0; r < IRMULT_MAP_NUM; ++r) {
            g_com_mapIRMultValue[r].clear();
            g_com_mapIRMultAvg[r].clear();
        }
    }
    // Every beam of the model reads value over average.
    static void fillMaps(int value, int average)
    {
        std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
        const MULTIIRINFO &m = g_stMultiIRInfo;
        for (int r = 0; r < m.nTotalRecvNum && r < IRMULT_MAP_NUM; ++r)
            for (int s = m.startid[r]; s <= m.endid[r]; ++s) {
                g_com_mapIRMultValue[r][s] = value;
                g_com_mapIRMultAvg[r][s] = average;
            }
    }
    static void setBeam(int r, int s, int value, int average)
    {
        std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
        g_com_mapIRMultValue[r][s] = value;
        g_com_mapIRMultAvg[r][s] = average;
    }

    ConfigGlobalsGuard settings;
    FakeDisplay display{{{0, 0, 1920, 1080}}};
    MULTIIRINFO savedInfo{};
    int savedMirroring = 0;
};

} // namespace tavimo::test
