// The composite board's calibration: EM and IR runs of the same contact, the
// settling samples of each sensor, and the EM-to-IR map.
#include "app/composite_sampler.h"

#include <gtest/gtest.h>

#include "boardcomm/hid_flash_info.h"

namespace {

class CompositeSampling : public ::testing::Test {
protected:
    // The settle counts are read through the class rather than an instance, so they are cleared
    // before and after each test; otherwise one test's settling would carry into the next.
    void SetUp() override { CompositeSampler::resetSettle(); }
    void TearDown() override { CompositeSampler::resetSettle(); }

    // n samples of one sensor near (x, y); true when the last completed a pair.
    bool feed(int kind, int n, int x, int y)
    {
        bool pair = false;
        for (int i = 0; i < n; ++i)
            pair = s.sample(kind, x + i % 4, y + i % 3, limits, &em, &ir);
        return pair;
    }

    CompositeSampler s;
    CalLimits limits{10, 50, 300};
    CALPOINT em{}, ir{};
};

// Trace: of 23 EM samples the first 14 only settle, leaving 9 used. The 24th makes 10 but gives no
// pair because IR has no mean yet. IR settles on 4 and uses 9, and its 14th sample completes the
// pair. Then counts and settle counts return to 0.
TEST_F(CompositeSampling, ATargetNeeds24EmAnd14IrSamples)
{
    EXPECT_FALSE(feed(CompositeSampler::EM, 23, 4000, 5000));
    EXPECT_EQ(s.count(CompositeSampler::EM), 9) << "14 settle, 9 used";
    EXPECT_FALSE(feed(CompositeSampler::EM, 1, 4000, 5000));
    EXPECT_EQ(s.count(CompositeSampler::EM), 10);
    EXPECT_FALSE(feed(CompositeSampler::IR, 13, 800, 900));
    EXPECT_EQ(s.count(CompositeSampler::IR), 9) << "4 settle, 9 used";
    // The later of the two runs completes the target.
    EXPECT_TRUE(feed(CompositeSampler::IR, 1, 800, 900));
    // The mean of x + i % 4 over the used samples lies within 1 of 4001.
    EXPECT_NEAR(em.x, 4001, 1);
    EXPECT_NEAR(ir.y, 901, 1);
    EXPECT_EQ(s.count(CompositeSampler::EM), 0);
    EXPECT_EQ(CompositeSampler::settled(CompositeSampler::EM), 0);
    EXPECT_EQ(CompositeSampler::settled(CompositeSampler::IR), 0);
}

// Trace: 18 EM samples are 14 settle plus 4 used, and 8 IR samples are 4 plus 4. An EM sample 200
// off in x empties only the EM run. The EM settle count still grows to 19, and IR stays at 4 used
// and 8 settled.
TEST_F(CompositeSampling, AnEmOutlierClearsOnlyTheEmRun)
{
    feed(CompositeSampler::EM, 18, 4000, 5000);
    feed(CompositeSampler::IR, 8, 800, 900);
    ASSERT_EQ(s.count(CompositeSampler::EM), 4);
    ASSERT_EQ(s.count(CompositeSampler::IR), 4);
    EXPECT_FALSE(s.sample(CompositeSampler::EM, 4200, 5000, limits, &em, &ir));
    EXPECT_EQ(s.count(CompositeSampler::EM), 0);
    EXPECT_EQ(s.count(CompositeSampler::IR), 4);
    EXPECT_EQ(CompositeSampler::settled(CompositeSampler::EM), 19);
    EXPECT_EQ(CompositeSampler::settled(CompositeSampler::IR), 8);
}

// setReferences marks the last pair. EM samples about 100 from its EM point never start settling,
// while IR far from its point settles on 4 of 20 and uses 16.
TEST_F(CompositeSampling, TheNextTargetMustBeAwayFromTheLastPair)
{
    s.setReferences({4000, 5000}, {800, 900});
    EXPECT_FALSE(feed(CompositeSampler::EM, 30, 4100, 5100));
    EXPECT_EQ(CompositeSampler::settled(CompositeSampler::EM), 0) << "still on the last target: not even settling";
    feed(CompositeSampler::IR, 20, 2000, 2000);
    EXPECT_EQ(s.count(CompositeSampler::IR), 16);
}

// With points at 0, a pair still needs one mean of each sensor. The fifth IR sample is the first
// after 4 settle samples, and with i = 4 its x offset is 4 % 4 = 0, so ir.x is exactly 800.
TEST_F(CompositeSampling, ABoardAskingForNoSamplesStillNeedsOneOfEach)
{
    limits.points = 0;
    EXPECT_FALSE(feed(CompositeSampler::EM, 20, 4000, 5000)) << "no IR mean yet";
    EXPECT_TRUE(feed(CompositeSampler::IR, 5, 800, 900));
    EXPECT_EQ(ir.x, 800);
    // A kind other than the two sensors is refused.
    EXPECT_FALSE(s.sample(5, 1, 1, limits, &em, &ir)) << "not a sensor";
}

// The eight parameters of equal point sets are {1,0,0,0,0,1,0,0}, and each float parameter equals
// its double cast to float.
TEST(CompositeMap, EqualSensorsGiveTheIdentityAndAFitIsStoredAsFloats)
{
    const CALPOINT p[4] = {{1000, 1000}, {30000, 1200}, {29000, 31000}, {900, 30000}};
    ASSERT_EQ(ComputeCompositeMap(p, p), 0);
    const double want[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(g_dTransforParam[i], want[i], 1e-9) << i;
        EXPECT_FLOAT_EQ(g_fTransforParam[i], static_cast<float>(g_dTransforParam[i])) << i;
    }
    // IR = EM / 2 + 100 on both axes.
    CALPOINT q[4];
    // All coordinates of p are even, so the integer halving is exact. That gives scale 0.5 at
    // parameters 0 and 5 and offset 100 at parameter 3.
    for (int i = 0; i < 4; ++i)
        q[i] = {p[i].x / 2 + 100, p[i].y / 2 + 100};
    ASSERT_EQ(ComputeCompositeMap(p, q), 0);
    EXPECT_NEAR(g_dTransforParam[0], 0.5, 1e-9);
    EXPECT_NEAR(g_dTransforParam[3], 100, 1e-6);
    EXPECT_NEAR(g_dTransforParam[5], 0.5, 1e-9);

    // Collinear EM points admit no map: the stored one stays.
    const CALPOINT line[4] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    // The fit fails with -1 and leaves both parameter arrays from the previous fit.
    EXPECT_EQ(ComputeCompositeMap(line, q), -1);
    EXPECT_NEAR(g_dTransforParam[0], 0.5, 1e-9);
    EXPECT_FLOAT_EQ(g_fTransforParam[0], 0.5f);

    SaveCompositeCalibrateParm(4, p, q);
    EXPECT_EQ(g_pEmCalibratePoints[2].x, 29000);
    // 29000 / 2 + 100 = 14600.
    EXPECT_EQ(g_pIrCalibratePoints[2].x, 14600);
}

} // namespace
