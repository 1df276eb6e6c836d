// Stand-ins for the later stages of the IR touch engine (shadow lines and
// touch tracking) that the round flushing calls. Delete this file pair when
// those stages land.
#pragma once

#include "touch/irengine/lines_info.h"
#include "touch/irengine/pre_points.h"
