// The evaluation of a light-tube curve (one intensity sample per motor step
// of a half-circle turn) and its report, without widgets.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

// Full scale of the value axis. The light test has its own: the frame test
// shares another scale that would put this curve on the wrong axis.
constexpr int LIGHT_FULL_SCALE = 5000;
// Degrees per motor step (1320 steps make a half circle), as a float.
constexpr float LIGHT_ANGLE_PER_STEP = 0.13636364f;
// Steps the angle-error table covers.
constexpr int LIGHT_ANGLE_ERROR_STEPS = 1320;
// Samples the noise level is averaged over.
constexpr int LIGHT_NOISE_SAMPLES = 30;
// Samples at or above this are no noise candidates.
constexpr int LIGHT_NOISE_CEILING = 4096;

// The angle correction in degrees of a motor step: the reference tube is not
// on the turning axis. Steps outside the table take its nearest entry.
double LightAngleError(int step);

// Index of the first largest value, -1 for an empty list (or nothing above -1).
int GetMaxValueIndex(const QList<int> &list);
// Index of the first smallest value below 4096, -1 when there is none.
int GetMinValueIndex(const QList<int> &list);

// Row of a value on the 300-row plot (may lie outside 0..299).
int LightValueRow(int64_t value);
// mW/sr of a raw value.
double LightPower(double value);
// mA of a raw 16-bit sender current.
float LightCurrentMa(int raw);

enum class LightProblem {
    None,
    TooFewNoiseSamples, // fewer than 30 samples below 4096
    CentreOutsideRun,   // the fixture's centre step is no step of the run
    NoSamples,
};

struct LightThresholds {
    int minValuePercent = 75;
    int minValueNeed = 1200; // of the tube type
    int minAngleNeed = 14;   // of the tube type
};

struct LightEvaluation {
    LightProblem problem = LightProblem::None;
    int noise = 0;
    int maxValue = 0;
    int minAvail = 0;
    int countAbove = 0;
    int centreStep = 0;
    int leftStep = 0, leftValue = 0;
    int rightStep = 0, rightValue = 0;
    int leftRange = 0, rightRange = 0;
    double leftAngle = 0.0, rightAngle = 0.0;
    int maxErrStepNumAllow = 0;
};

// Evaluates the samples (index = step) with the centre step the fixture
// reported. Every index it takes is checked: a curve it cannot evaluate
// gets a problem and a failing verdict, never a write outside the samples.
LightEvaluation EvaluateLightCurve(const QVector<int> &samples, int centreStep, const LightThresholds &t);

// The middle step of a run of n steps.
int LightPhysicalCentre(int n);

struct LightReport {
    QStringList lines; // result lines after the heading, verdict excluded
    bool pass = false;
};
// The result lines and the verdict for tube type lightType (0 receiver,
// 1 sender; any other fails) of a run of n steps.
LightReport LightReportOf(const LightEvaluation &e, int lightType, int n, const LightThresholds &t);
