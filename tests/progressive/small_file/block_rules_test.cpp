// One dispatch cycle for each row: what the task needs and the pipes hold, and what the pipes are told.
#include "dispatcher/progressive/small_file/range_part.h"
#include "tests/progressive/small_file/small_task.h"
#include "tests/support/invariants.h"
#include "tests/support/log_capture.h"

namespace rangeherd::test {
namespace {

using host::kinds::accelerated_cdn;
using host::kinds::peer;

// Lengths and positions are in KiB, speeds in KiB/s.
struct situation {
    const char* what;
    const char* needed;
    std::vector<pipe_setup> pipes;
    // One entry for each pipe, in the order of `pipes`, with " | " between them; "." stands for a
    // pipe that is told nothing.
    const char* orders; // "0-0" is the stop range
    u64 size = 0;       // 0: the file ends with the last needed range
};

struct small_file_blocks : small_file_test {
    void check(const std::vector<situation>& situations) {
        for (const situation& row : situations) {
            const std::vector<range> needed = kib(row.needed);
            // Without a size the last needed range supplies it, so `needed` must not be empty
            // then.
            small_task small(engine, row.size != 0 ? row.size : needed.back().end() / KiB, row.pipes);
            // Set after the pipes got their work, so that a row can have a pipe hold what is no
            // longer needed, such as 0-100 when 100-200 is left.
            small.task.needed = needed;
            small.dispatch();
            EXPECT_EQ(small.orders(), row.orders) << row.what;
        }
    }
};

// clang-format off
TEST_F(small_file_blocks, long_block_is_cut_for_a_server) {
    // With both speeds known, the holder keeps its share of the block plus what it reads in 200
    // ms: 400 * 300 / 400 = 300, plus 60, gives 360. For 240 KiB that is 180 + 60 = 240, the whole
    // block, so no cut is made. Experience 1 against 40000 puts the cut at 34816 / 40001, which is
    // byte 0; the holder would keep nothing, so both read the block.
    check({
        {"by speed, plus the head start", "0-400", {{.has = "0-400", .speed = 300}, {.speed = 100}}, "0-360 | 360-400"},
        {"not when that leaves no tail", "0-240", {{.has = "0-240", .speed = 300}, {.speed = 100}}, "0-240 | 0-0"},
        {"by experience, without head start", "0-400",
         {{.has = "0-400", .experience = 300}, {.experience = 100}}, "0-300 | 300-400"},
        {"in half without figures", "0-400", {{.has = "0-400"}, {}}, "0-200 | 200-400"},
        {"in half with the newcomer's experience only", "0-400", {{.has = "0-400"}, {.experience = 100}},
         "0-200 | 200-400"},
        {"in half when the holder is still connecting", "0-400",
         {{.has = "0-400", .experience = 300, .connected = false}, {.speed = 100, .experience = 100}},
         "0-200 | 200-400"},
        {"by the experience of a holder still connecting", "0-400",
         {{.has = "0-400", .experience = 300, .connected = false}, {.experience = 100}}, "0-300 | 300-400"},
        {"at the very start: the newcomer shares the block", "0-34",
         {{.has = "0-34", .experience = 1}, {.experience = 40000}}, "0-34 | 0-34"},
        {"a peer loses the tail and keeps its other ranges", "0-400 500-510",
         {{.kind = peer, .has = "0-400 500-510", .speed = 300}, {.speed = 100}}, "0-200 500-510 | 200-400"},
        {"just long enough", "0-34", {{.has = "0-34"}, {}}, "0-17 | 17-34"},
    });
}

// A block of up to 32 KiB is not cut, so a second pipe can only read the same bytes again. It may
// do so when it beats the holder even with 50 ms added for its start, or when under 5 % of the
// file is left.
TEST_F(small_file_blocks, short_block_is_shared_only_with_a_server_that_gains) {
    // At 50 KiB/s 20 KiB take 400 ms, at 200 they take 100 + 50, so the newcomer gains. Speed 0 is
    // a measured figure and loses even to 1 KiB/s, whereas a holder without a figure keeps the
    // block.
    check({
        {"unmeasured newcomer", "0-32", {{.has = "0-32", .speed = 50}, {}}, "0-32 | 0-0"},
        {"the stop range waits for the connection", "0-32", {{.has = "0-32"}, {.connected = false}}, "0-32 | ."},
        {"anyone when under 5 % is left", "0-20", {{.has = "0-20", .speed = 50}, {}}, "0-20 | 0-20", 401},
        {"not at 5 %", "0-20", {{.has = "0-20", .speed = 50}, {}}, "0-20 | 0-0", 400},
        {"the fastest holder races on, a slower one is stopped, a peer stays", "0-20",
         {{.has = "0-20", .speed = 50}, {.has = "0-20", .speed = 10},
          {.kind = peer, .has = "0-20", .speed = 5, .wants = 1}, {.speed = 200}}, "0-20 | 0-0 | 0-20 | 0-20"},
        {"a holder still connecting is stopped, though its source is the fastest", "0-20",
         {{.has = "0-20", .speed = 50}, {.has = "0-20", .connected = false, .sibling = true}, {.speed = 200}},
         "0-20 | . | 0-20"},
        {"equal times: 100 + 50 ms against 150", "0-30", {{.has = "0-30", .speed = 200}, {.speed = 300}}, "0-30 | 0-0"},
        {"a millisecond sooner", "0-30", {{.has = "0-30", .speed = 200}, {.speed = 301}}, "0-30 | 0-30"},
        {"unmeasured holder", "0-20", {{.has = "0-20"}, {.speed = 200}}, "0-20 | 0-0"},
        {"stalled holder", "0-20", {{.has = "0-20", .speed = 0}, {.speed = 1}}, "0-20 | 0-20"},
    });
}

// A free server weighs a busy block by its length per holder and a blank one by twice its length,
// and takes the greatest. The fastest server chooses first and so gets the longest of the blank
// blocks.
TEST_F(small_file_blocks, servers_choose_by_speed_and_blocks_go_by_share) {
    // The blank 300-400 weighs 200, as much as 0-200 with one holder, and wins by standing later;
    // a busy block of 202 wins and is cut at 101. With two holders 0-300 weighs 150, so 400-600
    // with one is cut instead.
    check({
        {"the fastest chooses first, the unmeasured last", "0-100 110-200 210-290",
         {{}, {.speed = 10}, {.speed = 20}}, "210-290 | 110-200 | 0-100"},
        {"a blank block counts double; the later of equals wins", "0-200 300-400", {{.has = "0-200"}, {}},
         "0-200 | 300-400"},
        {"a longer busy block is cut instead", "0-202 300-400", {{.has = "0-202"}, {}}, "0-101 | 101-202"},
        {"a shared block counts per pipe", "0-300 400-600", {{.has = "0-300"}, {.has = "0-300"}, {.has = "400-600"}, {}},
         "0-300 | 0-300 | 400-500 | 500-600"},
        {"work that others have finished is replaced", "100-200", {{.has = "0-100"}}, "100-200"},
        {"work that is partly needed is kept whole", "100-200", {{.has = "50-200"}}, "50-200"},
    });
}

TEST_F(small_file_blocks, server_block_grows_over_the_blank_behind_it) {
    // Growth starts from a needed block that servers hold and stops at the next one that is
    // finished or busy. In the last row 50-100 is finished and separates the held 0-50 from the
    // blank 100-300.
    check({
        {"up to a finished stretch", "0-300 400-500", {{.has = "0-100"}}, "0-300"},
        {"up to a busy block, for each holder", "0-500", {{.has = "0-100"}, {.has = "50-100"}, {.has = "300-400"}},
         "0-300 | 50-300 | 300-500"},
        {"not beside a peer", "0-300", {{.has = "0-100"}, {.kind = peer, .has = "0-100"}}, "0-100 | 0-100"},
        {"not from a finished stretch", "0-50 100-300", {{.has = "0-100"}}, "0-100"},
    });
}

// At 100 KiB/s a reconnect, 50 + 200 ms, is worth 25 KiB.
TEST_F(small_file_blocks, dry_server_reads_on_when_that_beats_a_reconnect) {
    // Reading on pays while the bytes in between cost less than the 250 ms: 24 KiB at 100 KiB/s
    // take 240 and pass, 25 do not. A holder of 110-150 gives way when its 40 KiB take 250 ms at
    // 160 KiB/s, but not at 161, where they take 248. With 140 KiB of 4000 left, under 5 %,
    // holders are joined and not displaced.
    check({
        {"into the blank block at its position, and only the first such pipe", "100-140 200-240 300-900",
         {{.at = 100}, {.at = 200}}, "100-140 | 300-900"},
        {"through 24 KiB", "124-160 300-900", {{.speed = 100, .at = 100}}, "100-160"},
        {"not through 25 KiB", "125-160 300-900", {{.speed = 100, .at = 100}}, "300-900"},
        {"not unmeasured", "101-160 300-900", {{.at = 100}}, "300-900"},
        {"from the very start of a block", "0-10 20-60", {{.speed = 100, .at = 0}}, "0-60"},
        {"a slower holder at its position is displaced", "100-140 300-900",
         {{.speed = 100, .at = 100}, {.has = "100-140", .speed = 99}}, "100-140 | 300-900"},
        {"an equal one is not", "100-140 300-900",
         {{.speed = 100, .at = 100}, {.has = "100-140", .speed = 100}}, "300-900 | 100-140"},
        {"a holder further on that needs 250 ms against its 500", "110-150 300-900",
         {{.speed = 100, .at = 100}, {.has = "110-150", .speed = 160}}, "100-150 | 300-900"},
        {"not one that is quicker", "110-150 300-900",
         {{.speed = 100, .at = 100}, {.has = "110-150", .speed = 161}}, "300-900 | 110-150"},
        {"not one of its own resource", "110-150 300-900",
         {{.speed = 100, .at = 100}, {.has = "110-150", .sibling = true}}, "300-900 | 110-150"},
        {"a quicker holder further on ends the stage", "110-150 300-900",
         {{.speed = 100, .at = 100}, {.has = "110-150", .speed = 161}, {.at = 300}}, "300-600 | 110-150 | 600-900"},
        {"so does a connection to its own resource at its position", "100-140 200-240 300-900",
         {{.speed = 100, .at = 100}, {.has = "100-140", .sibling = true}, {.at = 300}},
         "300-600 | 100-140 | 600-900"},
        {"near the end it joins the holder", "100-140 300-400",
         {{.at = 100}, {.has = "100-140", .speed = 500}}, "100-140 | 100-140", 4000},
        {"and reads through to a holder without displacing it", "110-150 300-400",
         {{.speed = 100, .at = 100}, {.has = "110-150", .speed = 160}}, "100-150 | 110-150", 4000},
        {"but not one of its own resource", "100-140 300-400",
         {{.at = 100}, {.has = "100-140", .sibling = true}}, "300-400 | 100-140", 4000},
    });
}

// A peer takes short blank blocks first and then the tail of a longer one. With nothing blank it
// cuts the busy block that would finish last, and with nothing to cut it shares a short one.
// Taking the tail leaves the front to the holder, which reads from there.
TEST_F(small_file_blocks, peer_is_filled_from_blank_blocks_and_then_from_busy_ones) {
    const pipe_setup holder{.has = "0-32"};
    // To get 70 KiB the peer takes 20 + 10 and then 40 from the end of 100-500. Among busy blocks,
    // 100 KiB at 10 KiB/s need 10 s and 400 at 100 need 4 s, so the first is cut. A holder of 100
    // + 1600 KiB at 100 KiB/s needs 17 s, so even its short range goes before the one of 10 s.
    check({
        {"the tail of a blank block, 32 KiB at least", "0-1024", {{.kind = peer, .wants = 10}}, "992-1024"},
        {"short blank blocks first", "0-20 30-40 100-500", {{.kind = peer, .wants = 70}}, "0-20 30-40 460-500"},
        {"a block of the minimum is taken whole", "0-32", {{.kind = peer, .wants = 10}}, "0-32"},
        {"so is one of just the length wanted", "0-64", {{.kind = peer, .wants = 64}}, "0-64"},
        {"what it holds counts", "0-500", {{.kind = peer, .has = "0-24"}}, "0-24 460-500"},
        {"servers are served first", "0-500", {{.kind = peer}, {}}, "468-500 | 0-468"},
        {"the holder loses all from the cut on", "0-100 120-150", {{.has = "0-150"}, {.kind = peer, .wants = 32}},
         "0-68 | 68-100"},
        {"the block that finishes last is cut first", "0-100 200-600",
         {{.has = "0-100", .speed = 10}, {.has = "200-600", .speed = 100}, {.kind = peer, .wants = 32}},
         "0-68 | 200-600 | 68-100"},
        {"one without an estimate before that", "0-100 200-240",
         {{.has = "0-100", .speed = 1}, {.has = "200-240"}, {.kind = peer, .wants = 32}}, "0-100 | 200-208 | 208-240"},
        {"a holder still connecting gives none", "0-100 200-240 300-340",
         {{.has = "0-100", .speed = 1}, {.has = "300-340", .speed = 100},
          {.has = "200-240", .connected = false, .sibling = true}, {.kind = peer, .wants = 32}},
         "0-100 | 300-340 | 200-208 | 208-240"},
        {"a holder's estimate covers all that it holds", "0-100 200-300 400-2000",
         {{.has = "0-100", .speed = 10}, {.kind = peer, .has = "200-300 400-2000", .speed = 100, .wants = 1},
          {.kind = peer, .wants = 32}}, "0-100 | 200-268 400-2000 | 268-300"},
        {"without any work it joins the least shared short block", "0-32 50-60",
         {holder, holder, {.has = "50-60"}, {.kind = peer}}, "0-32 | 0-32 | 50-60 | 50-60"},
        {"unless six pipes are on it", "0-32", {holder, holder, holder, holder, holder, holder, {.kind = peer}},
         "0-32 | 0-32 | 0-32 | 0-32 | 0-32 | 0-32 | ."},
        {"or one of its own resource", "0-32", {{.kind = peer, .has = "0-32", .wants = 1}, {.sibling = true}},
         "0-32 | ."},
        {"an accelerated node joins every short block", "0-32 50-60", {holder, {.has = "50-60"}, {.kind = accelerated_cdn}},
         "0-32 | 50-60 | 0-32 50-60"},
        {"so does a peer with 80 % of the best pipe's bytes", "0-32 50-60",
         {{.has = "0-32", .speed = 100}, {.kind = peer, .has = "50-60", .speed = 80}}, "0-32 | 0-32 50-60"},
        {"and none with less", "0-32 50-60",
         {{.has = "0-32", .speed = 100}, {.kind = peer, .has = "50-60", .speed = 79}}, "0-32 | 50-60"},
    });
}
// clang-format on

TEST_F(small_file_blocks, short_block_stays_with_a_connection_to_the_same_server_that_had_data_within_a_second) {
    for (const u32 quiet_ms : {1000U, 1001U}) {
        small_task small(engine, 20, {{.has = "0-20", .speed = 50}, {.sibling = true}});
        const log_capture log;
        engine.advance(quiet_ms);
        small.dispatch();
        EXPECT_EQ(small.orders(), "0-20 | 0-0");
        // Both runs end with the stop range, so the orders cannot tell whether the rule of the
        // same server applied; the log line can. 1000 ms is still within the second, 1001 is not.
        EXPECT_EQ(log.contains("same resource recv data"), quiet_ms == 1000);
    }
}

TEST_F(small_file_blocks, settings_move_the_limits) {
    // Without the 200 ms of head start the cut in 0-400 falls at 300 instead of 360.
    engine.settings.set("small_dispatcher", "additional_connect", i64{0});
    // A block has to be longer than this to be cut, so 64 KiB now counts as short.
    engine.settings.set("small_dispatcher", "min_big_block_len", i64{64});
    // Turns the 4 KiB that the peer wants into 12, hence 88-100. The minimum set below has to be
    // under 12, or it would decide the length.
    engine.settings.set("small_dispatcher", "multiplicator_for_expect_len", i64{3});
    engine.settings.set("small_dispatcher", "p2p_min_block_len", i64{8});
    check({
        {"no head start", "0-400", {{.has = "0-400", .speed = 300}, {.speed = 100}}, "0-300 | 300-400"},
        {"a short block", "0-64", {{.has = "0-64"}, {}}, "0-64 | 0-0"},
        {"a small piece", "0-100", {{.kind = peer, .wants = 4}}, "88-100"},
    });
}

// A cycle whose map is built, for running its stages one by one.
struct prepared_cycle {
    explicit prepared_cycle(small_task& small)
        : survey({}, &small.task, small.frame.wrappers, small.frame, small.frame.speed_meter) {
        // The order matters: the survey works on the refreshed frame, and the plan builds its
        // blocks from the initialised survey.
        small.frame.refresh(true);
        survey.init();
        plan.init_curr_dispatch_info();
    }

