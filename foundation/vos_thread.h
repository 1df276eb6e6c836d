// Registry of worker threads: an identifier and an exit flag per entry.
#pragma once

#include <atomic>

constexpr int VOS_MAX_THREADS = 100;

using VOS_THREAD_FN = unsigned (*)(void *arg);

// Starts fn(arg) and registers it. The identifier is in *threadId before fn
// runs, so the thread can look up its own entry first thing. Returns 0 when
// started, -1 for null arguments, a failed start, or a full table (then no
// thread is started). When fn returns, the thread frees its entry and zeroes
// *threadId (if it still holds this thread's identifier), which tells the
// owner it has ended.
int VOS_CreateThread(std::atomic<unsigned> *threadId, VOS_THREAD_FN fn, void *arg);

// 0 keep running, 1 asked to end, -1 for 0 or an unknown identifier.
int VOS_IsThreadExit(unsigned threadId);

// Raises the exit flag; 0 when set, -1 for 0 or an unknown identifier.
int VOS_DestroyThread(unsigned threadId);

// Frees every entry holding *threadId and zeroes it.
void VOS_UnregisterThread(std::atomic<unsigned> *threadId);

// Number of entries in use (for diagnostics and tests).
int VOS_RegisteredThreadCount();

// Raises the exit flag of *threadId and waits, sleeping 50 ms between looks,
// until the thread has ended or timeoutMs has passed. true when it ended.
bool VOS_StopAndWait(std::atomic<unsigned> *threadId, int timeoutMs);
