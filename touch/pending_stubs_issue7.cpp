/*
 * Defines the tray-tool-open flag, which starts at 0.
 */
#include "touch/pending_stubs_issue7.h"

int g_gui_bToolDlgOpen = 0;
