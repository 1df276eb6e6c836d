// Small records that the flash blocks and the device requests share: the
// automatic-calibration parameters, the sleep intervals and the increment
// record of multi-point IR frames.
#pragma once

#include <type_traits>

// Driverless-mode calibration the board applies on its own (block 0x26).
struct AUTOCALIPARAM {
    int kx; // scaled x factor (nkx)
    int ky; // scaled y factor (nky)
    int xoffset;
    int yoffset;
};
static_assert(sizeof(AUTOCALIPARAM) == 16, "AUTOCALIPARAM is four ints");

// The three sleep intervals of block 0x25, 16 bits each in flash.
struct SLEEPINTERVAL {
    int nInterval[3];
};
static_assert(sizeof(SLEEPINTERVAL) == 12, "SLEEPINTERVAL is three ints");

// Increment record of the multi-point IR frames: four side gains (0..7),
// then four light open/close times.
struct INCRINFO {
    int nGain[4];
    int nTime[4];
};
static_assert(sizeof(INCRINFO) == 32, "INCRINFO is 32 bytes");
static_assert(std::is_trivially_copyable<INCRINFO>::value, "INCRINFO is copied whole");
