// What a cycle does besides dealing out ranges, and what it carries over to the next.
#include "tests/range_dispatch/server/server_task.h"
#include "tests/support/log_capture.h"

#include <random>

namespace rangeherd::test {
namespace {

using host::kinds::ftp;
using host::kinds::peer;
using testing::EndsWith;

TEST_F(server_strategy, peer_is_asked_to_keep_a_few_seconds_of_work_in_hand) {
    // The request grows with speed, but far less than in step: 30 gives 200 and 9000 gives 400.
    // With a base length of zero the peer is asked for 16384, not for nothing.
    server_task run(
        engine, {},
        {{.kind = peer}, {.kind = peer, .speed = 30}, {.kind = peer, .speed = 9000}, {.kind = peer, .speed = 10}});
    run.pipes[3]->base_length = 0;
    run.cycle();
    EXPECT_EQ(run.pipes[0]->min_expected_length, 100U);
    EXPECT_EQ(run.pipes[1]->min_expected_length, 200U);
    EXPECT_EQ(run.pipes[2]->min_expected_length, 400U);
    EXPECT_EQ(run.pipes[3]->min_expected_length, 16384U);
}

TEST_F(server_strategy, silent_server_pipe_is_reopened_unless_it_is_the_origins) {
    server_task run(engine, {}, {{}, {.kind = ftp}});
    host::resource& origin = run.task.add_resource(host::kinds::http);
    origin.origin = true;
    run.pipes.push_back(&run.frame.connect_pipe(origin));
    // The byte received at time zero starts the silence. Each digit below is one pipe's count of
    // opens, with the origin's last. The first pipe is reopened at 5000 but not at 4999; the ftp
    // pipe is left alone at 5000 and reopened at 10000.
    for (host::pipe* pipe : run.pipes) pipe->receive({0, 1});

    const auto opens_after = [&](u32 milliseconds) {
        engine.advance(milliseconds);
        run.cycle();
        return concat(run.pipes[0]->opens, run.pipes[1]->opens, run.pipes[2]->opens);
    };
    EXPECT_EQ(opens_after(4999), "111");
    EXPECT_EQ(opens_after(1), "211");
    EXPECT_EQ(opens_after(5000), "221");
}

TEST_F(server_strategy, silent_server_pipe_is_reopened_even_if_it_discards_data) {
    server_task run(engine, {}, {{}, {}});
    for (host::pipe* pipe : run.pipes) pipe->receive({0, 1});
    // At 5000 the first pipe has been silent for 2500 and the second for the full 5000, as
    // discarded data does not break the silence.
    engine.advance(2500);
    run.pipes[0]->receive({1, 1});
    run.pipes[1]->discard({1, 1});
    engine.advance(2500);
    run.cycle();
    EXPECT_EQ(concat(run.pipes[0]->opens, run.pipes[1]->opens), "12");
}

TEST_F(server_strategy, pipe_whose_work_stays_the_same_is_not_called) {
    server_task run(engine, {}, {{.work = "0-500"}, {.work = "500-1000"}});
    run.cycle();
    EXPECT_EQ(run.pipes[0]->changes + run.pipes[1]->changes, 0U);
}

// The host hears it again and again, and must take it as no news.
TEST_F(server_strategy, pipe_without_work_is_told_so_in_every_cycle) {
    // The second pipe holds 600-1000, of which nothing is needed, so each of the two cycles hands
    // it an empty list.
    server_task run(engine, {.needed = "0-500"}, {{.work = "0-500"}, {.holds = "600-1000"}});
    EXPECT_EQ(run.cycle(), "0-500 | -");
    EXPECT_EQ(run.cycle(), "0-500 | -");
    EXPECT_EQ(run.pipes[1]->changes, 2U);
    EXPECT_THAT(run.pipes[1]->last_change, testing::IsEmpty());
}

TEST_F(server_strategy, pipes_beyond_the_limits_are_served_in_the_next_cycle) {
    engine.settings.set("normal_dispatcher", "max_dispatch_server_pipe_count", i64{1});
    engine.settings.set("normal_dispatcher", "max_dispatch_p2p_pipe_count", i64{1});
    // Each limit admits one pipe of its kind, so the second server and the second peer go without
    // at first. In the next cycle those two share the former tail of 0-800, and the first peer
    // keeps 800-1000.
    server_task run(engine, {}, {{}, {}, {.kind = peer}, {.kind = peer}});
    EXPECT_EQ(run.cycle(), "0-800 | - | 800-1000 | -");
    EXPECT_EQ(run.cycle(), "0-400 | 400-600 | 800-1000 | 600-800");
}

TEST_F(server_strategy, peers_that_hold_nothing_needed_leave_their_places_when_no_placed_peer_can_be_given_anything) {
    // These thirty peers hold only 0-500 while 800-1000 is needed, so the last pipe gets work only
    // if one of them makes way.
    std::vector<pipe_state> pipes(30, {.kind = peer, .holds = "0-500"});
    pipes.push_back({.kind = peer});
    server_task run(engine, {.needed = "800-1000", .overlap = true}, pipes);
    EXPECT_THAT(run.cycle(), EndsWith("| 800-1000"));
}

// A pipe that holds nothing needed takes its place all the same while others beside it can be served.
TEST_F(server_strategy, lists_take_the_pipes_in_order_while_a_listed_peer_can_be_given_something) {
    // In the first row pipe 0 has 500 in hand and uses up neither place. Pipe 1 takes one, though
    // all that it holds is dealt to pipe 0, so pipe 2 is served and pipe 3 is not. In the second
    // row the server begins at the first needed byte, 1 MiB, and not at the priority range at 10
    // MiB.
    const struct {
        const char* name;
        u32 places;
        task_state task;
        std::vector<pipe_state> pipes;
        const char* dealt;
    } cases[] = {
        {"a peer that holds only what is taken keeps its place",
         2,
         {},
         {{.kind = peer, .work = "0-500"}, {.kind = peer, .holds = "0-500"}, {.kind = peer}, {.kind = peer}},
         "0-500 | - | 800-1000 | -"},
        {"a listed peer that holds nothing needed keeps the priority ranges from the server",
         30,
         {.size = 30 * MiB, .needed = "1048576-31457280", .priority = "10485760-11534336"},
         {{}, {.kind = peer, .holds = "0-1000"}},
         "1048576-31457280 | -"},
        {"a placed peer that runs dry is topped up before the one behind it makes way",
         2,
         {},
         {{.kind = peer, .work = "0-50"}, {.kind = peer, .holds = "0-50"}, {.kind = peer}},
         "0-50 900-1000 | - | -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.settings.set("normal_dispatcher", "max_dispatch_p2p_pipe_count", i64{c.places});
        server_task run(engine, c.task, c.pipes);
        EXPECT_EQ(run.cycle(), c.dealt);
    }
}

// Who holds what is read off the map; the host is asked about repairs only by the error stages, for listed pipes.
// Only a crowded cycle looks ahead at what the placed peers could be given.
TEST_F(server_strategy, making_the_lists_of_a_crowded_cycle_asks_the_host_nothing_and_logs_no_more) {
    // The indexes in asked follow the order of the questions. With three places, pipe 0 takes the
    // repair and pipes 1 and 2 are asked twice over; pipe 2 holds only 195-200 of the bad block
    // and gets nothing.
    const struct {
        const char* name;
        u32 places;
        bool overlap;
        const char* dealt;
        std::vector<std::size_t> asked;  // about repairs, in the whole cycle
        std::size_t reads_while_listing; // of the minimum expected lengths
    } cases[] = {
        {"crowded", 1, false, "100-200 | - | -", {0}, 0},
        {"crowded, with overlap: the placed peer's length, for what it could overlap",
         1,
         true,
         "100-200 | - | -",
         {0},
         1},
        {"not crowded, with overlap", 3, true, "100-200 | 100-200 | -", {0, 1, 2, 1, 2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.settings.set("normal_dispatcher", "max_dispatch_p2p_pipe_count", i64{c.places});
        server_task run(engine, {.needed = "0-1000", .errors = "100-200", .block_size = 100, .overlap = c.overlap},
                        {{.kind = peer}, {.kind = peer, .holds = "100-200"}, {.kind = peer, .holds = "195-200"}});
        const log_capture log;
        std::vector<const host::pipe*> asked;
        std::vector<std::size_t> asks; // as log lines written before each
        // Permission is given to everyone, so the hook decides nothing and only records who was
        // asked and how many log lines stood by then. That count serves as a clock that places a
        // call before, inside or after the listing.
        run.task.can_correct = [&](range, const host::pipe& pipe) {
            asked.push_back(&pipe);
            asks.push_back(log.lines.size());
            return true;
        };
        std::vector<std::size_t> reads;
        for (host::pipe* pipe : run.pipes)
            pipe->on_min_expected_length_read = [&](host::pipe&) { reads.push_back(log.lines.size()); };
        EXPECT_EQ(run.cycle(), c.dealt);
        std::vector<const host::pipe*> expected_asked;
        for (const std::size_t i : c.asked) expected_asked.push_back(run.pipes[i]);
        EXPECT_EQ(asked, expected_asked);

        const auto has = [](std::string_view text) {
            return [text](const log_capture::line& line) { return line.text.find(text) != std::string::npos; };
        };
        const auto first = std::find_if(log.lines.begin(), log.lines.end(), has("enter cacl_need_dispatch_pipes"));
        const auto last = std::find_if(first, log.lines.end(), has("exit cacl_need_dispatch_pipes"));
        // If the first message is missing, the second search starts at the end and finds nothing,
        // so this one check covers both and keeps std::next below within bounds.
        ASSERT_NE(last, log.lines.end());
        for (auto line = std::next(first); line != last; ++line) EXPECT_THAT(line->text, testing::HasSubstr("pipe"));
        EXPECT_FALSE(log.contains("could be given nothing"));
        // A call made inside sees the opening line already written and the closing one not yet:
        // with these at index 10 and 14, counts from 11 to 14 lie inside.
        const auto listing = [&](std::size_t written) {
            return written > std::size_t(first - log.lines.begin()) && written <= std::size_t(last - log.lines.begin());
        };
        EXPECT_EQ(std::count_if(asks.begin(), asks.end(), listing), 0);
        EXPECT_EQ(std::count_if(reads.begin(), reads.end(), listing), c.reads_while_listing);
    }
}

// A peer that holds a bad block whole keeps its place for it; in a starved task only if the host lets it correct it.
TEST_F(server_strategy, a_starved_task_takes_the_place_of_a_peer_barred_from_a_repair_for_one_that_may_make_it) {
    engine.settings.set("normal_dispatcher", "max_dispatch_p2p_pipe_count", i64{1});
    // There is one place, and pipe 0 stands first in line for it. Just below starved_after it
    // keeps the place although it is barred, and nobody gets work; at starved_after itself the
    // task counts as starved and pipe 1 takes over.
    const struct {
        const char* name;
        u32 without_data;
        bool may_correct;
        const char* dealt;
    } cases[] = {
        {"healthy", starvation_clock::starved_after - 1, false, "- | -"},
        {"starved", starvation_clock::starved_after, false, "- | 100-200"},
        {"starved, and the placed peer may correct", starvation_clock::starved_after, true, "100-200 | -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_task run(engine, {.needed = "100-200", .errors = "100-200", .block_size = 100},
                        {{.kind = peer, .holds = "100-200"}, {.kind = peer}});
        run.frame.time_without_data = c.without_data;
        run.task.can_correct = [&](range, const host::pipe& pipe) { return c.may_correct || &pipe == run.pipes[1]; };
        EXPECT_EQ(run.cycle(), c.dealt);
    }
}

TEST_F(server_strategy, places_for_peers_go_in_the_order_of_the_pipes_to_those_that_could_be_given_work) {
    engine.settings.set("normal_dispatcher", "max_dispatch_p2p_pipe_count", i64{1});
    // The five bytes 195-200 earn a place when they are the rest of a 100-byte block or a priority
    // range. In the last row they are neither, so their holder is passed over and the next peer
    // gets 800-1000.
    const struct {
        const char* name;
        task_state task;
        std::vector<pipe_state> pipes;
        const char* dealt;
    } cases[] = {
        {"an idle peer before one that runs dry",
         {},
         {{.kind = peer}, {.kind = peer, .work = "0-50"}},
         "800-1000 | 0-50"},
        {"one that runs dry before an idle peer",
         {},
         {{.kind = peer, .work = "0-50"}, {.kind = peer}},
         "0-50 900-1000 | -"},
        {"a piece shorter than a division, from the rest of a block",
         {.needed = "195-1000", .block_size = 100},
         {{.kind = peer, .holds = "195-200"}, {.kind = peer}},
         "195-200 | -"},
        {"a piece shorter than a division, from a priority range",
         {.needed = "195-1000", .priority = "195-200"},
         {{.kind = peer, .holds = "195-200"}, {.kind = peer}},
         "195-200 | -"},
        {"a piece shorter than a division, from the rarest ranges",
         {.size = 512 * KiB, .needed = "131067-524288"},
         {{.kind = peer, .holds = "0-131072"},
          {.kind = peer, .holds = "131072-524288"},
          {.kind = peer, .holds = "131072-393216"}},
         "131067-131072 | - | -"},
        {"a whole short block to overlap",
         {.needed = "100-105 200-1000", .overlap = true},
         {{.kind = peer, .holds = "100-105"}, {.kind = peer, .work = "100-105"}, {.kind = peer}},
         "100-105 | 100-105 | -"},
        {"nothing but a splinter",
         {.needed = "195-1000"},
         {{.kind = peer, .holds = "195-200"}, {.kind = peer}},
         "- | 800-1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_task run(engine, c.task, c.pipes);
        EXPECT_EQ(run.cycle(), c.dealt);
    }
}

TEST_F(server_strategy, peers_that_hold_only_splinters_leave_their_places_to_one_that_holds_a_piece) {
    std::vector<pipe_state> pipes(30, {.kind = peer, .holds = "0-5 500000-500005"});
    pipes.push_back({.kind = peer});
    server_task run(engine, {.size = 1000000, .overlap = true}, pipes);
    // Which piece the last peer gets is left open; it must only not go empty.
    EXPECT_THAT(run.cycle(), testing::Not(EndsWith("| -")));
}

TEST_F(server_strategy, pipe_that_is_forced_to_the_full_range_gets_it_beside_the_others) {
    server_task run(engine, {.needed = "500-1000"}, {{}, {}});
    // The forced pipe gets the file from 0 although only 500-1000 is needed. Its range does not
    // count as taken, so pipe 1 is still given all that is needed.
    run.pipes[0]->forces_full_range = true;
    EXPECT_EQ(run.cycle(), "0-1000 | 500-1000");
}

TEST_F(server_strategy, one_pipe_without_range_support_starts_when_no_ranged_pipe_can_download) {
    server_task run(engine, {}, {{}, {}, {}});
    run.pipes[1]->supports_ranges = run.pipes[2]->supports_ranges = false;
    EXPECT_EQ(run.cycle(), "0-1000 | - | -");
    run.pipes[0]->fail();
    EXPECT_EQ(run.cycle(), "- | 0-1000 | -");
    EXPECT_EQ(run.cycle(), "- | 0-1000 | -");
    // There is one call in three cycles: pipe 1 hears nothing while the ranged pipe works, and
    // nothing again once it has its range.
    EXPECT_EQ(run.pipes[1]->changes, 1U);
}

TEST_F(server_strategy, repair_whose_resource_is_gone_is_begun_anew_even_without_overlap) {
    server_task run(engine, {.needed = "100-200", .errors = "100-200", .repaired = "100-150"}, {{}, {}});
    // With pipe 0 gone, pipe 1 gets the bad range from its start at 100, not just the part from
    // 150 on.
    run.pipes[0]->fail();
    EXPECT_EQ(run.cycle(), "- | 100-200");
}

TEST_F(server_strategy, host_decides_who_may_repair_and_is_asked_about_the_range_as_it_listed_it) {
    server_task run(engine, {.needed = "", .errors = "900-1100", .overlap = true}, {{}, {}});
    // The listed range runs 100 past the end of the file. The host must be shown it unclipped,
    // with a length of 200, or it refuses; the work dealt is clipped to 900-1000.
    run.task.can_correct = [&](range asked, const host::pipe& pipe) {
        return asked == range{900, 200} && &pipe == run.pipes[1];
    };
    EXPECT_EQ(run.cycle(), "- | 900-1000");
}

TEST_F(server_strategy, rarest_ranges_go_first_and_are_worked_out_once_in_a_period) {
    // At first pipe 0 alone holds 0-262144, which makes that the rarest part, and a piece of 200
    // off its tail starts at 261944.
    server_task run(engine, {.size = 512 * KiB},
                    {{.kind = peer},
                     {.kind = peer, .holds = "262144-524288", .work = "300000-301000"},
                     {.kind = peer, .holds = "393216-524288", .work = "400000-401000"}});
    const auto next_piece_after = [&](u32 milliseconds) {
        engine.advance(milliseconds);
        run.pipes[0]->assigned.clear();
        run.cycle();
        return text_of(run.pipes[0]->assigned);
    };
    EXPECT_EQ(next_piece_after(0), "261944-262144");

    // From here pipe 0 alone holds 393216-524288. The old ranking still rules after 30000 ms and
    // gives way one millisecond later, when the piece comes off the new tail.
    run.pipes[1]->source.holds = ranges("0-393216");
    run.pipes[2]->source.holds = ranges("0-131072");
    // The former work at 400000 lies outside what this peer now holds, so it is replaced by a
    // range inside it.
    run.pipes[2]->assigned = ranges("0-1000");
    EXPECT_EQ(next_piece_after(30000), "261944-262144");
    EXPECT_EQ(next_piece_after(1), "524088-524288");
}

TEST_F(server_strategy, host_may_remove_pipes_from_inside_the_cycle) {
    server_task run(engine, {}, {{}, {}, {}, {}});
    engine.advance(5000);
    // An empty receipt breaks the silence of these three, so only pipe 0 has been silent long
    // enough to be closed and reopened. Its handler removes it at that moment; the handler of pipe
    // 1 removes pipe 2 while ranges are being handed out.
    for (const std::size_t index : {1U, 2U, 3U}) run.pipes[index]->receive({0, 0});
    const auto remove = [&](std::size_t index) {
        return [&run, index](host::pipe&) { run.frame.wrappers.remove_resource(&run.pipes[index]->source); };
    };
    run.pipes[0]->on_close = remove(0);
    run.pipes[1]->on_change_ranges = remove(2);
    run.cycle();
    EXPECT_EQ(run.pipes[0]->changes + run.pipes[2]->changes, 0U);
    // The cycle has to go on past both removals and still reach the last pipe.
    EXPECT_FALSE(run.pipes[3]->assigned.empty());
}

// The engine reports a range outside the file or the source as a violation, and a broken invariant throws.
TEST_F(server_strategy, survives_any_ranges_that_the_host_lists) {
    // The seed fixes the choices that follow, and the trace names it, so a failing round can be
    // repeated.
    for (u32 seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(concat("seed ", seed));
        std::mt19937 random(seed);
        const auto below = [&](u32 bound) { return static_cast<u32>(random() % bound); };
        const auto any_ranges = [&] {
            std::string text;
            for (u32 left = below(4); left > 0; --left) {
                // Positions reach 1150 in a file of 1000, and lengths go from 0 to 315, so ranges
                // may be empty, overlap, stand out of order or lie beyond the end.
                const u32 pos = below(24) * 50;
                text += concat(pos, "-", below(6) == 0 ? "end" : concat(pos + below(8) * 45), " ");
            }
            return text;
        };

        std::vector<pipe_state> pipes(1 + below(6));
        for (pipe_state& pipe : pipes) {
            const bool is_peer = below(2) == 0;
            pipe = {.kind = is_peer ? peer : ftp, .work = any_ranges(), .at = below(24) * 50, .speed = below(3) * 100};
        }
        server_task run(engine, {1000, any_ranges(), any_ranges(), "", any_ranges(), "", 100, below(2) == 0}, pipes);
        run.task.type = below(2) == 0 ? ORDINARY_TASK : BT_TASK; // nobody clips a torrent's ranges beforehand
        run.cycle();
        ASSERT_THAT(engine.violations, testing::IsEmpty());
    }
}

} // namespace
} // namespace rangeherd::test
