// Seven rules turn the speeds of all downloads into one task's orders for one cycle. They read no clock and call no
// host: all that they know is passed in.
#pragma once

#include "dispatcher/connect_dispatch/global/download_speed_trend.h"
#include "dispatcher/connect_dispatch/global/network_state.h"
#include "dispatcher/connect_dispatch/task/download_status.h"
#include "dispatcher/core/base/addressed_log.h"

#include <optional>

namespace rangeherd {

struct rule_inputs {
    u32 now = 0;
    network_status network;
    speed_snapshot speeds;
    download_speed_trend _curr_down_speed_trend = download_speed_trend_unkowned;
    u32 network_condition = net_stat_no_trouble;        // the host's latest report, where `network` weighs the last ten
    u32 logged_network_condition = net_stat_no_trouble; // the host's answer when asked again, for the log
    bool is_new_task = false;
    bool is_only_task = false;
    bool is_hot_p2sp_task = false; // so rich in peers that it can afford to be choosy
    u64 file_size = 0;

    // What the last cycle left of its count of pipes to bring up in a recovery. Only the rule that starts a
    // recovery lets the count be used, and it sets the count anew, so the value that lives on is only logged.
    u32 _speed_recover_mode_to_open_pipe_count = 0;
};

struct dispatch_parameters {
    u32 _new_pipe_count = 0;

    // The speed has fallen well below the best seen. This count then takes the place of `_new_pipe_count`.
    bool _is_in_speed_recover_mode = false;
    u32 _speed_recover_mode_to_open_pipe_count = 0;
    bool _resume_fast_pipes_only = false;

    bool _is_to_close_pipe = false;
    bool _is_to_close_low_speed_non_p2sp_pipes = false;
    bool _is_in_congestion_mode = false;
    bool _is_in_net_stat_recovery_mode = false;
    u32 _to_reserve_pipe_num = 0;

    bool is_search_pointless = false; // more resources would not make the task faster
};

// When a rule last allowed an opening. It allows one per interval, and the first at once.
class opening_tick {
public:
    // The number of pipes that may be brought up now: 1 or 0.
    u32 take_turn(u32 now, u32 interval) {
        if (is_known(_tick) && now - _tick < interval) return 0;
        _tick = now;
        return 1;
    }

    void forget() { _tick = no_tick; }
    u32 value() const { return _tick; }

private:
    u32 _tick = no_tick;
};

class dispatch_rules {
public:
    dispatch_rules(const connect_tuning& tuning, addressed_log log) : _tuning(tuning), _log(log) {}

    // Where two rules write one result, the later wins.
    dispatch_parameters apply(const rule_inputs& inputs);

    u32 new_pipe_count_base() const { return _new_pipe_count_base; }
    u32 first_stable_level_tick() const { return _first_stable_level_tick; }
    u32 last_open_pipe_in_stable_level_tick() const { return _last_open_pipe_in_stable_level_tick.value(); }

private:
    // Each rule is given the results of the rules before it, and answers them with its own.
    dispatch_parameters apply_speed_trend_rule(const rule_inputs& in, dispatch_parameters out);
    dispatch_parameters apply_bandwidth_rule(const rule_inputs& in, dispatch_parameters out);
    dispatch_parameters apply_stable_level_rule(const rule_inputs& in, dispatch_parameters out);
    dispatch_parameters apply_very_fast_rule(const rule_inputs& in, dispatch_parameters out);
    dispatch_parameters apply_speed_limit_rule(const rule_inputs& in, dispatch_parameters out) const;
    dispatch_parameters apply_congestion_rule(const rule_inputs& in, dispatch_parameters out);
    dispatch_parameters apply_new_task_rule(const rule_inputs& in, dispatch_parameters out);
    bool decide_on_search(const rule_inputs& in, const dispatch_parameters& out) const;

    void update_speed_trend(const rule_inputs& in);
    bool is_very_fast(const rule_inputs& in) const;
    u32 open_once_limit(const rule_inputs& in) const {
        return _tuning.get_open_once_limit(in.speeds._global_down_speed_limit);
    }

    const connect_tuning& _tuning;
    addressed_log _log;

    // Kept from pass to pass.
    u32 _new_pipe_count_base = 0; // tenths of a pipe per cycle
    u32 _first_stable_level_tick = no_tick;
    bool _resume_fast_pipes_only = false;
    std::optional<u32> _to_reserve_pipe_num;
    opening_tick _last_open_pipe_in_stable_level_tick;
    opening_tick _last_very_fast_open_tick;
    opening_tick _last_congestion_open_pipe_tick;
};

} // namespace rangeherd
