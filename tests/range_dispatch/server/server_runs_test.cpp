// Whole downloads under the server strategy, on the simulated network.
#include "host/simulation/simulation.h"
#include "tests/support/plugin_test.h"

namespace rangeherd::test {
namespace {

// A failed run is reported with its JSON but does not end the test, because EXPECT_TRUE lets the
// function go on; the callers then check their bounds against that outcome too. at(0) throws if
// there is no task.
host::task_report run_shipped(const std::string& name) {
    const host::report outcome = host::run(host::load_scenario(SCENARIO_DIR "/" + name + ".json"), linked_module);
    EXPECT_TRUE(outcome.is_success()) << host::to_json(outcome);
    return outcome.tasks.at(0);
}

TEST(server_runs, unequal_mirrors_finish_close_to_what_they_allow_together) {
    const host::task_report outcome = run_shipped("mirrors");
    EXPECT_LE(outcome.seconds, 1.15 * outcome.best_seconds.value());
    EXPECT_LT(outcome.wasted_bytes, 128 * MiB / 50);
}

TEST(server_runs, more_connections_to_each_mirror_are_put_to_use) {
    EXPECT_LE(run_shipped("mirrors-wide").seconds, 18);
}

TEST(server_runs, peer_that_is_topped_up_in_time_keeps_its_speed_however_far_away) {
    host::scenario plan;
    host::task_setup& file = plan.tasks.emplace_back();
    file.size = 32 * MiB;
    host::source_setup& peer = file.sources.emplace_back();
    peer.kind = host::kinds::peer;
    peer.speed = {4 * MiB, 4 * MiB};
    peer.connect_ms = 3000;
    // 32 MiB at 4 MiB a second take 8 seconds and the connection 3 more, so a limit of 20 leaves 9
    // for gaps between one piece of work and the next.
    EXPECT_LT(host::run(plan, linked_module).tasks.at(0).seconds, 20);
}

// More peers than places, each holding splinters too short to divide off, and behind them a peer that holds it all.
TEST(server_runs, peer_behind_a_crowd_that_holds_only_splinters_is_served) {
    host::scenario plan;
    plan.time_limit = 1200;
    host::task_setup& file = plan.tasks.emplace_back();
    file.size = 10 * MiB;
    file.block_size = 1;
    file.link_rank = 50;
    host::source_setup& crowd = file.sources.emplace_back();
    crowd.kind = host::kinds::peer;
    crowd.count = 40;
    crowd.speed = {64 * KiB, 256 * KiB};
    // Each of the 40 holds 2 percent of the 10 MiB, about 205 KiB. Together they cover at most 80
    // percent, so the run can succeed only if the peer added after them is served.
    crowd.holds = 0.02;
    host::source_setup& whole = file.sources.emplace_back();
    whole.kind = host::kinds::peer;
    whole.speed = {1 * MiB, 1 * MiB};
    const host::report outcome = host::run(plan, linked_module);
    EXPECT_TRUE(outcome.is_success()) << host::to_json(outcome);
}

} // namespace
} // namespace rangeherd::test
