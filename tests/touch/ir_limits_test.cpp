// The engine's capacity check that designs and the engine set-up share.
#include <gtest/gtest.h>

#include <climits>

#include "touch/irengine/ir_limits.h"

namespace {

// The cases show receivers counted as 2 × (tbrcv + rlrcv), capped at 90: 45+0 and 40+5 pass, while
// 40+6 gives 92 and fails. Senders are counted as 2 × (tbsnd + rlsnd), capped at 1000: 500+0
// passes, while 400+101 gives 1002 and fails. Zero top/bottom counts and negative right/left
// counts give BAD_COUNTS.
TEST(IrLimits, TubeCounts)
{
    struct Case {
        int tbrcv, rlrcv, tbsnd, rlsnd, want;
    };
    // The INT_MAX rows expect the limit error rather than a wrapped sum that could pass or read as
    // a bad count.
    const Case cases[] = {
        {7, 4, 20, 11, IR_LIMITS_OK},
        {7, 0, 20, 0, IR_LIMITS_OK},   // two-edge frame
        {45, 0, 100, 0, IR_LIMITS_OK}, // 90 receivers
        {40, 5, 100, 0, IR_LIMITS_OK},
        {40, 6, 100, 0, IR_LIMITS_TOO_MANY_RCV},   // 92
        {10, 0, 500, 0, IR_LIMITS_OK},             // 1000 senders, 8000 values
        {10, 0, 400, 101, IR_LIMITS_TOO_MANY_SND}, // 1002
        {0, 4, 20, 11, IR_LIMITS_BAD_COUNTS},
        {7, 4, 0, 11, IR_LIMITS_BAD_COUNTS},
        {7, -1, 20, 11, IR_LIMITS_BAD_COUNTS},
        {7, 4, 20, -1, IR_LIMITS_BAD_COUNTS},
        {INT_MAX, INT_MAX, 20, 11, IR_LIMITS_TOO_MANY_RCV}, // flash values must not overflow the sum
        {7, 4, INT_MAX, INT_MAX, IR_LIMITS_TOO_MANY_SND},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IR_CheckTubeCounts(c.tbrcv, c.rlrcv, c.tbsnd, c.rlsnd), c.want)
            << c.tbrcv << " " << c.rlrcv << " " << c.tbsnd << " " << c.rlsnd;
}

// A range counts as unset only when both of its ends are -1; otherwise both ends must lie inside
// the window, in either order. A reversed range inside the window is accepted, but one with an end
// outside the window is not.
TEST(IrLimits, ReceiverSendersAndRanges)
{
    struct Case {
        const char *what;
        int from, to, aFrom, aTo, bFrom, bTo, want;
    };
    // With 62 senders the last index is 61, so a window ending at 62 is rejected.
    const int total = 62;
    const Case cases[] = {
        {"ranges equal the window", 10, 20, 10, 20, 10, 20, IR_LIMITS_OK},
        {"two halves", 10, 20, 15, 20, 10, 14, IR_LIMITS_OK},
        {"unset ranges", 10, 20, -1, -1, -1, -1, IR_LIMITS_OK},
        {"a reversed range walks nothing", 10, 20, 18, 12, 10, 20, IR_LIMITS_OK},
        {"single sender", 61, 61, 61, 61, 61, 61, IR_LIMITS_OK},
        {"missing first sender", -1, 20, -1, -1, -1, -1, IR_LIMITS_SND_WINDOW},
        {"last sender beyond the frame", 10, 62, -1, -1, -1, -1, IR_LIMITS_SND_WINDOW},
        {"from after to", 20, 10, -1, -1, -1, -1, IR_LIMITS_SND_WINDOW},
        {"range end missing", 10, 20, 10, -1, -1, -1, IR_LIMITS_RANGE},
        {"range start missing", 10, 20, -1, 20, -1, -1, IR_LIMITS_RANGE},
        {"range before the window", 10, 20, 9, 20, -1, -1, IR_LIMITS_RANGE},
        {"range after the window", 10, 20, 10, 20, 12, 21, IR_LIMITS_RANGE},
        {"reversed range naming no sender", 10, 20, 70, 12, -1, -1, IR_LIMITS_RANGE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IR_CheckRcvSenders(total, c.from, c.to, c.aFrom, c.aTo, c.bFrom, c.bTo), c.want) << c.what;

    // Window 0..249 spans 250 senders and passes, while 0..250 spans 251 and fails with SND_COUNT,
    // so one receiver may scan at most 250 senders.
    EXPECT_EQ(IR_CheckRcvSenders(1000, 0, 249, -1, -1, -1, -1), IR_LIMITS_OK);
    EXPECT_EQ(IR_CheckRcvSenders(1000, 0, 250, -1, -1, -1, -1), IR_LIMITS_SND_COUNT);
}

} // namespace
