// One tick of the global dispatcher with all of its steps at work: the connection budgets, hyper-speed mode, the
// reservation of peers, and the opening of pipes.
#include "bench/worlds.h"

#include <benchmark/benchmark.h>

namespace rangeherd::bench {
namespace {

constexpr i64 usual_tasks = 100;
constexpr i64 usual_pipes = 50;
constexpr i64 cold_rounds = 30;
constexpr std::size_t cache_line = 64;

// Ticks in a row find the usual case in the processor's caches, but not the tenfold ones. In an engine two seconds of
// downloading lie between two ticks, and no case is found there.
enum class caches { warm, cold };

void flush_caches() {
    constexpr std::size_t more_than_any_cache = 256 * 1024 * 1024;
    static std::vector<u8> ballast(more_than_any_cache);
    for (std::size_t i = 0; i < ballast.size(); i += cache_line) ++ballast[i];
    benchmark::DoNotOptimize(ballast.data());
}

void global_tick(benchmark::State& state, caches found) {
    full_swarm swarm(state.range(0), state.range(1));
    for ([[maybe_unused]] auto round : state) {
        if (found == caches::cold) {
            state.PauseTiming();
            flush_caches();
            state.ResumeTiming();
        }
        swarm.tick();
    }
    if (const verdict fault = swarm.holds_udt_limit()) state.SkipWithError(fault->c_str());
}

void usual_and_tenfold(benchmark::internal::Benchmark* run) {
    run->ArgNames({"tasks", "pipes"})
        ->Args({usual_tasks, usual_pipes})
        ->Args({usual_tasks * 10, usual_pipes})
        ->Args({usual_tasks, usual_pipes * 10})
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(global_tick, warm, caches::warm)->Apply(usual_and_tenfold);
BENCHMARK_CAPTURE(global_tick, cold, caches::cold)->Apply(usual_and_tenfold)->Iterations(cold_rounds);

} // namespace
} // namespace rangeherd::bench
