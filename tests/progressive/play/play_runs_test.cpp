// Whole downloads in progressive mode, on the simulated network.
#include "host/simulation/simulation.h"
#include "tests/support/log_capture.h"
#include "tests/support/plugin_test.h"

namespace rangeherd::test {
namespace {

using step_hook = std::function<void(host::simulation&)>;

// Shared end of the whole runs: a violation noted by the simulation or missing bytes fail the
// calling test, so a test checks just what is special to it. The first task alone is looked at and
// returned.
host::task_report run_to_end(const host::scenario& plan, const step_hook& after_step = {}) {
    const host::report outcome = host::run(plan, linked_module, after_step);
    EXPECT_THAT(outcome.violations, testing::IsEmpty());
    EXPECT_TRUE(outcome.tasks.at(0).complete) << "missing " << outcome.tasks[0].missing.to_string();
    return outcome.tasks.at(0);
}

host::scenario shipped(const std::string& name) { return host::load_scenario(SCENARIO_DIR "/" + name + ".json"); }

host::scenario mixed_sources() {
    return host::parse_scenario(R"({"time_limit": 600, "tasks": [{"size": 20000000, "progressive": true, "sources": [
        {"kind": 1, "speed": 100000, "origin": true, "max_pipes": 2},
        {"kind": 100, "speed": 80000, "drops": 0.05},
        {"kind": 200, "speed": [20000, 90000], "count": 6, "holds": 0.7, "fails": 0.2, "corrupts": 0.1}]}]})");
}

TEST(play_runs, playing_resumes_within_five_seconds_of_a_drag) {
    const host::task_report outcome = run_to_end(shipped("play"));
    // With an empty list the loop below would pass without a check.
    ASSERT_EQ(outcome.drag_waits.size(), 2U);
    for (const auto& wait : outcome.drag_waits) EXPECT_LE(wait.value(), 5.0);
}

TEST(play_runs, the_files_of_a_torrent_arrive_in_their_order) {
    const host::task_report outcome = run_to_end(shipped("play-torrent"));
    EXPECT_LT(outcome.file_seconds.at(2), outcome.file_seconds.at(0));
    EXPECT_LT(outcome.file_seconds.at(2), outcome.file_seconds.at(1));

    // The small second file lies inside the last block of the first, and comes with it.
    EXPECT_NEAR(outcome.file_seconds.at(1).value(), outcome.file_seconds.at(0).value(), 5.0);
}

TEST(play_runs, servers_alone_repair_their_bad_blocks) {
    const host::task_report outcome = run_to_end(host::parse_scenario(
        R"({"time_limit": 600, "tasks": [{"size": 8000000, "progressive": true, "sources": [
            {"kind": 1, "speed": 200000, "origin": true, "max_pipes": 2},
            {"kind": 1, "speed": 200000, "max_pipes": 2, "corrupts": 0.5}]}]})"));
    // A run without a bad block would complete as well; this proves that there was something to
    // repair.
    EXPECT_GT(outcome.corrupt_blocks, 0U);
}

TEST(play_runs, sources_that_fall_silent_hold_up_neither_a_range_nor_a_repair) {
    const char* const source_lists[] = {
        R"({"kind": 1, "speed": 60000, "max_pipes": 1}, {"kind": 100, "speed": 300000, "stalls_at": 4})",
        R"({"kind": 200, "speed": 60000}, {"kind": 200, "speed": 200000, "count": 3, "corrupts": 0.5, "stalls_at": 6})",
        // The ten pipes of the second server time out in turn, so that one of them is always without work.
        R"({"kind": 1, "speed": 60000, "max_pipes": 1, "joins_at": 60}, {"kind": 1, "speed": 9000, "stalls_at": 20})",
        // No single peer has the whole of what a silent one took, and the rest of the window is there already.
        R"({"kind": 200, "speed": [20000, 200000], "count": 12, "holds": 0.6}, {"kind": 200, "speed": 100000, "count": 2, "stalls_at": 10})",
    };
    // The texts are the inside of a sources array, and a range or repair left hanging shows as an
    // incomplete task at the time limit.
    for (const char* sources : source_lists) {
        SCOPED_TRACE(sources);
        run_to_end(host::parse_scenario(concat(
            R"({"time_limit": 600, "tasks": [{"size": 4000000, "block_size": 16384, "progressive": true, "sources": [)",
            sources, "]}]}")));
    }
}

TEST(play_runs, a_download_completes_through_switches_of_mode) {
    // This is no multiple of the 2000 ms tick that play_test uses, so the switches fall at
    // changing points between ticks: 1050, 100 and 1150 ms after one for the first three.
    constexpr u64 phase_ms = 7050;
    for (const u32 type : {ORDINARY_TASK, BT_TASK, EMULE_TASK}) {
        for (const bool reentrant : {false, true}) {
            SCOPED_TRACE(concat("type ", type, ", reentrant ", reentrant));
            host::scenario plan = mixed_sources();
            plan.reentrant = reentrant;
            plan.tasks[0].type = type;
            // The run starts in normal mode, and the hook below does the switching.
            plan.tasks[0].progressive = false;

            u32 switches = 0;
            run_to_end(plan, [&](host::simulation& run) {
                IDispatcherBridge* bridge = run.downloads().front().bridge();
                // The bridge can be null at a step, and a switch is made just at whole multiples
                // of the phase.
                if (bridge == nullptr || run.now() % phase_ms != 0) return;
                // Odd counts turn progressive mode on and even ones turn it off, so the two
                // switches asked for below mean one full change there and back.
                bridge->SetPermitOverlapDownload(++switches % 2 != 0 ? PROGRESSIVE_DISPATCH : NORMAL_DISPATCH, 1);
            });
            EXPECT_GE(switches, 2U);
        }
    }
}

TEST(play_runs, the_log_level_changes_no_decision) {
    host::scenario plan = mixed_sources();
    plan.tasks[0].size = 5'000'000;
    const host::task_report quiet = run_to_end(plan);
    // Lives until the end of the test, so it covers the second run and not the first.
    const log_capture log(log_level::trace);
    const host::task_report logged = run_to_end(plan);
    // Exact equality is possible because the same plan runs the same way twice; a log call with a
    // side effect on the download would show here.
    EXPECT_EQ(logged.seconds, quiet.seconds);
    EXPECT_EQ(logged.wasted_bytes, quiet.wasted_bytes);
}

} // namespace
} // namespace rangeherd::test
