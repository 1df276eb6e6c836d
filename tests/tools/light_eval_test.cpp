// Evaluation of light-tube curves: the angle-error table, the index scans
// and golden evaluations of curves whose results are worked out by hand.
#include "tools/light_eval.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/ini_file.h"

namespace {

// Steps in a full run; the physical centre of 1320 steps is step 660, the centre every curve here
// is judged against.
constexpr int kSteps = 1320;

// A receiver curve: noise 100, ramps of 39 per step up to a 4000 plateau
// over steps 500..820, with one sample of each flank exactly at the usable
// level + 1 (3001) so the edge test "at or below" shows.
QVector<int> Plateau()
{
    QVector<int> m(kSteps, 100);
    for (int i = 400; i <= 500; ++i)
        m[i] = 100 + (i - 400) * 39;
    // The plateau overwrites step 500, where the ramp already reaches 100 + 100 * 39 = 4000; the
    // falling ramp starts at 4000 on step 820 and is back at 100 on step 920.
    for (int i = 500; i <= 820; ++i)
        m[i] = 4000;
    for (int i = 820; i <= 920; ++i)
        m[i] = 4000 - (i - 820) * 39;
    // Left alone, both flank samples would be 3025 (100 + 75 * 39 and 4000 - 25 * 39).
    m[475] = 3001;
    m[845] = 3001;
    return m;
}

// Angle per step as a double, so that products with step counts are computed in floating point.
double PerStep()
{
    return static_cast<double>(LIGHT_ANGLE_PER_STEP);
}

TEST(LightAngleError, TellingRowsAndSymmetry)
{
    struct Row {
        int step;
        double error;
    };
    // The tolerance is half a unit in the fourth decimal of the table values; step 1300 mirrors
    // step 20 and step 990 mirrors step 330 about 660, with the sign flipped.
    for (const Row r : {Row{0, -2.9357}, Row{1, -2.936}, Row{19, -2.9395}, Row{20, -2.9395}, Row{100, -2.8879},
                        Row{330, -2.1548}, Row{500, -1.1465}, Row{650, -0.0737}, Row{659, -0.0074}, Row{660, 0.0},
                        Row{661, 0.0074}, Row{990, 2.1548}, Row{1300, 2.9395}, Row{1319, 2.936}})
        EXPECT_NEAR(LightAngleError(r.step), r.error, 0.00005) << r.step;
    // ASSERT stops at the first distance that breaks the symmetry instead of reporting up to 659
    // failures.
    for (int d = 1; d < 660; ++d)
        ASSERT_DOUBLE_EQ(LightAngleError(660 + d), -LightAngleError(660 - d)) << d;
    // Outside the table the nearest entry holds: no read beyond it.
    EXPECT_DOUBLE_EQ(LightAngleError(-5), LightAngleError(0));
    EXPECT_DOUBLE_EQ(LightAngleError(5000), LightAngleError(1319));
}

TEST(LightIndexScans, FirstExtremeAndNoneFound)
{
    struct Case {
        QList<int> list;
        int max, min;
    };
    // The expected indexes show that the first of equal extremes wins, that the minimum scan
    // passes over values of 4096 and above, and that the maximum scan finds nothing in an
    // all-negative list; an empty list gives -1 for both.
    for (const Case &c : {Case{{}, -1, -1}, Case{{3, 9, 9, 1, 1}, 1, 3}, Case{{5000, 4096, 4097}, 0, -1},
                          Case{{-3, -2}, -1, 0}, Case{{4095, 7000}, 1, 0}})
        EXPECT_TRUE(GetMaxValueIndex(c.list) == c.max && GetMinValueIndex(c.list) == c.min) << c.list.size();
}

TEST(LightEvaluation, SymmetricPlateauPasses)
{
    const LightThresholds t; // 75 %, 1200, 14 degrees
    const LightEvaluation e = EvaluateLightCurve(Plateau(), 660, t);
    EXPECT_EQ(e.problem, LightProblem::None);
    EXPECT_EQ(e.noise, 100);
    EXPECT_EQ(e.maxValue, 4000);
    EXPECT_EQ(e.minAvail, 3000);
    EXPECT_EQ(e.countAbove, 459);
    EXPECT_EQ(e.leftStep, 475);
    EXPECT_EQ(e.leftValue, 3001);
    EXPECT_EQ(e.rightStep, 845);
    // Ranges are distances from the centre 660 to the edges: 660 - 475 = 185 and 845 - 660 = 185.
    EXPECT_EQ(e.leftRange, 185);
    EXPECT_EQ(e.rightRange, 185);
    EXPECT_NEAR(e.leftAngle, 26.5403, 0.0001);
    EXPECT_DOUBLE_EQ(e.leftAngle, e.rightAngle);
    EXPECT_EQ(e.maxErrStepNumAllow, 92);

    // Tube type 0 with the run's step count; the lines are compared in order against the six
    // report lines.
    const LightReport r = LightReportOf(e, 0, kSteps, t);
    EXPECT_TRUE(r.pass);
    const QStringList expected = {
        QStringLiteral("实测最大幅度:4000 实测最小可用幅度:3000"),
        QStringLiteral("远方设备标准 最大幅度:22.99 mW/sr 最小可用幅度:16.69 mW/sr"),
        QStringLiteral("环境噪声:100  大于最低值采样点个数:459"),
        QStringLiteral("最小可用信号幅度要求:1200 实测最小可用信号幅度:3000"),
        QStringLiteral("物理中心与实测波形中心偏差:0度"),
        QStringLiteral("可用角度要求:14.00度 实测最小可用角度:26.54度 实测总可用角度:53.08度"),
    };
    EXPECT_EQ(r.lines, expected);
    // Another tube type never passes; a larger amplitude requirement fails.
    EXPECT_FALSE(LightReportOf(e, 2, kSteps, t).pass);
    LightThresholds high = t;
    // The measured usable level stays at 3000, one below this requirement.
    high.minValueNeed = 3001;
    EXPECT_FALSE(LightReportOf(EvaluateLightCurve(Plateau(), 660, high), 0, kSteps, high).pass);
}

TEST(LightEvaluation, OffCentreCurveFailsOnTheSmallerAngleThoughTheTotalIsLarge)
{
    const LightThresholds t;
    const LightEvaluation e = EvaluateLightCurve(Plateau(), 560, t);
    // With the centre 100 steps further left, the same edges give 560 - 475 = 85 and 845 - 560 =
    // 285.
    EXPECT_EQ(e.leftRange, 85);
    EXPECT_EQ(e.rightRange, 285);
    EXPECT_NEAR(e.leftAngle, 85 * PerStep() + 1.313, 1e-9);
    EXPECT_NEAR(e.rightAngle, 285 * PerStep() + 1.313, 1e-9);
    const LightReport r = LightReportOf(e, 0, kSteps, t);
    // The smaller side's 12.90 degrees is under the 14-degree requirement, so the verdict fails
    // although the total of 53.08 is far above it.
    EXPECT_FALSE(r.pass);
    EXPECT_EQ(r.lines[4], QStringLiteral("物理中心与实测波形中心偏差:13度"));
    EXPECT_EQ(r.lines[5], QStringLiteral("可用角度要求:14.00度 实测最小可用角度:12.90度 实测总可用角度:53.08度"));
}

TEST(LightEvaluation, ADipAtTheCentreSpansBothLobes)
{
    QVector<int> m(kSteps, 100);
    // Steps 501 to 819 drop to 500, below the usable level, which leaves two 4000 lobes over
    // 300..500 and 820..1020 around a dip at the centre.
    for (int i = 300; i <= 1020; ++i)
        m[i] = i <= 500 || i >= 820 ? 4000 : 500;
    const LightEvaluation e = EvaluateLightCurve(m, 660, LightThresholds());
    EXPECT_EQ(e.problem, LightProblem::None);
    // The edges lie outside the lobes, 660 - 299 = 361 and 1021 - 660 = 361 steps from the centre,
    // not at the dip.
    EXPECT_EQ(e.leftStep, 299);
    EXPECT_EQ(e.rightStep, 1021);
    EXPECT_EQ(e.leftRange, 361);
    EXPECT_EQ(e.rightRange, 361);
    EXPECT_NEAR(e.leftAngle, 361 * PerStep() + 2.301, 1e-9);
}

TEST(LightEvaluation, CurvesThatCannotBeEvaluatedFailWithoutStrayIndexes)
{
    struct Case {
        const char *name;
        QVector<int> samples;
        int centre;
        LightProblem problem;
    };
    QVector<int> saturated(kSteps, 5000);
    // Every sample is at or above 4096, so there is no noise sample at all.
    saturated[700] = 6000;
    QVector<int> fewLow(kSteps, 4500);
    // Only ten samples of 50 fall under 4096, which the evaluator treats as too few.
    for (int i = 0; i < 10; ++i)
        fewLow[i * 100] = 50;
    // Centres of kSteps, 65535 and -1 all lie outside the 1320 indexes of the run.
    const Case cases[] = {
        {"no sample under 4096", saturated, 660, LightProblem::TooFewNoiseSamples},
        {"ten samples under 4096", fewLow, 660, LightProblem::TooFewNoiseSamples},
        {"centre past the run", Plateau(), kSteps, LightProblem::CentreOutsideRun},
        {"centre far past the run", Plateau(), 65535, LightProblem::CentreOutsideRun},
        {"negative centre", Plateau(), -1, LightProblem::CentreOutsideRun},
        {"no samples", QVector<int>(), 0, LightProblem::NoSamples},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LightEvaluation e = EvaluateLightCurve(c.samples, c.centre, LightThresholds());
        EXPECT_EQ(e.problem, c.problem);
        const LightReport r = LightReportOf(e, 0, kSteps, LightThresholds());
        EXPECT_FALSE(r.pass);
        EXPECT_EQ(r.lines.size(), 7); // the six results and what kept the curve from being judged
    }
    const LightEvaluation few = EvaluateLightCurve(fewLow, 660, LightThresholds());
    EXPECT_EQ(few.noise, 50); // the mean of the samples that are there
    const LightEvaluation sat = EvaluateLightCurve(saturated, 660, LightThresholds());
    EXPECT_EQ(sat.noise, 0);
    EXPECT_EQ(sat.maxValue, 5200);
}

TEST(LightScales, RowsPowerAndCurrent)
{
    // The rows fit 300 minus value * 300 / 5000 with integer division: 1660 gives 300 - 99 = 201,
    // and 65535000 gives 300 - 3932100, whose product needs 64-bit range.
    EXPECT_EQ(LightValueRow(0), 300);
    EXPECT_EQ(LightValueRow(5000), 0);
    EXPECT_EQ(LightValueRow(1660), 201);
    EXPECT_EQ(LightValueRow(65535LL * 1000), 300 - 3932100);
    EXPECT_NEAR(LightPower(4000), 22.9859, 1e-9);
    EXPECT_FLOAT_EQ(LightCurrentMa(65536), 330.0f);
    // An odd step count rounds up, so 31 steps put the centre on step 16.
    EXPECT_EQ(LightPhysicalCentre(1320), 660);
    EXPECT_EQ(LightPhysicalCentre(31), 16);
}

TEST(LightTestTexts, EveryIdHasBothLanguages)
{
    // The text file is read from the build folder as UTF-8, and each listed id needs an English
    // and a Chinese entry under STRID_<id>/LANG_<code>.
    const IniFile lang(QStringLiteral(TAVIMO_BUILD_DIR "/Config/lang.dat"), IniFile::Codec::Utf8);
    ASSERT_TRUE(lang.existed());
    const int ids[] = {10,  478, 542, 546, 547, 548, 554, 560, 590,  591,  599, 607,
                       608, 609, 610, 611, 612, 613, 614, 659, 7201, 7202, 7203};
    for (int id : ids)
        for (const char *code : {"ENG", "CHS"}) {
            const QString key = QStringLiteral("STRID_%1/LANG_%2").arg(id).arg(code);
            EXPECT_TRUE(lang.contains(key)) << key.toStdString();
        }
}

} // namespace
