/*
 * Follows the job of a single file through its life: the switch of mode, the building by the timer
 * or by a drag, later drags, pipes that break off or join, and the end of the job. Several tests
 * change the task or the pipes between the switch and the timer, or from inside ChangeRanges,
 * because the job must cope with calls at those moments.
 */
#include "tests/progressive/play/play_test.h"
#include "tests/support/log_capture.h"

namespace rangeherd::test {
namespace {

using single_play = play_test;
using testing::StartsWith;

TEST_F(single_play, pipes_get_the_whole_file_until_its_size_is_known) {
    play(0);
    host::pipe& first = server();
    host::pipe& second = server();
    EXPECT_EQ(ask(first), "0-end");
    EXPECT_EQ(work_of(second), "0-end");

    task().file_size = 200 * KiB; // the needed range stays open
    first.receive(kib("0-8"));
    tick();
    // The first server goes on behind its 8 received KiB with 128 more, and the second gets the
    // rest up to 200.
    EXPECT_EQ(work_of(first), "8-136");
    EXPECT_EQ(work_of(second), "136-200");
}

TEST_F(single_play, the_timer_builds_the_job_from_what_is_needed_by_then) {
    create(100 * MiB);
    host::pipe& pipe = peer();
    pipe.assigned = {kib("5000-9000")};
    switch_to(PROGRESSIVE_DISPATCH);
    // These changes come after the switch but before the timer, so the job must start at 32 and
    // keep 64-128 out of the free bytes.
    task().needed.remove(kib("0-32"));
    task().spoil(kib("64-128"));
    engine.advance(1);
    EXPECT_EQ(work_of(pipe), "32-48");
    EXPECT_EQ(ask(server()), "128-256");
}

TEST_F(single_play, a_drag_sends_the_fastest_pipe_to_the_block_of_the_new_position) {
    play(100 * MiB);
    host::pipe& unmeasured = peer();
    host::pipe& slow = server();
    host::pipe& fast = server();
    ask(slow);
    ask(fast);
    fetch_for(3 * tick_ms, {{slow, 10 * KiB}, {fast, 20 * KiB}});
    unmeasured.source.holds = {kib("50000-60000")};
    // Without a position neither server can go on where it stopped, so the order below comes from
    // the speeds.
    slow.expected_pos = fast.expected_pos = host::pipe::no_position;

    drag_to(50 * MiB + 1000);
    EXPECT_THAT(work_of(fast), StartsWith("51200-"));
    ASSERT_FALSE(slow.assigned.empty());
    EXPECT_EQ(slow.next_work()->pos, fast.next_work()->end());
    ASSERT_FALSE(unmeasured.assigned.empty());
    EXPECT_EQ(unmeasured.next_work()->pos, slow.next_work()->end());
}

TEST_F(single_play, a_drag_disturbs_the_pipes_only_when_it_leads_to_bytes_that_nobody_fetches) {
    create(100 * MiB);
    task().needed.remove(kib("0-1024"));
    begin_playing();
    host::pipe& pipe = peer();
    ask(pipe);
    const auto disturbs = [&](u64 pos) {
        const u32 before = pipe.changes;
        drag_to(pos);
        return pipe.changes != before;
    };
    EXPECT_FALSE(disturbs(512 * KiB)) << "all is there up to the first needed byte";
    EXPECT_TRUE(disturbs(1024 * KiB));
    EXPECT_FALSE(disturbs(1152 * KiB - 1)) << "a short step forward";
    // The start has moved even so: the position lies in the block 1088-1152, and the beginning of
    // that block is offered.
    EXPECT_EQ(ask(peer()), "1088-1104");
    // This leads two blocks on from 1088, while the undisturbed step before went one block on from
    // 1024.
    EXPECT_TRUE(disturbs(1216 * KiB));
    EXPECT_TRUE(disturbs(1152 * KiB)) << "a short step back";
}

TEST_F(single_play, a_drag_before_the_job_exists_builds_it_at_the_start) {
    create(100 * MiB);
    host::pipe& pipe = peer();
    switch_to(PROGRESSIVE_DISPATCH);
    drag_to(50 * MiB);
    // The drag builds the job at once, without the timer, and its position is not used.
    EXPECT_EQ(work_of(pipe), "0-16");
}

TEST_F(single_play, a_pipe_that_breaks_off_frees_its_ranges) {
    play(100 * MiB);
    const std::function<void(host::pipe&)> endings[] = {
        [](host::pipe& pipe) { pipe.fail(); },
        [](host::pipe& pipe) { pipe.raise(&IDataPipeEvents::notify_close); },
        [](host::pipe& pipe) { pipe.raise(&IDataPipeEvents::notify_reconnect); },
        [&](host::pipe& pipe) { bridge().RemoveResource(&pipe.source); },
    };
    for (const auto& end : endings) {
        host::pipe& pipe = peer();
        // From the second round on, getting 0-16 shows that the end of the previous pipe has freed
        // it.
        EXPECT_EQ(ask(pipe), "0-16");
        end(pipe);
    }

    host::pipe& reconnecting = server();
    EXPECT_EQ(ask(reconnecting), "0-128");
    reconnecting.raise(&IDataPipeEvents::notify_reconnect);
    EXPECT_EQ(ask(peer()), "128-144");
}

TEST_F(single_play, a_pipe_that_brings_work_from_elsewhere_joins_the_job) {
    play(100 * MiB);
    host::pipe& pipe = peer();
    pipe.assigned = {kib("900-904")};
    // The 4 KiB brought along count towards the 16, so 12 are added.
    EXPECT_EQ(ask(pipe), "0-12 900-904");
}

TEST_F(single_play, a_peer_gets_its_own_minimum_length_back_at_the_end) {
    play(100 * MiB);
    host::pipe& pipe = peer();
    ask(pipe);
    finish_work(pipe);
    // The value 1 makes sure that the minimum is really written back and was not just left alone.
    const u32 own_minimum = std::exchange(pipe.min_expected_length, 1);
    switch_to(NORMAL_DISPATCH);
    EXPECT_EQ(pipe.min_expected_length, own_minimum);
}

TEST_F(single_play, no_pipe_keeps_a_link_to_a_job_that_is_gone) {
    play(100 * MiB);
    host::pipe& stays = peer();
    host::pipe& leaves = peer();
    ask(stays);
    // Both the pipe's resource and the job go while the job is still inside this pipe's take.
    on_next_change(leaves, [&] {
        bridge().RemoveResource(&leaves.source);
        bridge().SetPermitOverlapDownload(NORMAL_DISPATCH, 0);
    });
    ask(leaves);
    stays.receive(kib("0-1"));

    // The whole task goes in the middle of a take.
    begin_playing();
    on_next_change(stays, [&] { downloads.clear(); });
    drag_to(50 * MiB);
    EXPECT_TRUE(stays.was_detached());
}

TEST_F(single_play, accounts_for_duplicated_and_discarded_bytes) {
    play(1000);
    host::pipe& pipe = peer();
    pipe.receive({0, 1000});
    pipe.receive({0, 300});
    pipe.discard({0, 200});

    const log_capture log(log_level::debug);
    tick();
    // All is 1000 + 300 + 200. The ratios fit a divisor of 1001, one above the valid bytes: 50000
    // / 1001 gives 49 and 20000 / 1001 gives 19.
    EXPECT_TRUE(log.contains("all:1500 valid:1000 discard:200 duplicated:300 overlap ratio:49 discard ratio:19"));
    EXPECT_TRUE(log.contains("★ download complete"));
}

} // namespace
} // namespace rangeherd::test
