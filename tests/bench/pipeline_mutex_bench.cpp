// The pipeline's hand-made lock against the standard mutex, in the ways the
// pipeline takes it: a report tries it once and is dropped when it is held
// (the free case is the hot one, once per report), a lift or a connect waits
// for it. Each timed step does a report's worth of stores under the lock, so
// a lock that makes those stores drain first shows it. The free case is what
// the hand-made lock is for; the waiting cases show what it costs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "touch/pipeline_state.h"

namespace {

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
BENCHMARK_TEMPLATE(BM_TryLockFree, std::mutex);

// Every thread waits for the lock (lifts and connects from several readers);
// the library runs the threads at once on one shared lock. A higher rate
// here can be unfairness: the holder takes the lock again while the waiters
// sleep.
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
BENCHMARK_TEMPLATE(BM_LockContended, std::mutex)->Threads(2)->Threads(4)->UseRealTime();

// A lift waiting for the lock while another reader's reports go through it:
// the time a blocking take waits. Between two reports the reader decodes
// (state.range(0) rounds of work outside the lock); with none, the reader
// tries again at once and a waiter that sleeps finds the lock taken again
// on every wake-up.
template <class Mutex>
void BM_LiftBehindReports(benchmark::State &state)
{
    Mutex m;
    Guarded g;
    const int decode = static_cast<int>(state.range(0));
    std::atomic<bool> stop{false};
    std::thread reports([&] {
        std::uint64_t n = 0, work = 1;
        while (!stop.load(std::memory_order_relaxed)) {
            for (int k = 0; k < decode; ++k)
                work = work * 6364136223846793005ULL + 1442695040888963407ULL;
            benchmark::DoNotOptimize(work);
            if (m.try_lock()) {
                for (int k = 0; k < 16; ++k)
                    g.reportTime[k & 7] += static_cast<std::int64_t>(n);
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
BENCHMARK_TEMPLATE(BM_LiftBehindReports, PipelineMutex)->Arg(0)->Arg(200)->UseRealTime();
BENCHMARK_TEMPLATE(BM_LiftBehindReports, std::mutex)->Arg(0)->Arg(200)->UseRealTime();

} // namespace
