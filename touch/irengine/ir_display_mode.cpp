/*
 * Holds the display mode, which starts as normal, reporting touches.
 */
#include "touch/irengine/ir_display_mode.h"

std::atomic<int> g_nIRDisplayMode{IR_DISPLAY_NORMAL};
