// Makes the multi-point IR frame test window available to the tray's and
// start-up's openers.
#pragma once

// Installs the window's maker with SetToolMaker. Called once at start-up.
void FrameTestTools_Install();
