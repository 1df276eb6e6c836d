/*
 * Defines the shared interface state with its start values: no page open, no test connection
 * shown, every flag clear.
 */
#include "app/gui_globals.h"

QuorvaneComm *g_gui_pMainWindow = nullptr;
int gui_WidgetType = WIDGET_NONE;
int gui_seqNo = 0;
int gui_nTestComNo = -1;
int g_gui_nIsRemoteDiagnose = 0;
int g_gui_nDevArrivalCount = 0;
int g_gui_nBoardPosition = 0;
int g_gui_nCalibrateMode = 0;
int g_gui_bNoDriverCalibrate = 0;
int g_gui_bIsSubScreen = 0;
int g_nIREMSPECIAL = 0;
int g_gui_nSelectSeqNo = 0;
int g_gui_bCalDlgOpen = 0;
