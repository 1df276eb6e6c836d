// One touch or pen report as board communication and the IR engine hand it
// to the pointer pipeline, by value.
#pragma once

#include <cstddef>
#include <type_traits>

// Report kinds (penType).
enum : int {
    PEN_TYPE_CONTACT = 1,      // pen down or moving
    PEN_TYPE_LIFT = 3,         // pen lifted (hovering)
    PEN_TYPE_RIGHT_BUTTON = 4, // EM pen side button
    PEN_TYPE_EM_WINDOW = 5,
    PEN_TYPE_ERASER = 6,    // single-pen kind
    PEN_TYPE_ROVER = 8,     // single-pen kind; also the multi-finger pan
    PEN_TYPE_PEN_TRAY = 10, // pen-tray event; single-pen kind
    PEN_TYPE_BRUSH_DOWN = 11,
    PEN_TYPE_BRUSH_UP = 13,
    PEN_TYPE_WEAK_SIGNAL = 15, // weak-signal mark on the test page
};

struct CURSORDATA {
    int comNo;   // connection number of the board
    int penID;   // pen or touch id, 1..29
    int penType; // report kind
    int Xpos;    // raw board x
    int Ypos;    // raw board y
    int parm1;   // pressure / signal strength / board-specific
    int parm2;   // composite boards: 0 IR sensor, 1 EM sensor; else board-specific
    int parm3;
    int parm4;
};

static_assert(std::is_trivially_copyable<CURSORDATA>::value, "CURSORDATA is passed by value");
static_assert(sizeof(CURSORDATA) == 36, "CURSORDATA is nine ints");
static_assert(offsetof(CURSORDATA, Xpos) == 12, "CURSORDATA layout");
static_assert(offsetof(CURSORDATA, parm4) == 32, "CURSORDATA layout");
