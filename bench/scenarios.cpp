// Each file of scenarios/: how long its downloads take, and what share of that time the module spends computing.
#include "bench/rig.h"
#include "host/simulation/simulation.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace rangeherd::bench {
namespace {

void whole_run(benchmark::State& state, const std::string& path) {
    const host::scenario plan = host::load_scenario(path);
    for ([[maybe_unused]] auto round : state) {
        // Each call of the observer overwrites this, so the time of the last call remains as the
        // length of the run.
        u64 virtual_ms = 0;
        const host::report outcome =
            host::run(plan, silent_module(), [&](const host::simulation& running) { virtual_ms = running.now(); });
        if (!outcome.is_success()) return state.SkipWithError("the scenario failed");
        state.counters["virtual_seconds"] = host::to_seconds(virtual_ms);
        // For example, 500 ms of computing in a run of 100,000 virtual ms gives 0.5 percent.
        state.counters["module_cpu_percent"] = 100 * outcome.module_cpu_ms / static_cast<double>(virtual_ms);
    }
}

// Initialised before `main` starts, so the scenarios are registered by the time the benchmarks are
// selected and run.
[[maybe_unused]] const bool is_registered = [] {
    const std::filesystem::directory_iterator folder(RANGEHERD_SCENARIOS);
    // A directory is listed in no particular order. The set sorts the paths, which keeps the order
    // of the results the same between runs.
    for (const auto& file : std::set<std::filesystem::path>(begin(folder), end(folder))) {
        benchmark::RegisterBenchmark(("scenario/" + file.stem().string()).c_str(), whole_run, file.string())
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
} // namespace rangeherd::bench
