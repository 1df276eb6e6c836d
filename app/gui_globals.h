// State of the user interface shared by the shell, the pages and the tools.
#pragma once

#include "app/start_stop.h"
#include "foundation/startup_services.h" // g_gui_nIsScanning
#include "touch/gui_state.h"             // g_gui_bToolDlgOpen

class QuorvaneComm;

// The one main window: parent and router of the tools and pages.
extern QuorvaneComm *g_gui_pMainWindow;

// The open full-screen page.
enum GuiWidgetType {
    WIDGET_NONE = -1,
    WIDGET_CALIBRATE = 1,
    WIDGET_HOTKEY_TEST = 2,
    WIDGET_HOTKEY_CALIBRATE = 3,
    WIDGET_COMPLEX_CALIBRATE = 4,
    WIDGET_LINEAR_TEST = 5,
    WIDGET_MULTI_IR_TEST = 6,
};
extern int gui_WidgetType;

// Pool slot of the board the open page works on; -1 none.
extern int gui_seqNo;
// Connection number last shown by the pen and hotkey test page; -1 none.
extern int gui_nTestComNo;
// 1 while the remote diagnosis dialog is open.
extern int g_gui_nIsRemoteDiagnose;
// Device arrivals minus removals seen (disk volumes excluded).
extern int g_gui_nDevArrivalCount;

// The calibration page's area and kind, set by its openers.
extern int g_gui_nBoardPosition;     // 0 whole screen, 1 left half, 2 right half
extern int g_gui_nCalibrateMode;     // 0 standard, 1 21 targets, 2 four corners
extern int g_gui_bNoDriverCalibrate; // 1 while the tray's no-driver calibration runs
extern int g_gui_bIsSubScreen;       // the board being calibrated covers the second screen
// Pool slot whose calibration the preset dialogs save or replace.
extern int g_gui_nSelectSeqNo;
// 1 while a preset dialog is open; a second one is not shown.
extern int g_gui_bCalDlgOpen;
// 1 while the burning dialog calibrates a composite board as EM and IR pairs.
extern int g_nIREMSPECIAL;
