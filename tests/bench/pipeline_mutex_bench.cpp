// The pipeline's lock (the standard mutex) against a hand-made one that
// saves the locked instruction of the unlock, in the ways the pipeline takes
// it: a report tries it once and is dropped when it is held (the free case
// is the hot one, once per report), a lift or a connect waits for it. Each
// timed step does a report's worth of stores under the lock, so a lock that
// makes those stores drain first shows it. The hand-made lock saves a few
// nanoseconds a report in the free case, lost in the pipeline's own time
// (pipeline_vs_tslib_bench), and a lift waiting behind a stream of reports
// may sleep through its wake-up for a millisecond; so the pipeline keeps the
// standard one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "touch/pipeline_state.h"

namespace {

// Taken with one atomic operation when free and given back with a plain
// store. A thread that has to wait marks the lock and sleeps on a condition
// variable; the unlock that sees the mark wakes it. A mark set between the
// unlock's look and its store goes unseen: such a sleeper looks again after
// at most 1 ms.
class PlainStoreLock {
public:
    bool try_lock() noexcept
    {
        int expected = kFree;
        return m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void lock()
    {
        if (try_lock())
            return;
        std::unique_lock<std::mutex> sleep(m_sleepLock);
        while (m_state.exchange(kHeldWaited, std::memory_order_acquire) != kFree)
            m_wake.wait_for(sleep, std::chrono::milliseconds(1));
    }
    void unlock()
    {
        const bool waited = m_state.load(std::memory_order_relaxed) == kHeldWaited;
        m_state.store(kFree, std::memory_order_release);
        if (waited) {
            const std::lock_guard<std::mutex> sleep(m_sleepLock);
            m_wake.notify_all();
        }
    }

private:
    enum : int { kFree = 0, kHeld = 1, kHeldWaited = 2 };
    std::atomic<int> m_state{kFree};
    std::mutex m_sleepLock;
    std::condition_variable m_wake;
};

// A report's writes under the lock: a few of the per-pen fields.
struct Guarded {
    std::int64_t reportTime[8] = {};
    int released[8] = {};
    int x[8] = {}, y[8] = {};
};

template <class Mutex>
void BM_TryLockFree(benchmark::State &state)
{
    Mutex m;
    Guarded g;
    std::int64_t n = 0;
    for (auto _ : state) {
        if (!m.try_lock()) {
            state.SkipWithError("a free lock refused the try");
            break;
        }
        const int i = static_cast<int>(n & 7);
        g.reportTime[i] = n;
        g.released[i] = 0;
        g.x[i] = static_cast<int>(n);
        g.y[i] = static_cast<int>(n >> 1);
        m.unlock();
        ++n;
    }
    benchmark::DoNotOptimize(g);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_TryLockFree, PipelineMutex);
BENCHMARK_TEMPLATE(BM_TryLockFree, PlainStoreLock);

// Every thread waits for the lock (lifts and connects from several readers);
// the library runs the threads at once on one shared lock. The hand-made
// lock's higher rate here is its unfairness: the holder takes it again while
// the waiters sleep.
template <class Mutex>
void BM_LockContended(benchmark::State &state)
{
    static Mutex m;
    static Guarded g;
    std::int64_t n = state.thread_index() * 1000003LL;
    for (auto _ : state) {
        const std::lock_guard<Mutex> hold(m);
        const int i = static_cast<int>(n & 7);
        g.reportTime[i] = n;
        g.released[i] ^= 1;
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_LockContended, PipelineMutex)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_LockContended, PlainStoreLock)->Threads(2)->Threads(4)->UseRealTime();

// A lift waiting for the lock while another reader's reports stream through
// it: the time a blocking take waits behind them.
template <class Mutex>
void BM_LiftBehindReports(benchmark::State &state)
{
    Mutex m;
    Guarded g;
    std::atomic<bool> stop{false};
    std::thread reports([&] {
        std::int64_t n = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            if (m.try_lock()) {
                for (int k = 0; k < 16; ++k)
                    g.reportTime[k & 7] += n;
                m.unlock();
            }
            ++n;
        }
    });
    for (auto _ : state) {
        const std::lock_guard<Mutex> hold(m);
        g.released[0] ^= 1;
    }
    stop = true;
    reports.join();
    benchmark::DoNotOptimize(g);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_LiftBehindReports, PipelineMutex)->UseRealTime();
BENCHMARK_TEMPLATE(BM_LiftBehindReports, PlainStoreLock)->UseRealTime();

} // namespace
