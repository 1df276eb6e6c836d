// State of the multi-point IR frame test shared by its window, its signal
// image and its grids; user-interface thread only.
#pragma once

#include <QList>
#include <QString>

// 1 when the frame delivers 8-bit samples.
extern int g_gui_nMultiIR8BitMode;
// Full scale of the value axes: 5000, or 350 for 8-bit samples.
extern int g_gui_nMultiIRImgMaxValue;
// 1 while the sender grid is open: the averages are not restarted then.
extern int g_gui_nSndInfoOpen;

// Faulty beams, three parallel lists (receiver index, sender index, latest
// value), at most MULTIIR_ERR_LIST_MAX entries.
constexpr int MULTIIR_ERR_LIST_MAX = 100;
extern QList<int> g_gui_listErrRecv;
extern QList<int> g_gui_listErrSend;
extern QList<int> g_gui_listErrValue;
// Empties the three lists (every test start).
void ClearFaultyBeamLists();

// Per sender index, the receivers whose range covers it, ascending.
constexpr int MULTIIR_SEND_GRID_MAX = 1000;
extern QList<int> g_gui_aSendRecvList[MULTIIR_SEND_GRID_MAX];

// The file name the signal picture was last saved under.
extern QString g_gui_szMultiImgName;

// Lets the sensor texts take their value from g_gui_listErrValue.
void InstallFaultValueSource();
