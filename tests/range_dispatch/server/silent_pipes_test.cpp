// Pipes that hold work and deliver nothing keep it while the engine may still time them out; the cycle after deals
// their work anew. Work that they keep beyond that goes to an idle pipe.
#include "tests/range_dispatch/server/server_task.h"

namespace rangeherd::test {
namespace {

// Peers, unlike servers, are never reopened for their silence.
const pipe_state idle_peer{.kind = host::kinds::peer};

pipe_state peer_on(const char* work) { return {.kind = host::kinds::peer, .work = work}; }

// The 60 seconds pass in one step with no cycle in between, so the second cycle is the first to
// see the silence.
TEST_F(server_strategy, work_stays_with_a_pipe_through_the_engines_time_out) {
    const struct {
        const char* name;
        task_state task;
        std::vector<pipe_state> pipes;
    } cases[] = {
        {"too short to divide", {.needed = "0-15"}, {peer_on("0-15"), {.kind = host::kinds::cdn}}},
        {"too long to overlap", {.overlap = true}, {peer_on("0-1000"), idle_peer}},
        {"as far as another source holds it", {}, {peer_on("0-1000"), {.kind = host::kinds::peer, .holds = "0-300"}}},
        {"a repair", {.needed = "100-200", .errors = "100-200"}, {peer_on("100-200"), idle_peer}},
        {"a file of unknown size", {.size = 0}, {peer_on("0-end"), idle_peer}},
        {"the last block of the one server",
         {.needed = "0-15"},
         {{.origin = true, .work = "0-15"}, {.same_source = true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_task run(engine, c.task, c.pipes);
        const std::string before = run.cycle();
        // Already the first cycle must leave the second pipe idle. For 0-15 the reason is length:
        // 15 bytes do not make two pieces of 10, the shortest that the fixture allows.
        EXPECT_EQ(before, concat(c.pipes[0].work, " | -"));
        engine.advance(60000);
        EXPECT_EQ(run.cycle(), before);
    }
}

TEST_F(server_strategy, work_that_silent_pipes_keep_past_the_engines_time_out_goes_to_an_idle_pipe) {
    const struct {
        const char* name;
        task_state task;
        std::vector<pipe_state> pipes;
        // Each pipe's work after 90 seconds. The source that holds 0-300 gets just that, and
        // 300-1000 stays with the silent pipe.
        const char* work;
    } cases[] = {
        {"too short to divide", {.needed = "0-15"}, {peer_on("0-15"), {.kind = host::kinds::cdn}}, "- | 0-15"},
        {"as far as the source holds it",
         {},
         {peer_on("0-1000"), {.kind = host::kinds::peer, .holds = "0-300"}},
         "300-1000 | 0-300"},
        {"a repair", {.needed = "100-200", .errors = "100-200"}, {peer_on("100-200"), idle_peer}, "- | 100-200"},
        {"a file of unknown size", {.size = 0}, {peer_on("0-end"), idle_peer}, "- | 0-end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_task run(engine, c.task, c.pipes);
        run.cycle();
        // The cycle at 89999 ms must still find the work where it was and the one at 90000 must
        // move it, so the two together fix the limit to the millisecond. The earlier cycle brings
        // no bytes and so does not break the silence.
        engine.advance(89999);
        EXPECT_EQ(run.cycle(), concat(c.pipes[0].work, " | -"));
        engine.advance(1);
        EXPECT_EQ(run.cycle(), c.work);
    }
}

} // namespace
} // namespace rangeherd::test
