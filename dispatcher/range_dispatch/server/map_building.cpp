// Laying the task and its pipes' present work out on the map.
#include "dispatcher/core/base/assert.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {

// Draws the cycle's picture of the file: the blocks still needed, the blocks with errors, and the
// pipes now at work on them. The layers go on in that order, and the extension comes last because
// it looks for a block with exactly one pipe and a blank neighbour. The map must be empty
// beforehand, which init sees to, and the later stages change the same _cur_map.
// cacl_no_assigned_ranges reads from it which needed parts still have no pipe.
void normal_dispatcher_imp2::build_download_map() {
    LOG_SCOPE(log, trace, "enter build download map...", "exit build download map");
    _cur_map.build_map_with_uncomplete(_task.uncomplete_ranges(), _task.file_size());
    _cur_map.build_map_with_error_ranges(_task.host_error_ranges());
    build_map_with_pipes();
    try_extend_server_assigned_range();
}

void normal_dispatcher_imp2::build_map_with_pipes() {
    LOG_SCOPE(log, trace, "enter build_map_with_pipes...", "exit build_map_with_pipes");
    for (data_pipe_wrapper* pipe : _all_pipes) {
        const range_queue& work = pipe->uncomplete_ranges();
        // A pipe left out here leaves no trace on the map, so its blocks can look free and go to
        // other pipes in this cycle.
        if (pipe->takes_ranges() && is_busy(*pipe))
            for (const range& r : work) _cur_map.enter_pipe(r, pipe);
        else if (!work.empty())
            LOG_DEBUG(log, "not include in map for pipe: ", pipe_and_res(pipe), " ranges: ", work.to_short_string());
    }
}

// A server pipe that is alone on its block reads on into the blank blocks behind it, which saves a request.
void normal_dispatcher_imp2::try_extend_server_assigned_range() {
    LOG_SCOPE(log, trace, "enter try_extend_server_assigned_range...", "exit try_extend_server_assigned_range");
    SKARNEL_ASSERT_AS(_cur_map.border_count() > 1, "_cur_map.size() > 1");
    LOG_TRACE(log, "cur_map size: ", _cur_map.border_count());
    // After a success the same item is tried again, since it may reach into the following blank
    // block too.
    for (map_item item = _cur_map.begin(); item.next() != _cur_map.end();)
        if (!extend_over_next(item)) ++item;
}

bool normal_dispatcher_imp2::extend_over_next(map_item item) {
    const map_item next = item.next();
    if (!item->is_ordinary() || item->pipes.size() != 1 || !next->is_blank()) return false;

    const data_pipe_wrapper* pipe = item->pipes.front();
    if (pipe->is_keep_alive() || pipe->can_download_ranges().empty()) return false;
    const u64 source_end = pipe->can_download_ranges().front().end();
    if (source_end <= next.pos()) return false;

    const u64 new_end = std::min(source_end, next.end());
    LOG_DEBUG(log, "extend_server_assigned_range for pipe: ", pipe_and_res(pipe), " from: ", next.pos(),
              new_end == next.end() ? " to: " : " to(server can download end): ", new_end);
    // The split comes first so that only bytes the source holds are absorbed. With the item at 0
    // to 100, a blank block from 100 to 300 and a source that ends at 250, the item grows to 250,
    // and 250 to 300 stays blank.
    _cur_map.split(next, new_end);
    _cur_map.absorb_next(item);
    return true;
}

void normal_dispatcher_imp2::log_cur_map() {
    _cur_map.log_cur_map([](data_pipe_wrapper& pipe) { return pipe.get_pipe_speed(); });
}

// The parts of the ranges that are needed and that no pipe holds. Only such a gap splits a range.
std::vector<range> normal_dispatcher_imp2::cacl_no_assigned_ranges(const std::vector<range>& ranges) {
    LOG_SCOPE(log, trace, "enter cacl_no_assigned_ranges...", "exit cacl_no_assigned_ranges");
    SKARNEL_ASSERT_AS(_cur_map.border_count() > 0, "_cur_map.size() > 0");
    std::vector<range> free_parts = unassigned_parts(ranges);
    log_each("no assigned range: ", free_parts);
    return free_parts;
}

std::vector<range> normal_dispatcher_imp2::unassigned_parts(const std::vector<range>& ranges) {
    std::vector<range> free_parts;
    for (const range& r : ranges) {
        // For a range 0 to 100 with 20 to 30 completed and a pipe on 60 to 100, the answer is 0 to
        // 20 and 30 to 60.
        u64 free_from = r.pos;
        for (const map_item item : _cur_map.items_over(r)) {
            if (!item->is_completed && item->pipes.empty()) continue;
            if (free_from < item.pos()) free_parts.push_back(range::between(free_from, item.pos()));
            free_from = item.end();
        }
        if (free_from < r.end()) free_parts.push_back(range::between(free_from, r.end()));
    }
    return free_parts;
}

} // namespace rangeherd
