#include "touch/irengine/pre_points.h"

#include <cstring>

CPrePoints g_cPrePoints[IR_SLOT_NUM];

CPrePoints::CPrePoints() : nSeq(-1), nPreNum(0), nOutNum(0)
{
    std::memset(&config, 0, sizeof config);
}
