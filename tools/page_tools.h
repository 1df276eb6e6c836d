// Makes the test pages and test dialogs available to the tray's openers.
#pragma once

// Installs the makers of the linear test page, the pen and hotkey test page,
// the simulated-hotkey dialog and the packet-loss dialog with SetToolMaker.
// Called once at start-up, before the tray is used.
void PageTools_Install();
