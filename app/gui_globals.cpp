#include "app/gui_globals.h"

QuorvaneComm *g_gui_pMainWindow = nullptr;
int gui_WidgetType = WIDGET_NONE;
int gui_seqNo = 0;
int gui_nTestComNo = -1;
int g_gui_nIsRemoteDiagnose = 0;
int g_gui_nDevArrivalCount = 0;
