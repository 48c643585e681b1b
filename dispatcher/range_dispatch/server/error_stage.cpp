// Error ranges go first: a resource that began a repair continues it, and any other range is corrected anew.
#include "dispatcher/range_dispatch/server/block_pipes.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {

// Serves the host's error ranges before any other stage picks from the waiting pipes. The infos
// are rebuilt from those ranges and the fresh map, then two passes go over them: the first matches
// waiting pipes to the resources recorded in an info, the second seeks one corrector for an
// orphaned range. Both write the work to _cur_map and strike the pipe off its waiting list, so the
// map and the lists must be filled beforehand, and later stages see only what is left.
void normal_dispatcher_imp2::dispatch_error_blocks() {
    cacl_error_block_dispatch_info();
    log_error_dispatch_infos({log}, _error_dispatch_infos);
    dispatch_abort_error_block();
    dispatch_no_assigned_error_block();
    LOG_DEBUG(log, "after error dispatch, error dispatch infos: ");
    log_error_dispatch_infos({log}, _error_dispatch_infos);
}

void normal_dispatcher_imp2::cacl_error_block_dispatch_info() {
    LOG_SCOPE(log, trace, "enter cacl_error_block_dispatch_info....", "exit cacl_error_block_dispatch_info");
    _error_dispatch_infos = collect_error_dispatch_infos(_task.host_error_ranges(), _error_source.get(), _cur_map);
}

void normal_dispatcher_imp2::dispatch_abort_error_block() {
    LOG_SCOPE(log, trace, "enter dispatch_abort_error_block...", "exit dispatch_abort_error_block");
    for (error_block_dispatch_info& info : _error_dispatch_infos) {
        if (info.is_completed_by_res()) continue;
        for (dispatch_res_info& use : info.uses) {
            if (use.pipe != nullptr) continue;
            // serve_each goes on offering pipes after one has been taken, so continue_error_range
            // tests use.pipe again and declines the rest, which stay listed. Server pipes are
            // offered first, so a p2p pipe continues only when none of them fits.
            const auto continues = [&](data_pipe_wrapper* pipe) { return continue_error_range(info, use, pipe); };
            serve_each(_need_dispatch_server_pipes, continues);
            serve_each(_need_dispatch_p2p_pipes, continues);
            // serve_each strikes the pipe off one list only; left in _expect_pos_pipes, it could
            // be given a second range by the expected position stage.
            if (use.pipe != nullptr) remove_expect_pos_pipe(use.pipe);
        }
    }
}

bool normal_dispatcher_imp2::continue_error_range(const error_block_dispatch_info& info, dispatch_res_info& use,
                                                  data_pipe_wrapper* pipe) {
    if (use.pipe != nullptr || pipe->get_res_id() != use.res_id) return false;
    if (!pipe->can_download_ranges().is_include(info.block)) {
        LOG_WARN(log, "pipe: ", pipe_and_res(pipe), " downloaded part data of error range: ", info.bounds_text(),
                 " but now this error block not in its can_download_ranges ");
        // The pipe stays in its list and use.pipe stays null, so another pipe of the same resource
        // may still match.
        return false;
    }

    use.pipe = pipe;
    assign_range_to_pipe1(info.rest_for(use), pipe);
    LOG_DEBUG(log, "use pipe: ", pipe_and_res(pipe), " to continue download error range: ", info.bounds_text());
    return true;
}

void normal_dispatcher_imp2::dispatch_no_assigned_error_block() {
    LOG_SCOPE(log, trace, "enter dispatch_no_assigned_error_block...", "exit dispatch_no_assigned_error_block");
    for (error_block_dispatch_info& info : _error_dispatch_infos) {
        if (!info.is_orphaned(_all_pipes)) continue;
        // The order of the lists outranks the cost: a server pipe at cost 900 wins over a p2p pipe
        // at 300, as the search ends with the first list that yields a pipe.
        for (pipe_list* list : {&_need_dispatch_server_pipes, &_need_dispatch_p2p_pipes, &_not_enough_p2p_pipes}) {
            if (const data_pipe_wrapper* pipe = correct_error_range(info, *list)) {
                remove_expect_pos_pipe(pipe);
                remove_pipe_from_list(*list, pipe);
                break;
            }
        }
    }
}

// Gives the whole range to the quickest candidate that the host permits, the earlier of equals, and answers it.
data_pipe_wrapper* normal_dispatcher_imp2::correct_error_range(error_block_dispatch_info& info,
                                                               const pipe_list& candidates) {
    pipe_and_cost best;
    for (data_pipe_wrapper* pipe : candidates) {
        if (!may_correct(info, *pipe)) continue;
        const u32 cost = pipe_direct_time_cost(info.block, *pipe);
        if (best.pipe == nullptr || cost < best.cost) best = {pipe, cost};
    }
    if (best.pipe == nullptr) return nullptr;

    LOG_DEBUG(log, "use pipe prt: ", best.pipe, " to correct error range: ", info.bounds_text());
    _cur_map.assign_range_to_pipe1(info.block, best.pipe);
    info.set_use_pipe(best.pipe);
    return best.pipe;
}

bool normal_dispatcher_imp2::may_correct(const error_block_dispatch_info& info, const data_pipe_wrapper& pipe) const {
    // The dereference relies on infos existing only where an error source does: without one,
    // read_task_ranges passes no error ranges on.
    return info.ask_can_correct(*_error_source, pipe) != 0 && pipe.can_download_ranges().is_include(info.block);
}

void normal_dispatcher_imp2::assign_range_to_pipe1(const range_queue& ranges, data_pipe_wrapper* pipe) {
    LOG_SCOPE(
        log, trace,
        concat("enter assign_range_to_pipe1, range_queue: ", ranges.to_short_string(), " pipe: ", pipe_and_res(pipe)),
        "exit assign_range_to_pipe1(range_queue)");
    for (const range& r : ranges) _cur_map.assign_range_to_pipe1(r, pipe);
}

} // namespace rangeherd
