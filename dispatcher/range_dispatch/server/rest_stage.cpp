// Peers fill up the blocks that are partly there, so that the host can check and share them.
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

// The ends of the needed ranges that fill no whole block. The short block at the end of the file counts as whole.
std::vector<range> partial_blocks(const range_queue& needed, u64 block_size, u64 file_size) {
    std::vector<range> parts;
    for (const range& r : needed) {
        u64 border = r.pos;
        if (r.pos % block_size != 0) {
            border = std::min((r.pos / block_size + 1) * block_size, r.end());
            parts.push_back(range::between(r.pos, border));
        }
        const u64 tail_length = r.end() % block_size;
        if (border < r.end() && r.end() != file_size && tail_length != 0)
            parts.push_back({r.end() - tail_length, tail_length});
    }
    return parts;
}

} // namespace

void normal_dispatcher_imp2::dispatch_rest_ranges() {
    LOG_SCOPE(log, trace, concat("enter dispatch_rest_ranges, ", p2p_list_sizes()),
              concat("exit dispatch_rest_ranges, ", p2p_list_sizes()));
    if (!has_need_dispatch_p2p_pipes()) return;

    std::vector<range> rest = cacl_no_assigned_ranges(cacl_rest_ranges(stage_log::on));
    if (!rest.empty()) dispatch_ranges_use_p2p_pipes(rest);
    log_each("after dispatch, remainder rest ranges: ", rest);
}

// What the stage will hand out in this cycle, before anybody takes any of it.
std::vector<range> normal_dispatcher_imp2::coming_rest_ranges() {
    return unassigned_parts(cacl_rest_ranges(stage_log::quiet));
}

std::vector<range> normal_dispatcher_imp2::cacl_rest_ranges(stage_log logs) const {
    const bool loud = logs == stage_log::on;
    if (loud) LOG_TRACE(log, "enter cacl_rest_ranges, block_size: ", _block_size);
    if (_block_size == 1) {
        if (loud) LOG_TRACE(log, "exit cacl_rest_ranges1");
        return {};
    }

    const std::vector<range> parts = partial_blocks(_task.uncomplete_ranges(), _block_size, _task.file_size());
    if (loud) log_each("rest range: ", parts);

    std::vector<range> rest;
    u64 rest_length = 0;
    for (const range& part : parts) {
        if (_task.error_ranges().is_overlap(part)) {
            if (loud) LOG_DEBUG(log, "rest range: ", part.to_string(), " is relevant to error block, erase it");
        } else {
            rest.push_back(part);
            rest_length += part.length;
        }
    }
    if (loud) {
        LOG_INFO(log, " recved len: ", _task.file_size() - _task.uncomplete_ranges().all_range_length(),
                 " all rest range len: ", rest_length);
        LOG_TRACE(log, "exit cacl_rest_ranges2");
    }
    return rest;
}

} // namespace rangeherd
