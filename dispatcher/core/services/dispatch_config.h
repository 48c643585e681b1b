#pragma once

#include <rangeherd/types.h>

namespace rangeherd {

// The section "dispatch_config", loaded once for each Init. Unless marked, times are milliseconds and sizes bytes.
struct dispatch_config {
    static const dispatch_config& get_instance();
    static void release();

    void load();

    u32 _speed_calc_sample_count = 0;          // seconds
    u32 _avg_down_speed_calc_sample_count = 0; // seconds
    u32 _peer_speed_calc_sample_count = 0;     // seconds
    u32 _server_default_score = 0;
    u32 _peer_default_score = 0;
    u32 _same_nat_peer_default_score = 0;
    u32 _cdn_default_score = 0;
    u32 _bt_peer_default_score = 0;
    u32 _emule_peer_default_score = 0;
    u32 _calc_speed_pipe_score_fator = 0;
    u32 _decrease_score_fastor = 0;   // unused
    u32 _calc_speed_score_factor = 0; // unused
    u32 _max_retry_times = 0;
    u32 _max_retry_internal = 0;
    u32 _min_exp_retry_internal = 0;
    u32 _max_exp_retry_internal = 0;
    u32 _dispatch_period = 0;
    u32 _max_pipe_count = 0;
    u32 _max_res_count = 0;
    u32 _retry_delay_base_factor = 0;
    u32 _acc_cdn_retry_max_internal = 0;
    u32 _origninal_default_thread_count = 0;
    u32 _original_default_retry_count = 0;
    u32 _original_default_retry_wait_seconds = 0; // seconds
    u32 _down_speed_calc_sample_count = 0;        // seconds
    u32 _same_nat_peer_retry_time = 0;
    u32 _max_pipe_on_same_host = 0;
    u64 _small_file_size = 0;
    u32 _strong_link_define = 0; // unused
    u32 _default_task_link_rank = 0;
    u32 _task_start_thresh_time = 0;                 // unused
    u32 _high_speed_cmp_max_percent = 0;             // unused
    u32 _low_speed_cmp_max_percent = 0;              // unused
    u32 _fast_down_speed_cmp_bandwith_percent = 0;   // unused
    u32 _normal_down_speed_cmp_bandwith_percent = 0; // unused
    u32 _server_usable_score_define = 0;
    u32 _max_connected_peer_count = 0; // unused
    u32 _peer_default_len_per = 0;     // unused
    u32 _abandon_dispatch_period = 0;  // unused
    u32 _max_peer_used_count = 0;      // unused
    u32 _hot_vindex_resource_cnt = 0;
    u32 _max_recv_data_internal_ftp = 0;
    u32 _max_recv_data_internal_http = 0;
    u32 _default_bandwidth = 0;
    u32 _min_bandwidth = 0;
    u32 _max_bandwidth = 0;
    u32 _max_speed_tracer_time_cycle = 0;
    u32 _calc_task_speed_cycle = 0;
    u32 _max_open_once_limit = 0; // unused
    u32 _default_res_level = 0;
    u32 _default_res_use_priority = 0;
    u32 _one_block_finish_time_thresh = 0;                 // unused
    u32 _max_new_server_open_once_limit = 0;               // unused
    u32 _speed_trend_detector_long_time_sample_count = 0;  // unused
    u32 _speed_trend_detector_short_time_sample_count = 0; // unused
    u32 _max_non_p2sp_pipes_count = 0;
    bool _use_new_global_dispatcher_strategy = false;
};

} // namespace rangeherd
