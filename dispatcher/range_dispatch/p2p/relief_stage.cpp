// Nothing closes a peer that stays connected and sends nothing, and the other stages go by speeds, which such a peer
// may never get. So as a last resort, a pipe for which they found no work is given what only silent pipes are on.
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

namespace rangeherd {
namespace {

// Those that answered their last request keep their order. The others follow, and take turns.
cycle_pipe_list in_order_of_relief(cycle_pipe_list pipes) {
    std::erase_if(pipes, [](const cycle_pipe& pipe) { return pipe->is_silent(); });
    std::stable_sort(pipes.begin(), pipes.end(), [](const cycle_pipe& a, const cycle_pipe& b) {
        return a->silence().unanswered_for().value_or(all_ones) > b->silence().unanswered_for().value_or(all_ones);
    });
    return pipes;
}

// Whether a pipe that still delivers has work on the block. The records will not do: each names only one pipe of its
// resource, and another of that resource may be the one at work.
bool is_worked_on(const range& block, const cycle_pipe_list& pipes) {
    return std::any_of(pipes.begin(), pipes.end(), [&](const cycle_pipe& pipe) {
        return !pipe->is_silent() && pipe->prep_ranges().is_overlap(block);
    });
}

} // namespace

void normal_dispatcher_imp::relieve_silent_pipes() {
    range_queue stuck = work_of_silent_pipes();
    if (stuck.empty()) return;

    for (const cycle_pipe& pipe : in_order_of_relief(_need_dispatch_pipes)) {
        if (!pipe->prep_ranges().empty()) continue;
        const range_queue share = share_of_stuck_work(stuck, pipe);
        if (share.empty()) continue;
        LOG_DEBUG(log, addressed{this}, "pipe: ", pipe->pipe_brief(), " relieves silent pipes of ", share.to_string());
        for (const range& r : share) {
            if (_permit_overlap_download)
                assign_range_to_pipe1(r, pipe.wrapper);
            else
                assign_range_to_pipe(r, pipe.wrapper);
        }
        stuck.subtract(share);
    }
}

range_queue normal_dispatcher_imp::work_of_silent_pipes() const {
    range_queue stuck;
    for (const cycle_pipe& pipe : _dispatchable_pipes)
        if (pipe->is_silent()) stuck.union_with(pipe->prep_ranges());
    if (stuck.empty()) return stuck;

    for (const cycle_pipe& pipe : _dispatchable_pipes)
        if (!pipe->is_silent()) stuck.subtract(pipe->prep_ranges());
    return stuck;
}

// All that the pipe's resource lacks of one error range, or else one portion of the ordinary work.
range_queue normal_dispatcher_imp::share_of_stuck_work(const range_queue& stuck, const cycle_pipe& pipe) {
    for (error_block_dispatch_info& info : _error_dispatch_infos) {
        if (info.is_completed_by_res() || !stuck.is_overlap(info.block) ||
            is_worked_on(info.block, _dispatchable_pipes))
            continue;
        if (can_correct_error_range(*pipe.wrapper, info)) return info.rest_for(info.set_use_pipe(pipe.wrapper));
    }

    range_queue servable = stuck;
    servable.intersect(_ranges.uncomplete_ranges());
    servable.subtract(_ranges.error_ranges());
    servable.intersect(pipe->can_download_ranges());
    if (servable.empty()) return {};
    return range_queue(range{servable.front().pos, std::min<u64>(servable.front().length, pipe.min_length)});
}

// Without overlap, one pipe at a time has the file of unknown size. It goes to the first pipe; only when it is taken
// from a silent one do the pipes that answered their last request go first.
void normal_dispatcher_imp::hand_over_open_range() {
    const auto is_working = [this](const cycle_pipe& pipe) {
        return keeps_its_work(*pipe.wrapper) && !pipe->is_silent();
    };
    if (std::any_of(_dispatchable_pipes.begin(), _dispatchable_pipes.end(), is_working)) return;
    const bool is_relief = std::any_of(_dispatchable_pipes.begin(), _dispatchable_pipes.end(),
                                       [](const cycle_pipe& pipe) { return pipe->is_silent(); });
    const cycle_pipe_list heirs = is_relief ? in_order_of_relief(_dispatchable_pipes) : _dispatchable_pipes;
    if (heirs.empty()) return;

    for (const cycle_pipe& pipe : _dispatchable_pipes)
        if (pipe->is_silent()) pipe->change_ranges({});
    heirs.front()->change_ranges(_ranges.uncomplete_ranges());
}

} // namespace rangeherd
