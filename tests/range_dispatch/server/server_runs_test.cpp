// Whole downloads under the server strategy, on the simulated network.
#include "host/simulation/simulation.h"
#include "tests/support/plugin_test.h"

namespace rangeherd::test {
namespace {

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
    EXPECT_LT(host::run(plan, linked_module).tasks.at(0).seconds, 20);
}

} // namespace
} // namespace rangeherd::test
