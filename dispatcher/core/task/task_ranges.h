// Reading a task's range lists from the host. Each comes as the host lists it, and empty when the host gives none.
#pragma once

#include "dispatcher/core/base/range_queue.h"

#include <rangeherd/task.h>

namespace rangeherd {

// Answers the file size, 0 while it is unknown.
u64 read_uncomplete_ranges(IUncompleteRangesGetter& getter, range_queue& out);
void read_priority_ranges(IPriorityRangesGetter& getter, range_queue& out);
void read_error_ranges(IErrorRangesGetter& getter, std::vector<range>& out);

// Cuts a sorted list off at the end of the file. One that loses all its ranges becomes {0, 0}.
void alter_end_to_filesize(range_queue& ranges, u64 file_size);

} // namespace rangeherd
