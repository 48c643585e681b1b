// What the queue, the jobs and the pipes of play-while-downloading share.
#pragma once

#include "dispatcher/core/base/range_queue.h"

namespace rangeherd {

class data_pipe_wrapper;

// A run of needed bytes and the pipe that is to fetch it.
struct range_entry {
    range r;
    data_pipe_wrapper* pipe = nullptr;
    bool is_error = false; // failed its check, so that not every pipe may fetch it

    bool is_free() const { return pipe == nullptr && !is_error; }
};

// Entries with a gap between them stay apart, because an entry stands for every byte it spans.
constexpr bool can_merge(const range_entry& front, const range_entry& back) {
    return front.r.end() == back.r.pos && front.pipe == back.pipe && !front.is_error && !back.is_error;
}

constexpr u64 round_down_to(u64 value, u64 unit) { return value - value % unit; }
constexpr u64 round_up_to(u64 value, u64 unit) { return round_down_to(value + unit - 1, unit); }

} // namespace rangeherd
