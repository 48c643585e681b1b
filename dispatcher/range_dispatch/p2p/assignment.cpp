// Giving a range to a pipe: on the map, and in the prepared ranges that are committed at the end of the cycle.
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

namespace rangeherd {

// Exclusive: whoever was on the range loses it.
void normal_dispatcher_imp::assign_range_to_pipe(const range& r, data_pipe_wrapper* pipe) {
    if (r.empty()) return;
    _cur_map.assign_range_to_pipe(r, pipe,
                                  [this](const pipe_list& losers, u64 pos) { truncate_prep_ranges(losers, pos); });
    rest_blocks_outdated();
    add_prep_range(r, pipe);
}

// Shared: the pipe joins those that are on the range.
void normal_dispatcher_imp::assign_range_to_pipe1(const range& r, data_pipe_wrapper* pipe) {
    if (r.empty()) return;
    _cur_map.assign_range_to_pipe1(r, pipe);
    rest_blocks_outdated();
    add_prep_range(r, pipe);
}

void normal_dispatcher_imp::assign_range_to_pipe1(const range_queue& ranges, data_pipe_wrapper* pipe) {
    LOG_TRACE(log, addressed{this}, "enter assign_range_to_pipe1, range_queue: ", ranges.to_string(),
              " pipe: ", pipe_and_res(pipe));
    for (const range& r : ranges) assign_range_to_pipe1(r, pipe);
    LOG_TRACE(log, addressed{this}, "exit assign_range_to_pipe1(range_queue)");
}

void normal_dispatcher_imp::add_prep_range(const range& r, data_pipe_wrapper* pipe) {
    pipe->prep_ranges().add_range(r);
    figures_outdated(pipe);
}

// Each pipe loses all the rest of the range that contains `pos`. The next cycle hands out what is left over.
void normal_dispatcher_imp::truncate_prep_ranges(const pipe_list& pipes, u64 pos) {
    for (data_pipe_wrapper* pipe : pipes) {
        range_queue& prepared = pipe->prep_ranges();
        const auto rest = prepared.ranges_from(pos);
        if (rest.empty() || rest.front().pos > pos) continue;
        prepared.remove_range(range::between(pos, rest.front().end()));
        figures_outdated(pipe);
        LOG_DEBUG(log, addressed{this}, "after assigned. pipe: ", pipe->pipe_brief(),
                  " prep_ranges: ", prepared.to_string());
    }
}

} // namespace rangeherd
