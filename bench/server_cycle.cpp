// One cycle of the server strategy in mid-download: a pipe has finished, and must cut another pipe's block.
#include "bench/worlds.h"

#include <benchmark/benchmark.h>

namespace rangeherd::bench {
namespace {

void server_cycle(benchmark::State& state) {
    busy_mirrors mirrors(static_cast<std::size_t>(state.range(0)));
    for ([[maybe_unused]] auto round : state) mirrors.cycle();
    if (const verdict fault = mirrors.every_pipe_has_work()) state.SkipWithError(fault->c_str());
}

BENCHMARK(server_cycle)->ArgName("pipes")->Arg(16)->Arg(160)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace rangeherd::bench
