// The ranges that the host wants before all others.
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

// Up to this size the whole file is there soon enough, and server pipes are not sent to the priority ranges.
constexpr u64 max_unprioritised_file_size = 20 * MiB;

range_queue uncomplete_priority_ranges(const cycle_ranges& task) {
    range_queue ranges;
    task.priority_ranges().intersect_to(task.uncomplete_ranges(), ranges);
    return ranges;
}

} // namespace

std::vector<range> normal_dispatcher_imp2::priority_ranges_to_dispatch(const cycle_ranges& task) {
    std::vector<range> ranges;
    uncomplete_priority_ranges(task).subtract_to(task.error_ranges(), ranges);
    return ranges;
}

void normal_dispatcher_imp2::dispatch_priority_ranges() {
    LOG_TRACE(log, "enter dispatch_priority_ranges, ", p2p_list_sizes());
    std::vector<range> need = cacl_no_assigned_ranges(priority_ranges_to_dispatch(_task));
    if (need.empty()) return;

    if (has_need_dispatch_p2p_pipes()) {
        LOG_DEBUG(log, "not completed pri ranges: ", lines_of(uncomplete_priority_ranges(_task)));
        dispatch_ranges_use_p2p_pipes(need);
        log_each("after dispatch, remainder pri ranges: ", need);
    } else if (_task.file_size() > max_unprioritised_file_size) {
        for (const range& r : need) {
            if (data_pipe_wrapper* pipe = find_idle_server_pipe_for(r)) {
                _cur_map.assign_range_to_pipe(r, pipe);
                mark_server_pipe_served(pipe);
            }
        }
    }
    LOG_TRACE(log, "exit dispatch_priority_ranges, ", p2p_list_sizes());
}

// With one server there is nobody else to wait for, so even busy pipes are moved to the priority ranges.
void normal_dispatcher_imp2::dispatch_priority_ranges_only_origin_server() {
    LOG_TRACE(log, "enter dispatch_priority_ranges_only_origin_server().");
    std::vector<range> need = priority_ranges_to_dispatch(_task);
    log_each("need dispatch pri range:", need);
    if (need.empty()) {
        LOG_DEBUG(log, "need dispatch pri ranges is empty.");
        return;
    }

    pipe_list downloading = strike_off_running_priority_ranges(need);
    std::vector<range> left_over;
    for (const range& r : need) {
        if (data_pipe_wrapper* pipe = find_idle_server_pipe_for(r)) {
            LOG_DEBUG(log, "assign priority range:", r.to_string(), " to idle server pipe:", pipe);
            _cur_map.assign_range_to_pipe(r, pipe);
            mark_server_pipe_served(pipe);
            remove_pipe_from_list(downloading, pipe);
        } else {
            left_over.push_back(r);
        }
    }
    move_busy_pipes_to_priority_ranges(left_over, std::move(downloading));
    LOG_TRACE(log, "dispatch_priority_ranges_only_origin_server() end.");
}

// Drops from `need` the ranges at whose start a pipe is reading, and answers the pipes that have other work.
pipe_list normal_dispatcher_imp2::strike_off_running_priority_ranges(std::vector<range>& need) const {
    pipe_list downloading;
    for (data_pipe_wrapper* pipe : _all_pipes) {
        if (pipe->is_uncomplete_ranges_empty()) continue;
        const u64 pos = pipe->uncomplete_ranges().front().pos;
        const auto running = std::find_if(need.begin(), need.end(), [pos](const range& r) { return r.pos == pos; });
        if (running == need.end()) {
            downloading.push_back(pipe);
        } else {
            LOG_DEBUG(log, "pri range:", running->to_string(), "is downloading by pipe:", pipe);
            need.erase(running);
        }
    }
    return downloading;
}

void normal_dispatcher_imp2::move_busy_pipes_to_priority_ranges(const std::vector<range>& need, pipe_list downloading) {
    for (const range& r : need) {
        if (downloading.empty()) {
            LOG_DEBUG(log, "downloading pipes is empty.");
            return;
        }
        const auto found = std::find_if(downloading.begin(), downloading.end(), [&](const data_pipe_wrapper* pipe) {
            return pipe->is_support_range() && pipe->can_download_ranges().is_include(r);
        });
        if (found == downloading.end()) continue;

        data_pipe_wrapper* pipe = *found;
        LOG_DEBUG(log, "assign priority range:", r.to_string(), " to downloading server pipe:", pipe);
        remove_pipe_from_dw_map(pipe);
        _cur_map.assign_range_to_pipe(r, pipe);
        mark_server_pipe_served(pipe);
        downloading.erase(found);
    }
}

data_pipe_wrapper* normal_dispatcher_imp2::find_idle_server_pipe_for(const range& r) const {
    for (data_pipe_wrapper* pipe : _need_dispatch_server_pipes)
        if (!pipe->can_download_ranges().empty() && pipe->can_download_ranges().front().contains(r)) return pipe;
    return nullptr;
}

// Off every block: the commit would otherwise prefer an earlier one to the pipe's new range.
void normal_dispatcher_imp2::remove_pipe_from_dw_map(const data_pipe_wrapper* pipe) {
    LOG_SCOPE(log, trace, "enter remove_pipe_from_dw_map().", "remove_pipe_from_dw_map() end.");
    for (const map_item item : _cur_map) std::erase(item->pipes, pipe);
}

} // namespace rangeherd
