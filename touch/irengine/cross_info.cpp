#include "touch/irengine/cross_info.h"

#include <cstring>

CCrossInfo g_cCrossInfo[IR_SLOT_NUM];

CCrossInfo::CCrossInfo() : nSeq(-1), nCrossNum(0)
{
    std::memset(&config, 0, sizeof config);
}
