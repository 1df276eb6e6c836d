// A header as touch/ might hold it, asking board communication for the
// composite board's working half directly. Board communication calls down
// into the pointer pipeline, never the other way: compiled on its own as a
// touch header it must not find the board communication header.
#pragma once

#include "boardcomm/serial_scan.h"

inline bool LayerProbeEMHalfWorks()
{
    return COM_GetEMIRBoardVariant() == 1;
}
