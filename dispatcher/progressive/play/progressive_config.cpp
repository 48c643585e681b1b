/*
 * Holds the presets and derives the working limits from them. A preset has to be set first, then
 * `fit_to_length`, then `fit_to_playback`, because each step reads what the one before it wrote.
 */
#include "dispatcher/progressive/play/progressive_config.h"

#include "dispatcher/progressive/play/play_common.h"

namespace rangeherd {
namespace {

constexpr u32 windows_per_job = 20;
constexpr u32 window_unit = 512 * KiB;
constexpr u32 window_without_buffer_time = 100 * MiB;
constexpr u32 takes_per_buffer_time = 10;

} // namespace

void progressive_config::set_single_defaults() {
    max_allocate_seconds = 6;
    min_allocate_seconds = 2;
    reserved_5 = {6, 20};
    peer_expect_step = 8 * KiB;
    server_allocate_seconds_base = 5;
    server_max_allocate_seconds = 20;
    reserved_11 = {5, 20, 5};
    server_min_allocate_size = 32 * KiB;
    server_first_allocate_size = 128 * KiB;
    reserved_16 = {8, 512 * KiB};
    min_valid_down_range = 512 * KiB;
    max_valid_down_range = 8 * MiB;
}

void progressive_config::set_single_defaults_type2() { set_single_defaults(); }

void progressive_config::set_bt_defaults() {
    // Must come first, or it would overwrite the values below.
    set_single_defaults();
    max_allocate_seconds = 5;
    reserved_5 = {8, 20};
    peer_expect_step = 4 * KiB;
    min_valid_down_range = 4 * MiB;
    max_valid_down_range = 6 * MiB;
}

void progressive_config::fit_to_length(u64 job_length) {
    // With the single defaults, 100 MiB gives 5 MiB, 1 MiB is rounded up to 512 KiB, and 400 MiB
    // is capped at 8 MiB.
    const u32 share = saturate(round_up_to(job_length / windows_per_job, window_unit));
    valid_down_range = std::max(min_valid_down_range, std::min(share, max_valid_down_range));
}

void progressive_config::fit_to_playback(u32 buffer_seconds, u32 media_buffer, u64 left) {
    if (!is_known(buffer_seconds)) {
        buffer = window_without_buffer_time;
        allocate_seconds = max_allocate_seconds;
        return;
    }
    // What is left has the last word: for a media buffer of 1 MiB, a floor of 5 MiB and 3 MiB
    // left, the result is 3 MiB.
    buffer = std::min(std::max(2 * media_buffer, valid_down_range), saturate(left));
    // With limits of 2 and 6, 35 buffered seconds give 3, 10 give 2 and 90 give 6.
    allocate_seconds =
        std::min(std::max(buffer_seconds / takes_per_buffer_time, min_allocate_seconds), max_allocate_seconds);
}

} // namespace rangeherd
