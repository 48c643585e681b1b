#pragma once

#include "dispatcher/core/task/task_faces.h"

#include <rangeherd/task.h>

namespace rangeherd {

// A stretch that must be fetched again.
struct error_range {
    range block;     // inside the file
    range as_listed; // the position and length by which the host knows it
};

// One cycle's working copies of the task's range lists. Whatever the host listed, they hold no empty range, are
// sorted and merged, and end inside the file once its size is known. The stages and the map rely on that.
class cycle_ranges {
public:
    // `listed_errors` are the error ranges as the host listed them.
    void read(u64 file_size, range_queue uncomplete, range_queue priority, range_queue requested,
              const std::vector<range>& listed_errors);

    // Brings the pipes' own copies of their range sets into the same form.
    void tidy_pipes(const pipe_list& pipes) const;

    u64 file_size() const { return _file_size; }
    const range_queue& uncomplete_ranges() const { return _uncomplete_ranges; }
    const range_queue& priority_ranges() const { return _priority_ranges; }
    const range_queue& requested_ranges() const { return _requested_ranges; }
    const range_queue& error_ranges() const { return _error_ranges; }

    // In the host's order, and never merged.
    const std::vector<error_range>& host_error_ranges() const { return _host_error_ranges; }

    bool is_size_unknown() const {
        return _file_size == 0 && !_uncomplete_ranges.empty() && _uncomplete_ranges.back().is_open();
    }
    bool is_all_received() const { return _uncomplete_ranges.empty() && _host_error_ranges.empty(); }

    // Some of `ranges` is still needed, or must be fetched again.
    bool is_wanted(const range_queue& ranges) const {
        return ranges.is_overlap(_uncomplete_ranges) || ranges.is_overlap(_error_ranges);
    }

private:
    u64 file_end() const { return _file_size != 0 ? _file_size : length_to_end; }

    u64 _file_size = 0;
    range_queue _uncomplete_ranges;
    range_queue _priority_ranges;
    range_queue _requested_ranges;
    range_queue _error_ranges;
    std::vector<error_range> _host_error_ranges;
};

} // namespace rangeherd
