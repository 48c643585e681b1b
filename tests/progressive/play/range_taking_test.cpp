/*
 * Checks how much a pipe takes when it asks, and from where. A test creates the task, may trim
 * what is needed before begin_playing builds the job from it, then lets pipes ask and compares
 * their work as text in KiB. Peers gather several short pieces, while servers take one run. What
 * an earlier pipe holds is not free for the next, so the order of the calls sets the expected
 * numbers.
 */
#include "tests/progressive/play/play_test.h"
#include "tests/support/log_capture.h"

namespace rangeherd::test {
namespace {

using peer_taking = play_test;
using server_taking = play_test;

TEST_F(peer_taking, a_new_peer_takes_16_kib_of_what_it_holds_inside_the_window) {
    play(10 * MiB); // the window is 512 KiB
    host::pipe& scattered = peer();
    scattered.source.holds = {kib("4-10"), kib("20-24"), kib("100-200")};
    EXPECT_EQ(ask(scattered), "4-10 20-24 100-106");
    // 6, 4 and 6 KiB make up the 16, so asking again adds nothing until data comes in.
    EXPECT_EQ(ask(scattered), "4-10 20-24 100-106");
    EXPECT_EQ(ask(peer()), "0-4 10-20 24-26");

    host::pipe& far_ahead = peer();
    far_ahead.source.holds = {kib("508-2000")};
    EXPECT_EQ(ask(far_ahead), "508-512");
}

TEST_F(peer_taking, a_piece_up_to_4_kib_too_long_is_taken_whole) {
    create(10 * MiB);
    // 20 KiB is 4 more than the usual 16 and goes whole; one byte more in the second piece brings
    // the take back to 16.
    task().needed = {kib("0-20"), range{100 * KiB, 20 * KiB + 1}};
    begin_playing();
    EXPECT_EQ(ask(peer()), "0-20");
    EXPECT_EQ(ask(peer()), "100-116");
}

TEST_F(peer_taking, a_measured_peer_holds_two_seconds_and_is_served_again_below_one) {
    play(100 * MiB);
    host::pipe& pipe = peer();
    ask(pipe);
    fetch_for(100, {{pipe, 100 * KiB}});
    EXPECT_EQ(ask(pipe), "10-212");

    // The expected length is 104 KiB, the next step above the speed.
    fetch_for(900, {{pipe, 100 * KiB}});
    // The 112 KiB left are still above 104. The next 10 KiB leave 102, which is below it, and the
    // pipe is filled up to 202 KiB.
    EXPECT_EQ(ask(pipe), "100-212");
    fetch_for(100, {{pipe, 100 * KiB}});
    EXPECT_EQ(ask(pipe), "110-312");
}

TEST_F(peer_taking, the_expected_length_falls_by_one_step_a_second) {
    play(100 * MiB);
    host::pipe& pipe = peer();
    ask(pipe);
    fetch_for(100, {{pipe, 100 * KiB}});
    ask(pipe);

    const log_capture log(log_level::debug);
    // One byte arrives at each 100 ms step, so the pipe is slow but not silent. From 104 KiB two
    // full seconds bring 96 and then 88.
    fetch_for(2500, {{pipe, 10}});
    EXPECT_EQ(log.count(" set expect to :"), 2U);
    EXPECT_TRUE(log.contains(concat(" set expect to :", 96 * KiB)));
    EXPECT_TRUE(log.contains(concat(" set expect to :", 88 * KiB)));
}

TEST_F(server_taking, takes_the_first_run_that_fits_or_else_the_longest) {
    create(100 * MiB);
    task().needed = {kib("0-10"), kib("20-60"), kib("70-100"), kib("200-340"), kib("9000-10000")};
    begin_playing();
    // The first run with room for 128 KiB is 200-340. After that 12 KiB of it are left, and 20-60
    // is the longest free run in the window of 5 MiB.
    EXPECT_EQ(ask(server()), "200-328");
    EXPECT_EQ(ask(server()), "20-60");
}

TEST_F(server_taking, copes_with_a_source_that_holds_several_ranges) {
    create(100 * MiB);
    task().needed.remove(kib("10-20"));
    begin_playing();
    host::pipe& pipe = server();
    pipe.source.holds = {kib("30-40"), kib("50-400")};
    EXPECT_EQ(ask(pipe), "") << "it holds nothing of the first free entry";

    ASSERT_EQ(ask(peer()), "0-10 20-26");
    // The peer's take moves the first free entry to 26, where the source does hold something, and
    // 30-40 is too short for 128 KiB.
    EXPECT_EQ(ask(pipe), "50-178");

    finish_work(pipe);
    EXPECT_EQ(ask(pipe), "178-400");
    finish_work(pipe);
    EXPECT_EQ(ask(pipe), "30-40");
}

TEST_F(server_taking, goes_on_from_its_position_only_without_keep_alive_and_also_beyond_4_gib) {
    constexpr u64 far = u64{5} * 1024 * MiB;
    play(2 * far);
    drag_to(far);
    host::pipe& http = server();
    host::pipe& node = cdn_node();
    EXPECT_EQ(ask(http), "5242880-5243008");
    drag_to(0);
    ASSERT_EQ(work_of(http) + " " + work_of(node), "0-32 32-160");

    // Both have reached the start of a free entry, far outside the window.
    drag_to(far + MiB);
    finish_work(http);
    finish_work(node);
    // In KiB this is 5242880 + 1024 + 64 = 5243968, the start expected for the http pipe.
    http.expected_pos = node.expected_pos = far + MiB + 64 * KiB;
    drag_to(0);
    EXPECT_THAT(work_of(http), testing::StartsWith("5243968-"));
    EXPECT_THAT(work_of(node), testing::StartsWith("0-"));
}

TEST_F(server_taking, fetches_the_last_bytes_of_a_file) {
    play(128 * KiB + 3);
    host::pipe& pipe = server();
    ask(pipe);
    finish_work(pipe);
    engine.advance(tick_ms); // the window shrinks to what is left
    EXPECT_EQ(work_of(pipe), "128-128+3");
}

TEST_F(server_taking, a_new_range_frees_the_one_it_replaces) {
    play(100 * MiB);
    host::pipe& node = cdn_node();
    EXPECT_EQ(ask(node), "0-128");
    // No data has come in between, so 0-128 is free again, and the peer below gets its beginning.
    EXPECT_EQ(ask(node), "128-160");
    EXPECT_EQ(ask(peer()), "0-16");
}

TEST_F(server_taking, a_server_without_ranges_or_without_a_connection_takes_nothing) {
    play(100 * MiB);
    host::pipe& plain = server();
    plain.supports_ranges = false;
    EXPECT_EQ(ask(plain), "");

    // This engine goes on listing what the failed pipe's source holds.
    host::pipe& failed = server();
    failed.fail();
    failed.state = host::pipe::phase::connected;
    EXPECT_EQ(ask(failed), "");
}

} // namespace
} // namespace rangeherd::test
