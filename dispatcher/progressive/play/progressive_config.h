#pragma once

#include "dispatcher/core/base/values.h"

#include <array>

namespace rangeherd {

// The limits that one progressive dispatcher, its jobs and its pipes share. Every job overwrites `buffer`,
// `valid_down_range` and `allocate_seconds`; the values of the last writer stand.
struct progressive_config {
    void set_single_defaults();
    void set_single_defaults_type2();
    void set_bt_defaults();

    // Derives `valid_down_range` from the length of a job.
    void fit_to_length(u64 job_length);

    // Derives `buffer` and `allocate_seconds` from what the player has in hand and what the job has left.
    void fit_to_playback(u32 buffer_seconds, u32 media_buffer, u64 left);

    u32 buffer = 0; // the bytes that the allocation window spans
    u32 reserved_1 = 0;
    u32 valid_down_range = 0; // the floor of `buffer`
    u32 max_allocate_seconds = 0;
    u32 min_allocate_seconds = 0;
    std::array<u32, 2> reserved_5{};
    u32 allocate_seconds = 0; // a peer takes what it can fetch in this time
    u32 peer_expect_step = 0;
    u32 server_allocate_seconds_base = 0;
    u32 server_max_allocate_seconds = 0;
    std::array<u32, 3> reserved_11{};
    u32 server_min_allocate_size = 0;
    u32 server_first_allocate_size = 0;
    std::array<u32, 2> reserved_16{};
    u32 min_valid_down_range = 0;
    u32 max_valid_down_range = 0;
};

static_assert(sizeof(progressive_config) == 20 * sizeof(u32));

} // namespace rangeherd
