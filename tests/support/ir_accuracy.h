// Accuracy figures of the IR engine on a synthetic frame: position error,
// jitter, the smallest separation two touches stay two at, detection and
// ghost rates. Shared by the accuracy test (tolerances) and the benchmark
// program (which prints them).
#pragma once

#include <string>
#include <vector>

#include "support/ir_engine_rig.h"

namespace tavimo::test {

struct ErrorStats {
    int samples = 0;
    int detected = 0;
    double mean = 0, p95 = 0, max = 0; // design units (mm)
};

struct CountStats {
    int touches = 0; // touches per layout
    int layouts = 0;
    double detection = 0; // share of touches reported within the hit radius
    double ghostsPerLayout = 0;
};

struct AccuracyFigures {
    ErrorStats interior, border;
    double jitterStd = 0, jitterMax = 0; // static touch, mm
    double minSeparation = 0;            // mm; 0 when none tested held
    std::vector<CountStats> counts;      // 1..9 touches
    std::string Text() const;
};

// The 1000 x 600 frame (mm) of the end-to-end tests, 10 mm fingers with a
// soft rim and +-2 noise; interior means farther than `borderBand` from
// every edge.
AccuracyFigures MeasureAccuracy(int seq, double borderBand = 60);

} // namespace tavimo::test
