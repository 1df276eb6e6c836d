#include "touch/irengine/tube_table_check.h"

#include "touch/irengine/ir_limits.h"

// The rules are the ones every PCB design is checked with before it is
// handed out (ir_limits.h), so a design the catalogue accepts is a table the
// engine accepts.
const char *CheckTubeTable(int tbrcvnum, int rlrcvnum, int tbsndnum, int rlsndnum, int nSndTotal, int nRcvTotal,
                           const RCVINFO *rcv)
{
    // The frame borders are read from the first and last receiver of the
    // first side and the first receiver of the third side, so the top/bottom
    // sides must carry receivers; the right/left ones may be empty.
    const int counts = IR_CheckTubeCounts(tbrcvnum, rlrcvnum, tbsndnum, rlsndnum);
    if (counts != IR_LIMITS_OK)
        return IR_LimitText(counts);
    // The totals the tables were sized with must be the ones the counts make.
    if (2LL * tbrcvnum + 2LL * rlrcvnum != nRcvTotal)
        return IR_LimitText(IR_LIMITS_TOO_MANY_RCV);
    if (2LL * tbsndnum + 2LL * rlsndnum != nSndTotal)
        return IR_LimitText(IR_LIMITS_TOO_MANY_SND);
    if (rcv == nullptr)
        return "no receiver records";
    for (int i = 0; i < nRcvTotal; ++i) {
        const RCVINFO &r = rcv[i];
        const int fits =
            IR_CheckRcvSenders(nSndTotal, r.nSndFrom, r.nSndTo, r.nRangeAFrom, r.nRangeATo, r.nRangeBFrom, r.nRangeBTo);
        if (fits != IR_LIMITS_OK)
            return IR_LimitText(fits);
        if (r.nSndNum < 1 || r.nSndNum > IR_MAX_RCV_SND)
            return IR_LimitText(IR_LIMITS_SND_COUNT);
    }
    return nullptr;
}
