#include "touch/irengine/lines_info.h"

#include <cstring>

CLinesInfo g_cLinesInfo[IR_SLOT_NUM];

CLinesInfo::CLinesInfo() : nSeq(-1), nLineNum(0)
{
    std::memset(&config, 0, sizeof config);
}
