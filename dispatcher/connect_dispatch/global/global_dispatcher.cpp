// The object's life, its tasks, and the order of a tick.
#include "dispatcher/connect_dispatch/global/global_dispatcher.h"

#include "dispatcher/connect_dispatch/global/bandwidth_detector.h"
#include "dispatcher/connect_dispatch/global/global_down_speed_limit.h"
#include "dispatcher/connect_dispatch/percent.h"
#include "dispatcher/core/base/call_scope.h"
#include "dispatcher/core/base/log.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::global_dispatcher;

constexpr u32 global_timer_id = 0;
constexpr u32 net_stat_check_interval = 2000;
// Applied to the lower of the host's and the user's limit. With a limit of 1000, a total speed of
// 920 is 92 percent and counts as reached.
constexpr u32 limit_reached_percent = 90;

// Built by the first `get_instance()` and destroyed by `release_instance()`. A later
// `get_instance()` would build a new object that loads its settings again and starts with no
// tasks.
std::unique_ptr<global_dispatcher> instance;

// Runs as the initializer of `_settings`, so the log line comes before the settings are loaded. It
// takes a bare address because no member of the object exists yet at that point.
global_settings announce_and_load(const void* self) {
    LOG_DEBUG(log, addressed{self}, "in global_dispatcher::global_dispatcher()");
    return global_settings::load();
}

void log_budgets(addressed self, const connection_usage& usage, const connection_budgets& budgets) {
    const auto& [open_udt, close_udt, close_tcp] = budgets;
    if (close_udt.has_some_left())
        LOG_DEBUG(log, self, "_total_to_close_udt_pipe_count:", close_udt.total,
                  " has_using_udt_pipe_task_count:", usage.udt.tasks, " total_using_udt_pipe_count:", usage.udt.pipes,
                  " _each_task_to_close_udt_pipe_count:", close_udt.each_task);
    if (close_tcp.has_some_left())
        LOG_DEBUG(log, self, "_total_to_close_tcp_pipe_count:", close_tcp.total,
                  " total_using_tcp_pipe_count:", usage.tcp.pipes, " has_using_tcp_pipe_task_count:", usage.tcp.tasks,
                  " _each_task_to_close_tcp_pipe_count:", close_tcp.each_task);
    LOG_DEBUG(log, self, " _total_to_open_udt_pipe_count: ", open_udt.total,
              " _total_to_close_udt_pipe_count: ", close_udt.total,
              " _each_task_to_open_udt_pipe_count: ", open_udt.each_task,
              " _each_task_to_close_udt_pipe_count: ", close_udt.each_task,
              " _total_to_close_tcp_pipe_count:", close_tcp.total,
              " _each_task_to_close_tcp_pipe_count:", close_tcp.each_task);
}

void log_pipe_counts(addressed self, const task_dispatcher& task) {
    LOG_DEBUG(log, self, " task: [", &task,
              "] connect_waiting_udt_pipe_count: ", task.get_connect_waiting_udt_pipe_count(),
              " using_udt_pipe_count: ", task.get_using_udt_pipe_count(),
              " using_tcp_pipe_count: ", task.get_using_tcp_pipes_size(),
              " new_connect_udt_pipe_count: ", task.get_new_connect_udt_pipe_count(),
              " connected_udt_pipe_count: ", task.get_connected_udt_pipe_count());
}

} // namespace

global_dispatcher& global_dispatcher::get_instance() {
    if (!instance) {
        LOG_DEBUG(log, "new a global dispatcher");
        instance = std::make_unique<global_dispatcher>();
        // The timer is set once, on creation, so the repeating interval is the one loaded by the
        // constructor.
        instance->set_timer(global_timer_id, instance->_settings._connect_dispatch_interval, timer_mode::repeating);
    }
    return *instance;
}

void global_dispatcher::release_instance() {
    // The timers are stopped while the object still exists, so that no timeout reaches a destroyed
    // dispatcher. Without an instance, both steps do nothing.
    if (instance) instance->kill_timers();
    instance.reset();
}

// `_settings` is declared before `_connect_manager` and is therefore initialized first. The
// connect manager's cap is read from it, so the two members must keep that order.
global_dispatcher::global_dispatcher()
    : _settings(announce_and_load(this)), _connect_manager(addressed{this}, _settings._max_open_count_each_task) {
    set_syn_connection_limit(_settings.user_syn_connection_limit);
}

// Only the pointer is kept, and the task stays the caller's. A task inserted twice would be
// counted and dispatched twice. The place in the list matters, since earlier tasks draw on the
// budgets first.
void global_dispatcher::insert_task_dispatcher(task_dispatcher* task) {
    _task_dispatchers.push_back(task);
    LOG_TRACE(log, addressed{this}, "insert a task dispatcher : ", task, " all_count: ", get_task_count());
}

