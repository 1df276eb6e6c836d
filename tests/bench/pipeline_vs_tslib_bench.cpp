// Our pointer pipeline side by side with the touch-screen filter library's
// classic chain (median of 3, dejitter, linear calibration) on one stream of
// a million raw samples, in one process, chunk by chunk in turn so both see
// the same machine state. The library reads the stream from memory through a
// raw source module of ours (tslib_feed/). Counters: nanoseconds of this
// thread's CPU time per sample of each (the machine may be shared; time the
// thread did not run is not counted), and their ratio (pipeline / library).
// The pipeline's events go to a sink that keeps the last one, as the library
// hands its sample back in a record: neither side pays for a recorder.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <tslib.h>
#include <unistd.h>
#include <vector>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "platform/input_injector.h"
#include "platform/service_registry.h"
#include "support/pipeline_harness.h"
#include "touch/cursor_pipeline.h"
#include "tslib_feed/memory_source.h"

namespace {

constexpr int kSamples = 1000000;
constexpr int kChunk = 50000;

// A pen writing loops over the board's middle, with a few units of noise
// (the grid of PipelineHarness::GridPoints spans 5096..127974).
const std::vector<ts_sample> &Stream()
{
    static const std::vector<ts_sample> stream = [] {
        std::vector<ts_sample> s(kSamples);
        unsigned seed = 12345;
        for (int i = 0; i < kSamples; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 7) - 3;
            const int t = i % 4000;
            const int x = 30000 + (t < 2000 ? t : 4000 - t) * 30 + noise;
            const int y = 40000 + (i / 4000 % 50) * 800 + noise;
            s[i] = ts_sample{x, y, 200, {}};
        }
        return s;
    }();
    return stream;
}

bool Link(const QString &target, const QString &link)
{
    return QFile::exists(target) &&
           symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The library's chain over our source, its plug-ins and files in a temp
// folder; null (with the reason) when it cannot be set up.
tsdev *OpenChain(const QTemporaryDir &dir, const char **why)
{
    const QString plugins = dir.filePath("plugins");
    QDir().mkpath(plugins);
    const QString system = QStringLiteral(TAVIMO_TS_PLUGIN_DIR);
    if (!Link(QStringLiteral(TAVIMO_TS_SOURCE), plugins + "/tavimo_memory.so") ||
        !Link(system + "/median.so", plugins + "/median.so") ||
        !Link(system + "/dejitter.so", plugins + "/dejitter.so") ||
        !Link(system + "/linear.so", plugins + "/linear.so")) {
        *why = "the library's plug-ins are missing";
        return nullptr;
    }
    // Board units 5096..127974 onto 0..65535, like the pipeline's grid.
    if (!WriteText(dir.filePath("ts.conf"),
                   "module_raw tavimo_memory\nmodule median depth=3\nmodule dejitter delta=100\nmodule linear\n") ||
        !WriteText(dir.filePath("pointercal"), "34953 0 -178121088 0 34953 -178121088 65536 65536 65536\n")) {
        *why = "cannot write the library's configuration";
        return nullptr;
    }
    setenv("TSLIB_PLUGINDIR", QFile::encodeName(plugins).constData(), 1);
    setenv("TSLIB_CONFFILE", QFile::encodeName(dir.filePath("ts.conf")).constData(), 1);
    setenv("TSLIB_CALIBFILE", QFile::encodeName(dir.filePath("pointercal")).constData(), 1);
    tsdev *ts = ts_open("/dev/null", 0);
    if (ts == nullptr) {
        *why = "ts_open failed";
        return nullptr;
    }
    if (ts_config(ts) != 0) {
        ts_close(ts);
        *why = "ts_config failed";
        return nullptr;
    }
    return ts;
}

// Keeps the last event the pipeline injected.
class LastEventSink : public tavimo::platform::InputInjector {
public:
    void moveCursor(int x, int y) override
    {
        lastX = x;
        lastY = y;
        ++events;
    }
    void mouseButton(tavimo::platform::MouseButton, bool) override { ++events; }
    void mouseWheel(int) override { ++events; }
    void key(int, bool) override { ++events; }
    int lastX = 0, lastY = 0;
    std::size_t events = 0;
};

double ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

void BM_PipelineVsTslibChain(benchmark::State &state)
{
    const std::vector<ts_sample> &stream = Stream();
    QTemporaryDir dir;
    const char *why = "";
    tsdev *ts = dir.isValid() ? OpenChain(dir, &why) : nullptr;
    if (ts == nullptr) {
        state.SkipWithError(why);
        return;
    }
    TavimoTsFeed(stream.data(), stream.size());

    const int savedLevel = g_nDebugLevel.load();
    g_nDebugLevel = 0;
    tavimo::test::PipelineHarness h;
    const int savedRover = g_nRover;
    g_nRover = 0;
    tavimo::test::TestBoard board;
    board.boardType = 0;
    h.connect(board);
    LastEventSink sink;
    const tavimo::platform::ScopedService<tavimo::platform::InputInjector> sinkInstalled(&sink);

    double pipelineNs = 0, tslibNs = 0;
    std::size_t samples = 0;
    ts_sample out{};
    for (auto _ : state) {
        for (int start = 0; start < kSamples; start += kChunk) {
            const int end = start + kChunk;
            const double t0 = ThreadCpuNs();
            for (int i = start; i < end; ++i)
                Pub_ProcessCursorData({board.comNo, 1, 1, stream[i].x, stream[i].y, 0, 0, 0, 0});
            const double t1 = ThreadCpuNs();
            // The median filter holds samples back; read until the source
            // has handed out this chunk.
            const std::size_t until = TavimoTsConsumed() + kChunk;
            while (TavimoTsConsumed() < until)
                benchmark::DoNotOptimize(ts_read(ts, &out, 1));
            const double t2 = ThreadCpuNs();
            pipelineNs += t1 - t0;
            tslibNs += t2 - t1;
            samples += kChunk;
        }
    }
    ts_close(ts);
    if (sink.events < samples / 2)
        state.SkipWithError("the pipeline delivered too few of the samples");
    g_nRover = savedRover;
    g_nDebugLevel = savedLevel;

    const double n = static_cast<double>(samples);
    state.counters["pipeline_ns"] = pipelineNs / n;
    state.counters["tslib_ns"] = tslibNs / n;
    state.counters["delivered"] = n > 0 ? static_cast<double>(sink.events) / n : 0;
    state.counters["ratio"] = tslibNs > 0 ? pipelineNs / tslibNs : 0;
    state.SetItemsProcessed(static_cast<int64_t>(2 * samples));
}
BENCHMARK(BM_PipelineVsTslibChain)->Unit(benchmark::kMillisecond);

} // namespace
