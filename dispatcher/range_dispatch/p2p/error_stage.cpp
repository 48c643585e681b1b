// Blocks that must be fetched again. One resource has to deliver the whole of such a block, so that the host can
// tell who is to blame; no pipe is ever cut off one.
#include "dispatcher/range_dispatch/common/time_costs.h"
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

#include <algorithm>

namespace rangeherd {
namespace {

// Longer than the engine waits before it fails a silent pipe: only pipes that reconnect stay silent this long.
constexpr u32 standstill_after = 90 * ms_per_second;

u64 completed_bytes(const error_block_dispatch_info& info) {
    u64 bytes = 0;
    for (const dispatch_res_info& use : info.uses) bytes += use.complete_ranges.all_range_length();
    return bytes;
}

bool has_pipe(const error_block_dispatch_info& info) {
    return std::any_of(info.uses.begin(), info.uses.end(), [](const dispatch_res_info& use) { return use.pipe; });
}

} // namespace

void normal_dispatcher_imp::dispatch_error_blocks() {
    calc_error_block_dispatch_info();
    log_error_dispatch_infos(_shared_log, _error_dispatch_infos);

    std::map<u64, std::pair<u64, u32>> progress;
    for (error_block_dispatch_info& info : _error_dispatch_infos) {
        const bool stands_still = has_stood_still(info);
        progress.insert(_error_progress.extract(info.block.pos));
        if (info.is_completed_by_res()) continue;
        // A resource whose pipes reconnect and never send would go on with its part for ever, and without overlap
        // nobody else may take the range; once nothing of it has come for long, another pipe corrects it anew.
        if (stands_still && !_permit_overlap_download && !has_pipe(info) && no_assigned_error_helper(info)) continue;
        for (dispatch_res_info& use : info.uses) dispatch_abort_error_use(info, use);
        if (info.is_orphaned(_all_pipes)) no_assigned_error_helper(info);
    }
    _error_progress = std::move(progress);

    LOG_DEBUG(log, addressed{this}, "after error dispatch, error dispatch infos: ");
    log_error_dispatch_infos(_shared_log, _error_dispatch_infos);
}

void normal_dispatcher_imp::calc_error_block_dispatch_info() {
    LOG_SCOPE(log, trace, concat(addressed{this}, "enter calc_error_block_dispatch_info...."),
              concat(addressed{this}, "exit calc_error_block_dispatch_info"));
    _error_dispatch_infos = collect_error_dispatch_infos(_ranges.host_error_ranges(), _error_getter.get(), _cur_map);
}

void normal_dispatcher_imp::dispatch_abort_error_use(const error_block_dispatch_info& info, dispatch_res_info& use) {
    if (use.pipe != nullptr) return;
    for (auto pipe = _need_dispatch_pipes.begin(); pipe != _need_dispatch_pipes.end(); ++pipe) {
        if (!continue_error_range(info, use, pipe->wrapper)) continue;
        remove_expect_pos_pipe(pipe->wrapper);
        _need_dispatch_pipes.erase(pipe);
        return;
    }
}

bool normal_dispatcher_imp::continue_error_range(const error_block_dispatch_info& info, dispatch_res_info& use,
                                                 data_pipe_wrapper* pipe) {
    if (pipe->get_res_id() != use.res_id) return false;
    if (!pipe->can_download_ranges().is_include(info.block)) {
        LOG_WARN(log, "pipe: ", pipe_and_res(pipe), " downloaded part data of error range: ", info.bounds_text(),
                 " but now this error block not in its can_download_ranges ");
        return false;
    }
    join_error_range(info, use, pipe);
    LOG_DEBUG(log, addressed{this}, "use pipe: ", pipe_and_res(pipe),
              " to continue download error range: ", info.bounds_text());
    return true;
}

// Whether the resources on the range have completed nothing more of it for long. Keeps the count of the range.
bool normal_dispatcher_imp::has_stood_still(const error_block_dispatch_info& info) {
    const u64 bytes = completed_bytes(info);
    auto [entry, is_new] = _error_progress.try_emplace(info.block.pos, bytes, tick_count());
    if (!is_new && entry->second.first != bytes) entry->second = {bytes, tick_count()};
    return elapsed_since(entry->second.second) >= standstill_after;
}

// The cheapest pipe that the host permits fetches the whole range anew.
bool normal_dispatcher_imp::no_assigned_error_helper(error_block_dispatch_info& info) {
    LOG_DEBUG(log, addressed{this}, "enter no_assigned_error_helper");
    data_pipe_wrapper* best = nullptr;
    u32 best_cost = unknown_cost;
    for (const cycle_pipe& pipe : _need_dispatch_pipes) {
        if (!can_correct_error_range(*pipe.wrapper, info)) continue;
        const u32 cost = range_direct_time_cost(info.block, *pipe.wrapper);
        if (best != nullptr && cost >= best_cost) continue;
        best = pipe.wrapper;
        best_cost = cost;
    }
    if (best == nullptr) return false;

    LOG_DEBUG(log, addressed{this}, "use pipe prt: ", best, " to correct error range: ", info.bounds_text());
    assign_range_to_pipe1(info.block, best);
    info.set_use_pipe(best);
    remove_expect_pos_pipe(best);
    remove_pipe_from_list(_need_dispatch_pipes, best);
    return true;
}

bool normal_dispatcher_imp::can_correct_error_range(const data_pipe_wrapper& pipe,
                                                    const error_block_dispatch_info& info) const {
    return info.ask_can_correct(*_error_getter, pipe) == 1 && pipe.can_download_ranges().is_include(info.block);
}

// For the rest stage: a pipe that found no other work joins the first error range that has room for it.
bool normal_dispatcher_imp::try_pipe_overlap_error_range(const cycle_pipe& pipe) {
    LOG_SCOPE(log, trace, concat("enter try_pipe_overlap_error_range pipe: ", pipe_and_res(pipe.wrapper)),
              "exit try_pipe_overlap_error_range ");
    for (error_block_dispatch_info& info : _error_dispatch_infos)
        if (try_join_error_range(pipe, info)) return true;
    return false;
}

bool normal_dispatcher_imp::try_join_error_range(const cycle_pipe& pipe, error_block_dispatch_info& info) {
    const bool is_full = pipe.is_server() ? info.server_pipe_count() >= _average_overlap_server_pipes
                                          : info.peer_pipe_count() >= _average_overlap_p2p_pipes;
    if (is_full || info.is_completed_by_res()) {
        LOG_DEBUG(log, "error block: ", info.block.to_string(), " not need new overlap for this pipe");
        return false;
    }
    if (!can_correct_error_range(*pipe.wrapper, info)) return false;

    dispatch_res_info* use = info.find_use(pipe.wrapper);
    if (use == nullptr) {
        LOG_DEBUG(log, "use pipe prt: ", pipe.wrapper, " to correct error range: ", info.bounds_text());
        info.set_use_pipe(pipe.wrapper);
        assign_range_to_pipe1(info.block, pipe.wrapper);
        return true;
    }
    if (use->pipe != nullptr) {
        LOG_DEBUG(log, "has same res other pipe in this error block: ", info.block.to_string());
        return false;
    }
    join_error_range(info, *use, pipe.wrapper);
    LOG_DEBUG(log, "use pipe prt: ", pipe.wrapper, " to correct(continued) error range: ", info.bounds_text());
    return true;
}

// The pipe goes on where its resource left off.
void normal_dispatcher_imp::join_error_range(const error_block_dispatch_info& info, dispatch_res_info& use,
                                             data_pipe_wrapper* pipe) {
    use.pipe = pipe;
    assign_range_to_pipe1(info.rest_for(use), pipe);
}

} // namespace rangeherd
