#include "dispatcher/connect_dispatch/task/dispatch_rules.h"

#include "dispatcher/connect_dispatch/percent.h"

#include <span>

namespace rangeherd {

namespace {

constexpr u32 one_pipe = 10; // in the unit of `_new_pipe_count_base`

struct recovery_step {
    u32 from_percent;
    u32 pipes;
    bool fast_pipes_only = false;
};

// What to do at which percentage of the best speed seen.
struct bandwidth_bands {
    u32 close_from;
    u32 recover_below;
    std::span<const recovery_step> steps; // descending, down to 0

    const recovery_step& step_for(u32 percent) const {
        return *std::find_if(steps.begin(), steps.end(),
                             [&](const auto& step) { return percent >= step.from_percent; });
    }
};

constexpr recovery_step ordinary_steps[] = {{60, 5}, {40, 10}, {20, 20}, {0, 30}};
constexpr recovery_step hot_steps[] = {{40, 5, true}, {30, 5}, {20, 10}, {10, 20}, {0, 30}};
constexpr bandwidth_bands ordinary_bands{90, 80, ordinary_steps};
constexpr bandwidth_bands hot_bands{70, 70, hot_steps};

constexpr u32 near_speed_limit_percent = 90;
constexpr u32 stable_time_per_interval = 5;
constexpr u32 max_stable_level_interval = 3000;
constexpr u32 very_fast_interval = 10'000;

} // namespace

dispatch_parameters dispatch_rules::apply(const rule_inputs& inputs) {
    _in = inputs;
    _out = {._speed_recover_mode_to_open_pipe_count = inputs._speed_recover_mode_to_open_pipe_count};

    apply_speed_trend_rule();
    apply_bandwidth_rule();
    apply_stable_level_rule();
    apply_very_fast_rule();
    apply_speed_limit_rule();
    apply_congestion_rule();
    apply_new_task_rule();
    LOG_DEBUG(_log, "now_tick:", _in.now, " _curr_download_speed:", _in.speeds._curr_download_speed,
              " _global_congestion_detected: ", _in.network._global_congestion_detected,
              " _global_network_state_terrible: ", _in.network._global_network_state_terrible,
              " _new_pipe_count: ", _out._new_pipe_count, " _new_pipe_count_base:", _new_pipe_count_base,
              " _speed_recover_mode_to_open_pipe_count: ", _out._speed_recover_mode_to_open_pipe_count);
    decide_on_search();

    _out._resume_fast_pipes_only = _resume_fast_pipes_only;
    _out._to_reserve_pipe_num = _to_reserve_pipe_num.value_or(min_reserve_pipe_count(_in.file_size));
    return _out;
}

void dispatch_rules::update_speed_trend() {
    switch (_in._curr_down_speed_trend) {
    case download_speed_trend_unkowned:
    case download_speed_up:
    case download_slow_down: _first_stable_level_tick = no_tick; break;
    case download_in_stable_level:
        if (is_known(_first_stable_level_tick)) break;
        _first_stable_level_tick = _in.now;
        LOG_DEBUG(_log, "find stable for the first time,_first_stable_level_tick is:", _in.now);
        break;
    default: LOG_ERROR(_log, "ERROR IN global_dispatcher::get_instance()->get_global_speed_trend()");
    }
    LOG_DEBUG(_log,
              "get down speed trend in global_detect_down_speed_trend\xA3\xACtrend is:", _in._curr_down_speed_trend);
}

// Keep opening while it pays, and wind down to one pipe per cycle once it no longer does.
void dispatch_rules::apply_speed_trend_rule() {
    update_speed_trend();
    _out._is_in_congestion_mode = _in.network_condition != net_stat_no_trouble;

    const auto [inc_delta, dec_delta] = _tuning.get_new_pipe_count_deltas(_in.speeds._global_down_speed_limit);
    const u32 full_pace = open_once_limit() * one_pipe;
    const u32 speed = _in.speeds._curr_download_speed;
    switch (_in._curr_down_speed_trend) {
    case download_speed_trend_unkowned:
        _new_pipe_count_base = full_pace;
        LOG_INFO(_log, "_curr_down_speed_trend is download_speed_trend_unkowned,global speed is:", speed);
        break;
    case download_speed_up:
        _new_pipe_count_base = std::max(_new_pipe_count_base + inc_delta, full_pace / 2);
        LOG_INFO(_log, "_curr_down_speed_trend is download_speed_up,global speed is:", speed);
        break;
    case download_slow_down:
        LOG_INFO(_log, "_curr_down_speed_trend is download_slow_down,global speed is:", speed);
        break;
    case download_in_stable_level:
        _new_pipe_count_base = std::max(_new_pipe_count_base, one_pipe + dec_delta) - dec_delta;
        LOG_INFO(_log, "_curr_down_speed_trend is download_in_stable_level,global speed is:", speed);
        break;
    }
    _new_pipe_count_base = std::min(_new_pipe_count_base, full_pace);
    _out._new_pipe_count = _new_pipe_count_base / one_pipe;
}

// Near the best speed seen, slow pipes can go. Far below it, win it back, the harder the lower.
void dispatch_rules::apply_bandwidth_rule() {
    LOG_DEBUG(_log, _in.is_hot_p2sp_task ? "p2sp and hot res" : "not p2sp or not hot res");
    if (!is_known(_in.speeds._this_cycle_avg_down_speed)) return;

    const bandwidth_bands& bands = _in.is_hot_p2sp_task ? hot_bands : ordinary_bands;
    const u32 speed = _in.speeds._curr_download_speed;
    const u32 bandwidth = _in.speeds._curr_available_bandwidth;
    if (reaches_percent(speed, bandwidth, bands.close_from)) {
        _out._is_to_close_pipe = true;
        _to_reserve_pipe_num = min_reserve_pipe_count(_in.file_size);
    } else if (!reaches_percent(speed, bandwidth, bands.recover_below)) {
        const auto& step = bands.step_for(percentage(speed, bandwidth));
        _out._is_in_speed_recover_mode = true;
        _out._speed_recover_mode_to_open_pipe_count = step.pipes;
        _resume_fast_pipes_only = step.fast_pipes_only;
    }
}

// A steady speed that a limit or a bad network holds down: probe with single pipes, ever more rarely.
void dispatch_rules::apply_stable_level_rule() {
    if (!is_known(_first_stable_level_tick)) {
        _last_open_pipe_in_stable_level_tick.forget();
        return;
    }
    const bool is_near_limit = reaches_percent(_in.speeds._this_cycle_avg_down_speed,
                                               _in.speeds._global_down_speed_limit, near_speed_limit_percent);
    if (!is_near_limit && !_out._is_in_congestion_mode) return;

    LOG_DEBUG(_log, "stable,_is_in_congestion_mode:", _out._is_in_congestion_mode);
    const u32 stable_time = _in.now - _first_stable_level_tick;
    const u32 interval = std::min(stable_time / stable_time_per_interval, max_stable_level_interval);
    _new_pipe_count_base = one_pipe;
    _out._new_pipe_count = _last_open_pipe_in_stable_level_tick.take_turn(_in.now, interval);
}

// The base is left alone, so that the trend rule goes on from it when the speed drops.
void dispatch_rules::apply_very_fast_rule() {
    if (!is_very_fast()) {
        _last_very_fast_open_tick.forget();
        return;
    }
    LOG_DEBUG(_log, " _this_cycle_avg_down_speed >= _very_fast_down_speed");
    _out._new_pipe_count = _last_very_fast_open_tick.take_turn(_in.now, very_fast_interval);
}

// The throttling that holds the limit looks like congestion, so signs of congestion are ignored.
void dispatch_rules::apply_speed_limit_rule() {
    if (!_in.network._global_reach_down_speed_limit) return;

    set_both_counts(0);
    _in.network._global_congestion_detected = false;
    _in.network._global_network_state_terrible = false;
    _out._is_in_congestion_mode = false;
    LOG_DEBUG(_log, "_global_reach_down_speed_limit is true ");
}

void dispatch_rules::apply_congestion_rule() {
    if (!_in.network.is_troubled()) {
        _last_congestion_open_pipe_tick.forget();
        return;
    }
    _out._is_to_close_pipe = true;
    _out._is_to_close_low_speed_non_p2sp_pipes = true;
    _out._is_in_net_stat_recovery_mode = _in.network._global_network_state_terrible;
    _new_pipe_count_base = one_pipe;

    const u32 interval = _in.network._global_congestion_open_pipe_interval;
    if (is_known(_last_congestion_open_pipe_tick.value())) {
        LOG_DEBUG(_log, " not_open_pipe_duration: ", _in.now - _last_congestion_open_pipe_tick.value(),
                  " _global_congestion_open_pipe_interval: ", interval);
    }
    u32 count = _last_congestion_open_pipe_tick.take_turn(_in.now, interval);
    if (_in.network._global_network_state_terrible) count = 0;

    // Downloads that move nothing cannot be the cause, and holding them back would never end it.
    if (_in.speeds._curr_download_speed == 0) {
        ++count;
        LOG_DEBUG(_log, "add for intelligent speed limit mistake");
    }
    set_both_counts(count);
}

// A new task must get its start whatever the others do to the network.
void dispatch_rules::apply_new_task_rule() {
    if (!_in.is_new_task || (_in.is_only_task && _in.network._global_reach_down_speed_limit)) return;

    _out._new_pipe_count =
        std::max({_out._new_pipe_count, _tuning._default_open_pipe_count_on_task_start, open_once_limit()});
    _new_pipe_count_base = _out._new_pipe_count * one_pipe;
    LOG_DEBUG(_log, "this is a new task,_new_pipe_count:", _out._new_pipe_count,
              " _new_pipe_count_base:", _new_pipe_count_base);
}

void dispatch_rules::decide_on_search() {
    _out.is_search_pointless = is_very_fast() || _out._is_in_congestion_mode || _in.network.is_troubled() ||
                               _in.network._global_reach_down_speed_limit;
    if (!_out.is_search_pointless) return;

    LOG_DEBUG(_log, " _this_cycle_avg_down_speed: ", _in.speeds._this_cycle_avg_down_speed,
              " _very_fast_down_speed: ", _tuning._very_fast_down_speed,
              " _is_in_congestion_mode: ", _out._is_in_congestion_mode,
              " _global_congestion_detected: ", _in.network._global_congestion_detected,
              " _global_network_state_terrible: ", _in.network._global_network_state_terrible,
              " _global_reach_down_speed_limit:", _in.network._global_reach_down_speed_limit,
              " set _need_find_more_res to false");
}

bool dispatch_rules::is_very_fast() const {
    return known_or(_in.speeds._this_cycle_avg_down_speed, 0) >= _tuning._very_fast_down_speed;
}

void dispatch_rules::set_both_counts(u32 count) {
    _out._new_pipe_count = count;
    _out._speed_recover_mode_to_open_pipe_count = count;
}

} // namespace rangeherd
