// Whole runs against the built module, loaded by its path.
#include "host/simulation/logging.h"
#include "host/simulation/simulation.h"

#include <gmock/gmock.h>

namespace rangeherd::host {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The 64-bit type carries over to products such as 9 * 1024 * mebibyte, which would not fit in 32
// bits.
constexpr u64 mebibyte = 1024 * 1024;

// Reports are kept for each entry, not for each peer: sources[3] is the passive one, although the
// second entry stands for eight peers.
constexpr const char* flaky_peers = R"({"tasks": [{"size": 8388608, "link_rank": 80, "sources": [
    {"kind": 1, "speed": 65536, "origin": true, "max_pipes": 2},
    {"kind": 200, "speed": [16384, 131072], "count": 8, "holds": 0.6, "fails": 0.2, "drops": 0.02},
    {"kind": 200, "speed": 131072, "corrupts": 0.5},
    {"kind": 200, "speed": 131072, "passive": true, "joins_at": 3}]}]})";

struct simulated_run : testing::Test {
    simulated_run() { configure_logging("OFF"); }

    // This member hides the free function of the same name, hence the qualified call.
    report run(const scenario& plan, const std::function<void(simulation&)>& after_step = {}) const {
        return host::run(plan, module.entries(), after_step);
    }

    // One mebibyte per second from one pipe.
    static scenario one_server(u64 size) {
        // The parser refuses a size of 0, so the text carries 1 until the real size is set below,
        // after its checks.
        scenario plan = parse_scenario(
            R"({"tasks": [{"size": 1, "sources": [{"kind": 1, "speed": 1048576, "origin": true, "max_pipes": 1}]}]})");
        plan.tasks[0].size = size;
        return plan;
    }

    // The test framework builds a new fixture for each test, so each has its own module_file, made
    // before the constructor's body turns logging off.
    module_file module{RANGEHERD_MODULE_PATH};
};

TEST_F(simulated_run, one_seed_gives_one_report_and_another_seed_another) {
    const auto report_of = [this](u64 seed) {
        scenario plan = parse_scenario(flaky_peers);
        plan.seed = seed;
        report outcome = run(plan);
        EXPECT_TRUE(outcome.is_success()) << to_json(outcome);
        // Processor time is measured and differs from run to run, so it is taken out before the
        // reports are compared.
        outcome.module_cpu_ms = 0;
        return to_json(outcome);
    };
    const std::string first = report_of(1);
    // The other seed runs in between, so the repeat of seed 1 also shows that an earlier run
    // leaves nothing behind that changes a later one.
    EXPECT_NE(report_of(2), first);
    EXPECT_EQ(report_of(1), first);
}

TEST_F(simulated_run, every_byte_is_accounted_for_in_a_reentrant_engine_too) {
    for (const bool reentrant : {false, true}) {
        scenario plan = parse_scenario(flaky_peers);
        plan.reentrant = reentrant;
        const report outcome = run(plan);
        ASSERT_TRUE(outcome.is_success()) << to_json(outcome);

        const task_report& task = outcome.tasks[0];
        source_report all;
        for (const source_report& each : task.sources) all += each;
        // The sum equals the size only if each byte was kept from one source and no byte was
        // counted twice.
        EXPECT_EQ(all.kept_bytes, plan.tasks[0].size);
        EXPECT_GT(task.sources[3].kept_bytes, 0U) << "the passive peer";
        EXPECT_GT(task.corrupt_blocks, 0U);
        // A block that fails its check is wasted whole. The product is taken in 64 bits, as both
        // factors may be narrower.
        EXPECT_GE(task.wasted_bytes, u64{task.corrupt_blocks} * plan.tasks[0].block_size);
    }
}

TEST_F(simulated_run, data_moves_at_the_speed_of_the_source_or_of_the_link) {
    constexpr double start_up = 2.5; // the module opens pipes at its first tick
    scenario plan = one_server(9 * 1024 * mebibyte);
    plan.tasks[0].sources[0].speed = {512 * mebibyte, 512 * mebibyte};
    // 9 GiB at 512 MiB per second take 18 s. Centre and tolerance are both half the start-up time,
    // so the result may lie from 18 to 20.5 s but not below the pure transfer time.
    EXPECT_NEAR(run(plan).tasks[0].seconds, 18 + start_up / 2, start_up / 2);

    // Now the link is the limit: two tasks of 9 GiB share 256 MiB per second, so both need 18432 /
    // 256 = 72 s.
    plan.link = 256 * mebibyte;
    plan.tasks[0].count = 2;
    const report shared = run(plan);
    EXPECT_TRUE(shared.is_success());
    for (const task_report& task : shared.tasks) EXPECT_NEAR(task.seconds, 72 + start_up / 2, start_up / 2);
}

