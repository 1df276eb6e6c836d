// What the IR engine does with the touches it computes: 0 reports them to
// the pointer pipeline; 1 the IR test page shows the frame (the engine asks
// it to repaint instead of reporting); 2 the test page keeps the shadow lines
// of the last round and nothing is reported. Written by the test page on the
// user-interface thread, read by the process threads.
#pragma once

#include <atomic>

enum : int { IR_DISPLAY_NORMAL = 0, IR_DISPLAY_TEST = 1, IR_DISPLAY_FROZEN = 2 };

extern std::atomic<int> g_nIRDisplayMode;
