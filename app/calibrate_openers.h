// The calibration pages the main window routes to, and their openers: each
// opener creates a new page and registers it in place of the old one.
#pragma once

#include <QRect>
#include <vector>

class Calibrate;
class HotkeyCalibrate;
class ComplexBrdCalibrate;

Calibrate *CurrentCalibratePage();
HotkeyCalibrate *CurrentHotkeyCalibratePage();
ComplexBrdCalibrate *CurrentComplexBrdCalibratePage();

// Creates the calibration page of kind `mode` (COMMON calibration mode) over
// `area` (desktop pixels), shows it and registers it. startedComNos: the
// boards the opener put into calibration, ended with the page (empty: the
// board of the page's slot).
Calibrate *CreateCalibratePage(const QRect &area, int mode, const std::vector<int> &startedComNos = {});
// The factory pages, over the main screen, for the board in pool slot 0;
// nullptr when its calibration cannot start.
HotkeyCalibrate *CreateHotkeyCalibratePage();
ComplexBrdCalibrate *CreateComplexBrdCalibratePage();
