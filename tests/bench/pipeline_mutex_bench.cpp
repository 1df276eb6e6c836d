// The pipeline's lock against the standard mutex, in the two ways the
// pipeline takes it: a report tries it once and is dropped when it is held
// (the free case is the hot one, once per report), a lift or a connect waits
// for it. Each timed step does a report's worth of stores under the lock, so
// a lock that makes those stores drain first shows it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>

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
// the library runs the threads at once on one shared lock.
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

} // namespace
