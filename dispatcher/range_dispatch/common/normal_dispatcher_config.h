#pragma once

#include <rangeherd/types.h>

namespace rangeherd {

// The section "normal_dispatcher", read once by each dispatcher. Times are milliseconds and lengths bytes.
struct normal_dispatcher_config {
    // Both strategies
    u32 additional_connect_time = 0; // added to a connect time when reading through is weighed against it
    u32 min_expect_len_factor = 0;   // the seconds of work that a keep-alive pipe should have in hand

    // The server strategy
    u32 multiplicator_for_expect_len = 0; // an idle peer is given this many times its minimum length
    u32 min_divide_len = 0;               // the least that is cut off a busy block
    u32 min_same_resource_share = 0;      // the same while all pipes belong to one server
    u32 cacl_density_period = 0;
    u32 max_low_density_count = 0; // the most pieces that count as rarest
    u32 low_density_divisor = 0;   // and they are at most this fraction of all
    u32 max_dispatch_server_pipe_count = 0;
    u32 max_dispatch_p2p_pipe_count = 0;
    u32 min_expect_len_max_factor = 0; // caps a minimum length, in base lengths

    // The P2P strategy
    u32 uad_min_expect_len_factor = 0;
    u32 min_block_len_to_cut = 0;

    // Read, but unused
    u32 max_pri_offset = 0;
    u32 max_overlap_server_pipes = 0;
    u32 max_overlap_p2p_pipes = 0;
    u32 thousandth_to_full_file = 0;
};

normal_dispatcher_config load_normal_dispatcher_config();

} // namespace rangeherd
