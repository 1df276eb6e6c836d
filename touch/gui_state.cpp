/*
 * Holds the tray-tool flag; it starts at zero, so no tool counts as open.
 */
#include "touch/gui_state.h"

std::atomic<int> g_gui_bToolDlgOpen{0};
