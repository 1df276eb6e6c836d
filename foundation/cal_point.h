// A calibration point in raw board units.
#pragma once

struct CALPOINT {
    int x;
    int y;
};

static_assert(sizeof(CALPOINT) == 8, "CALPOINT is two ints");

// The absolute space every board is mapped into: each axis runs from 0 to
// ABS_COORD_MAX. Most conversions to pixels divide by ABS_COORD_MAX; the
// hotkey keys, the press-and-hold window and the screen point a tool asks
// for divide by ABS_COORD_SPAN, the number of positions on an axis.
constexpr int ABS_COORD_MAX = 65535;
constexpr int ABS_COORD_SPAN = ABS_COORD_MAX + 1;
