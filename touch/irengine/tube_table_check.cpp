#include "touch/irengine/tube_table_check.h"

namespace {

// Unset (-1, -1), or both ends are senders of the frame. A range the engine
// walks (from <= to) must stay inside the receiver's own senders, since the
// engine indexes the receiver's tables by the distance from nSndFrom; a
// reversed range is walked by no one.
bool RangeFits(int from, int to, int sndTotal, const RCVINFO &r)
{
    if (from == -1 && to == -1)
        return true;
    if (from < 0 || to < 0 || from >= sndTotal || to >= sndTotal)
        return false;
    return from > to || (r.nSndFrom <= from && to <= r.nSndTo);
}

} // namespace

const char *CheckTubeTable(int tbrcvnum, int rlrcvnum, int tbsndnum, int rlsndnum, int nSndTotal,
                           int nRcvTotal, const RCVINFO *rcv)
{
    // The frame borders are read from the first and last receiver of the
    // first side and the first receiver of the third side, so the top/bottom
    // sides must carry receivers; the right/left ones may be empty.
    if (tbrcvnum < 1 || tbsndnum < 1 || rlrcvnum < 0 || rlsndnum < 0)
        return "bad tube counts";
    // 64-bit sums: the counts may come from the frame's flash.
    const long long rcvTotal = 2LL * tbrcvnum + 2LL * rlrcvnum;
    const long long sndTotal = 2LL * tbsndnum + 2LL * rlsndnum;
    if (rcvTotal > IR_MAX_RCV || rcvTotal != nRcvTotal)
        return "too many receivers";
    // A round carries up to eight values per sender.
    if (sndTotal > IR_MAX_SND || sndTotal * 8 > IR_MAX_VALUES || sndTotal != nSndTotal)
        return "too many senders";
    if (rcv == nullptr)
        return "no receiver records";
    for (int i = 0; i < nRcvTotal; ++i) {
        const RCVINFO &r = rcv[i];
        if (r.nSndFrom < 0 || r.nSndFrom > r.nSndTo || r.nSndTo >= nSndTotal)
            return "sender window out of range";
        if (r.nSndNum < 1 || r.nSndNum > IR_MAX_RCV_SND)
            return "too many senders for one receiver";
        if (!RangeFits(r.nRangeAFrom, r.nRangeATo, nSndTotal, r) ||
            !RangeFits(r.nRangeBFrom, r.nRangeBTo, nSndTotal, r))
            return "scanned range out of the sender window";
    }
    return nullptr;
}
