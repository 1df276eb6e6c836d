// The benchmarks' main: the library's own, except that a benchmark that
// reports an error (its set-up failed, or what it measured was not real)
// fails the whole run. The library itself prints such an error and still
// exits 0, so a run that measured nothing would pass as a smoke test.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Passes everything on to the reporter the command line chose (which the
// library keeps) and notes every run that ended in an error.
class ErrorNotingReporter : public benchmark::BenchmarkReporter {
public:
    explicit ErrorNotingReporter(benchmark::BenchmarkReporter *display) : m_display(display) {}

    bool ReportContext(const Context &context) override { return m_display->ReportContext(context); }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.error_occurred)
                m_failed.push_back(run.benchmark_name() + ": " + run.error_message);
        m_display->ReportRuns(runs);
    }
    void Finalize() override { m_display->Finalize(); }

    const std::vector<std::string> &failed() const { return m_failed; }

private:
    benchmark::BenchmarkReporter *m_display;
    std::vector<std::string> m_failed;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ErrorNotingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string &f : reporter.failed())
        std::fprintf(stderr, "benchmark failed: %s\n", f.c_str());
    if (ran == 0) {
        std::fprintf(stderr, "no benchmark matched\n");
        return 1;
    }
    return reporter.failed().empty() ? 0 : 1;
}
