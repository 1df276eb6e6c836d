// A hand-made engine slot for the touch computation stages: receivers whose
// change percentages, positions and groups a test writes directly, so a
// stage is fed exactly the pattern a case needs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/synthetic_ir_frame.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/bulk_buffer.h"
#include "touch/irengine/cross_info.h"
#include "touch/irengine/ir_display_mode.h"
#include "touch/irengine/lines_info.h"
#include "touch/irengine/pre_points.h"

namespace irtest {

class IrStageTest : public ::testing::Test {
protected:
    static constexpr int kSeq = 0;

    void SetUp() override
    {
        tavimo::test::ResetIRSlot(kSeq);
        g_nIRDisplayMode.store(IR_DISPLAY_NORMAL);
        IRCONFIG c;
        std::memset(&c, 0, sizeof c);
        c.workMode = 2;
        c.nMaxChangeNum = 300;
        c.nMissRounds = 2;
        c.nConfirmRounds = 2;
        c.nMergeDist = 320;
        c.getBaseOK = 1;
        SetConfig(c);
        base().setFinished = 1;
        base().nSndTotal = IR_MAX_SND;
        base().nRcvTotal = 0;
    }
    void TearDown() override
    {
        g_nIRDisplayMode.store(IR_DISPLAY_NORMAL);
        tavimo::test::ResetIRSlot(kSeq);
    }

    void SetConfig(const IRCONFIG &c)
    {
        base().config = c;
        for (IRCONFIG *copy : {&lines().config, &crosses().config, &pre().config, &g_cBulkBuffer[kSeq].config})
            *copy = c;
        base().nSeq = lines().nSeq = crosses().nSeq = pre().nSeq = g_cBulkBuffer[kSeq].nSeq = kSeq;
    }
    void SetWorkMode(int mode)
    {
        IRCONFIG c = base().config;
        c.workMode = mode;
        SetConfig(c);
    }

    // Appends a receiver at (x, y) of group grp that sees senders
    // from .. from + percent.size() - 1, with those change percentages.
    RCVINFO &AddReceiver(int x, int y, int grp, int from, const std::vector<int> &percent)
    {
        RCVINFO &r = base().rcv[base().nRcvTotal];
        std::memset(&r, 0, sizeof r);
        r.nIndex = base().nRcvTotal++;
        r.nSndFrom = from;
        r.nSndTo = from + static_cast<int>(percent.size()) - 1;
        r.nSndNum = static_cast<int>(percent.size());
        r.nGrp = grp;
        r.x = x;
        r.y = y;
        for (size_t j = 0; j < percent.size(); ++j) {
            r.nPercent[j] = percent[j];
            r.nChanged |= percent[j] >= 30;
        }
        return r;
    }

    // A receiver at rcv whose one darkened sender stands at snd: its shadow
    // line runs exactly from rcv to snd (type 1). Uses two sender numbers.
    void AddLineReceiver(int grp, IRPOS rcv, IRPOS snd)
    {
        const int from = 2 * base().nRcvTotal;
        base().sndPos[from] = snd;
        base().sndPos[from + 1] = {0, 0};
        AddReceiver(rcv.x, rcv.y, grp, from, {90, 0});
    }

    CBaseInfo &base() { return g_cBaseInfo[kSeq]; }
    CLinesInfo &lines() { return g_cLinesInfo[kSeq]; }
    CCrossInfo &crosses() { return g_cCrossInfo[kSeq]; }
    CPrePoints &pre() { return g_cPrePoints[kSeq]; }
};

} // namespace irtest
