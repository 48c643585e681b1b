#pragma once

#include "dispatcher/core/services/setting.h"

namespace rangeherd {

// "env"/"user_download_speed_limit", which each task reads too. 0 would stop every task from adding pipes.
inline constexpr value_range download_speed_limit_range{1, no_limit};

// What the global dispatcher reads from the host when it is made. The host may change the "env" values later.
struct global_settings {
    static global_settings load();

    // Section "env"
    u32 _max_connection_count = no_limit; // only stored
    u32 _max_tcp_connection_count = no_limit;
    u32 max_udt_connection_count = no_limit;
    u32 user_syn_connection_limit = no_limit;
    u32 _user_speed_limit = no_limit;
    u32 _enable_connection_optimizaion_flag = 0;

    // Section "global_dispatcher"
    u32 syn_num_for_others = 0;
    u32 _connect_dispatch_interval = 0;
    u32 _max_open_count_each_task = 0;
    u32 _reserve_tracker_peer_interval = 0; // seconds
    u32 _max_reserve_tracker_peer = 0;
    u32 _min_reserve_tracker_peer = 0;
    u32 _hyper_speed_mode_pipe_limit = 0;
};

} // namespace rangeherd
