// Composite EM+IR boards report the same stroke from two sensors. One sensor
// at a time owns the board: the EM pen wins at its first point, IR touch wins
// by count, and IR points that arrived while undecided are replayed in order.
#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"
#include "touch/cursor_pipeline.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_internal.h"
#include "touch/pipeline_state.h"

namespace {

// A point held back while the sensors are undecided, kept with the pen id it arrived under.
struct Queued {
    int pen;
    CALPOINT p;
};

// A square box test: both axes must lie within limit. Widening to long long avoids overflow on
// far-apart coordinates.
bool Near(const CALPOINT &a, int x, int y, int limit)
{
    return std::llabs(static_cast<long long>(a.x) - x) <= limit && std::llabs(static_cast<long long>(a.y) - y) <= limit;
}

// An EM pen reported near (x, y) less than maxAgeMs ago.
bool NearRecentEM(int x, int y, std::int64_t maxAgeMs)
{
    // Pens from 1 up are checked; a time of 0 means that pen has never reported.
    const std::int64_t now = GetTickMs();
    for (int p = 1; p < PEN_ID_NUM; ++p)
        if (pipeline.emLastTime[p] != 0 && now - pipeline.emLastTime[p] < maxAgeMs &&
            Near(pipeline.emLastPos[p], x, y, 1000))
            return true;
    return false;
}

void RecordEM(const CURSORDATA &cd)
{
    pipeline.emLastPos[cd.penID] = {cd.Xpos, cd.Ypos};
    pipeline.emLastTime[cd.penID] = GetTickMs();
}

void Enqueue(int pen, int x, int y)
{
    // Once a pen's queue is full, further points are dropped.
    if (g_nIRDataNum[pen] >= EMIR_QUEUE_DEPTH)
        return;
    const int idx = g_nIRDataNum[pen]++;
    pipeline.irQueue[pen][idx] = {x, y};
    // The order list records arrival across all pens, so a replay interleaves pens exactly as they
    // came.
    pipeline.irQueueOrder[g_nIRDataSeq++] = {pen, idx};
    WriteDebugLog(LOG_PUB, "Pub_ProcessCursorData", LOG_LEVEL_DETAIL, "Put into queue, g_nIRDataSeq=%d(%d, %d)!!!",
                  g_nIRDataSeq, x, y);
}

int PensQueued()
{
    int n = 0;
    for (int p = 0; p < EMIR_QUEUE_PENS; ++p)
        if (g_nIRDataNum[p] > 0)
            ++n;
    return n;
}

// Takes every queued point in order (all pens, or one pen) out of the queue.
std::vector<Queued> TakeQueue(int onlyPen)
{
    std::vector<Queued> out;
    for (int i = 0; i < g_nIRDataSeq; ++i) {
        const IRQUEUEREF r = pipeline.irQueueOrder[i];
        if (onlyPen >= 0 && r.pen != onlyPen)
            continue;
        // References past a pen's current count are skipped, so points whose pen count was reset
        // elsewhere are not replayed.
        if (r.index < g_nIRDataNum[r.pen])
            out.push_back({r.pen, pipeline.irQueue[r.pen][r.index]});
    }
    if (onlyPen < 0) {
        ClearIRQueue();
    } else {
        // For one pen, its count is reset and the order list is compacted, keeping the other pens'
        // references in their original order.
        g_nIRDataNum[onlyPen] = 0;
        int k = 0;
        for (int i = 0; i < g_nIRDataSeq; ++i)
            if (pipeline.irQueueOrder[i].pen != onlyPen)
                pipeline.irQueueOrder[k++] = pipeline.irQueueOrder[i];
        g_nIRDataSeq = k;
    }
    return out;
}

// Re-enters the pipeline with queued contacts; the lock is free.
void Replay(const CURSORDATA &cd, const std::vector<Queued> &points)
{
    // Each queued point enters as a contact of its own pen; the remaining fields come from the
    // report that triggered the replay.
    for (const Queued &q : points)
        Pub_ProcessCursorData({cd.comNo, q.pen, PEN_TYPE_CONTACT, q.p.x, q.p.y, cd.parm1, 0, cd.parm3, cd.parm4});
}

// Lifts the whole board after a replay, with the pipeline held again.
void LiftBoardLocked(int comNo)
{
    std::lock_guard<PipelineMutex> relock(g_mutexCursorData);
    Pub_PenLeftBoardLocked(comNo, 0, 0, 19);
}

Arbitration GoOnAsIR(CURSORDATA &cd)
{
    // IR pen ids move up by 2 before processing continues; an id that would leave the valid range
    // is refused.
    if (!IsValidPenID(cd.penID + 2)) {
        LogRefusal("Return 2");
        return Arbitration::Done;
    }
    cd.penID += 2;
    return Arbitration::Continue;
}

Arbitration OneSensorAtATime(CURSORDATA &cd, const BoardView &b, std::unique_lock<PipelineMutex> &lock)
{
    const bool em = cd.parm2 == 1;
    // While the EM pen owns the board, IR points within 500 ms and 1000 units of an EM point are
    // dropped.
    if (!em && g_nEMIRPenFlag == 1 && NearRecentEM(cd.Xpos, cd.Ypos, 500)) {
        LogRefusal("Return 3");
        return Arbitration::Done;
    }
    // A flag of -1 means no sensor owns the board yet.
    if (g_nEMIRFlag == -1) {
        if (em) {
            ClearIRQueue();
            g_nEMIRFlag = g_nEMIRPenFlag = 1;
            APP_EnterSpecialStatus(b.seq, APP_SPECIAL_EM_SENSOR, 0);
            SleepMs(1);
        } else if (cd.penType == PEN_TYPE_CONTACT) {
            Enqueue(cd.penID, cd.Xpos, cd.Ypos);
            // IR takes the board after 5 points from one pen or points from more than 2 pens. The
            // queue is taken before unlocking, and the lock stays released once Done is returned.
            if (g_nIRDataNum[cd.penID] >= 5 || PensQueued() > 2) {
                g_nEMIRFlag = g_nEMIRPenFlag = 0;
                const std::vector<Queued> points = TakeQueue(-1);
                lock.unlock();
                APP_EnterSpecialStatus(b.seq, APP_SPECIAL_IR_SENSOR, 0);
                SleepMs(1);
                Replay(cd, points);
            }
            return Arbitration::Done;
        } else if (cd.penType == PEN_TYPE_LIFT) {
            g_nEMIRFlag = g_nEMIRPenFlag = 0;
            const std::vector<Queued> points = TakeQueue(cd.penID);
            lock.unlock();
            Replay(cd, points);
            LiftBoardLocked(cd.comNo);
            return Arbitration::Done;
        } else {
            g_nEMIRFlag = g_nEMIRPenFlag = 0;
            g_nIRDataNum[cd.penID] = 0;
        }
    } else if (b.comStatus != COM_STATUS_CALIBRATING) {
        if (!em && g_nEMIRFlag == 1) {
            LogRefusal("Return 4");
            return Arbitration::Done;
        }
        // An EM point while IR owns the board lifts every contact before EM takes over.
        if (em && g_nEMIRFlag == 0) {
            WriteDebugLog(LOG_PUB, "Pub_ProcessCursorData", LOG_LEVEL_DETAIL, "FORCE Switch !!!!!!!!!, IR -->>> EM");
            Pub_PenLeftBoardLocked(cd.comNo, 0, 0, 9);
            g_nEMIRFlag = g_nEMIRPenFlag = 1;
            APP_EnterSpecialStatus(b.seq, APP_SPECIAL_EM_SENSOR, 0);
            SleepMs(10);
        }
    }
    if (em) {
        RecordEM(cd);
        return Arbitration::Continue;
    }
    return GoOnAsIR(cd);
}

Arbitration BothSensors(CURSORDATA &cd, const BoardView &b, std::unique_lock<PipelineMutex> &lock)
{
    WriteDebugLog(LOG_PUB, "Pub_ProcessCursorData", LOG_LEVEL_DETAIL,
                  "   复合白板，g_nEMStartFlag=%d, g_nIRStartFlag=%d", g_nEMStartFlag, g_nIRStartFlag[cd.penID]);
    if (cd.parm2 == 1) {
        const int mainPen = g_nWorkPenID != 0 ? MT_FindPenByContact(g_nWorkPenID) : 0;
        // irLastPos is stored under the shifted id, so index 3 holds the position of raw IR pen 1,
        // whose start flag is checked here.
        if (g_nIRStartFlag[1] == 1 && mainPen == 3 && Near(pipeline.irLastPos[3], cd.Xpos, cd.Ypos, 1000)) {
            WriteDebugLog(LOG_PUB, "Pub_ProcessCursorData", LOG_LEVEL_DETAIL, "FORCE Switch2 !!!!!!!!!, IR -->>> EM");
            Pub_PenLeftBoardLocked(cd.comNo, 0, 0, 9);
            g_nIRStartFlag[1] = 0;
            SleepMs(1);
        }
        pipeline.roverGiveUp = 20;
        g_nEMStartFlag = 1;
        RecordEM(cd);
        return Arbitration::Continue;
    }
    // IR points within 200 ms and 1000 units of an EM point are dropped along with that pen's
    // queue.
    if (NearRecentEM(cd.Xpos, cd.Ypos, 200)) {
        WriteDebugLog(LOG_PUB, "Pub_ProcessCursorData", LOG_LEVEL_DETAIL, "      复合白板，红外干扰数据！！！");
        g_nIRDataNum[cd.penID] = 0;
        return Arbitration::Done;
    }
    // While neither sensor has started, IR contacts are queued until one pen has 10 points or more
    // than 2 pens are queued.
    if (g_nEMStartFlag == 0 && g_nIRStartFlag[cd.penID] == 0 && g_nAppState != APP_STATE_ROVER) {
        if (cd.penType == PEN_TYPE_CONTACT) {
            Enqueue(cd.penID, cd.Xpos, cd.Ypos);
            if (g_nIRDataNum[cd.penID] >= 10 || PensQueued() > 2) {
                // Every queued pen is marked as started, so its replayed points pass straight
                // through below.
                for (int p = 0; p < EMIR_QUEUE_PENS; ++p)
                    if (g_nIRDataNum[p] > 0)
                        g_nIRStartFlag[p] = 1;
                const std::vector<Queued> points = TakeQueue(-1);
                lock.unlock();
                Replay(cd, points);
            }
            return Arbitration::Done;
        }
        if (cd.penType == PEN_TYPE_LIFT) {
            // A lift with nothing queued is dropped; otherwise the pen's points are replayed and
            // the board is lifted.
            if (g_nIRDataNum[cd.penID] > 0) {
                g_nIRStartFlag[cd.penID] = 1;
                const std::vector<Queued> points = TakeQueue(cd.penID);
                lock.unlock();
                Replay(cd, points);
                LiftBoardLocked(cd.comNo);
            }
            return Arbitration::Done;
        }
    }
    g_nIRStartFlag[cd.penID] = 1;
    const Arbitration a = GoOnAsIR(cd);
    if (a == Arbitration::Continue)
        pipeline.irLastPos[cd.penID] = {cd.Xpos, cd.Ypos};
    return a;
}

} // namespace

Arbitration ArbitrateComposite(CURSORDATA &cd, const BoardView &b, std::unique_lock<PipelineMutex> &lock)
{
    // Only 0 (IR) and 1 (EM) are accepted as the sensor code.
    if (cd.parm2 != 0 && cd.parm2 != 1) {
        LogRefusal("Return 3");
        return Arbitration::Done;
    }
    // The IR queue and the start flags have room for pen ids 0..9 only.
    if (cd.parm2 == 0 && cd.penID >= EMIR_QUEUE_PENS) {
        LogRefusal("Return 2");
        return Arbitration::Done;
    }
    // The together flag selects whether both sensors may run at once or one owns the board at a
    // time.
    return g_nEMIRTogether == 1 ? BothSensors(cd, b, lock) : OneSensorAtATime(cd, b, lock);
}
