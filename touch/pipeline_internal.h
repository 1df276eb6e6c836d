// Shared between the pipeline's entry and its composite-board arbitration.
#pragma once

#include <mutex>

#include "touch/cursor_data.h"
#include "touch/pipeline_state.h"

// What the entry knows about the reporting board, read once under the pool
// lock.
struct BoardView {
    int seq;
    int comNo;
    int boardType;
    int connectType;
    int baudrate;
    int comStatus;
    int calibrated;
    int startX;
    int startY;
};

enum class Arbitration { Continue, Done };

// Composite EM+IR boards: decides which sensor owns the board. On Continue,
// cd.penID holds the pen id the point goes on with (IR pens shifted by 2).
// May release the lock (replays); then it returns Done with the lock free.
Arbitration ArbitrateComposite(CURSORDATA &cd, const BoardView &b, std::unique_lock<PipelineMutex> &lock);

// Logs why the pipeline dropped a report.
void LogRefusal(const char *text);
