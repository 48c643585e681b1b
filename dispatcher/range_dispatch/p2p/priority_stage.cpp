// The ranges that the host wants before all others go to the best pipes.
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

namespace rangeherd {

void normal_dispatcher_imp::dispatch_priority_ranges() {
    LOG_TRACE(log, addressed{this}, "enter dispatch_priority_ranges ");
    if (_ranges.priority_ranges().empty()) {
        LOG_TRACE(log, addressed{this}, "exit dispatch_priority_ranges no prior range.... ");
        return;
    }

    range_queue work = _ranges.priority_ranges();
    work.intersect(_ranges.uncomplete_ranges());
    work.subtract(_ranges.error_ranges());
    if (work.empty()) {
        LOG_DEBUG(log, addressed{this}, "all prior ranges finished.");
        return;
    }

    for (const range& r : work) {
        for (auto pipe = _need_dispatch_pipes.begin(); pipe != _need_dispatch_pipes.end();)
            pipe = serve_from_priority_range(r, *pipe) ? _need_dispatch_pipes.erase(pipe) : std::next(pipe);
    }
    LOG_TRACE(log, addressed{this}, "exit dispatch_priority_ranges");
}

// True when the pipe is done for this cycle. In an ordinary task it is after one priority range, however short.
bool normal_dispatcher_imp::serve_from_priority_range(const range& r, const cycle_pipe& pipe) {
    if (!is_need_more(pipe)) return true;
    if (!try_assign_pipe_prior(r, pipe)) return false;
    if (_task_type != ORDINARY_TASK && is_need_more(pipe)) return false;
    remove_expect_pos_pipe(pipe.wrapper);
    return true;
}

} // namespace rangeherd
