// What the benchmarks check beside their timings, on worlds small enough for every test run.
#include "bench/worlds.h"

#include <gtest/gtest.h>

namespace rangeherd::bench {
namespace {

TEST(bench_worlds, global_ticks_hold_the_udt_limit_that_the_connected_pipes_use_up) {
    // A minute and a half of ticks: the benchmark runs that long and more.
    constexpr int rounds = 45;
    full_swarm swarm(3, 10);
    for (int round = 0; round < rounds; ++round) swarm.tick();
    EXPECT_EQ(swarm.holds_udt_limit(), std::nullopt);
}

TEST(bench_worlds, a_p2p_cycle_gives_every_hungry_peer_work) {
    hungry_peers swarm(1024, 20);
    for (int round = 0; round < 2; ++round) swarm.dispatch_whole_file();
    EXPECT_EQ(swarm.every_peer_has_work(), std::nullopt);
}

TEST(bench_worlds, a_server_cycle_leaves_no_mirror_without_work) {
    busy_mirrors mirrors(16);
    for (int round = 0; round < 2; ++round) mirrors.cycle();
    EXPECT_EQ(mirrors.every_pipe_has_work(), std::nullopt);
}

} // namespace
} // namespace rangeherd::bench
