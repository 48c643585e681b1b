/*
 * Feeds a task's pipes with hand-made traffic and ranges, then checks the speeds, scores and range
 * sets that the wrappers report. For the speeds, a pipe is given the whole file as work and
 * stream() moves the clock, delivers bytes, takes a sample and refreshes the frame. For the
 * ranges, sets go in through the wrapper, and the host pipe records what was handed over and
 * whether it was flagged. Time passes when a test advances the engine, which is why exact figures
 * can be expected.
 */
#include "dispatcher/core/task/task_ranges.h"
#include "tests/core/task/wrapper_test.h"

namespace rangeherd::test {
namespace {

using namespace host::kinds;

struct pipe_figures : wrapper_test {
    host::pipe& busy_pipe(i32 kind) {
        host::pipe& pipe = frame->connect_pipe(task.add_resource(kind));
        pipe.assigned = {task.whole_file()};
        frame->refresh(false);
        return pipe;
    }

    // Delivers speed bytes a second in steps of 100 ms: 50'000 for 4 seconds makes 40 steps of
    // 5'000 bytes. Integer division drops a remainder, so speeds should be multiples of ten. The
    // clock moves before the bytes arrive, and the sample is taken after them. The pipe must have
    // work left at each step, since next_work() is dereferenced.
    void stream(host::pipe& pipe, u32 speed, u32 seconds) {
        for (u32 step = 0; step < seconds * 10; ++step) {
            engine.advance(100);
            pipe.receive({pipe.next_work()->pos, speed / 10});
            wrapper(pipe).update_pipe_speed();
            frame->refresh(false);
        }
    }
};

TEST_F(pipe_figures, a_speed_is_known_once_its_window_is_full_and_survives_a_close) {
    // The window is 5 seconds for http and 10 for a peer. One second short of it the pipe speed is
    // still unknown, while the transfer's average already stands.
    for (const auto& [kind, seconds] : {std::pair{http, 5U}, {peer, 10U}}) {
        host::pipe& pipe = busy_pipe(kind);
        data_pipe_wrapper& seen = wrapper(pipe);
        stream(pipe, 50'000, seconds - 1);
        EXPECT_EQ(seen.get_pipe_speed(), unknown_speed);
        EXPECT_EQ(seen.get_transfer_avg_speed(), 50'000U);
        stream(pipe, 50'000, 1);
        EXPECT_EQ(seen.get_pipe_speed(), 50'000U);
        EXPECT_FALSE(seen.is_speed_sample_ready());
        // With exactly the window's length behind it the sample is not ready yet; one more
        // millisecond makes it so.
        engine.advance(1);
        EXPECT_TRUE(seen.is_speed_sample_ready());

        // Closing ends the known state but leaves the last figure readable, so the figure alone
        // does not tell whether it is current.
        seen.close();
        EXPECT_FALSE(seen.is_speed_known());
        EXPECT_EQ(seen.get_pipe_speed(), 50'000U);
    }
}

TEST_F(pipe_figures, the_recent_maximum_forgets_what_the_overall_one_keeps) {
    host::pipe& pipe = busy_pipe(http);
    data_pipe_wrapper& seen = wrapper(pipe);
    stream(pipe, 90'000, 8);
    // The fast run still counts as recent 20 seconds after its end and is forgotten after 23,
    // whereas the overall and phase maxima keep it.
    stream(pipe, 10'000, 20);
    EXPECT_EQ(seen.get_recent_max_speed(), 90'000U);
    stream(pipe, 10'000, 3);
    EXPECT_EQ(seen.get_recent_max_speed(), 10'000U);
    EXPECT_EQ(seen.get_max_speed(), 90'000U);
    EXPECT_EQ(seen.get_phase_max_speed(), 90'000U);

    seen.reset_phase_speed();
    // Six seconds outlast the 5-second http window, so the restarted phase gets a full sample of
    // the slow traffic.
    stream(pipe, 10'000, 6);
    EXPECT_EQ(seen.get_phase_max_speed(), 10'000U);
}

TEST_F(pipe_figures, the_score_comes_from_the_kind_and_halves_with_each_failure) {
    // One failure halves 26214 to 13107, and the peer's 145 has been halved twice. With 32
    // failures the score must reach 0, which a plain 32-bit shift by the count would not
    // guarantee, as C++ leaves a shift by the full width undefined.
    const struct {
        i32 kind;
        u32 experience, failures, score;
    } cases[] = {
        {http, all_ones, 0, 1800}, {http, MiB, 0, 26214},  {http, MiB, 1, 13107},    {http, MiB, 32, 0},
        {cdn, MiB, 0, 1050},       {bt, all_ones, 0, 512}, {peer, all_ones, 2, 145},
    };
    for (const auto& each : cases) {
        host::resource& source = task.add_resource(each.kind);
        source.experience_speed = each.experience;
        data_pipe_wrapper& seen = wrapper(frame->create_pipe(source));
        for (u32 i = 0; i < each.failures; ++i) seen.add_timeout_and_delay();
        seen.calc_pipe_score();
        EXPECT_EQ(seen.get_score(), each.score) << "case " << &each - cases;
    }
}

TEST_F(pipe_figures, the_task_meter_counts_what_the_needed_total_loses_only_once) {
    down_speed_calculator meter;
    // A fall counts only below the lowest total so far: 1000 to 400 adds 600, the rise to 600 adds
    // nothing, and 100 adds 300 more, not 500.
    for (const u64 needed : {1000U, 400U, 600U, 100U}) meter.update(needed);
    EXPECT_EQ(meter.get_total_download_bytes(), 900U);

    host::pipe& pipe = busy_pipe(http);
    stream(pipe, 20'000, 15);
    EXPECT_EQ(frame->speed_meter.get_this_cycle_avg_speed(), unknown_speed);
    stream(pipe, 60'000, 16);
    EXPECT_NEAR(frame->speed_meter.get_this_cycle_avg_speed(), 60'000, 4000);
    EXPECT_NEAR(frame->speed_meter.get_last_cycle_avg_speed(), 20'000, 4000);
    // 15 seconds at 20'000 and 16 at 60'000 make 1'260'000 bytes in 31 seconds, about 40'645 a
    // second.
    EXPECT_NEAR(frame->speed_meter.get_reset_avg_speed(), 40'600, 100);
}

using pipe_ranges = wrapper_test;

TEST_F(pipe_ranges, are_cut_at_the_borders_of_priority_ranges) {
    // A border splits a range only when it lies strictly inside: 100 merely touches the end of
    // 0-100, but 50 cuts it into 0-50 and 50-100. The flag value 2 goes with an actual cut.
    const struct {
        const char *priority, *given, *handed_over;
        bool flagged;
    } cases[] = {
        {"", "0-100", "0-100", false},
        {"100-200", "0-100", "0-100", false},
        {"0-500", "0-100 200-300", "0-100 200-300", false},
        {"50-250", "0-100 200-300", "0-50 50-100 200-250 250-300", true},
    };
    for (const auto& each : cases) {
        host::pipe& pipe = frame->connect_pipe(task.add_resource(peer));
        frame->priority = queue(each.priority);
        wrapper(pipe).change_ranges(queue(each.given));
        EXPECT_EQ(text_of(pipe.last_change), each.handed_over);
        EXPECT_EQ(pipe.range_change_flag == 2U, each.flagged) << each.priority;
    }
}

TEST_F(pipe_ranges, an_open_one_is_cut_whatever_the_source_holds) {
    // With a file size of 0 the open range keeps its "end", so the last piece stays 250-end.
    task.file_size = 0;
    task.priority = ranges("50-250");
    for (const char* held : {"0-end", "100-900"}) {
        host::pipe& pipe = frame->connect_pipe(task.add_resource(peer));
        pipe.source.holds = ranges(held);
        frame->refresh(false);
        wrapper(pipe).change_ranges(queue("0-end"));
        EXPECT_EQ(text_of(pipe.last_change), "0-50 50-250 250-end") << held;
        EXPECT_EQ(pipe.range_change_flag, 2U) << held;
    }
    // Together the pieces still ask for what the source holds from 0 on, which is no violation.
    EXPECT_THAT(engine.violations, testing::IsEmpty());
}

TEST_F(pipe_ranges, prepared_ones_are_sent_only_when_that_changes_something) {
    // A set equal to the assigned one is not sent. An empty set clears a peer that keeps its
    // connection alive, but a peer without keep-alive goes on with 0-100, while an http pipe is
    // cleared even then.
    const struct {
        i32 kind;
        bool keep_alive;
        const char *prepared, *after;
        u32 calls;
    } cases[] = {
        {peer, true, "0-100", "0-100", 0}, {peer, true, "0-200", "0-200", 1}, {peer, true, "", "", 1},
        {peer, false, "", "0-100", 0},     {http, false, "", "", 1},
    };
    for (const auto& each : cases) {
        host::pipe& pipe = frame->connect_pipe(task.add_resource(each.kind));
        pipe.keep_alive = each.keep_alive;
        pipe.assigned = ranges("0-100");
        frame->refresh(false);
        wrapper(pipe).prep_ranges() = queue(each.prepared);
        wrapper(pipe).apply_prep_ranges();
        EXPECT_EQ(text_of(pipe.assigned), each.after) << "case " << &each - cases;
        EXPECT_EQ(pipe.changes, each.calls) << "case " << &each - cases;
    }
}

TEST_F(pipe_ranges, under_the_server_strategy_a_server_has_one_range_and_no_keep_alive) {
    host::pipe& pipe = frame->connect_pipe(task.add_resource(http));
    pipe.keep_alive = true;
    pipe.assigned = ranges("0-100 200-300");
    // The strategy changes what the wrapper reports, not the pipe's own keep_alive, so a refresh
    // without it brings the value back.
    frame->refresh(true);
    EXPECT_EQ(text_of(wrapper(pipe).uncomplete_ranges()), "0-100");
    EXPECT_FALSE(wrapper(pipe).is_keep_alive());
    frame->refresh(false);
    EXPECT_TRUE(wrapper(pipe).is_keep_alive());
}

TEST(alter_end_to_filesize, drops_only_what_lies_beyond_the_file) {
    // At 250 the open range is shortened, at 150 it starts beyond the file and disappears, and at
    // 50 the first range is cut as well.
    for (const auto& [size, after] : {std::pair{250U, "0-100 200-250"}, {150U, "0-100"}, {50U, "0-50"}}) {
        range_queue set = queue("0-100 200-end");
        alter_end_to_filesize(set, size);
        EXPECT_EQ(text_of(set), after);
    }
    // When nothing at all lies within the file, one empty range at 0 remains, not an empty set.
    range_queue beyond = queue("200-300");
    alter_end_to_filesize(beyond, 100);
    EXPECT_EQ(text_of(beyond), "0-0");
}

} // namespace
} // namespace rangeherd::test
