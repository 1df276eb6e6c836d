/*
 * Holds the frame test window's rules as plain functions, so they can run without widgets.
 * ButtonsForLink turns a link status and a running flag into button states. ModelForSubType
 * searches the model table for a sub-type. FrameFromDesign fills a MULTIIRINFO from a PCB design,
 * clamping every count it uses as an array bound. RealFrameTestService wraps the board-layer calls
 * in std::function members so the window reaches the board layer only through them.
 */
#include "tools/multi_ir_test_rules.h"

#include <algorithm>

#include "boardcomm/device_requests.h"
#include "boardcomm/device_scan.h"
#include "foundation/debug_log.h"
#include "touch/irengine/pcb_types.h"
#include "touch/socket_server.h"

// Status 0 enables only start and drawLine. Status 1 enables start only when nothing runs, and the
// five test buttons only while running. Any other status returns false and leaves *out untouched.
bool ButtonsForLink(int linkStatus, bool running, FrameTestButtons *out)
{
    FrameTestButtons b;
    if (linkStatus == 0) {
        b.start = true;
        b.drawLine = true;
    } else if (linkStatus == 1) {
        b.start = !running;
        b.stop = b.save = b.detail = b.sendInfo = b.lightTime = running;
    } else {
        return false;
    }
    *out = b;
    return true;
}

int ModelForSubType(const MULTIIRINFO *models, int count, const QString &subType)
{
    int found = -1;
    // There is no break, so the last match wins: if models 0 and 2 both list "A", the result is 2.
    for (int n = 0; n < count; ++n)
        for (const QString &s : models[n].supportlist)
            if (s == subType)
                found = n;
    return found;
}

MULTIIRINFO FrameFromDesign(const PCBDESIGNINFO &d, const MULTIIRINFO &base)
{
    MULTIIRINFO m = base;
    // Both limits are applied, so the loop below stays inside both arrays. A negative rcvNum such
    // as -3 becomes 0, and an oversized one becomes the smaller of MULTIIR_MAX_RECV and
    // PCB_MAX_RCV.
    m.nTotalRecvNum = std::min(std::max(d.rcvNum, 0), std::min(MULTIIR_MAX_RECV, PCB_MAX_RCV));
    m.nTotalSendNum = d.sndNum;
    for (int i = 0; i < m.nTotalRecvNum; ++i) {
        m.nSendNum[i] = d.rcvInfo[i].sndCount;
        m.startid[i] = d.rcvInfo[i].minSnd;
        m.endid[i] = d.rcvInfo[i].maxSnd;
    }
    // Computed from m only after its counts and per-receiver sender windows are set.
    m.nHalfRcvSndNum = MultiIRHalfBeams(m);
    const int b = d.tbsndnum, r = d.rlsndnum;
    // Senders are numbered around the frame bottom, right, top, left. With b=40, r=30 and
    // sndNum=140: bottom 0–39, right 40–69, top 70–109, left 110–139.
    m.sideStart[MULTIIR_BOTTOM] = 0;
    m.sideEnd[MULTIIR_BOTTOM] = b - 1;
    m.sideStart[MULTIIR_RIGHT] = b;
    m.sideEnd[MULTIIR_RIGHT] = b + r - 1;
    m.sideStart[MULTIIR_TOP] = b + r;
    m.sideEnd[MULTIIR_TOP] = 2 * b + r - 1;
    m.sideStart[MULTIIR_LEFT] = 2 * b + r;
    m.sideEnd[MULTIIR_LEFT] = d.sndNum - 1;
    // Clamped so that pcbStart[side][j] and pcbEnd[side][j] below stay in bounds.
    const int tbPcb = std::min(std::max(d.tbpcbnum, 0), MULTIIR_MAX_SIDE_PCB);
    const int rlPcb = std::min(std::max(d.rlpcbnum, 0), MULTIIR_MAX_SIDE_PCB);
    m.sidePcbNum[MULTIIR_BOTTOM] = m.sidePcbNum[MULTIIR_TOP] = tbPcb;
    m.sidePcbNum[MULTIIR_RIGHT] = m.sidePcbNum[MULTIIR_LEFT] = rlPcb;
    m.sideRecvNum[MULTIIR_BOTTOM] = m.sideRecvNum[MULTIIR_TOP] = d.tbrcvnum;
    m.sideRecvNum[MULTIIR_RIGHT] = m.sideRecvNum[MULTIIR_LEFT] = d.rlrcvnum;
    // The design lists its PCBs bottom, right, top, left.
    int p = 0;
    const int placed = std::min(std::max(d.pcbNum, 0), PCB_MAX_PLACED);
    for (int side = 0; side < 4; ++side) {
        // p runs through the design's list across all sides. With 2 PCBs top/bottom, 1 right/left
        // and 6 placed, bottom takes 0–1, right 2, top 3–4 and left 5. Once p reaches placed,
        // later entries keep base's values.
        for (int j = 0; j < m.sidePcbNum[side] && p < placed; ++j, ++p) {
            m.pcbStart[side][j] = d.pcbInfo[p].firstSnd;
            m.pcbEnd[side][j] = d.pcbInfo[p].lastSnd;
        }
    }
    return m;
}

FrameTestService RealFrameTestService()
{
    FrameTestService s;
    s.start = [](int interval, IRMULTDEVINFO *info) { return IRMULTDeviceTest_Start(interval, info); };
    s.stop = [] { return IRMULTDeviceTest_Stop(); };
    s.stopStatus = [] { return IRMULTDeviceTest_StopStatus(); };
    s.linkStatus = [] {
        // Stays 0, the status ButtonsForLink treats as link lost, unless the call writes it.
        int status = 0;
        IRMULTDeviceTest_GetConnStatus(&status);
        return status;
    };
    s.lineStart = [] { return IRMULTDevLineTest_Start(); };
    s.restartScan = [] {
        DeviceScan_Start();
        WriteDebugLog(LOG_GUI, "MultiIRTest::closeEvent", LOG_LEVEL_DETAIL, "DeviceScan Start OK");
        StartSocketThread();
        WriteDebugLog(LOG_GUI, "MultiIRTest::closeEvent", LOG_LEVEL_DETAIL, "StartSocketThread OK");
    };
    return s;
}