    std::string blocks() {
        std::vector<range> list;
        for (const auto& [block, info] : plan) list.push_back(block);
        return kib_text(list);
    }

    // Members are initialised in the order of declaration: plan takes survey, and stages takes the
    // three before it. Reordering them would use one before it exists.
    const small_file::settings tuning = small_file::settings::load();
    small_file::task_survey survey;
    small_file::block_plan plan{survey};
    small_file::range_part stages{tuning, survey, plan, false};
};

TEST_F(small_file_blocks, reading_through_splits_the_first_block_only_when_it_starts_inside) {
    // The finished 0-20 is a block of the map too. From position 0 it is read whole; from 5 it is
    // split there, because the pipe does not read 0-5. Even 20 KiB at 100 KiB/s take 200 ms, under
    // the 250 of a reconnect.
    for (const auto& [position, blocks] : {std::pair(0U, "0-20 20-60"), std::pair(5U, "0-5 5-20 20-60")}) {
        small_task small(engine, 60, {{.speed = 100, .at = position}});
        small.task.needed = kib("20-60");
        prepared_cycle cycle(small);
        cycle.stages.dispose_expected_pos();
        EXPECT_TRUE(cycle.plan.has_result(&small.wrapper(0)));
        EXPECT_EQ(cycle.blocks(), blocks);
    }
}

TEST_F(small_file_blocks, growing_block_passes_over_a_holder_that_has_lost_its_ranges) {
    small_task small(engine, 300, {{.has = "0-100"}, {.has = "0-100"}});
    prepared_cycle cycle(small);
    // Closed after the map was built, so that block 0-100 still names this pipe as a holder when
    // the stage runs.
    small.wrapper(0).close();
    cycle.plan.remove_from_result(&small.wrapper(0));

    cycle.stages.extend_svr_block();
    cycle.plan.change_ranges();
    EXPECT_EQ(small.orders(), ". | 0-300");
}

// At 100 KiB/s 25 KiB take 250 ms, just the 50 + 200 of a reconnect, and the limit is included; 26
// KiB take 260. Without a speed there is no estimate, so even 1 KiB does not count.
TEST_F(small_file_blocks, pipe_is_about_to_finish_within_the_cost_of_a_reconnect) {
    small_task small(engine, 100, {{.has = "0-25", .speed = 100}, {.has = "30-56", .speed = 100}, {.has = "60-61"}});
    const prepared_cycle cycle(small);
    EXPECT_TRUE(cycle.stages.is_about_to_finish(&small.wrapper(0)));
    EXPECT_FALSE(cycle.stages.is_about_to_finish(&small.wrapper(1)));
    EXPECT_FALSE(cycle.stages.is_about_to_finish(&small.wrapper(2)));
}

// The peer asks for 1, but the least piece is 32 KiB, which is this whole block. The function
// expects a front part to remain; a block of the minimum has to be taken whole instead.
TEST_F(small_file_blocks, blank_block_must_be_longer_than_what_is_cut_off_it) {
    small_task small(engine, 32, {{.kind = peer}});
    prepared_cycle cycle(small);
    EXPECT_BROKEN_INVARIANT(cycle.stages.cut_blank_block_for_peer(cycle.plan.begin(), &small.wrapper(0), 1),
                            "> cut_len");
}

} // namespace
} // namespace rangeherd::test
