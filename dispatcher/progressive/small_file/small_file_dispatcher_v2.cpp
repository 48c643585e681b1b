/*
 * Runs the dispatch cycles for small files. A range cycle surveys the task, opens connections,
 * lets range_part fill a plan and carry it out, and ends with the global dispatch; a connect cycle
 * has only the survey and the connection steps. The steps share _task, which init() reads anew in
 * both kinds of cycle. A task of unknown size leaves the range cycle early, by a path of its own.
 */
#include "dispatcher/progressive/small_file/small_file_dispatcher_v2.h"

#include "dispatcher/core/task/failure_review.h"
#include "dispatcher/progressive/small_file/range_part.h"

namespace rangeherd {

using small_file::log;

// _connections is built on _task, so _task has to stay declared before it. The settings are read
// once per dispatcher, and a later change does not reach this one.
small_file_dispatcher_v2::small_file_dispatcher_v2(IUncompleteRangesGetter* uncomplete_ranges_getter,
                                                   const resource_getter& resources,
                                                   const dispatch_set_info_getter& set_info,
                                                   const down_speed_calculator& speed_calculator)
    : _resource_getter(resources), _dispatch_set_info_getter(set_info),
      _task(addressed{this}, uncomplete_ranges_getter, resources, set_info, speed_calculator) {}

// The requested ranges are ignored: what is needed comes from the getter that init() asks.
void small_file_dispatcher_v2::do_dispatch(const range_queue& /*requested*/) {
    LOG_TRACE(log, addressed{this}, "enter do_dispatch()");
    const u32 start = tick_count();
    _task.init();
    const range_queue& needed = _task.needed();
    // By now init() has already served the pipes that cannot take ranges, so this return skips
    // only connections and planning.
    if (needed.empty()) {
        LOG_DEBUG(log, addressed{this}, "uncomplete range is empty. exit.");
        return;
    }
    // A known size would have made init() clip the open end, so this length means that the size is
    // unknown.
    if (needed.size() == 1 && needed.front().length == length_to_end) {
        dispatch_at_full_range();
        return;
    }

    small_file::block_plan plan(_task);
    plan.init_curr_dispatch_info();
    _connections.open_more_pipes_on_good_res(plan);

    // The standstill answer is taken after the connection step and holds for the whole cycle. Of
    // the three stages, dispatch_block_for_pipes() must come last, because it carries out the
    // plan.
    small_file::range_part ranges(_settings, _task, plan, _connections.is_at_standstill());
    ranges.extend_svr_block();
    ranges.dispose_expected_pos();
    ranges.dispatch_block_for_pipes();

    _connections.try_do_global_dispatch();
    LOG_DEBUG(log, addressed{this}, "do_dispatch() cost: ", elapsed_since(start));
}

void small_file_dispatcher_v2::do_period_dispatch() {
    LOG_TRACE(log, addressed{this}, "do_period_dispatch() begin...");
    const u32 start = tick_count();
    process_connect_failed_res();
    do_dispatch({});
    LOG_TRACE(log, addressed{this}, "do_period_dispatch() cost:", elapsed_since(start));
}

// The pipe appears only in the log: its request starts a whole cycle for all pipes, and it may
// come out of that with nothing.
void small_file_dispatcher_v2::request_assign_range(data_pipe_wrapper* pipe) {
    LOG_DEBUG(log, addressed{this}, "pipe:[", pipe, "] request assign range.");
    do_dispatch({});
}

void small_file_dispatcher_v2::do_connect_dispatch() {
    LOG_TRACE(log, addressed{this}, "do_connect_dispatch() begin...");
    process_connect_failed_res();
    _task.init();
    // No blocks are handed out here, so the plan is never filled by init_curr_dispatch_info().
    // While the size is unknown, do_dispatch() returns before its connection step, and connections
    // depend on this method.
    small_file::block_plan empty_plan(_task);
    _connections.open_more_pipes_on_good_res(empty_plan);
    _connections.try_do_global_dispatch();
    LOG_TRACE(log, addressed{this}, "do_connect_dispatch() end.");
}

void small_file_dispatcher_v2::process_connect_failed_res() {
    const addressed_log own_log{log, this};
    failure_review review(own_log, own_log, _dispatch_set_info_getter.get_origin_retry().count);
    review.process_connect_failed_res(_resource_getter);
}

// Without a size there is nothing to divide: a pipe gets the one open range or nothing.
void small_file_dispatcher_v2::dispatch_at_full_range() {
    LOG_TRACE(log, addressed{this}, "dispatch_at_full_range() begin...");
    const range_queue& whole = _task.needed();
    const pipe_list& pipes = _task.pipes();
    const pipe_list idle = small_file::pipes_where(pipes, [](const data_pipe_wrapper* pipe) {
        return !pipe->can_download_ranges().empty() && pipe->is_uncomplete_ranges_empty();
    });

    // With one busy pipe and two idle ones, overlap gives both idle ones the open range; without
    // it neither gets anything, since a single pipe at work holds back the rest.
    if (_settings._permit_overlap_download) {
        for (data_pipe_wrapper* pipe : idle) {
            pipe->change_ranges(whole);
            LOG_DEBUG(log, addressed{this}, "assign range:", whole.front().to_string(), "to pipe:", pipe,
                      " res:", pipe->get_res_id());
        }
    } else if (!idle.empty() &&
               std::all_of(pipes.begin(), pipes.end(), std::mem_fn(&data_pipe_wrapper::is_uncomplete_ranges_empty))) {
        idle.front()->change_ranges(whole);
        LOG_DEBUG(log, addressed{this}, "assign range:", whole.front().to_string(), " to pipe:", idle.front());
    }
    LOG_TRACE(log, addressed{this}, "dispatch_at_full_range() end.");
}

} // namespace rangeherd
