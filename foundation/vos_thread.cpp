/*
 * Keeps a fixed table of worker entries under one mutex, each entry holding a kernel thread id (0
 * when free) and an exit flag. VOS_CreateThread reserves a slot and starts a detached pthread
 * through ThreadStart. A StartBlock handshake makes the new thread publish its id and then wait
 * until the creator has stored that id in the table and in the caller's atomic, so fn starts only
 * after both hold it. Owners raise the flag with VOS_DestroyThread and the worker polls
 * VOS_IsThreadExit. When fn returns, ThreadStart frees the entry and zeroes the caller's variable,
 * and VOS_StopAndWait watches for that zero.
 */
#include "foundation/vos_thread.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"

namespace {

// id is 0 for a free slot, kReserved while a start is in progress, and otherwise the thread's
// kernel id; exitFlag is 0 while the thread should run and 1 once it is asked to end.
struct Entry {
    unsigned id = 0;
    int exitFlag = 0;
};

std::mutex g_tableLock;
Entry g_astVosThread[VOS_MAX_THREADS];

// Any slot holding this value is nonzero, so the free-slot search skips it and
// VOS_RegisteredThreadCount counts it.
constexpr unsigned kReserved = ~0u; // an entry held for a thread being started

// Shared by the creator and the new thread for the start handshake. The thread deletes it once it
// sees go, and the creator stops touching it after setting go under m.
struct StartBlock {
    VOS_THREAD_FN fn = nullptr;
    void *arg = nullptr;
    std::atomic<unsigned> *idVar = nullptr;
    std::mutex m;
    std::condition_variable cv;
    unsigned tid = 0;
    bool tidKnown = false;
    bool go = false;
};

void FreeEntriesLocked(unsigned id)
{
    for (Entry &e : g_astVosThread) {
        if (e.id == id) {
            e.id = 0;
            e.exitFlag = 0;
        }
    }
}

// Runs fn only after the creator sets go, which happens after the table entry and *idVar hold this
// id. That order is what lets fn look up its own entry first thing.
void *ThreadStart(void *p)
{
    auto *sb = static_cast<StartBlock *>(p);
    const unsigned tid = static_cast<unsigned>(syscall(SYS_gettid));
    {
        std::unique_lock<std::mutex> lk(sb->m);
        sb->tid = tid;
        sb->tidKnown = true;
        sb->cv.notify_all();
        sb->cv.wait(lk, [sb] { return sb->go; });
    }
    // The fields are copied out because the block is freed before fn runs, and fn may run for a
    // long time.
    VOS_THREAD_FN fn = sb->fn;
    void *arg = sb->arg;
    std::atomic<unsigned> *idVar = sb->idVar;
    delete sb;

    fn(arg);

    // A worker that returns always gives its entry back, so reconnecting
    // boards never fill the table. One that unregistered itself has already
    // zeroed its variable, and its owner may have let the variable go since:
    // then it must not be touched again.
    bool stillRegistered = false;
    {
        std::lock_guard<std::mutex> guard(g_tableLock);
        for (const Entry &e : g_astVosThread)
            stillRegistered = stillRegistered || e.id == tid;
        FreeEntriesLocked(tid);
    }
    // compare_exchange zeroes the variable only while it still holds this tid, so a variable the
    // owner has already reused for another thread is left alone.
    if (stillRegistered) {
        unsigned expected = tid;
        idVar->compare_exchange_strong(expected, 0u);
    }
    return nullptr;
}

} // namespace

int VOS_CreateThread(std::atomic<unsigned> *threadId, VOS_THREAD_FN fn, void *arg)
{
    if (threadId == nullptr || fn == nullptr)
        return -1;

    // The lock stays held through the whole start and handshake, so other table calls wait until
    // the entry has its real id.
    std::lock_guard<std::mutex> guard(g_tableLock);
    int slot = -1;
    for (int i = 0; i < VOS_MAX_THREADS; ++i) {
        if (g_astVosThread[i].id == 0) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        WriteDebugLog(LOG_PUB, "VOS_CreateThread", LOG_LEVEL_NOTICE, "thread table full, thread not started");
        return -1;
    }
    g_astVosThread[slot].id = kReserved;

    auto *sb = new StartBlock;
    sb->fn = fn;
    sb->arg = arg;
    sb->idVar = threadId;
    pthread_t handle;
    // If the thread cannot be started, no thread owns the block, so it is freed here and the slot
    // is released.
    if (pthread_create(&handle, nullptr, ThreadStart, sb) != 0) {
        g_astVosThread[slot].id = 0;
        delete sb;
        return -1;
    }
    // Detached, so nobody joins the thread; its end is reported only by *threadId going back to 0.
    pthread_detach(handle);

    unsigned tid;
    {
        std::unique_lock<std::mutex> lk(sb->m);
        sb->cv.wait(lk, [sb] { return sb->tidKnown; });
        tid = sb->tid;
    }
    if (tid == 0) {
        // Cannot happen on Linux; kept so a zero identifier never enters the table.
        WriteDebugLog(LOG_PUB, "VOS_CreateThread", LOG_LEVEL_DETAIL, "   Create Thread failed!!!!!!");
        g_astVosThread[slot].id = 0;
    } else {
        g_astVosThread[slot].id = tid;
        g_astVosThread[slot].exitFlag = 0;
    }
    threadId->store(tid, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lk(sb->m);
        sb->go = true;
        sb->cv.notify_all();
    }
    return tid == 0 ? -1 : 0;
}

int VOS_IsThreadExit(unsigned threadId)
{
    if (threadId == 0)
        return -1;
    std::lock_guard<std::mutex> guard(g_tableLock);
    for (const Entry &e : g_astVosThread) {
        if (e.id == threadId)
            return e.exitFlag;
    }
    return -1;
}

// Only raises the flag; the thread ends when its fn notices VOS_IsThreadExit returning 1 and
// returns.
int VOS_DestroyThread(unsigned threadId)
{
    if (threadId == 0)
        return -1;
    std::lock_guard<std::mutex> guard(g_tableLock);
    for (Entry &e : g_astVosThread) {
        if (e.id == threadId) {
            WriteDebugLog(LOG_PUB, "VOS_DestroyThread", LOG_LEVEL_DETAIL, "VOS_DestroyThread(%d) OK!!!",
                          static_cast<int>(threadId));
            e.exitFlag = 1;
            return 0;
        }
    }
    return -1;
}

void VOS_UnregisterThread(std::atomic<unsigned> *threadId)
{
    if (threadId == nullptr)
        return;
    const unsigned id = threadId->load(std::memory_order_acquire);
    if (id == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(g_tableLock);
        FreeEntriesLocked(id);
    }
    threadId->store(0, std::memory_order_release);
}

int VOS_RegisteredThreadCount()
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    int n = 0;
    for (const Entry &e : g_astVosThread)
        n += e.id != 0;
    return n;
}

// Relies on ThreadStart, or VOS_UnregisterThread, zeroing *threadId. For example, with timeoutMs
// 200 it looks at 0, 50, 100 and 150 ms, then returns false at about 200 ms.
bool VOS_StopAndWait(std::atomic<unsigned> *threadId, int timeoutMs)
{
    const unsigned id = threadId->load(std::memory_order_acquire);
    if (id == 0)
        return true;
    // The result is ignored, so the loop still waits on the variable even when the entry is
    // already gone.
    VOS_DestroyThread(id);
    const int64_t start = GetTickMs();
    while (threadId->load(std::memory_order_acquire) != 0) {
        if (GetTickMs() - start >= timeoutMs)
            return false;
        SleepMs(50);
    }
    return true;
}
