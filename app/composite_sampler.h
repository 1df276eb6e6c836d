// The composite (EM + IR) board calibration without a screen: per target, a
// run of EM pen samples and a run of IR touch samples of the same contact;
// four target pairs give the bilinear map from EM to IR coordinates.
#pragma once

#include "app/calibration_sampler.h"
#include "foundation/cal_point.h"

constexpr int COMPOSITE_TARGETS = 4;
// Samples of each sensor that settle before a run uses any.
constexpr int COMPOSITE_EM_SETTLE = 15;
constexpr int COMPOSITE_IR_SETTLE = 5;

// The EM-to-IR map: doubles as computed, floats as the board stores them.
extern double g_dTransforParam[8];
extern CALPOINT g_pEmCalibratePoints[COMPOSITE_TARGETS];
extern CALPOINT g_pIrCalibratePoints[COMPOSITE_TARGETS];

class CompositeSampler {
public:
    enum Sensor { IR = 0, EM = 1 };

    CompositeSampler() { restart(); }
    // Start values: no runs, both references far from any target.
    void restart();
    // One sample of the sensor kind (1 EM, 0 IR; others are not samples).
    // True when both runs are complete: em and ir then hold the two means and
    // both runs and settle counters start again.
    bool sample(int kind, int x, int y, const CalLimits &limits, CALPOINT *em, CALPOINT *ir);
    // The accepted pair becomes both jump references.
    void setReferences(CALPOINT em, CALPOINT ir);

    int count(Sensor s) const { return m_run[s].count; }

    // The settle counters are the program's, not the page's.
    static int settled(Sensor s);
    static void resetSettle();

private:
    struct Run {
        int preX = 0, preY = 0;
        int effX = 0, effY = 0;
        int count = 0;
        long long sumX = 0, sumY = 0;
        CALPOINT ref{};
        void clear()
        {
            preX = preY = 0;
            count = 0;
            sumX = sumY = 0;
        }
    };
    Run m_run[2];
};

// Copies the four pairs into g_pEmCalibratePoints and g_pIrCalibratePoints.
void SaveCompositeCalibrateParm(int count, const CALPOINT *em, const CALPOINT *ir);
// Fits the map through the four pairs into g_dTransforParam and
// g_fTransforParam; -1 (both untouched) when the EM points admit no fit.
int ComputeCompositeMap(const CALPOINT em[COMPOSITE_TARGETS], const CALPOINT ir[COMPOSITE_TARGETS]);
