#pragma once

#include "dispatcher/connect_dispatch/global/download_speed_trend.h"
#include "dispatcher/connect_dispatch/global/global_connect_manager.h"
#include "dispatcher/connect_dispatch/global/global_settings.h"
#include "dispatcher/connect_dispatch/global/mutex.h"
#include "dispatcher/connect_dispatch/global/network_state.h"
#include "dispatcher/connect_dispatch/percent.h"
#include "dispatcher/core/base/last_tick_wrapper.h"
#include "dispatcher/core/services/timeout_handler.h"

namespace rangeherd {

// Early ticks may take a twentieth of the time at most. Once a whole interval has passed, one is due anyway.
constexpr bool is_too_soon_for_a_tick(u32 elapsed, u32 last_cost, u32 interval) {
    constexpr u32 min_gap = 100;
    constexpr u32 max_time_percent = 5;

    const bool is_too_costly = exceeds_percent(last_cost, u64{elapsed} + last_cost, max_time_percent);
    return elapsed < interval && (elapsed <= min_gap || is_too_costly);
}

// The one dispatcher that sees all tasks. Its tick opens the pipes that the tasks' connect dispatchers left waiting,
// holds the global connection limits, and tells the tasks how the network and the downloads as a whole are doing.
// It lives from Init to Uninit, and nothing of it outlasts that.
class global_dispatcher final : public timeout_handler {
public:
    static global_dispatcher& get_instance();
    static void release_instance();

    global_dispatcher();

    void insert_task_dispatcher(task_dispatcher* task);
    void remove_task_dispatcher(task_dispatcher* task);
    u32 get_task_count() const { return count_of(_task_dispatchers); }

    void handle_timeout(u32 timer_type) override;

    // Asks for a tick now. Unless forced, the request is discarded when ticks would take too much of the time.
    void try_do_dispatch(bool force);

    // Limits (global_limits.cpp)
    void set_max_connection_count(u32 count);
    void set_max_tcp_connection_count(u32 count);
    void set_max_udt_connection_count(u32 count);
    void set_syn_connection_limit(u32 count);
    void set_download_speed_limit(u32 limit);
    void set_enable_connection_optimizaion_flag(u32 flag);
    u32 get_max_udt_connection_count() const;
    u32 get_total_udt_connection_count(); // classifies the pipes of every task anew
    u32 get_total_down_speed() const;

    // What the last tick found.
    bool congestion_detected() const { return _network.congestion_detected; }
    bool network_state_terrible() const { return _network.network_state_terrible; }
    u32 open_pipe_interval() const { return _network.open_pipe_interval; }
    bool reach_max_speed() const { return _reach_max_speed; }
    u32 curr_total_down_speed() const { return _curr_total_down_speed; } // unknown until a tick has seen a task

    // Sums over all tasks as they are now; unknown when no task has a figure (global_speeds.cpp).
    u32 get_global_last_cycle_avg_down_speed() const;
    u32 get_global_this_cycle_avg_down_speed() const;
    u32 get_global_phase_avg_speed() const;
    download_speed_trend get_global_speed_trend();

private:
    struct tasks_statistics {
        u32 total_avg_down_speed = 0;
        connection_usage usage;
    };

    static constexpr u32 speed_trend_interval = 1800;

    bool is_optimizing() const { return _settings._enable_connection_optimizaion_flag == 1; }

    void do_dispatch(tick_kind kind);
    bool admits_early_tick() const;
    void dispatch_tick(tick_kind kind);
    void network_state_detector();
    tasks_statistics calc_tasks_statistics(const task_list& tasks);
    void check_speed_limit(u32 total_avg_down_speed);
    connection_budgets calc_connection_budgets(const connection_usage& usage) const;

    // best_peers.cpp
    void apply_hyper_speed_mode(const task_list& tasks) const;
    void try_reserve_tracker_peers(const task_list& tasks);
    void reserve_tracker_peers(const task_list& tasks) const;

    // Guards the connection limits and the total speed, which the host may touch from outside a tick.
    static inline mutex _mutex;

    global_settings _settings;
    u32 _syn_connection_limit = no_limit; // only stored
    task_list _task_dispatchers;          // in the order they came
    global_connect_manager _connect_manager;

    u32 _dispatch_depth = 0;
    bool _is_first_dispatch = true;
    u32 _last_dispatch_end_tick = no_tick;
    u32 _last_cost = unknown_time;
    u32 _last_reserve_tracker_peer_tick = no_tick;

    net_stat_series _net_stat_series;
    u32 _last_net_stat_check_tick = no_tick;
    network_state _network;

    u32 _total_down_speed = 0;
    u32 _curr_total_down_speed = unknown_speed;
    bool _reach_max_speed = false;
    download_speed_trend _global_speed_trend = download_speed_trend_unkowned;
    last_tick_wrapper _speed_trend_cycle{speed_trend_interval};
};

} // namespace rangeherd
