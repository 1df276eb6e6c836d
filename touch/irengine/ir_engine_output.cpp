/*
 * Turns one round's engine reports into cursor records for the pipeline of the slot's board, then,
 * when asked, lifts all of that board's pens.
 */
#include "touch/irengine/ir_engine_output.h"

#include <mutex>

#include "touch/connect_pool.h"
#include "touch/cursor_pipeline.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_state.h"
#include "touch/pub_com_class.h"

void IREngine_Report(int seq, const ACTPOINT *out, int count, bool liftBoard)
{
    if (!IsValidSeq(seq) || (count > 0 && out == nullptr))
        return;
    int comNo;
    {
        // Only the com number is read under the pool lock, and the lock is released before the
        // pipeline is entered, so the two locks are never held together.
        std::lock_guard<PoolMutex> pool(g_cPool.Lock());
        if (!g_cPool.IsUsed(seq))
            return;
        comNo = g_cPool.ConInfo[seq].comNo;
    }
    for (int i = 0; i < count; ++i) {
        CURSORDATA cd{};
        cd.comNo = comNo;
        cd.penID = out[i].nID;
        cd.penType = out[i].nState;
        cd.Xpos = out[i].x;
        cd.Ypos = out[i].y;
        Pub_ProcessCursorData(cd); // takes the pipeline's lock itself
    }
    if (liftBoard) {
        // Pen id 0 stands for every pen of the board.
        std::lock_guard<PipelineMutex> lock(g_mutexCursorData);
        Pub_PenLeftBoardLocked(comNo, 0, 0, 20);
    }
}

void IREngine_RefreshTestDisplay()
{
    g_cPubComClass.EmitRefreshIRGui();
}
