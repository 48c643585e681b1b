// Pipes that hold work and deliver nothing keep it: the engine times them out, and the cycle after deals it anew.
#include "tests/range_dispatch/server/server_task.h"

namespace rangeherd::test {
namespace {

// Peers, unlike servers, are never reopened for their silence.
const pipe_state idle_peer{.kind = host::kinds::peer};

pipe_state peer_on(const char* work) { return {.kind = host::kinds::peer, .work = work}; }

TEST_F(server_strategy, work_stays_with_a_pipe_however_long_it_is_silent) {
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
        EXPECT_EQ(before, concat(c.pipes[0].work, " | -"));
        engine.advance(60000);
        EXPECT_EQ(run.cycle(), before);
    }
}

} // namespace
} // namespace rangeherd::test
