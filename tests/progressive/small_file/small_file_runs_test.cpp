// Whole downloads of small files on the simulated network.
#include "host/simulation/simulation.h"
#include "tests/support/log_capture.h"
#include "tests/support/plugin_test.h"

namespace rangeherd::test {
namespace {

host::report run_small(u64 size, std::string_view sources, bool reentrant = false) {
    // The sources are pasted between the brackets as they stand, so they have to be JSON objects
    // with commas between them.
    host::scenario plan = host::parse_scenario(concat(R"({"time_limit": 600, "tasks": [{"link_rank": 10, "size": )",
                                                      size, R"(, "sources": [)", sources, "]}]}"));
    plan.reentrant = reentrant;
    return host::run(plan, linked_module);
}

TEST(small_file_runs, task_completes_as_long_as_one_source_delivers) {
    // In the third row 9 MiB at 400000 bytes a second would take about 23.6 s, so the server dies
    // at 18 with more than 2 MB to go. The idled peer is then the sole source left, and the task
    // ends well only if that peer is resumed.
    const struct {
        const char* what;
        u64 size;
        const char* sources;
    } rows[] = {
        {"one byte", 1, R"({"kind": 1, "speed": 65536}, {"kind": 200, "speed": 65536})"},
        {"no range support", 300000, R"({"kind": 1, "speed": 16384, "ranges": false, "drops": 0.05})"},
        {"the server dies after the slow peer was idled", 9 * MiB,
         R"({"kind": 1, "speed": 400000, "max_pipes": 1, "dies_at": 18}, {"kind": 200, "speed": 16384})"},
        {"passive peers stand before the useful one", MiB,
         R"({"kind": 1, "speed": 65536, "max_pipes": 1, "dies_at": 4},
            {"kind": 200, "speed": 16384, "passive": true, "fails": 1, "joins_at": 1, "count": 4},
            {"kind": 200, "speed": 65536, "joins_at": 1})"},
        {"a silent peer holds the last block against an unmeasured server", 20000,
         R"({"kind": 200, "speed": 8192, "stalls_at": 0}, {"kind": 1, "speed": 16384, "joins_at": 3})"},
        {"a silent server takes the block again after every time-out", 20000,
         R"({"kind": 1, "speed": 8192, "stalls_at": 4, "origin": true}, {"kind": 300, "speed": 2048, "stalls_at": 0},
            {"kind": 1, "speed": 16384})"},
        {"silent pipes crowd the last block against a peer", 20000,
         R"({"kind": 100, "speed": 8192, "stalls_at": 0, "count": 6}, {"kind": 200, "speed": 16384, "joins_at": 12})"},
    };
    for (const auto& row : rows) {
        // Rows run in both modes, since an outcome in one says nothing about the other.
        for (const bool reentrant : {false, true}) {
            const host::report outcome = run_small(row.size, row.sources, reentrant);
            EXPECT_TRUE(outcome.is_success()) << row.what << host::to_json(outcome);
        }
    }
}

TEST(small_file_runs, bad_block_moves_the_task_to_the_server_strategy) {
    const log_capture log;
    const host::report outcome =
        run_small(MiB, R"({"kind": 1, "speed": 65536, "max_pipes": 1}, {"kind": 200, "speed": 131072, "corrupts": 1})");
    EXPECT_TRUE(outcome.is_success()) << host::to_json(outcome);

    std::vector<std::string> in_charge;
    // Reduces the log to the changes of strategy: a name is added when it differs from the last
    // one, so a run of lines from one dispatcher gives one entry.
    for (const auto& line : log.lines) {
        for (const char* name : {"small_file_dispatcher_v2", "normal_dispatcher_imp2"}) {
            if (line.logger.ends_with(name) && (in_charge.empty() || in_charge.back() != name))
                in_charge.emplace_back(name);
        }
    }
    // Keeps the first change and drops later ones. If one dispatcher had logged throughout, the
    // second entry would be an empty string and the match would fail.
    in_charge.resize(2);
    EXPECT_THAT(in_charge, testing::ElementsAre("small_file_dispatcher_v2", "normal_dispatcher_imp2"));
}

} // namespace
} // namespace rangeherd::test
