// Tracking: candidates matched to the touches of earlier rounds, new touches
// confirmed over rounds, lost ones lifted, and the round's reports handed
// out by display mode.
#include <cmath>

#include "foundation/debug_log.h"
#include "touch/irengine/ir_display_mode.h"
#include "touch/irengine/ir_engine_output.h"
#include "touch/irengine/pre_points.h"

namespace {

constexpr double kMatchDist = 800; // a candidate continues a track within this
// The starting best distance lies above kMatchDist, so any pair within reach beats it.
constexpr double kNoMatch = 1000;

} // namespace

int CPrePoints::PostProcess2()
{
    // Every live track first counts a miss and loses its match flag; a match later in the round
    // undoes this.
    for (int t = 1; t < IR_TRACK_NUM; ++t)
        if (track[t].nState != TRACK_FREE) {
            ++track[t].nMissNum;
            track[t].nMatched = 0;
        }
    nOutNum = 0;
    auto report = [this](int id, int state, int x, int y) {
        // Reports past the out capacity are dropped.
        if (nOutNum < IR_TRACK_NUM)
            out[nOutNum++] = ACTPOINT{id, state, x, y};
    };

    // Closest pair first, one pair per pass.
    const int preNum = nPreNum < IR_MAX_PRE ? nPreNum : IR_MAX_PRE;
    // Greedy global matching. Each pass takes the nearest valid candidate and unmatched track
    // within 800, and ties keep the first pair found. Matching ends when no pair is in reach.
    for (;;) {
        int bestPre = -1, bestTrack = -1;
        double best = kNoMatch;
        for (int p = 0; p < preNum; ++p) {
            if (pre[p].nValid != 1)
                continue;
            for (int t = 1; t < IR_TRACK_NUM; ++t) {
                const TRACKINFO &T = track[t];
                if (T.nState == TRACK_FREE || T.nMatched)
                    continue;
                const double d = std::hypot(double(pre[p].x) - T.x, double(pre[p].y) - T.y);
                if (d <= kMatchDist && d < best) {
                    best = d;
                    bestPre = p;
                    bestTrack = t;
                }
            }
        }
        if (bestPre < 0)
            break;
        WriteDebugLog(LOG_PUB, "CPrePoints::PostProcess2", LOG_LEVEL_DETAIL,
                      "  Match one, preSeq=%d, penID=%d, dist=%6.2f", bestPre, bestTrack, best);
        TRACKINFO &T = track[bestTrack];
        // Marking both sides used keeps either from taking part in a later pass.
        pre[bestPre].nValid = 0;
        // The old position is kept only for the jump shown in the log.
        prevPos[bestTrack] = {T.x, T.y};
        T.x = pre[bestPre].x;
        T.y = pre[bestPre].y;
        T.nMatched = 1;
        if (T.nState == TRACK_NEW) {
            ++T.nHitNum;
            // A new track is confirmed when nHitNum exceeds nConfirmRounds. With 2 it reports at
            // the match that raises nHitNum to 3, and from then on it is down.
            if (T.nHitNum <= config.nConfirmRounds)
                continue;
            T.nState = TRACK_DOWN;
        }
        T.nMissNum = 0;
        // Every matched down track is reported as a contact, whether it has just gone down or is
        // moving.
        report(T.nID, ACT_CONTACT, T.x, T.y);
    }

    for (int p = 0; p < preNum; ++p) {
        if (pre[p].nValid != 1)
            continue;
        // Each unmatched candidate opens a track in the lowest free index. When every track is
        // taken, the candidate is dropped. A track opened here is neither matched nor reported
        // this round.
        for (int t = 1; t < IR_TRACK_NUM; ++t) {
            TRACKINFO &T = track[t];
            if (T.nState != TRACK_FREE)
                continue;
            T = TRACKINFO{t, 0, TRACK_NEW, 1, 0, pre[p].x, pre[p].y};
            break;
        }
    }

    for (int t = 1; t < IR_TRACK_NUM; ++t) {
        TRACKINFO &T = track[t];
        // A track missing config.nMissRounds rounds is freed. Only a down track reports a lift; an
        // unconfirmed one vanishes silently.
        if (T.nState == TRACK_FREE || T.nMissNum < config.nMissRounds)
            continue;
        if (T.nState == TRACK_DOWN)
            report(T.nID, ACT_LIFTED, T.x, T.y);
        T.nState = TRACK_FREE;
        prevPos[t] = {-1, -1};
    }

    Output();
    return 1;
}

void CPrePoints::Output()
{
    // Normal mode hands out to IREngine_Report, and test mode refreshes the test display instead.
    // Other modes report nothing, though the log below still runs.
    switch (g_nIRDisplayMode.load(std::memory_order_relaxed)) {
    case IR_DISPLAY_NORMAL: {
        // The whole board is lifted once no touch is down any more; a down
        // touch that misses a round is still down and keeps its stroke.
        bool anyDown = false;
        for (int t = 1; t < IR_TRACK_NUM; ++t)
            anyDown |= track[t].nState == TRACK_DOWN;
        // The board lift is sent only in the first empty round after reports, and only if no track
        // is still down. With outputs 2, 0, 0 it is true in the second round only. nLastOutNum
        // changes only in normal mode.
        const bool liftBoard = nOutNum == 0 && nLastOutNum > 0 && !anyDown;
        IREngine_Report(nSeq, out, nOutNum, liftBoard);
        nLastOutNum = nOutNum;
        break;
    }
    case IR_DISPLAY_TEST: IREngine_RefreshTestDisplay(); break;
    default: break;
    }

    for (int i = 0; i < nOutNum; ++i) {
        const ACTPOINT &a = out[i];
        // The jump is the previous position minus the current one. It shows -1 components for a
        // first report or an ID outside the tracks.
        const IRPOINT prev = a.nID >= 0 && a.nID < IR_TRACK_NUM ? prevPos[a.nID] : IRPOINT{-1, -1};
        WriteDebugLog(LOG_PUB, "CPrePoints::PostProcess2", LOG_LEVEL_DETAIL,
                      "  Act Points：ID=%d, (%5d, %5d) type=%d, jump=(%d, %d)", a.nID, a.x, a.y, a.nState, prev.x - a.x,
                      prev.y - a.y);
    }
}