void global_dispatcher::remove_task_dispatcher(task_dispatcher* task) {
    // Removes every entry equal to the pointer and keeps the order of the rest. An unknown task
    // changes nothing.
    std::erase(_task_dispatchers, task);
    LOG_TRACE(log, addressed{this}, "remove task dispatcher : ", task, " all_count: ", get_task_count());
}

void global_dispatcher::handle_timeout(u32 /*timer_type*/) {
    LOG_SCOPE(log, trace, concat(addressed{this}, "handle_timeout() begin..."),
              concat(addressed{this}, "handle_timeout() end."));
    // A timer tick skips the cost check that early ticks must pass, but not the re-entry check in
    // `do_dispatch()`.
    do_dispatch(tick_kind::timer);
}

void global_dispatcher::try_do_dispatch(bool force) {
    LOG_SCOPE(log, trace, concat(addressed{this}, "try_do_dispatch() begin..."),
              concat(addressed{this}, "try_do_dispatch() end."));
    // The first tick is let through before `admits_early_tick()` is asked, because until then
    // `_last_dispatch_end_tick` and `_last_cost` hold only their placeholders. `force` skips the
    // cost check, yet a forced call from inside a running tick still returns without work.
    if (force || _is_first_dispatch || admits_early_tick()) do_dispatch(tick_kind::early);
}

bool global_dispatcher::admits_early_tick() const {
    const u32 elapsed = elapsed_since(_last_dispatch_end_tick);
    // With a last cost of 10 and an interval well above 200, a request 150 after the last tick is
    // discarded, since 10 of 160 is 6.25 percent. At 200 it is admitted, since 10 of 210 is about
    // 4.8 percent. At 100 or less it is discarded whatever the cost.
    if (is_too_soon_for_a_tick(elapsed, _last_cost, _settings._connect_dispatch_interval)) {
        LOG_DEBUG(log, addressed{this}, "discard dispatch request.");
        return false;
    }
    LOG_DEBUG(log, addressed{this}, "interval:", elapsed, " _last_cost:", _last_cost,
              " _connect_dispatch_interval:", _settings._connect_dispatch_interval);
    return true;
}

void global_dispatcher::do_dispatch(tick_kind kind) {
    const call_scope scope;
    // Set up before the increment, so the depth is lowered again on the early return as well as
    // after a full tick. Otherwise one nested call would block all later ticks.
    const on_scope_exit leave{[this] { --_dispatch_depth; }};
    // Opening or closing a pipe can lead back here. The nested request is dropped, not queued, and
    // leaves the timing fields of the outer tick alone.
    if (++_dispatch_depth > 1) {
        LOG_DEBUG(log, addressed{this}, "re entry do_dispatch().");
        return;
    }

    LOG_SCOPE(log, trace, concat(addressed{this}, "do_dispatch() begin..."),
              concat(addressed{this}, "do_dispatch() end."));
    const u32 start = tick_count();
    dispatch_tick(kind);
    _is_first_dispatch = false;
    _last_dispatch_end_tick = tick_count();
    // Unsigned subtraction stays right when the tick counter wraps: a start 6 below the wrap and
    // an end of 4 give 10. Elapsed time is counted from the end of the tick, so elapsed plus cost
    // spans a whole cycle.
    _last_cost = _last_dispatch_end_tick - start;
    LOG_DEBUG(log, addressed{this}, "do_dispatch() cost:", _last_cost);
}

// The steps build on each other: the network verdict comes first, then the statistics, which may
// lead to its flags being cleared, then the budgets drawn from the usage, and last the opening and
// closing of pipes.
void global_dispatcher::dispatch_tick(tick_kind kind) {
    // A copy, because the host may create or release tasks from inside a pipe's Open or Close.
    const task_list tasks = _task_dispatchers;

    _connect_manager.raise_open_cap(count_of(tasks));
    _reach_max_speed = false;
    if (is_optimizing()) {
        network_state_detector();
    } else {
        _network.clear_flags(); // no detection will, and they would hold back the tasks' pipes for good
        LOG_DEBUG(log, addressed{this},
                  " _enable_connection_optimizaion_flag: ", _settings._enable_connection_optimizaion_flag,
                  ", not to calculate speed limit parameters");
    }
    apply_hyper_speed_mode(tasks);

    // Also classifies each task's pipes, which `dispatch_tasks()` relies on below.
    tasks_statistics statistics = calc_tasks_statistics(tasks);
    check_speed_limit(statistics.total_avg_down_speed);
    if (is_optimizing())
        _connect_manager.free_places_for_starved_tasks(tasks, statistics.usage, _settings.max_udt_connection_count,
                                                       _settings._max_tcp_connection_count);
    const connection_budgets budgets = calc_connection_budgets(statistics.usage);

    try_reserve_tracker_peers(tasks);
    _connect_manager.dispatch_tasks(tasks, budgets, kind);
}

