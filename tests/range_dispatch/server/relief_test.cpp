// Pipes that hold work and deliver nothing.
#include "tests/range_dispatch/server/server_task.h"

namespace rangeherd::test {
namespace {

// Peers, unlike servers, are never reopened for their silence.
const pipe_state idle_peer{.kind = host::kinds::peer};

pipe_state peer_on(const char* work) { return {.kind = host::kinds::peer, .work = work}; }

class server_relief : public server_strategy {
protected:
    // Moves the simulated clock, then runs one cycle, so successive calls add up: 29999 and then 1
    // put the second cycle at 30000 ms. With 0 it only runs a cycle at the present time.
    std::string work_after(server_task& run, u32 milliseconds) {
        engine.advance(milliseconds);
        return run.cycle();
    }
};

TEST_F(server_relief, work_moves_to_an_idle_pipe_after_thirty_silent_seconds) {
    const struct {
        const char* name;
        task_state task;
        std::vector<pipe_state> pipes;
        // The work of every pipe once the time is up. Where the idle source holds just 0-300 of
        // the block 0-1000, that part alone moves and the silent pipe keeps 300-1000.
        const char* work;
    } cases[] = {
        {"too short to divide", {.needed = "0-15"}, {peer_on("0-15"), {.kind = host::kinds::cdn}}, "- | 0-15"},
        {"too long to overlap", {.overlap = true}, {peer_on("0-1000"), idle_peer}, "- | 0-1000"},
        {"as far as the source holds it",
         {},
         {peer_on("0-1000"), {.kind = host::kinds::peer, .holds = "0-300"}},
         "300-1000 | 0-300"},
        {"a repair", {.needed = "100-200", .errors = "100-200"}, {peer_on("100-200"), idle_peer}, "- | 100-200"},
        {"a file of unknown size", {.size = 0}, {peer_on("0-end"), idle_peer}, "- | 0-end"},
        {"the last block of the one server, whose origin pipes are never reopened",
         {.needed = "0-15"},
         {{.origin = true, .work = "0-15"}, {.same_source = true}},
         "- | 0-15"},
    };
    for (const auto& c : cases) {
        // The constructor ends its measuring with an empty receive on each pipe, so the silence
        // counts from there and not from the start of the samples.
        server_task run(engine, c.task, c.pipes);
        const std::string before = run.cycle();
        EXPECT_EQ(work_after(run, 29999), before) << c.name;
        EXPECT_EQ(work_after(run, 1), c.work) << c.name;
    }
}

// Only work that nothing but silent pipes hold is stuck. A pipe that trickles on a repair keeps it, and so does a
// silent pipe beside it, in either order of the two.
TEST_F(server_relief, a_repair_that_a_pipe_still_works_on_is_left_to_it) {
    const task_state bad{.needed = "100-200", .errors = "100-200"};
    const pipe_state on_repair{.kind = host::kinds::cdn, .work = "100-200"};
    const pipe_state beside{.kind = host::kinds::cdn, .same_source = true, .work = "100-200"};
    for (const std::size_t working : {0U, 1U}) {
        server_task run(engine, bad, {on_repair, beside, idle_peer});
        run.cycle();
        // Four steps of 10 seconds bring bytes 100 to 103 to one pipe, whose work shrinks to
        // 104-200. The other has by then been silent for 40 seconds and is still expected to keep
        // 100-200.
        for (u64 pos = 100; pos < 104; ++pos) {
            work_after(run, 10000);
            run.pipes[working]->receive({pos, 1});
        }
        EXPECT_EQ(work_after(run, 0), working == 0 ? "104-200 | 100-200 | -" : "100-200 | 104-200 | -") << working;
    }
}

// Each pipe of the one server takes its own block, so a silent one holds nothing that another is at work on.
TEST_F(server_relief, of_the_one_servers_pipes_only_the_silent_ones_block_moves) {
    const pipe_state silent{.origin = true, .work = "0-15"};
    const pipe_state working{.same_source = true, .work = "500-515"};
    const pipe_state idle{.same_source = true};
    server_task run(engine, {.needed = "0-15 500-515"}, {silent, working, idle});
    EXPECT_EQ(run.cycle(), "0-15 | 500-515 | -");
    // After three steps the working pipe has 500, 501 and 502 and goes on with 503-515, while the
    // first has been silent for exactly 30 seconds, so its block goes to the third.
    for (u64 pos = 500; pos < 503; ++pos) {
        work_after(run, 10000);
        run.pipes[1]->receive({pos, 1});
    }
    EXPECT_EQ(work_after(run, 0), "- | 503-515 | 0-15");
}

TEST_F(server_relief, one_byte_renews_a_pipes_time) {
    server_task run(engine, {}, {peer_on("0-1000"), idle_peer});
    run.cycle();
    work_after(run, 29000);
    run.pipes[0]->receive({0, 1});
    // It is 31 seconds since the first cycle but 2 since the byte arrived, so the work stays and
    // merely starts at 1.
    EXPECT_EQ(work_after(run, 2000), "1-1000 | -");
    EXPECT_EQ(work_after(run, 29000), "1-1000 | -");
}

TEST_F(server_relief, silent_pipes_do_not_pass_the_work_between_them_while_another_is_untried) {
    engine.settings.set("normal_dispatcher", "max_dispatch_p2p_pipe_count", i64{1});
    server_task run(engine, {}, {peer_on("0-1000"), idle_peer, idle_peer});
    run.cycle();
    EXPECT_EQ(work_after(run, 30000), "- | 0-1000 | -");
    // The first pipe is idle again as well, but the third has had no work yet and comes first.
    EXPECT_EQ(work_after(run, 30000), "- | - | 0-1000");
    EXPECT_EQ(work_after(run, 30000), "- | - | 0-1000");
    EXPECT_EQ(work_after(run, 30000), "0-1000 | - | -");
}

} // namespace
} // namespace rangeherd::test