TEST_F(simulated_run, a_task_whose_only_source_dies_ends_at_the_time_limit_with_its_tail_missing) {
    // At one mebibyte per second the file needs 64 s, but the source dies after 10.
    scenario plan = one_server(64 * mebibyte);
    plan.time_limit = 120;
    plan.tasks[0].sources[0].dies_at = 10;
    const report outcome = run(plan);

    const task_report& task = outcome.tasks[0];
    EXPECT_FALSE(outcome.is_success());
    EXPECT_EQ(task.seconds, 120);
    EXPECT_GT(task.sources[0].kept_bytes, 0U);
    // The single pipe fetches from the front without gaps, so what is missing must be one range,
    // from the number of bytes kept to the end.
    EXPECT_THAT(task.missing.ranges(), ElementsAre(range::between(task.sources[0].kept_bytes, 64 * mebibyte)));
    EXPECT_THAT(outcome.violations, IsEmpty());
}

// What every engine does: each duty on, and off to show the module's bare behaviour.
TEST_F(simulated_run, a_size_learnt_from_the_first_data_is_dispatched_so_that_the_pipes_share_the_file) {
    scenario plan = parse_scenario(
        R"({"tasks": [{"size": 67108864, "size_known": false, "sources": [{"kind": 1, "speed": 262144, "origin": true}]}]})");
    const task_report shared = run(plan).tasks[0];
    EXPECT_TRUE(shared.complete);
    // One pipe would need 67108864 / 262144 = 256 s. Ending after about 53 s takes almost five
    // times that speed, so several pipes must have worked on different parts.
    EXPECT_NEAR(shared.seconds, 53, 2);
    EXPECT_EQ(shared.wasted_bytes, 0U);

    plan.engine.dispatch_on_size = false;
    const task_report bare = run(plan).tasks[0];
    EXPECT_TRUE(bare.complete);
    EXPECT_GT(bare.seconds, 250) << "each pipe fetches the file from where it began";
    // More than three further copies of the file arrive and are thrown away.
    EXPECT_GT(bare.wasted_bytes, 3 * plan.tasks[0].size);
}

TEST_F(simulated_run, an_abandoned_source_is_offered_again_after_a_minute) {
    // The UDT budget abandons the first task's passive peers, every one of them.
    scenario plan = parse_scenario(R"({"time_limit": 600,
        "settings": {"env": {"enable_connection_optimization": 1, "user_global_udt_connection_limit": 1}}, "tasks": [
        {"size": 4194304, "type": 1, "sources": [{"kind": 300, "count": 4, "speed": 65536, "udt": true, "passive": true}]},
        {"size": 4194304, "type": 1, "sources": [{"kind": 300, "speed": 65536, "udt": true}]}]})");
    const report offered = run(plan);
    EXPECT_TRUE(offered.is_success()) << to_json(offered);
    // Four peers can be abandoned once each; a higher number shows that at least one was offered
    // again and given up again.
    EXPECT_GT(offered.tasks[0].sources[0].abandoned, 4U);

    plan.engine.offer_again = false;
    const report bare = run(plan);
    EXPECT_FALSE(bare.tasks[0].complete);
    // Without new offers each peer is abandoned once and stays so, which leaves this task
    // unfinished while the other still completes.
    EXPECT_EQ(bare.tasks[0].sources[0].abandoned, 4U);
    EXPECT_TRUE(bare.tasks[1].complete);
}

TEST_F(simulated_run, a_pipe_with_work_that_receives_nothing_for_a_minute_fails) {
    // The peer's last data comes just before 5 s.
    scenario plan = parse_scenario(R"({"tasks": [{"size": 67108864, "sources": [
        {"kind": 200, "speed": 65536, "stalls_at": 5}, {"kind": 1, "speed": 65536, "max_pipes": 1, "origin": true}]}]})");
    // A minute after the last data ends just before 65 s, so a run cut off at 64.5 s sees no
    // failure and one at 65.5 s sees one. The other source needs 1024 s for the file, so the task
    // is still running at each of these limits.
    const struct {
        bool time_out;
        double time_limit;
        u32 failures;
    } cases[] = {{true, 64.5, 0}, {true, 65.5, 1}, {false, 300, 0}};
    for (const auto& each : cases) {
        plan.engine.time_out = each.time_out;
        plan.time_limit = each.time_limit;
        const report outcome = run(plan);
        EXPECT_EQ(outcome.tasks[0].sources[0].failures, each.failures) << each.time_limit;
    }
}

