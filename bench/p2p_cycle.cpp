// One cycle of the P2P strategy at its most expensive: nothing is downloaded yet, and every peer needs ranges.
#include "bench/worlds.h"

#include <benchmark/benchmark.h>

namespace rangeherd::bench {
namespace {

constexpr i64 blocks_in_4_gib = 16384;
constexpr i64 usual_peers = 200;

void p2p_cycle(benchmark::State& state) {
    hungry_peers swarm(static_cast<u64>(state.range(0)), state.range(1));
    for ([[maybe_unused]] auto round : state) swarm.dispatch_whole_file();
    if (const verdict fault = swarm.every_peer_has_work()) state.SkipWithError(fault->c_str());
}

BENCHMARK(p2p_cycle)
    ->ArgNames({"blocks", "peers"})
    ->Args({blocks_in_4_gib, usual_peers})
    ->Args({blocks_in_4_gib * 10, usual_peers})
    ->Args({blocks_in_4_gib, usual_peers * 10})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rangeherd::bench
