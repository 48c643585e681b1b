/*
 * Decides how many pipes a cycle may open, whether to close slow ones and whether to look for more
 * sources. apply() sends one set of results through a fixed chain of rules, each of which takes
 * what the earlier ones left and may overwrite it, so a later rule outranks an earlier one.
 * Between cycles the object remembers the opening pace in tenths of a pipe and the ticks that
 * space out single openings. Several rules reset that pace on purpose, which shapes what the trend
 * rule does in the next cycle.
 */
#include "dispatcher/connect_dispatch/task/dispatch_rules.h"

#include "dispatcher/connect_dispatch/percent.h"

#include <span>

namespace rangeherd {

namespace {

constexpr u32 one_pipe = 10; // in the unit of `_new_pipe_count_base`

// Applies from from_percent up to the start of the step before it. pipes is the number to open in
// recover mode.
struct recovery_step {
    u32 from_percent;
    u32 pipes;
    bool fast_pipes_only = false;
};

// What to do at which percentage of the best speed seen.
struct bandwidth_bands {
    // Between recover_below and close_from neither happens, which keeps a task from swinging
    // between closing and reopening. The ordinary bands leave 80 to 89 percent for this, while the
    // hot bands meet at 70 and leave no gap.
    u32 close_from;
    u32 recover_below;
    std::span<const recovery_step> steps; // descending, down to 0

