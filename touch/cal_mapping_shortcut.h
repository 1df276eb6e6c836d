// The mapping's fast path: a cell's rounded result without Heron's chain of
// square roots and divisions (the bulk of a report's time), taken only where
// it provably rounds to the same whole numbers as Heron's way. Heron's way
// (cal_mapping.cpp) is the mapping's definition; this is an optimisation of
// it, and the mapping's tests compare the two over every calibration.
#pragma once

#include "foundation/cal_point.h"

// The mapping's rounding of a value in absolute units: down, and up from .6
// on, into 0..65535 (0 for NaN).
int RoundAbsUnits(double v);

// One cell of the mapping as the shortcut takes it: its four reference lines
// (x near, x far, y near, y far), each by its two ends, and
//   out = near / (near + far) * 65535 * scale + offset per axis.
struct ShortcutCellLines {
    CALPOINT from[4], to[4];
    double scaleX, scaleY, offX, offY;
};

class MappingShortcut {
public:
    static constexpr int kCells = 8;

    // Works out once per calibration what every point of it needs. Off when
    // a reference point lies beyond +-CAL_RAW_LIMIT (products would no
    // longer be exact).
    void prepare(const CALPOINT *points, int count, const ShortcutCellLines (&cells)[kCells]);
    // The cell's rounded result (as the mapping rounds Heron's) into ax, ay;
    // false (ax, ay untouched) where the shortcut cannot vouch for it.
    bool map(int cell, CALPOINT p, int *ax, int *ay) const;

    // Two lanes of the same arithmetic: each lane rounds exactly as the
    // scalar operation does.
    typedef double Lanes __attribute__((vector_size(16)));

private:
    // A pair of lines in the two lanes: a line from A to B as
    // cross = e.x * p.y - e.y * p.x + k, with k = e.y * A.x - e.x * A.y.
    struct Lines {
        Lanes ex, ey, k, inv, len, ax, ay;
    };
    struct Cell {
        Lines nearL, farL; // lanes x, y
        Lanes scale, offset;
    };
    bool m_usable = false;
    Cell m_cells[kCells];
};
