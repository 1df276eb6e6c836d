// A calibration point in raw board units.
#pragma once

struct CALPOINT {
    int x;
    int y;
};

static_assert(sizeof(CALPOINT) == 8, "CALPOINT is two ints");
