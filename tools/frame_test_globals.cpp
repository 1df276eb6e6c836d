/*
 * Defines the multi-point IR frame test's shared state and makes the faulty-beam value list the
 * source the sensor texts read their values from.
 */
#include "tools/frame_test_globals.h"

#include "foundation/misc_helpers.h"

int g_gui_nMultiIR8BitMode = 0;
int g_gui_nMultiIRImgMaxValue = 5000;
int g_gui_nSndInfoOpen = 0;
QString g_gui_szMultiImgName;

QList<int> g_gui_listErrRecv;
QList<int> g_gui_listErrSend;
QList<int> g_gui_listErrValue;

QList<int> g_gui_aSendRecvList[MULTIIR_SEND_GRID_MAX];

void ClearFaultyBeamLists()
{
    g_gui_listErrRecv.clear();
    g_gui_listErrSend.clear();
    g_gui_listErrValue.clear();
}

namespace {

// Reports the value at the given index. Any index outside the list, including every index while
// the list is empty, returns false and leaves *value untouched.
bool ListedFaultValue(int number, int *value)
{
    if (number < 0 || number >= g_gui_listErrValue.size())
        return false;
    *value = g_gui_listErrValue[number];
    return true;
}

} // namespace

void InstallFaultValueSource()
{
    SetSensorListValueSource(&ListedFaultValue);
}
