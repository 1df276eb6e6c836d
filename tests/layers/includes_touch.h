// A header as foundation/ might hold it, including a touch header. A build
// compiles it only from the files that include it; if only touch/ and above
// do, nothing fails there. Compiled on its own as a foundation header it
// must not find the touch header.
#pragma once

#include "touch/cursor_data.h"

inline int LayerProbeFirstPen(const CURSORDATA &c)
{
    return c.penID;
}
