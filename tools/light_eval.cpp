/*
 * Turns one run's samples into the figures of the light test and its verdict. EvaluateLightCurve
 * finds the noise floor, the peak, a usable level taken as a percentage of the peak, and the steps
 * left and right of the centre where the curve falls to that level. LightReportOf turns those
 * figures and the thresholds into text lines and a pass or fail. The helpers convert raw values to
 * plot rows, mW/sr and mA, and the angle-error table corrects each edge angle. The only state is
 * that table, built on first use.
 */
#include "tools/light_eval.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"

namespace {

constexpr int kTooFewNoiseSamplesText = 7202;
constexpr int kCentreOutsideRunText = 7203;

// atan2(k sin t, 1 - k cos t) in degrees, four decimals, with t the step's
// angle from the middle of the half circle and k the reference tube's
// offset from the turning axis (2/39).
std::array<double, LIGHT_ANGLE_ERROR_STEPS> MakeAngleErrors()
{
    std::array<double, LIGHT_ANGLE_ERROR_STEPS> table{};
    const double k = 2.0 / 39.0;
    const double pi = std::acos(-1.0);
    // mid is 660 for 1320 steps. Step 660 gives t = 0 and an error of 0, and step 0 gives t = -90
    // degrees. Steps the same distance either side of mid get opposite t, and because sin is odd
    // their errors have opposite signs.
    const int mid = LIGHT_ANGLE_ERROR_STEPS / 2;
    for (int step = 0; step < LIGHT_ANGLE_ERROR_STEPS; ++step) {
        const double t = (step - mid) * 90.0 / mid * pi / 180.0;
        const double deg = std::atan2(k * std::sin(t), 1.0 - k * std::cos(t)) * 180.0 / pi;
        table[static_cast<size_t>(step)] = std::round(deg * 10000.0) / 10000.0;
    }
    return table;
}

QString Two(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

double LightAngleError(int step)
{
    // The table is built once, on the first call. The clamp makes step -5 read entry 0 and step
    // 5000 read entry 1319.
    static const std::array<double, LIGHT_ANGLE_ERROR_STEPS> table = MakeAngleErrors();
    const int i = std::clamp(step, 0, LIGHT_ANGLE_ERROR_STEPS - 1);
    return table[static_cast<size_t>(i)];
}

int GetMaxValueIndex(const QList<int> &list)
{
    // Starting at -1 means only values of 0 or more can win, and ties keep the first index. A list
    // of all zeros returns 0. The evaluation relies on this when it zeroes entries it has already
    // used.
    int best = -1;
    int index = -1;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i] > best) {
            best = list[i];
            index = i;
        }
    }
    return index;
}

int GetMinValueIndex(const QList<int> &list)
{
    // Starting at the ceiling skips every value of 4096 or more. Overwriting a used entry with
    // 4096 therefore removes it from later searches.
    int best = LIGHT_NOISE_CEILING;
    int index = -1;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i] < best) {
            best = list[i];
            index = i;
        }
    }
    return index;
}

int LightValueRow(int64_t value)
{
    // Examples: 5000 gives row 0, 2500 gives 150, 0 gives 300, and 6000 gives -60, which is above
    // the plot. The 64-bit argument keeps 300 * value from overflowing.
    return static_cast<int>(300 - 300 * value / LIGHT_FULL_SCALE);
}

double LightPower(double value)
{
    return value * 0.0063 - 2.2141;
}

float LightCurrentMa(int raw)
{
    // Examples: raw 65536 gives 330 mA, and 32768 gives 165 mA.
    return static_cast<float>(raw) / 65536.0f * 3.3f / 5.0f * 0.5f * 1000.0f;
}

int LightPhysicalCentre(int n)
{
    // n = 1320 gives 660, and n = 5 gives 3.
    return static_cast<int>((n + 1) * 0.5);
}

