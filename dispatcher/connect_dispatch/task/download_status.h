// What a cycle knows of its task and of the whole process before it looks at any pipe. Plain values only.
#pragma once

#include "dispatcher/connect_dispatch/task/connect_tuning.h"
#include "dispatcher/core/task/task_faces.h"

namespace rangeherd {

struct network_status {
    bool _global_congestion_detected = false;
    bool _global_network_state_terrible = false;
    bool _global_reach_down_speed_limit = false;
    u32 _global_congestion_open_pipe_interval = 0;

    bool is_troubled() const { return _global_congestion_detected || _global_network_state_terrible; }
};

// Summed over all tasks.
struct speed_snapshot {
    u32 _local_bandwidth = unknown_speed;
    u32 _curr_download_speed = unknown_speed;
    u32 _this_cycle_avg_down_speed = unknown_speed;
    u32 _global_phase_avg_speed = unknown_speed;
    u32 _curr_available_bandwidth = unknown_speed; // the best speed since the network was last bad
    u32 _global_down_speed_limit = no_limit;
};

struct task_settings {
    bool _is_prev_download = false;
    u32 _original_retry_count = 0; // 0: without end
    u32 _original_retry_wait_second = 0;
    u32 _original_thread_count = 0;
    u32 _vindex_resource_cnt = 0;
    u8 _exp_link_rank = no_link_rank;
};

struct download_status {
    network_status network;
    speed_snapshot speeds;
    task_settings settings;
    acceptable_speeds acceptable;
};

} // namespace rangeherd
