// How much a pipe needs, and in which order pipes are served.
#pragma once

#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {

struct resource_rating {
    u32 use_priority = 0;
    u32 max_speed = unknown_speed;
};

// A pipe, with the answers that the host is asked for only once in a cycle.
struct cycle_pipe {
    data_pipe_wrapper* wrapper = nullptr;
    u32 min_length = 0; // its minimum expected sum length
    resource_rating rating{};

    data_pipe_wrapper* operator->() const { return wrapper; }
    bool is_server() const { return wrapper->get_res_wrapper()->is_server(); }
};

using cycle_pipe_list = std::vector<cycle_pipe>;

// A server is asked only for the first of the ranges that it can deliver. Empty once the host has closed the pipe.
inline range first_servable_range(const data_pipe_wrapper& pipe) {
    return pipe.can_download_ranges().empty() ? range{0, 0} : pipe.can_download_ranges().front();
}

// The most that a pipe should be given on top of `held`: its minimum length, or 0 when it has enough.
u64 calc_need_len(const cycle_pipe& pipe, const range_queue& held);

inline u64 calc_need_len(const cycle_pipe& pipe) { return calc_need_len(pipe, pipe->prep_ranges()); }
inline bool is_need_more(const cycle_pipe& pipe) { return calc_need_len(pipe) != 0; }

// By priority times speed, or by priority alone when a speed is unknown. That is no order on a list that mixes
// known and unknown speeds: use `sort_need_dispatch_pipes`.
bool need_dispatch_pipe_greater(const cycle_pipe& a, const cycle_pipe& b);

void sort_need_dispatch_pipes(cycle_pipe_list& pipes);

// The end of the list when the pipe is not on it.
cycle_pipe_list::iterator find_pipe(cycle_pipe_list& list, const data_pipe_wrapper* pipe);

void remove_pipe_from_list(cycle_pipe_list& list, const data_pipe_wrapper* pipe);

} // namespace rangeherd
