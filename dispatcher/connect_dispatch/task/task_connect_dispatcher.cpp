/*
 * Runs the dispatch cycle of one task. Both entry points pass through one interval gate into
 * `run_cycle`, which refreshes `_status`, deals with failed connections, surveys pipes and
 * resources, derives parameters from the rules, and then opens and closes pipes. `_status`,
 * `_tuning` and the leftover speed-recovery count live from cycle to cycle, so what one cycle
 * stores feeds the next. The order in `run_cycle` matters: the rules read the freshly loaded
 * status, and the closing step consumes the pipe survey.
 */
#include "dispatcher/connect_dispatch/task/task_connect_dispatcher.h"

#include "dispatcher/connect_dispatch/global/bandwidth_detector.h"
#include "dispatcher/connect_dispatch/global/global_dispatcher.h"
#include "dispatcher/connect_dispatch/global/global_down_speed_limit.h"
#include "dispatcher/connect_dispatch/percent.h"
#include "dispatcher/connect_dispatch/task/connect_dumps.h"
#include "dispatcher/core/services/dispatch_config.h"
#include "platform/random.h"

namespace rangeherd {

namespace {

// Floor for the speed limit that the rules get to see: a reported limit of 1 KiB is stored as 5
// KiB, while one of 20 KiB stays as it is.
constexpr u32 lowest_speed_limit = 5 * KiB;

} // namespace

// The task is copied, but the variant is held by reference and its logger by pointer, so both must
// outlive the dispatcher.
task_connect_dispatcher::task_connect_dispatcher(const connect_variant& variant, const connect_task& task)
    : _task(task), _log(variant.log, this), _variant(variant) {
    LOG_DEBUG(_log, " ", variant.name, " construction");
    platform::seed_random_from_time_of_day();

    LOG_SCOPE(_log, info, " enter load_stat_data", " exit load_stat_data");
    _tuning.load_stat_data(variant.name);
}

// The first call passes the gate at once. After that a call 1000 ticks after the last cycle began
// returns without work, and one at 1800 ticks or later runs a cycle.
void task_connect_dispatcher::do_connect_dispatch() {
    LOG_INFO(_log, " enter do_connect_dispatch");
    if (!_cycle_gate.is_cycle_arrive()) {
        LOG_INFO(_log, " is_cycle_arrive false.");
        return;
    }
    // The gate restarts itself only on its first query, so without this line it would stay open
    // after the first interval and each call would run a cycle. Restarting before the work
    // measures the interval from the start of the cycle, and a call that the host makes from
    // inside it finds the gate shut.
    _cycle_gate.reset_tick();
    const u32 start_tick = tick_count();
    run_cycle();
    LOG_INFO(_log, " exit do_connect_dispatch .cost: ", elapsed_since(start_tick));
}

// Shares the gate with direct calls to `do_connect_dispatch`, so using both entries gives no extra
// cycles.
void task_connect_dispatcher::period_dispatch() {
    LOG_SCOPE(_log, info, " enter period_dispatch", " exit period_dispatch");
    do_connect_dispatch();
}

// Answers from the last cycle that ran and computes nothing itself; before the first cycle the
// answer is true.
bool task_connect_dispatcher::need_find_more_resource() {
    LOG_INFO(_log, "need_find_more_resource :", _need_find_more_res);
    return _need_find_more_res;
}

void task_connect_dispatcher::run_cycle() {
    init_download_status_info();
    // Built after the load, so that the phases below work with the status of this cycle.
    const connect_cycle cycle{_variant, _log, _task, _tuning, _status};

    // Failures come first, so that nothing they delete gets into the surveys.
    const u32 failed_pipe_count = process_connect_failed_res(cycle);
    pipe_survey pipes = init_pipe_vec(cycle);
    const resource_survey resources = init_res_vec(cycle);

    dispatch_parameters parameters = calc_dispatch_parameters(cycle, pipes);
    // Taken from the survey made before any pipe is opened. Both conditions must hold: free room
    // alone does not start a search that the rules call pointless.
    _need_find_more_res = resources.has_room_for_more && !parameters.is_search_pointless;

    open_some_pipe(cycle, parameters, pipes, resources);
    // Opening may use up part of this count. The remainder is kept here, and `gather_rule_inputs`
    // hands it to the rules in the next cycle.
    _speed_recover_mode_to_open_pipe_count = parameters._speed_recover_mode_to_open_pipe_count;

    LOG_INFO(_log, " enter close_some_pipe");
    // The survey is moved away here, so nothing after this line may read `pipes`. Pipes removed
    // for failure count towards the logged total.
    const u32 close_pipe_count = failed_pipe_count + close_some_pipe(cycle, parameters, std::move(pipes));
    LOG_INFO(_log, " exit close_some_pipe,total close pipes:", close_pipe_count);
}

void task_connect_dispatcher::init_download_status_info() {
    LOG_INFO(_log, "enter init. task_type :", static_cast<i32>(_task._task_type),
             " permit_overlap: ", _task._permit_overlap_download,
             " uncomplete_range: ", _task.uncomplete_ranges.to_string(),
             " length: ", _task.uncomplete_ranges.all_range_length());
    load_global_state();
    load_speed_snapshot();
    load_task_settings();
    LOG_DEBUG(_log, "exit init_download_status_info");
}

void task_connect_dispatcher::load_global_state() {
    const global_dispatcher& global = global_dispatcher::get_instance();
    network_status& network = _status.network;
    network._global_congestion_detected = global.congestion_detected();
    network._global_network_state_terrible = global.network_state_terrible();
    network._global_reach_down_speed_limit = global.reach_max_speed();
    // Refreshed only while the network is in trouble; otherwise the field keeps its value from an
    // earlier cycle. The flags above must be set first, as they describe the trouble.
    if (network.is_troubled()) network._global_congestion_open_pipe_interval = global.open_pipe_interval();

    LOG_DEBUG(_log, "_global_congestion_detected:", network._global_congestion_detected,
              " _global_network_state_terrible", network._global_network_state_terrible,
              " _global_reach_down_speed_limit:", network._global_reach_down_speed_limit,
              " _global_congestion_open_pipe_interval", network._global_congestion_open_pipe_interval);
}

// Virtual, so a derived dispatcher can supply its own speeds between the loading of the global
// state and that of the task settings.
void task_connect_dispatcher::load_speed_snapshot() {
    global_dispatcher& global = global_dispatcher::get_instance();
    speed_snapshot& speeds = _status.speeds;
    speeds._local_bandwidth = current_local_bandwidth();
    speeds._curr_download_speed = global.curr_total_down_speed();
    speeds._this_cycle_avg_down_speed = global.get_global_this_cycle_avg_down_speed();
    speeds._global_phase_avg_speed = global.get_global_phase_avg_speed();
    // A running maximum over the cycles: with 800 remembered and 500 measured it stays 800.
    // `update_net_stat` is what lowers it again.
    speeds._curr_available_bandwidth = max_known(speeds._curr_available_bandwidth, speeds._curr_download_speed);
    const u32 speed_limit = global_down_speed_limit::get_speed_limit();
    // The status gets the raised limit, while the log line below prints the limit as it was
    // reported.
    speeds._global_down_speed_limit = std::max(speed_limit, lowest_speed_limit);

    LOG_INFO(_log, " _curr_download_speed: ", speeds._curr_download_speed,
             " _curr_available_bandwidth: ", speeds._curr_available_bandwidth,
             " _speed_percent: ", percentage(speeds._curr_download_speed, speeds._curr_available_bandwidth),
             " _global_down_speed_limit: ", speed_limit, " _local_bandwidth: ", speeds._local_bandwidth);
}

void task_connect_dispatcher::load_task_settings() {
    const dispatch_set_info_getter& info = _task.set_info;
    const origin_retry retry = info.get_origin_retry();
    // Replaces the whole settings object, so no value from the previous cycle survives in it.
    _status.settings = {._is_prev_download = info.get_is_prev_download(),
                        ._original_retry_count = retry.count,
                        ._original_retry_wait_second = retry.wait_seconds,
                        ._original_thread_count = info.get_origin_thread_num(),
                        ._vindex_resource_cnt = info.get_vindex_resource_cnt(),
                        ._exp_link_rank = info.get_link_rank()};
    // Needs the link rank that was stored just above.
    _tuning.update_server_open_once_limit(_variant.name, _status.settings._exp_link_rank);
    _status.acceptable = _tuning.calc_accept_lowest_speed(_task.speed_meter.get_this_cycle_avg_speed());
    log_task_settings(_log, _status, _tuning);
}

// Answers the condition that the host reports. On a bad network the best speed seen no longer counts as available.
u32 task_connect_dispatcher::update_net_stat() {
    const u32 condition = get_network_condition();
    speed_snapshot& speeds = _status.speeds;
    // With 800 remembered and 500 measured, the available bandwidth drops to 500, and the maximum
    // grows again from there in later cycles.
    if (condition != net_stat_no_trouble) speeds._curr_available_bandwidth = speeds._curr_download_speed;
    return condition;
}

rule_inputs task_connect_dispatcher::gather_rule_inputs() {
    global_dispatcher& global = global_dispatcher::get_instance();
    const down_speed_calculator& meter = _task.speed_meter;
    const u32 hot_from = dispatch_config::get_instance()._hot_vindex_resource_cnt;
    const download_speed_trend trend = global.get_global_speed_trend();
    // Stays ahead of the return, because it may lower the available bandwidth in `_status.speeds`,
    // which the inputs carry.
    const u32 network_condition = update_net_stat();
    // A task counts as new while it has no bytes or no known average speed. The hot threshold is
    // inclusive: with a threshold of 30, an ordinary task with 30 resources is hot.
    return {.now = tick_count(),
            .network = _status.network,
            .speeds = _status.speeds,
            ._curr_down_speed_trend = trend,
            .network_condition = network_condition,
            .logged_network_condition = get_network_condition(), // the host sees the store asked twice
            .is_new_task = meter.get_total_download_bytes() == 0 || !is_known(meter.get_this_cycle_avg_speed()),
            .is_only_task = global.get_task_count() == 1,
            .is_hot_p2sp_task = _task.is_ordinary() && _status.settings._vindex_resource_cnt >= hot_from,
            .file_size = _task.file_size,
            ._speed_recover_mode_to_open_pipe_count = _speed_recover_mode_to_open_pipe_count};
}

// The pipe survey serves only the log here; the parameters come from the rule inputs alone.
dispatch_parameters task_connect_dispatcher::calc_dispatch_parameters(const connect_cycle& cycle,
                                                                      const pipe_survey& pipes) {
    LOG_SCOPE(_log, info, " enter calc_dispatch_parameters", " exit calc_dispatch_parameters");
    const dispatch_parameters parameters = _rules.apply(gather_rule_inputs());
    log_dispatch_state(cycle, _rules, parameters);
    log_dispatch_parameters(cycle, _rules, parameters, pipes);
    return parameters;
}

} // namespace rangeherd
