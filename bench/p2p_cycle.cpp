// One cycle of the P2P strategy at its most expensive: nothing is downloaded yet, and every peer needs ranges.
#include "bench/rig.h"

#include <benchmark/benchmark.h>
#include <random>

namespace rangeherd::bench {
namespace {

constexpr u32 block_size = 256 * 1024;
constexpr i64 blocks_in_4_gib = 16384;
constexpr i64 usual_peers = 200;
constexpr u64 ranges_per_peer = 64;

// One run of blocks in each 64th of the file, about a quarter of it in all.
host::range_set random_holdings(u64 blocks, std::minstd_rand& random) {
    const u64 stretch = blocks / ranges_per_peer;
    host::range_set held;
    for (u64 i = 0; i < ranges_per_peer; ++i) {
        const u64 length = 1 + random() % (stretch / 2);
        const u64 first = i * stretch + random() % (stretch - length);
        held.add({first * block_size, length * block_size});
    }
    return held;
}

void p2p_cycle(benchmark::State& state) {
    const auto blocks = static_cast<u64>(state.range(0));
    rig bench;
    host::task& download = bench.engine.add_task(blocks * block_size);
    download.type = BT_TASK;
    IDispatcherBridge& bridge = bench.open_bridge(download);
    bridge.SetBlockSize(block_size);
    bridge.SetPermitOverlapDownload(NORMAL_DISPATCH, 1);

    std::minstd_rand random;
    std::vector<const host::pipe*> peers;
    for (i64 i = 0; i < state.range(1); ++i) {
        host::resource& source = download.add_resource(host::kinds::bt);
        source.holds = random_holdings(blocks, random);
        peers.push_back(&connect_passive(bridge, source));
    }

    // Asking for the whole file voids every assignment, so each round does the same work.
    const range whole_file = download.whole_file();
    for ([[maybe_unused]] auto round : state) bridge.DispatchRanges({1, &whole_file});

    if (std::any_of(peers.begin(), peers.end(), [](const host::pipe* peer) { return peer->assigned.empty(); }))
        state.SkipWithError("a peer was left without work");
}

BENCHMARK(p2p_cycle)
    ->ArgNames({"blocks", "peers"})
    ->Args({blocks_in_4_gib, usual_peers})
    ->Args({blocks_in_4_gib * 10, usual_peers})
    ->Args({blocks_in_4_gib, usual_peers * 10})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rangeherd::bench
