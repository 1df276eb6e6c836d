// The program's debug log: three channel files, written only while the debug
// level is non-zero.
#pragma once

#include <atomic>

// COMMON/debuglevel: 0 writes nothing; otherwise lines of level <= this value.
extern std::atomic<int> g_nDebugLevel;

enum DebugChannel { LOG_GUI = 0, LOG_PUB = 1, LOG_COM = 2 };

// Levels of a line, the most important lowest; the settings' log switch turns
// on everything up to LOG_LEVEL_DETAIL.
enum : int {
    LOG_LEVEL_OFF = 0,      // as g_nDebugLevel: write nothing
    LOG_LEVEL_ERROR = 0,    // a call or a file the code cannot work with: written whenever the log is on
    LOG_LEVEL_WARNING = 1,  // a file the program could not write or had to replace
    LOG_LEVEL_NOTICE = 3,   // failures and changes of a board's state
    LOG_LEVEL_INFO = 4,     // input skipped on purpose, counts over a stretch of time
    LOG_LEVEL_PROTOCOL = 5, // what a board's flash says of its protocol, a burn step done
    LOG_LEVEL_DETAIL = 6,   // the steps of what the program does
    LOG_LEVEL_TRACE = 7,    // every report and its parse
    LOG_LEVEL_VERBOSE = 8,  // every click and paint of the calibration pages, every message of the companion
};

void WriteDebugLog(int channel, const char *functionName, int level, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Whether WriteDebugLog would write a line of this level on this channel now.
// Callers whose arguments cost something to build (a hex dump of a report)
// ask first and build them only when the line is written.
inline bool DebugLogWanted(int channel, int level)
{
    const int debugLevel = g_nDebugLevel.load(std::memory_order_relaxed);
    return debugLevel != 0 && level <= debugLevel && channel >= LOG_GUI && channel <= LOG_COM;
}

// Lines this thread writes while a batch lives are written to their files by
// the log's own writer a moment (2 ms) after the last batch of the thread
// ends, together with other batches' lines of that moment, or sooner when the
// file's buffer fills or another thread's line goes out: the same files,
// lines and order, but no write on the reporting thread and none under the
// lock it takes inside the batch (the pointer pipeline's). Batches nest.
class DebugLogBatch {
public:
    DebugLogBatch();
    ~DebugLogBatch();
    DebugLogBatch(const DebugLogBatch &) = delete;
    DebugLogBatch &operator=(const DebugLogBatch &) = delete;
};

// Writes out what batches left for the log's writer, now.
void FlushDebugLog();

// Sets the debug level read from the configuration. Like every change of
// the configuration folder, it makes the log look for its folder again.
void SetDebugLevel(int level);

// Something the log folder depends on changed (the program's folders, the
// configuration folder, the portable flag): the next file the log opens is
// looked for again. Files already open stay where they are.
void LogFolderChanged();

// Closes the channel files. A later line appends to this run's file again.
void CloseLogFiles();

// Forgets which channels were written this run, so the next line of each
// channel starts its file afresh (a new run, for tests).
void ResetLogRun();
