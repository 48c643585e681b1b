#pragma once

#include <rangeherd/types.h>

namespace rangeherd::small_file {

// The section "small_dispatcher".
struct settings {
    static settings load();

    u32 _additional_connect_time = 0;      // ms that a new connection costs beyond its measured connect time
    bool _permit_overlap_download = false; // without a file size, several pipes may fetch the one open range
    u32 _max_overlap_count = 0;            // scales the number of pipes that may share a block with a peer
    u32 _multiplicator_for_expect_len = 0; // a peer is filled to this many times its minimum expected length
    u64 _min_big_block_len = 0;            // a server pipe cuts a longer busy block, and shares any other
    u32 _to_finish_len_percent = 0;        // with less than this share of the file left, the task is about to finish
    u64 _p2p_min_block_len = 0;            // the least that is cut off for a peer
};

} // namespace rangeherd::small_file
