// The order in which pipes are given up, for the closers of a task and of the global dispatcher alike.
#pragma once

#include "dispatcher/core/base/sort_by_key.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

#include <optional>

namespace rangeherd {

// Use priority times recent maximum speed. Empty for a pipe that has shown no speed yet.
using pipe_value = std::optional<u64>;

inline pipe_value value_of(const data_pipe_wrapper* pipe) {
    const u32 speed = pipe->get_recent_max_speed();
    if (!is_known(speed)) return std::nullopt;
    return u64{pipe->get_res_wrapper()->res_use_priority()} * speed;
}

// An empty value is less than any other.
constexpr bool pipe_value_less(const pipe_value& a, const pipe_value& b) { return a < b; }

// The least valuable pipe comes first, and equals keep their order.
inline void sort_by_value(pipe_list& pipes) { sort_by_key(pipes, value_of, pipe_value_less); }

} // namespace rangeherd
