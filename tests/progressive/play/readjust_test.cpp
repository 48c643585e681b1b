/*
 * Checks what happens at a tick when a slow or silent pipe holds work or when a block has gone
 * bad. Pipes mostly get a speed by fetching first, then time moves on, and the test reads which
 * pipe was given the work. A relieved holder keeps its range while the helper fetches the same
 * bytes.
 */
#include "tests/progressive/play/play_test.h"

namespace rangeherd::test {
namespace {

using testing::StartsWith;

class readjust : public play_test {
protected:
    static bool has(const host::pipe& pipe, std::string_view text) { return pipe.assigned.contains(kib(text)); }

    // A peer that has shown this speed and finished its work.
    host::pipe& measured_peer(u32 speed) {
        // Takes the next free 16 KiB and fetches them, so later numbers in a test depend on how
        // many peers were measured before. The clock moves as well: 400 ms at 40 KiB/s, 100 ms at
        // 160 KiB/s.
        host::pipe& pipe = peer();
        ask(pipe);
        while (!pipe.assigned.empty()) fetch_for(100, {{pipe, speed}});
        return pipe;
    }
};

TEST_F(readjust, a_silent_holder_is_relieved_by_the_best_peer_and_keeps_the_range) {
    play(100 * MiB);
    host::pipe& silent = peer();
    ASSERT_EQ(ask(silent), "0-16");
    host::pipe& slow = measured_peer(40 * KiB);
    host::pipe& fast = measured_peer(80 * KiB);
    host::pipe& without_it = measured_peer(160 * KiB);
    without_it.source.holds.remove(kib("0-1"));

    tick();
    EXPECT_EQ(work_of(fast), "0-16");
    EXPECT_EQ(work_of(silent), "0-16");
    EXPECT_FALSE(has(slow, "0-1") || has(without_it, "0-1"));
}

TEST_F(readjust, a_holder_that_finishes_within_six_seconds_is_left_alone) {
    play(100 * MiB);
    host::pipe& in_time = server();
    host::pipe& too_late = server();
    ask(in_time);
    ask(too_late);
    host::pipe& helper = peer();
    ask(helper);

    // At the last tick, which comes before the last fetch, the first server has 90 KiB left, 4.5
    // seconds of work, and the second 109 KiB, nearly 11 seconds. The helper is given 147-256 and
    // then fetches 16 KiB in that last step, which leaves 163-256.
    fetch_for(tick_ms, {{in_time, 20 * KiB}, {too_late, 10 * KiB}, {helper, 160 * KiB}});
    EXPECT_EQ(work_of(helper), "163-256");
}

TEST_F(readjust, a_holder_has_five_seconds_of_grace_against_a_peer_that_is_not_twice_as_good) {
    play(100 * MiB);
    host::pipe& holder = peer();
    host::pipe& rival = peer();
    ask(holder);
    ask(rival);

    // After 4 seconds the holder is still in its grace; the rival is three times as fast but has
    // its own range to finish first. The further 2 seconds lead past the five.
    fetch_for(2 * tick_ms, {{holder, 500}, {rival, 1500}});
    EXPECT_FALSE(has(rival, "15-16"));
    fetch_for(tick_ms, {{holder, 500}, {rival, 1500}});
    EXPECT_TRUE(has(rival, "15-16"));
}

TEST_F(readjust, entries_behind_a_free_one_are_not_examined) {
    play(100 * MiB);
    host::pipe& silent = peer();
    silent.source.holds = {kib("1000-2000")};
    ASSERT_EQ(ask(silent), "1000-1016");
    host::pipe& fast = measured_peer(80 * KiB);
    tick();
    EXPECT_THAT(work_of(fast), StartsWith("16-"));
    EXPECT_FALSE(has(fast, "1000-1001"));
}

TEST_F(readjust, work_that_a_pipe_has_dropped_silently_is_offered_again) {
    play(100 * MiB);
    host::pipe& pipe = peer();
    ask(pipe);
    // Clearing the list tells the job nothing, so it has to notice by itself that nobody fetches
    // 0-16.
    pipe.assigned.clear();
    pipe.source.lose(range{});
    host::pipe& other = peer();
    tick();
    EXPECT_EQ(work_of(other), "0-16");
}

TEST_F(readjust, an_error_block_goes_whole_to_the_best_pipe_that_may_correct_it) {
    play(100 * MiB);
    host::pipe& slow = measured_peer(40 * KiB);
    host::pipe& fast = measured_peer(80 * KiB);
    host::pipe& culprit = measured_peer(160 * KiB);
    task().can_correct = [&](range, const host::pipe& pipe) { return &pipe != &culprit; };

    report_error(kib("16-64"));
    EXPECT_THAT(ask(culprit), StartsWith("64-"));
    tick();
    // The error starts at 16, but the 64 KiB block starts at 0 and is fetched as a whole.
    EXPECT_TRUE(has(fast, "0-64"));
    EXPECT_FALSE(has(slow, "16-17") || has(culprit, "16-17"));
}

// Neither the origin's pipe, which connects and never answers, nor the connected peer has a score. The first pipe that
// can take the bad block gets it, unless the task has had no data for a minute.
TEST_F(readjust, a_task_without_data_for_a_minute_gives_a_bad_block_to_a_connected_pipe_first) {
    const struct {
        const char* name;
        u32 quiet_seconds; // before the block fails
        bool peer_repairs;
    } cases[] = {
        {"with data lately, the pipe that still connects", 0, false},
        {"within the minute, still that pipe", 50, false},
        {"without data for a minute, the connected peer", 61, true},
    };
    for (const auto& expected : cases) {
        create(1 * MiB);
        task().needed = {kib("0-64")};
        begin_playing();
        host::resource& origin = task().add_resource(host::kinds::http);
        origin.max_pipes = 1;
        // Both sources lack what is needed at first, so neither pipe has work when the block
        // fails.
        origin.holds = {kib("64-128")};
        origin.new_pipes.on_open = [](host::pipe& opened) {
            opened.begin_connect();
            opened.accept_connect();
        };
        downloads.front().insert(origin);
        host::pipe& idle = peer();
        idle.source.holds = {kib("64-128")};
        ask(idle);
        tick();
        ASSERT_EQ(origin.pipes.size(), 1U) << expected.name;
        host::pipe& unanswered = *origin.pipes.front();
        ASSERT_EQ(unanswered.state, host::pipe::phase::connecting) << expected.name;
        engine.advance(expected.quiet_seconds * ms_per_second);

        report_error(kib("64-128"));
        tick();
        EXPECT_EQ(work_of(idle), expected.peer_repairs ? "64-128" : "") << expected.name;
        EXPECT_EQ(work_of(unanswered), expected.peer_repairs ? "" : "64-128") << expected.name;
        stop();
    }
}

TEST_F(readjust, a_server_repairs_the_short_last_block_once_it_has_no_other_work) {
    create(100 * KiB);
    task().needed = {kib("0-64")};
    begin_playing();
    host::pipe& pipe = server();
    ask(pipe);
    report_error(kib("64-100"));
    tick();
    EXPECT_EQ(work_of(pipe), "0-64");

    finish_work(pipe);
    // At the end of the file the pipe cannot simply read on into the block at 64.
    pipe.expected_pos = 100 * KiB;
    tick();
    EXPECT_EQ(work_of(pipe), "64-100");
}

TEST_F(readjust, without_a_block_size_the_whole_error_range_is_given) {
    add_download(100 * MiB);
    begin_playing();
    host::pipe& pipe = measured_peer(160 * KiB);
    report_error(kib("3-11"));
    tick();
    EXPECT_EQ(work_of(pipe), "3-11");
}

TEST_F(readjust, survives_data_and_removals_from_inside_a_hand_over) {
    play(100 * MiB);
    std::array silent{&peer(), &peer(), &peer()};
    for (host::pipe* pipe : silent) ask(*pipe);
    host::pipe& fast = measured_peer(160 * KiB);
    // Runs while the job is handing work to `fast`: two holders finish, and the receiver and the
    // third holder disappear, so the job must not go on with entries or pipes it looked up before.
    on_next_change(fast, [&] {
        finish_work(*silent[0]);
        finish_work(*silent[1]);
        bridge().RemoveResource(&fast.source);
        bridge().RemoveResource(&silent[2]->source);
    });
    tick();
    // 32-48 came free with the third pipe, and 48-64 was fetched in the measuring.
    EXPECT_THAT(ask(*silent[0]), StartsWith("32-48 64-"));
}

} // namespace
} // namespace rangeherd::test
