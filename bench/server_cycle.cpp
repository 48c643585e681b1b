// One cycle of the server strategy in mid-download: a pipe has finished, and must cut another pipe's block.
#include "bench/rig.h"

#include <benchmark/benchmark.h>

namespace rangeherd::bench {
namespace {

constexpr u64 file_size = u64{64} << 30;
constexpr u64 step_ms = 500;

// Connects a pipe to each of that many mirrors, and lets them run until all have work and a measured speed.
std::vector<host::pipe*> busy_mirrors(rig& bench, host::task& download, std::size_t count) {
    IDispatcherBridge& bridge = bench.open_bridge(download);
    std::vector<host::pipe*> pipes;
    while (pipes.size() < count) {
        host::resource& mirror = download.add_resource(host::kinds::http);
        mirror.refuses_pipes = true; // beyond this one
        bridge.InsertResource(&mirror);
        host::pipe& pipe = *pipes.emplace_back(&mirror.make_pipe());
        bridge.InsertOutterPipe(&pipe);
        pipe.connect();
        pipe.ask_for_ranges();
    }
    for (u64 time = 0; time < 8000; time += step_ms) {
        bench.engine.advance(step_ms);
        for (std::size_t i = 0; i < count; ++i) feed(*pipes[i], 100'000 + 10'000 * (i % 16));
    }
    return pipes;
}

void server_cycle(benchmark::State& state) {
    rig bench;
    host::task& download = bench.engine.add_task(file_size);
    const std::vector<host::pipe*> pipes = busy_mirrors(bench, download, static_cast<std::size_t>(state.range(0)));

    host::pipe& finished = *pipes.front();
    for (const range& work : std::exchange(finished.assigned, {})) download.needed.remove(work);
    std::vector<host::range_set> before;
    before.reserve(pipes.size());
    for (const host::pipe* pipe : pipes) before.push_back(pipe->assigned);

    for ([[maybe_unused]] auto round : state) {
        for (std::size_t i = 0; i < pipes.size(); ++i) pipes[i]->assigned = before[i];
        finished.ask_for_ranges();
    }
    if (std::any_of(pipes.begin(), pipes.end(), [](const host::pipe* pipe) { return pipe->assigned.empty(); }))
        state.SkipWithError("a pipe was left without work");
}

BENCHMARK(server_cycle)->ArgName("pipes")->Arg(16)->Arg(160)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace rangeherd::bench
