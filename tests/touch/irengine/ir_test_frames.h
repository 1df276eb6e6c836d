// Frames and a fixture shared by the IR engine tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/debug_log.h"
#include "support/synthetic_ir_frame.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/bulk_buffer.h"

namespace irtest {

using tavimo::test::EvenPositions;
using tavimo::test::MakeRectFrame;
using tavimo::test::SynthGeometry;

// 32 + 20 senders per side pair, 8 + 5 receivers, each receiver sees the
// five or so senders facing it: a work mode 2 frame of 104 senders.
inline SynthGeometry FourSideFrame(bool twoRanges = false)
{
    return MakeRectFrame(320, 200, EvenPositions(32, 5, 10), EvenPositions(20, 5, 10), EvenPositions(8, 20, 40),
                         EvenPositions(5, 20, 40), 25, twoRanges);
}

// Senders and receivers on the top and bottom only: work mode 1.
inline SynthGeometry TopBottomFrame()
{
    return MakeRectFrame(320, 200, EvenPositions(32, 5, 10), {}, EvenPositions(8, 20, 40), {}, 25, true);
}

// The smallest four-sided frame: 16 senders, 10 receivers, rounds of three
// packets (64 values in work mode 2).
inline SynthGeometry TinyFrame()
{
    return MakeRectFrame(40, 40, EvenPositions(4, 5, 10), EvenPositions(4, 5, 10), EvenPositions(4, 5, 10),
                         EvenPositions(1, 20, 10), 40);
}

// A receiver record as the set-up code hands it over.
inline RCVINFO Receiver(int index, int from, int to, int aFrom, int aTo, int bFrom, int bTo)
{
    RCVINFO r;
    std::memset(&r, 0, sizeof r);
    r.nIndex = index;
    r.nSndFrom = from;
    r.nSndTo = to;
    r.nRangeAFrom = aFrom;
    r.nRangeATo = aTo;
    r.nRangeBFrom = bFrom;
    r.nRangeBTo = bTo;
    r.x = 100 * index;
    r.y = 50 * index;
    return r;
}

// Counts the rounds the engine completes.
struct RoundCounter {
    static int &count()
    {
        static int n = 0;
        return n;
    }
    static void hook(int) { ++count(); }
};

// Slot 0 at its process-start state, with the round counter installed.
class IrSlotTest : public ::testing::Test {
protected:
    static constexpr int kSeq = 0;
    void SetUp() override
    {
        tavimo::test::ResetIRSlot(kSeq);
        RoundCounter::count() = 0;
        g_pfnIRRoundEnded = &RoundCounter::hook;
    }
    void TearDown() override
    {
        g_pfnIRRoundEnded = nullptr;
        g_nDebugLevel = 0;
        tavimo::test::ResetIRSlot(kSeq);
    }
    CBaseInfo &base() { return g_cBaseInfo[kSeq]; }
    CBulkBuffer &ring() { return g_cBulkBuffer[kSeq]; }
};

} // namespace irtest
