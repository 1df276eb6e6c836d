// The program's debug log: three channel files, written only while the debug
// level is non-zero.
#pragma once

#include <atomic>

// COMMON/debuglevel: 0 writes nothing; otherwise lines of level <= this value.
extern std::atomic<int> g_nDebugLevel;

enum DebugChannel { LOG_GUI = 0, LOG_PUB = 1, LOG_COM = 2 };

void WriteDebugLog(int channel, const char *functionName, int level, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Closes the channel files. A later line appends to this run's file again.
void CloseLogFiles();

// Forgets which channels were written this run, so the next line of each
// channel starts its file afresh (a new run, for tests).
void ResetLogRun();
