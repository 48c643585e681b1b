// The tuning of a connect dispatcher, and the limits that follow from it by arithmetic alone.
#pragma once

#include "dispatcher/core/base/values.h"

namespace rangeherd {

// How fast the number of pipes to bring up rises and falls, in tenths of a pipe per cycle.
struct pipe_count_deltas {
    u32 inc;
    u32 dec;
};

// A pipe is fast enough when it reaches either of these.
struct acceptable_speeds {
    u32 _accept_lowest_speed = 0;
    u32 _accept_lowest_recent_max_speed = 0;

    bool is_pipe_speed_acceptable(u32 speed, u32 recent_max_speed) const {
        return is_known(speed) &&
               (speed >= _accept_lowest_speed || recent_max_speed >= _accept_lowest_recent_max_speed);
    }
};

// How a server does beside the other sources of its task.
struct server_standing {
    u32 speed;
    u32 fastest_res_speed;
    u32 accept_lowest_speed;
};

// Speeds are bytes per second and intervals milliseconds.
struct connect_tuning {
    u32 _new_server_open_once_limit = 0;
    u32 _bandwidth_division_small_middle = 0;
    u32 _bandwidth_division_middle_large = 0;
    u32 _max_open_once_limit_large_bandwidth = 0;
    u32 _max_open_once_limit_middle_bandwidth = 0;
    u32 _max_open_once_limit_small_bandwidth = 0;
    u32 _default_open_pipe_count_on_task_start = 0;
    u32 _new_pipe_count_base_inc_delta_fast = 0;
    u32 _new_pipe_count_base_inc_delta_slow = 0;
    u32 _new_pipe_count_base_dec_delta_fast = 0;
    u32 _new_pipe_count_base_dec_delta_slow = 0;
    u32 _normal_pipe_reopen_interval = 0;
    u32 _max_normal_pipe_reopen_interval = 0;
    u32 _not_support_range_pipe_reopen_interval = 0;
    u32 _max_fail_times_score = 0;
    u32 _very_fast_down_speed = 0;
    u32 _max_reserved_pipe_count_base = 0; // unused
    u32 _accept_lowest_speed_lower_bound = 0;
    u32 _accept_lowest_speed_upper_bound = 0;
    u32 _strong_link_percent = 0;
    u32 _dead_link_percent = 0;
    u32 _max_open_once_on_server = 0; // unused
    u32 _net_stat_recovery_mode_reserve_pipe_num = 0;

    static connect_tuning defaults();

    // Only these two read the statistics store.
    void load_stat_data(string_ref section);
    void update_server_open_once_limit(string_ref section, u8 link_rank);

    // Both go by the bandwidth tier of the global speed limit.
    u32 get_open_once_limit(u32 speed_limit) const;
    pipe_count_deltas get_new_pipe_count_deltas(u32 speed_limit) const;

    acceptable_speeds calc_accept_lowest_speed(u32 task_speed) const;

    // The more resources a task has, the sooner it gives one up.
    u32 get_fail_limit(u32 resource_count, u32 max_retry_times) const;

    // How long a pipe that supports ranges rests after it was let idle.
    u32 reopen_interval(u32 reopen_count) const;
    u32 reopen_interval_in_recover_mode(u32 reopen_count, u32 available_bandwidth) const;

    u32 max_pipes_on_server(u32 max_pipe_on_same_host, const server_standing& server, u32 speed_limit) const;

private:
    template <class Value>
    Value by_tier(u32 bandwidth, Value on_small, Value on_middle, Value on_large) const {
        if (bandwidth >= _bandwidth_division_middle_large) return on_large;
        return bandwidth >= _bandwidth_division_small_middle ? on_middle : on_small;
    }
};

// The pipes that a task keeps however slow they are.
u32 min_reserve_pipe_count(u64 file_size);

// How long a seed may choke the task: the better the task does without it, the shorter.
u32 max_choke_time(u32 task_speed, u32 local_bandwidth);
bool is_too_small_to_judge(u32 local_bandwidth);

} // namespace rangeherd
