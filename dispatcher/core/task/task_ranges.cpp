#include "dispatcher/core/task/task_ranges.h"

#include "dispatcher/core/com/setters.h"

namespace rangeherd {

u64 read_uncomplete_ranges(IUncompleteRangesGetter& getter, range_queue& out) {
    out.clear();
    u64 file_size = 0;
    CRangesSetter setter(&out);
    getter.GetUncompleteRanges(&setter, &file_size);
    return file_size;
}

void read_priority_ranges(IPriorityRangesGetter& getter, range_queue& out) {
    out.clear();
    CRangesSetter setter(&out);
    getter.GetPriorityRanges(&setter);
}

void read_error_ranges(IErrorRangesGetter& getter, std::vector<range>& out) {
    out.clear();
    CRangesSetter setter(&out);
    getter.GetErrorRanges(&setter);
}

void alter_end_to_filesize(range_queue& ranges, u64 file_size) {
    if (ranges.empty()) return;
    std::vector<range>& list = ranges.ranges();
    while (!list.empty() && list.back().pos > file_size) list.pop_back();
    if (list.empty()) list.push_back({0, 0});
    list.back().length = std::min(list.back().length, file_size - list.back().pos);
}

} // namespace rangeherd
