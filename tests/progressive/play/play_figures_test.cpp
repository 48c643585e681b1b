/*
 * Checks the sums behind progressive mode as tables of inputs and expected figures, with no pipes
 * or bridge involved. A config gets its defaults first and is then fitted to a length and to the
 * state of playback. Many rows sit at the limits, at rounding steps or where 32-bit arithmetic
 * would overflow.
 */
#include "dispatcher/progressive/play/dispatch_job.h"
#include "dispatcher/progressive/play/server_data_pipe.h"

#include <gtest/gtest.h>

namespace rangeherd::test {
namespace {

constexpr u64 GiB = u64{1024} * MiB;

TEST(play_figures, the_window_is_a_twentieth_of_the_job_within_limits) {
    struct row {
        u64 length;
        u32 single, torrent;
    };
    // A twentieth of 101 MiB is 5.05 MiB and is rounded up to 5.5 MiB. For 80 GiB the twentieth
    // would be 0 in a u32, so the upper limit must be applied before the value is narrowed.
    const row rows[] = {
        {0, 512 * KiB, 4 * MiB},       {1 * MiB, 512 * KiB, 4 * MiB},
        {100 * MiB, 5 * MiB, 5 * MiB}, {101 * MiB, 5 * MiB + 512 * KiB, 5 * MiB + 512 * KiB},
        {1 * GiB, 8 * MiB, 6 * MiB},   {80 * GiB, 8 * MiB, 6 * MiB}, // a twentieth of this is 2^32
    };
    for (const row& each : rows) {
        progressive_config config;
        config.set_single_defaults();
        config.fit_to_length(each.length);
        EXPECT_EQ(config.valid_down_range, each.single) << each.length;
        config.set_bt_defaults();
        config.fit_to_length(each.length);
        EXPECT_EQ(config.valid_down_range, each.torrent) << each.length;
    }
}

TEST(play_figures, the_buffer_follows_the_player_and_what_is_left) {
    struct row {
        u32 seconds, media_buffer;
        u64 left;
        u32 buffer, allocate_seconds;
    };
    // 4 GiB + 1 left would be 1 in 32 bits and give a tiny buffer. With 3 MiB left the buffer
    // shrinks to that, except in the row with unknown_time.
    const row rows[] = {
        {0, 0, 4 * GiB + 1, 5 * MiB, 2},          {0, 0, 3 * MiB, 3 * MiB, 2},
        {40, 4 * MiB, 1 * GiB, 8 * MiB, 4},       {900, 1 * MiB, 1 * GiB, 5 * MiB, 6},
        {unknown_time, 0, 3 * MiB, 100 * MiB, 6},
    };
    progressive_config config;
    config.set_single_defaults();
    config.fit_to_length(100 * MiB);
    for (const row& each : rows) {
        config.fit_to_playback(each.seconds, each.media_buffer, each.left);
        EXPECT_EQ(config.buffer, each.buffer) << each.seconds;
        EXPECT_EQ(config.allocate_seconds, each.allocate_seconds) << each.seconds;
    }
}

TEST(play_figures, a_faster_server_takes_more_seconds_up_to_a_quarter_of_the_buffer) {
    struct row {
        u32 speed, buffer, size;
    };
    // At 13 seconds the speed 330,382,100 makes 4,294,967,300 bytes, which would wrap to 4 in 32
    // bits. A quarter of a 3-byte buffer is 0, and the lower limit of 32768 still holds.
    const row rows[] = {
        {0, 8 * MiB, 32768},         {1000, 8 * MiB, 32768},
        {10240, 8 * MiB, 7 * 10240}, {51200, 8 * MiB, 13 * 51200},
        {51200, 1 * MiB, 256 * KiB}, {330'382'100, 8 * MiB, 2 * MiB},
        {51200, 3, 32768},
    };
    progressive_config config;
    config.set_single_defaults();
    for (const row& each : rows) {
        config.buffer = each.buffer;
        EXPECT_EQ(server_allocate_size(each.speed, 0, config), each.size) << each.speed << " " << each.buffer;
    }
}

TEST(play_figures, the_score_holds_for_fast_pipes_and_for_no_work) {
    EXPECT_EQ(finish_score(1000, 2000, 100), 22000U);
    EXPECT_EQ(finish_score(1000, unknown_speed, 100), 2000U);
    EXPECT_EQ(finish_score(4'000'000, 4'000'000, 1'000'000), 4800U);
    // A last argument of 0 must give a score too, and must not end in a division by zero.
    EXPECT_GE(finish_score(1000, 0, 0), finish_score(1000, 0, 1));
}

} // namespace
} // namespace rangeherd::test
