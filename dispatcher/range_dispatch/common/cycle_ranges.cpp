/*
 * Copies the host's range lists into the form that a cycle relies on, with the error ranges kept
 * both merged and as listed.
 */
#include "dispatcher/range_dispatch/common/cycle_ranges.h"

#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

range_queue tidied(range_queue ranges, u64 file_end) {
    ranges.normalize();
    ranges.clip_to(file_end);
    return ranges;
}

} // namespace

void cycle_ranges::read(u64 file_size, range_queue uncomplete, range_queue priority, range_queue requested,
                        const std::vector<range>& listed_errors) {
    // The size is set first because file_end() reads it for all that follows.
    _file_size = file_size;
    _uncomplete_ranges = tidied(std::move(uncomplete), file_end());
    _priority_ranges = tidied(std::move(priority), file_end());
    _requested_ranges = tidied(std::move(requested), file_end());

    _error_ranges.clear();
    _host_error_ranges.clear();
    for (const range& error : listed_errors) {
        if (error.empty() || error.pos >= file_end()) continue;
        // In a file of 1000 bytes, an error listed as 900 with length 200 gives the block 900 with
        // length 100. The check above keeps the subtraction from wrapping.
        const range block{error.pos, std::min(error.length, file_end() - error.pos)};
        _host_error_ranges.push_back({block, error});
        _error_ranges.add_range(block);
    }
}

void cycle_ranges::tidy_pipes(const pipe_list& pipes) const {
    for (data_pipe_wrapper* pipe : pipes) pipe->tidy_range_sets(file_end());
}

} // namespace rangeherd