LightEvaluation EvaluateLightCurve(const QVector<int> &samples, int centreStep, const LightThresholds &t)
{
    LightEvaluation e;
    const int s = samples.size();
    // An empty run returns before any index is read. Its report therefore always fails.
    if (s == 0) {
        e.problem = LightProblem::NoSamples;
        return e;
    }
    const QList<int> m = samples.toList();

    // Noise: the mean of the 30 smallest samples below 4096.
    QList<int> work = m;
    int64_t sum = 0;
    int kept = 0;
    // Each round takes the smallest remaining sample below 4096 and marks it used. With only 12
    // such samples the loop stops early, records the problem and averages those 12.
    for (int n = 0; n < LIGHT_NOISE_SAMPLES; ++n) {
        const int i = GetMinValueIndex(work);
        if (i < 0)
            break;
        sum += m[i];
        ++kept;
        work[i] = LIGHT_NOISE_CEILING;
    }
    if (kept < LIGHT_NOISE_SAMPLES)
        e.problem = LightProblem::TooFewNoiseSamples;
    e.noise = kept > 0 ? static_cast<int>(sum / kept) : 0;

    // With noise 100 and minValueNeed 1200, countAbove counts the samples of 1300 or more.
    const int64_t above = static_cast<int64_t>(e.noise) + t.minValueNeed;
    e.countAbove = static_cast<int>(std::count_if(m.begin(), m.end(), [above](int v) { return v >= above; }));

    // Maximum: the mean of the five largest samples.
    work = m;
    sum = 0;
    // Zeroing each found maximum lets the next round find the next largest. The sum is always
    // divided by five.
    for (int n = 0; n < 5; ++n) {
        const int i = GetMaxValueIndex(work);
        sum += GetMaxOfIntList(work);
        if (i >= 0)
            work[i] = 0;
    }
    e.maxValue = static_cast<int>(sum / 5);

    // Clamping keeps m[c] and the searches inside the samples, and the recorded problem still
    // makes the verdict fail.
    if (centreStep < 0 || centreStep >= s) {
        e.problem = LightProblem::CentreOutsideRun;
        centreStep = std::clamp(centreStep, 0, s - 1);
    }
    const int c = centreStep;
    e.centreStep = c;
    // Example: at 75 percent, a maximum of 4000 gives minAvail 3000 and limit 3001.
    e.minAvail = static_cast<int>(t.minValuePercent / 100.0 * e.maxValue);
    const int64_t limit = static_cast<int64_t>(e.minAvail) + 1;

    int leftStart = c - 1;
    int rightStart = c;
    if (m[c] < e.minAvail) {
        // The centre lies in a dip: search from the highest sample of each
        // lobe.
        int l = 0;
        // l is the nearest sample left of the centre above the limit, and r the nearest one at or
        // right of it; each stays 0 when none is found. Zeroing from l onward leaves only the
        // samples before l, so leftStart is the highest of them, or 0 when all are zero. Zeroing
        // before r makes rightStart the highest sample from r on, which is the whole run when r is
        // 0.
        for (int i = c - 1; i >= 0; --i)
            if (m[i] > limit) {
                l = i;
                break;
            }
        int r = 0;
        for (int i = c; i < s; ++i)
            if (m[i] > limit) {
                r = i;
                break;
            }
        work = m;
        for (int i = l; i < s; ++i)
            work[i] = 0;
        leftStart = GetMaxValueIndex(work);
        work = m;
        for (int i = 0; i < r; ++i)
            work[i] = 0;
        rightStart = GetMaxValueIndex(work);
    }

    // Each side walks outward to the first sample at or below the limit. If none is found, that
    // side keeps its default step 0 and value 0.
    for (int i = std::min(leftStart, s - 1); i >= 0; --i)
        if (m[i] <= limit) {
            e.leftStep = i;
            e.leftValue = m[i];
            break;
        }
    if (rightStart >= 0)
        for (int i = rightStart; i < s; ++i)
            if (m[i] <= limit) {
                e.rightStep = i;
                e.rightValue = m[i];
                break;
            }

    const double perStep = static_cast<double>(LIGHT_ANGLE_PER_STEP);
    e.leftRange = c - e.leftStep;
    e.rightRange = e.rightStep - c;
    // Example: leftStep 560 with centre 660 is 100 steps, or 13.64 degrees, minus the error at
    // step 560. The right angle adds its step's error instead.
    e.leftAngle = e.leftRange * perStep - LightAngleError(e.leftStep);
    e.rightAngle = e.rightRange * perStep + LightAngleError(e.rightStep);
    // Example: edges at steps 560 and 760 give a span of 200 and an allowance of 50 steps.
    e.maxErrStepNumAllow = static_cast<int>((e.rightStep - e.leftStep) * 0.25);
    return e;
}

LightReport LightReportOf(const LightEvaluation &e, int lightType, int n, const LightThresholds &t)
{
    LightReport r;
    // The verdict is judged on the narrower side.
    const double smaller = std::min(e.leftAngle, e.rightAngle);
    r.lines << QStringLiteral("实测最大幅度:%1 实测最小可用幅度:%2").arg(e.maxValue).arg(e.minAvail);
    r.lines << QStringLiteral("远方设备标准 最大幅度:%1 mW/sr 最小可用幅度:%2 mW/sr")
                   .arg(Two(LightPower(e.maxValue)), Two(LightPower(e.minAvail)));
    r.lines << QStringLiteral("环境噪声:%1  大于最低值采样点个数:%2").arg(e.noise).arg(e.countAbove);
    r.lines << QStringLiteral("最小可用信号幅度要求:%1 实测最小可用信号幅度:%2").arg(t.minValueNeed).arg(e.minAvail);
    // Example: centre 700 in a run of 1320 is 40 steps from step 660, which is 5.45 degrees,
    // truncated to 5.
    const int deviation =
        static_cast<int>(std::abs(e.centreStep - LightPhysicalCentre(n)) * static_cast<double>(LIGHT_ANGLE_PER_STEP));
    r.lines << QStringLiteral("物理中心与实测波形中心偏差:%1度").arg(deviation);
    r.lines << QStringLiteral("可用角度要求:%1度 实测最小可用角度:%2度 实测总可用角度:%3度")
                   .arg(Two(t.minAngleNeed), Two(smaller), Two(e.leftAngle + e.rightAngle));
    // An empty run reports the same text as a run with too few noise samples.
    if (e.problem == LightProblem::TooFewNoiseSamples || e.problem == LightProblem::NoSamples)
        r.lines << GetLangStr(kTooFewNoiseSamplesText);
    else if (e.problem == LightProblem::CentreOutsideRun)
        r.lines << GetLangStr(kCentreOutsideRunText);
    // A pass needs all four: no problem, tube type 0 or 1, the narrower angle at least
    // minAngleNeed, and minAvail at least minValueNeed.
    r.pass = e.problem == LightProblem::None && (lightType == 0 || lightType == 1) && t.minAngleNeed <= smaller &&
             e.minAvail >= t.minValueNeed;
    return r;
}