    // The last step must start at 0. Without it find_if could return the end, which is
    // dereferenced here unchecked. In the ordinary steps 45 percent skips 60 and stops at 40,
    // giving 10 pipes.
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
// In milliseconds. At a fifth of the stable time, this ceiling is reached after 15 s of steady
// speed.
constexpr u32 max_stable_level_interval = 3000;
constexpr u32 very_fast_interval = 10'000;

// The throttling that holds the limit looks like congestion. So at the limit, the rules after the speed limit rule
// see no sign of congestion.
rule_inputs without_congestion_at_limit(rule_inputs in) {
    if (in.network._global_reach_down_speed_limit) {
        in.network._global_congestion_detected = false;
        in.network._global_network_state_terrible = false;
    }
    return in;
}

// Sets the ordinary count and the recover-mode count together, so that neither path can open pipes
// past a limit or congestion.
void set_both_counts(dispatch_parameters& out, u32 count) {
    out._new_pipe_count = count;
    out._speed_recover_mode_to_open_pipe_count = count;
}

} // namespace

// The order is part of the logic. The trend rule sets the start of the stable phase and the
// congestion flag that the stable level rule reads. The speed limit rule has to override all the
// counts before it, and the new task rule comes last so that it can raise the count again.
dispatch_parameters dispatch_rules::apply(const rule_inputs& inputs) {
    // The recover-mode count is carried in from the inputs because the bandwidth rule sets it only
    // while the speed is below its band. Otherwise the old number stays in force unless a later
    // rule replaces it.
    dispatch_parameters out{._speed_recover_mode_to_open_pipe_count = inputs._speed_recover_mode_to_open_pipe_count};
    out = apply_speed_trend_rule(inputs, out);
    out = apply_bandwidth_rule(inputs, out);
    out = apply_stable_level_rule(inputs, out);
    out = apply_very_fast_rule(inputs, out);
    out = apply_speed_limit_rule(inputs, out);
    const rule_inputs in = without_congestion_at_limit(inputs);
    out = apply_congestion_rule(in, out);
    out = apply_new_task_rule(in, out);
    LOG_DEBUG(_log, "now_tick:", in.now, " _curr_download_speed:", in.speeds._curr_download_speed,
              " _global_congestion_detected: ", in.network._global_congestion_detected,
              " _global_network_state_terrible: ", in.network._global_network_state_terrible,
              " _new_pipe_count: ", out._new_pipe_count, " _new_pipe_count_base:", _new_pipe_count_base,
              " _speed_recover_mode_to_open_pipe_count: ", out._speed_recover_mode_to_open_pipe_count);
    // Runs after all the rules, since it reads the congestion flag, which the speed limit rule may
    // have cleared.
    out.is_search_pointless = decide_on_search(in, out);

    // Both come from members and may date from an earlier cycle in which the bandwidth rule set
    // them. Until a reserve count has been stored, it is worked out from the current file size.
    out._resume_fast_pipes_only = _resume_fast_pipes_only;
    out._to_reserve_pipe_num = _to_reserve_pipe_num.value_or(min_reserve_pipe_count(in.file_size));
    return out;
}

// Keeps the tick at which the current stable phase began. It is set once per phase and not moved
// while the phase lasts, so that its age can grow. Any rise, fall or unknown trend ends the phase.
void dispatch_rules::update_speed_trend(const rule_inputs& in) {
    switch (in._curr_down_speed_trend) {
    case download_speed_trend_unkowned:
    case download_speed_up:
    case download_slow_down: _first_stable_level_tick = no_tick; break;
    case download_in_stable_level:
        if (is_known(_first_stable_level_tick)) break;
        _first_stable_level_tick = in.now;
        LOG_DEBUG(_log, "find stable for the first time,_first_stable_level_tick is:", in.now);
        break;
    default: LOG_ERROR(_log, "ERROR IN global_dispatcher::get_instance()->get_global_speed_trend()");
    }
    LOG_DEBUG(_log,
              "get down speed trend in global_detect_down_speed_trend\xA3\xACtrend is:", in._curr_down_speed_trend);
}

// Keep opening while it pays, and wind down to one pipe per cycle once it no longer does.
dispatch_parameters dispatch_rules::apply_speed_trend_rule(const rule_inputs& in, dispatch_parameters out) {
    // Must come first in the chain, as the stable level rule measures from the tick kept here.
    update_speed_trend(in);
    LOG_DEBUG(_log, "net stat:", in.logged_network_condition);
    out._is_in_congestion_mode = in.network_condition != net_stat_no_trouble;

    const auto [inc_delta, dec_delta] = _tuning.get_new_pipe_count_deltas(in.speeds._global_down_speed_limit);
    const u32 full_pace = open_once_limit(in) * one_pipe;
    const u32 speed = in.speeds._curr_download_speed;
    switch (in._curr_down_speed_trend) {
    case download_speed_trend_unkowned:
        // With no trend to go by, open at the full pace.
        _new_pipe_count_base = full_pace;
        LOG_INFO(_log, "_curr_down_speed_trend is download_speed_trend_unkowned,global speed is:", speed);
        break;
    case download_speed_up:
        // A rising speed restarts at half the pace at least. With a limit of 10 pipes and a base
        // of 10 tenths, the base jumps to 50, then goes on to 58 and 66 with a step of 8.
        _new_pipe_count_base = std::max(_new_pipe_count_base + inc_delta, full_pace / 2);
        LOG_INFO(_log, "_curr_down_speed_trend is download_speed_up,global speed is:", speed);
        break;
    case download_slow_down:
        LOG_INFO(_log, "_curr_down_speed_trend is download_slow_down,global speed is:", speed);
        break;
    case download_in_stable_level:
        // Raising the base before subtracting keeps the unsigned result from wrapping and from
        // falling below one pipe. With a step of 5, 50 becomes 45 and 12 becomes 10.
        _new_pipe_count_base = std::max(_new_pipe_count_base, one_pipe + dec_delta) - dec_delta;
        LOG_INFO(_log, "_curr_down_speed_trend is download_in_stable_level,global speed is:", speed);
        break;
    }
    // Caps a rise that overshoots, and also pulls down an old base when the limit has shrunk since
    // the last cycle.
    _new_pipe_count_base = std::min(_new_pipe_count_base, full_pace);
    // Rounds down, so a base of 58 opens 5 pipes while the remaining 8 tenths stay in the base.
    out._new_pipe_count = _new_pipe_count_base / one_pipe;
    return out;
}

// Near the best speed seen, slow pipes can go. Far below it, win it back, the harder the lower.
dispatch_parameters dispatch_rules::apply_bandwidth_rule(const rule_inputs& in, dispatch_parameters out) {
    LOG_DEBUG(_log, in.is_hot_p2sp_task ? "p2sp and hot res" : "not p2sp or not hot res");
    // Without a cycle average there is no judgement yet, so pipes are neither closed nor recovered
    // by this rule.
    if (!is_known(in.speeds._this_cycle_avg_down_speed)) return out;

    const bandwidth_bands& bands = in.is_hot_p2sp_task ? hot_bands : ordinary_bands;
    const u32 speed = in.speeds._curr_download_speed;
    const u32 bandwidth = in.speeds._curr_available_bandwidth;
    if (reaches_percent(speed, bandwidth, bands.close_from)) {
        out._is_to_close_pipe = true;
        _to_reserve_pipe_num = min_reserve_pipe_count(in.file_size);
    } else if (!reaches_percent(speed, bandwidth, bands.recover_below)) {
        // At 45 percent of the best speed an ordinary task opens 10 pipes, and a hot one opens 5
        // and resumes fast pipes only.
        const auto& step = bands.step_for(percentage(speed, bandwidth));
        out._is_in_speed_recover_mode = true;
        out._speed_recover_mode_to_open_pipe_count = step.pipes;
        _resume_fast_pipes_only = step.fast_pipes_only;
    }
    return out;
}

// A steady speed that a limit or a bad network holds down: probe with single pipes, ever more rarely.
dispatch_parameters dispatch_rules::apply_stable_level_rule(const rule_inputs& in, dispatch_parameters out) {
    // Forgetting the tick keeps one stable phase from inheriting the spacing of the one before.
    if (!is_known(_first_stable_level_tick)) {
        _last_open_pipe_in_stable_level_tick.forget();
        return out;
    }
    const bool is_near_limit = reaches_percent(in.speeds._this_cycle_avg_down_speed, in.speeds._global_down_speed_limit,
                                               near_speed_limit_percent);
    // Steady but neither near the limit nor congested: the pace of the trend rule stands.
    if (!is_near_limit && !out._is_in_congestion_mode) return out;

    LOG_DEBUG(_log, "stable,_is_in_congestion_mode:", out._is_in_congestion_mode);
    const u32 stable_time = in.now - _first_stable_level_tick;
    // The wait grows with the phase: 5 s of steady speed give 1 s between probes, and from 15 s on
    // it stays at 3 s.
    const u32 interval = std::min(stable_time / stable_time_per_interval, max_stable_level_interval);
    // The trend rule then goes on from a single pipe once this state ends, instead of jumping back
    // to the old pace.
    _new_pipe_count_base = one_pipe;
    out._new_pipe_count = _last_open_pipe_in_stable_level_tick.take_turn(in.now, interval);
    return out;
}

// The base is left alone, so that the trend rule goes on from it when the speed drops.
dispatch_parameters dispatch_rules::apply_very_fast_rule(const rule_inputs& in, dispatch_parameters out) {
    // Comes after the stable level rule, so its wait of 10 s replaces the shorter one when both
    // apply.
    if (!is_very_fast(in)) {
        _last_very_fast_open_tick.forget();
        return out;
    }
    LOG_DEBUG(_log, " _this_cycle_avg_down_speed >= _very_fast_down_speed");
    out._new_pipe_count = _last_very_fast_open_tick.take_turn(in.now, very_fast_interval);
    return out;
}

// At the limit nothing is brought up, and congestion mode ends (see without_congestion_at_limit).
dispatch_parameters dispatch_rules::apply_speed_limit_rule(const rule_inputs& in, dispatch_parameters out) const {
    if (!in.network._global_reach_down_speed_limit) return out;

    // Wipes the counts of all the rules before it, including the one for recover mode. The flag to
    // close pipes is left as it was.
    set_both_counts(out, 0);
    out._is_in_congestion_mode = false;
    LOG_DEBUG(_log, "_global_reach_down_speed_limit is true ");
    return out;
}

dispatch_parameters dispatch_rules::apply_congestion_rule(const rule_inputs& in, dispatch_parameters out) {
    // At the speed limit the inputs arrive with the congestion flags cleared (see
    // without_congestion_at_limit), so throttling by the limit is not treated as congestion here.
    if (!in.network.is_troubled()) {
        _last_congestion_open_pipe_tick.forget();
        return out;
    }
    out._is_to_close_pipe = true;
    out._is_to_close_low_speed_non_p2sp_pipes = true;
    out._is_in_net_stat_recovery_mode = in.network._global_network_state_terrible;
    // Growth has to start again from one pipe when the trouble is over.
    _new_pipe_count_base = one_pipe;

    const u32 interval = in.network._global_congestion_open_pipe_interval;
    if (is_known(_last_congestion_open_pipe_tick.value())) {
        LOG_DEBUG(_log, " not_open_pipe_duration: ", in.now - _last_congestion_open_pipe_tick.value(),
                  " _global_congestion_open_pipe_interval: ", interval);
    }
    // The turn is asked for even when the network is terrible. The next line then drops its
    // result, so nothing is opened on that account.
    u32 count = _last_congestion_open_pipe_tick.take_turn(in.now, interval);
    if (in.network._global_network_state_terrible) count = 0;

    // Downloads that move nothing cannot be the cause, and holding them back would never end it.
    if (in.speeds._curr_download_speed == 0) {
        // Added after the count was cleared, so a stalled download gets one pipe even on a
        // terrible network.
        ++count;
        LOG_DEBUG(_log, "add for intelligent speed limit mistake");
    }
    set_both_counts(out, count);
    return out;
}

// A new task must get its start whatever the others do to the network.
dispatch_parameters dispatch_rules::apply_new_task_rule(const rule_inputs& in, dispatch_parameters out) {
    // When the only task is at the limit, the limit is met by that task itself and more pipes
    // would gain nothing. With other tasks running, a new one gets its pipes even at the limit.
    if (!in.is_new_task || (in.is_only_task && in.network._global_reach_down_speed_limit)) return out;

    // Takes the largest of the three, so it can raise the count but never lower it. With a start
    // count of 10 and a limit of 15, the task opens 15.
    out._new_pipe_count =
        std::max({out._new_pipe_count, _tuning._default_open_pipe_count_on_task_start, open_once_limit(in)});
    // Storing 15 pipes as 150 tenths lets the trend rule go on from the start count in the next
    // cycle.
    _new_pipe_count_base = out._new_pipe_count * one_pipe;
    LOG_DEBUG(_log, "this is a new task,_new_pipe_count:", out._new_pipe_count,
              " _new_pipe_count_base:", _new_pipe_count_base);
    return out;
}

// One reason is enough: a very fast task, congestion or a reached limit each mean that more
// sources would not help now. The log lists every input, so the one that decided can be picked
// out.
bool dispatch_rules::decide_on_search(const rule_inputs& in, const dispatch_parameters& out) const {
    const bool is_search_pointless = is_very_fast(in) || out._is_in_congestion_mode || in.network.is_troubled() ||
                                     in.network._global_reach_down_speed_limit;
    if (!is_search_pointless) return false;

    LOG_DEBUG(_log, " _this_cycle_avg_down_speed: ", in.speeds._this_cycle_avg_down_speed,
              " _very_fast_down_speed: ", _tuning._very_fast_down_speed,
              " _is_in_congestion_mode: ", out._is_in_congestion_mode,
              " _global_congestion_detected: ", in.network._global_congestion_detected,
              " _global_network_state_terrible: ", in.network._global_network_state_terrible,
              " _global_reach_down_speed_limit:", in.network._global_reach_down_speed_limit,
              " set _need_find_more_res to false");
    return true;
}

// An unknown average counts as 0, so a task is not taken for very fast before it has been
// measured.
bool dispatch_rules::is_very_fast(const rule_inputs& in) const {
    return known_or(in.speeds._this_cycle_avg_down_speed, 0) >= _tuning._very_fast_down_speed;
}

} // namespace rangeherd
