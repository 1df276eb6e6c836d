// Accuracy of the IR engine on the synthetic frame, held to the figures of
// its first measurement (with a little room): a change that makes touches
// land farther off, jitter more, merge sooner or appear as ghosts fails here.
#include <gtest/gtest.h>

#include "support/ir_accuracy.h"

namespace {

TEST(IrAccuracy, StaysWithinTheMeasuredFigures)
{
    const tavimo::test::AccuracyFigures f = tavimo::test::MeasureAccuracy(0);
    SCOPED_TRACE(f.Text());
    // Measured: interior 798/798, mean 0.83, p95 2.06, max 4.33 mm.
    EXPECT_EQ(f.interior.detected, f.interior.samples);
    EXPECT_LE(f.interior.mean, 1.0);
    EXPECT_LE(f.interior.p95, 2.5);
    EXPECT_LE(f.interior.max, 5.0);
    // Measured: border 333/346, mean 3.18, p95 13.15, max 30.05 mm.
    EXPECT_GE(f.border.detected, 325);
    EXPECT_LE(f.border.mean, 4.0);
    EXPECT_LE(f.border.p95, 16.0);
    EXPECT_LE(f.border.max, 36.0);
    // Measured: std 0.054, max 0.142 mm.
    EXPECT_LE(f.jitterStd, 0.1);
    EXPECT_LE(f.jitterMax, 0.3);
    // Measured: 18 mm.
    EXPECT_GT(f.minSeparation, 0);
    EXPECT_LE(f.minSeparation, 20);
    // Measured detection and ghosts per layout for 1..9 touches.
    const double detection[9] = {1.000, 0.975, 0.983, 0.956, 0.940, 0.963, 0.843, 0.859, 0.572};
    const double ghosts[9] = {0.000, 0.050, 0.025, 0.150, 0.275, 0.150, 0.750, 0.700, 2.500};
    ASSERT_EQ(f.counts.size(), 9u);
    for (int n = 0; n < 9; ++n) {
        EXPECT_GE(f.counts[n].detection, detection[n] - 0.04) << n + 1 << " touches";
        EXPECT_LE(f.counts[n].ghostsPerLayout, ghosts[n] + 0.15) << n + 1 << " touches";
    }
}

} // namespace
