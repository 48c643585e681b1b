// Runs the benchmarks, and fails when one of them reports an error: a benchmark checks what it times.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

class error_counting_reporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        errors += std::count_if(runs.begin(), runs.end(), [](const Run& each) { return each.error_occurred; });
        ConsoleReporter::ReportRuns(runs);
    }

    long errors = 0;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    error_counting_reporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Defaults
                                                                : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.errors == 0 ? 0 : 1;
}
