// Stand-in for the composite-board calibration's result (application
// shell), which is not built yet; this pair goes away when it lands.
#pragma once

// The eight EM-to-IR rates the composite-board calibration page computes
// (weak: the real definition wins).
extern float g_fTransforParam[8];