void global_dispatcher::network_state_detector() {
    // Between checks the last verdict stays in force. If `check_speed_limit()` has cleared its
    // flags, they stay cleared until the next check, while the series itself keeps its levels.
    if (_last_net_stat_check_tick != no_tick && elapsed_since(_last_net_stat_check_tick) < net_stat_check_interval)
        return;

    LOG_DEBUG(log, addressed{this}, "reset network state");
    const u32 level = take_network_condition();
    _last_net_stat_check_tick = tick_count();
    _net_stat_series.push(level);
    _network = _net_stat_series.verdict();
    LOG_DEBUG(log, addressed{this}, " net_stat_level: ", level, " bad_count: ", _net_stat_series.bad_count(),
              " bad_score: ", _net_stat_series.bad_score(), " open_pipe_interval: ", _network.open_pipe_interval,
              " _net_stat_bad_series_bit_map: ", _net_stat_series.bit_map(),
              " congestion_detected: ", _network.congestion_detected,
              " network_state_terrible: ", _network.network_state_terrible);
}

global_dispatcher::tasks_statistics global_dispatcher::calc_tasks_statistics(const task_list& tasks) {
    tasks_statistics statistics;
    // Bound by reference, so the sums below land in the `statistics` that is returned.
    auto& [total_avg_speed, usage] = statistics;
    u32 total_speed = 0;
    for (task_dispatcher* task : tasks) {
        add_speed(total_speed, task->get_speed());
        add_speed(total_avg_speed, task->get_avg_speed());
        // Holds a running sum during the loop. A tick without tasks leaves the previous value
        // here, whereas `_total_down_speed` becomes 0.
        _curr_total_down_speed = total_speed;

        task->classify_pipes();
        // Counts tasks, not pipes: a task with five waiting pipes adds one.
        if (task->get_connect_waiting_udt_pipe_count() > 0) ++usage.tasks_with_waiting_udt;
        usage.udt.add_task(task->get_using_udt_pipe_count());
        usage.tcp.add_task(task->get_using_tcp_pipes_size());
        log_pipe_counts(addressed{this}, *task);
    }
    LOG_DEBUG(log, addressed{this}, " total_using_udt_pipe_count: ", usage.udt.pipes,
              " total_using_tcp_pipe_count:", usage.tcp.pipes);
    {
        // `get_total_down_speed()` reads the total under the same mutex. The sum is gathered
        // beforehand, so the lock is not held while the tasks are visited.
        const mutex_guard guard(_mutex);
        _total_down_speed = total_speed;
        bandwidth_detector::get_instance().update(total_speed);
    }
    LOG_DEBUG(log, addressed{this}, "update total speed to:", total_speed);
    return statistics;
}

void global_dispatcher::check_speed_limit(u32 total_avg_down_speed) {
    // A limit of 0 would count as reached before the first byte, and no task would ever get a pipe.
    const u32 host_limit = global_down_speed_limit::get_speed_limit();
    const u32 limit = std::max(1U, std::min(host_limit, _settings._user_speed_limit));

    // The higher of the two speeds decides, so a brief dip does not hide a reached limit: with a
    // limit of 1000, a current 700 and an average of 920 still count.
    if (reaches_percent(std::max(_total_down_speed, total_avg_down_speed), limit, limit_reached_percent)) {
        LOG_DEBUG(log, "arrive speed limit: total_avg_down_speed", total_avg_down_speed, " _total_down_speed",
                  _total_down_speed, " curr_max_speed_limit", limit, " set network state to false");
        _reach_max_speed = true;
        _network.clear_flags(); // a network that carries all that is allowed is not in trouble
    }
    LOG_DEBUG(log, addressed{this}, " total_avg_down_speed: ", total_avg_down_speed,
              " _total_down_speed: ", _total_down_speed, " _user_speed_limit: ", _settings._user_speed_limit,
              " global_down_speed_limit: ", host_limit, " reach_max_speed: ", _reach_max_speed);
}

connection_budgets global_dispatcher::calc_connection_budgets(const connection_usage& usage) const {
    // With optimization off, the connection limits are not consulted and the budgets keep their
    // default values.
    if (!is_optimizing()) {
        LOG_DEBUG(log, addressed{this},
                  " _enable_connection_optimizaion_flag: ", _settings._enable_connection_optimizaion_flag,
                  ", not to calculate udt connection count");
        return {};
    }
    const connection_budgets budgets =
        budgets_for(usage, _settings.max_udt_connection_count, _settings._max_tcp_connection_count);
    log_budgets(addressed{this}, usage, budgets);
    return budgets;
}

} // namespace rangeherd
