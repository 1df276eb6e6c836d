// Service statuses of the boards (calibration, test page, linear test), the
// end of a calibration with its learned pressure threshold, the saving of a
// new calibration, and the display mode of the multi-point IR engine.
#pragma once

#include "touch/irengine/ir_display_mode.h" // g_nIRDisplayMode

int Pub_StartCalibrate(int comNo);
void Pub_EndCalibrate(int comNo);
struct CALPOINT;
void Pub_SaveCalibrateParm(int comNo, int pointNum, const CALPOINT *points, int position);
void Pub_StartTestMode();
void Pub_EndTestMode();
int Pub_StartLinearTest(int comNo);
void Pub_EndLinearTest(int comNo);
void Pub_SetIRDisplayMode(int mode);
void Pub_ClearIRDisplayMode();
