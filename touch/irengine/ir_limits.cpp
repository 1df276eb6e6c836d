#include "touch/irengine/ir_limits.h"

namespace {

// Unset (-1, -1), or both ends are senders of the frame. A range the engine
// walks (from <= to) must stay inside the receiver's own senders, since the
// engine indexes the receiver's tables by the distance from sndFrom; a
// reversed range is walked by no one.
bool RangeFits(int from, int to, int sndTotal, int sndFrom, int sndTo)
{
    if (from == -1 && to == -1)
        return true;
    if (from < 0 || to < 0 || from >= sndTotal || to >= sndTotal)
        return false;
    return from > to || (sndFrom <= from && to <= sndTo);
}

} // namespace

int IR_CheckTubeCounts(int tbrcvnum, int rlrcvnum, int tbsndnum, int rlsndnum)
{
    if (tbrcvnum < 1 || tbsndnum < 1 || rlrcvnum < 0 || rlsndnum < 0)
        return IR_LIMITS_BAD_COUNTS;
    // 64-bit sums: the counts may come from a board's flash.
    const long long rcvTotal = 2LL * tbrcvnum + 2LL * rlrcvnum;
    const long long sndTotal = 2LL * tbsndnum + 2LL * rlsndnum;
    if (rcvTotal > IR_MAX_RCV)
        return IR_LIMITS_TOO_MANY_RCV;
    // A round carries up to eight values per sender.
    if (sndTotal > IR_MAX_SND || sndTotal * 8 > IR_MAX_VALUES)
        return IR_LIMITS_TOO_MANY_SND;
    return IR_LIMITS_OK;
}

int IR_CheckRcvSenders(int sndTotal, int sndFrom, int sndTo, int rangeAFrom, int rangeATo, int rangeBFrom, int rangeBTo)
{
    if (sndFrom < 0 || sndFrom > sndTo || sndTo >= sndTotal)
        return IR_LIMITS_SND_WINDOW;
    if (sndTo - sndFrom + 1 > IR_MAX_RCV_SND)
        return IR_LIMITS_SND_COUNT;
    if (!RangeFits(rangeAFrom, rangeATo, sndTotal, sndFrom, sndTo) ||
        !RangeFits(rangeBFrom, rangeBTo, sndTotal, sndFrom, sndTo))
        return IR_LIMITS_RANGE;
    return IR_LIMITS_OK;
}

const char *IR_LimitText(int result)
{
    switch (result) {
    case IR_LIMITS_OK: return "ok";
    case IR_LIMITS_BAD_COUNTS: return "bad tube counts";
    case IR_LIMITS_TOO_MANY_RCV: return "too many receivers";
    case IR_LIMITS_TOO_MANY_SND: return "too many senders";
    case IR_LIMITS_SND_WINDOW: return "sender window out of range";
    case IR_LIMITS_SND_COUNT: return "too many senders for one receiver";
    case IR_LIMITS_RANGE: return "scanned range out of the sender window";
    default: return "unknown";
    }
}