TEST_F(simulated_run, a_pipe_whose_handshake_has_not_ended_after_a_minute_fails) {
    // The player waits for the range that the first source's pipe holds; its handshake begins at the first tick.
    scenario plan = parse_scenario(R"({"tasks": [{"size": 4194304, "progressive": true, "sources": [
        {"kind": 1, "speed": 65536, "max_pipes": 1, "hangs": 1},
        {"kind": 1, "speed": 262144, "max_pipes": 1, "joins_at": 10}]}]})");
    // The failure must fall between 61.5 and 62.5 s, a minute after a handshake begun about 2 s
    // into the run. Given time, the pipe fails twice and the task completes. With the duty off it
    // never does, although the second source could send the whole file in 4194304 / 262144 = 16 s.
    const struct {
        bool connect_time_out;
        double time_limit;
        u32 failures;
        bool complete;
    } cases[] = {{true, 61.5, 0, false}, {true, 62.5, 1, false}, {true, 600, 2, true}, {false, 600, 0, false}};
    for (const auto& each : cases) {
        plan.engine.connect_time_out = each.connect_time_out;
        plan.time_limit = each.time_limit;
        const task_report task = run(plan).tasks[0];
        EXPECT_EQ(task.sources[0].failures, each.failures) << each.time_limit;
        EXPECT_EQ(task.complete, each.complete) << each.time_limit;
    }
}

TEST_F(simulated_run, a_block_that_many_share_and_fails_is_corrected_by_one_source_at_a_time) {
    // A block larger than the file, and most peers spoil some of what they send.
    scenario plan = parse_scenario(R"({"seed": 2093151738, "time_limit": 1200, "tasks": [{
        "size": 695315, "start": 51.2, "type": 1, "block_size": 9728000, "progressive": true,
        "files": [8062, 649534, 7727, 29992], "file_order": [3, 2, 0, 1], "sources": [
        {"kind": 300, "count": 33, "speed": [3906, 7812], "corrupts": 0.47}, {"kind": 300, "speed": [781, 7812]}]}]})");
    // The block size exceeds the 695315 bytes of the file, so all of it is one block, and a single
    // spoilt piece makes the check fail for everything. The bounds below belong to this seed.
    const task_report corrected = run(plan).tasks[0];
    EXPECT_TRUE(corrected.complete);
    EXPECT_LT(corrected.seconds, 900);

    plan.engine.one_corrector = false;
    const task_report bare = run(plan).tasks[0];
    EXPECT_FALSE(bare.complete);
    EXPECT_GT(bare.corrupt_blocks, 10U) << "no failure can be pinned on one source";
}

// In COM, S_FALSE from DllCanUnloadNow says that objects of the module are still in use.
HRESULT RANGEHERD_CALL never_free() { return S_FALSE; }

TEST_F(simulated_run, a_module_that_cannot_be_unloaded_is_a_violation) {
    // Calls the free function directly, to pair the module's real class factory entry with the
    // false answer.
    const report outcome = host::run(one_server(mebibyte), {module.entries().get_class_object, never_free});
    EXPECT_THAT(outcome.violations, ElementsAre(HasSubstr("DllCanUnloadNow")));
}

// In a process of its own, because the module is of no use afterwards.
TEST_F(simulated_run, a_broken_invariant_ends_the_run_as_a_violation) {
    // Called after a step of the run, so the forbidden call meets a live task, and one that is not
    // of the BT kind.
    const auto misuse = [](simulation& running) {
        query<IVellControl2>(*running.downloads()[0].bridge())->SetBtFilePriority(0, nullptr);
    };
    const auto run_and_exit = [&] {
        const report outcome = run(one_server(mebibyte), misuse);
        // The death test matches its pattern against standard error, so the report has to go
        // there.
        std::cerr << to_json(outcome);
        // Leaves at once, without destructors or exit handlers that could call into the broken
        // module. Code 0 is given only if the run noticed the break and did not count as a
        // success.
        std::_Exit(outcome.module_is_broken && !outcome.is_success() ? 0 : 1);
    };
    // In this style the child process starts the test program anew instead of going on from a
    // fork, which matters once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_and_exit(), testing::ExitedWithCode(0),
                "broken invariant: SetBtFilePriority on another kind of task");
}

} // namespace
} // namespace rangeherd::host
