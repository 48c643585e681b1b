// Questions about pipes that several stages ask. Throughout this folder a "server pipe" is one without keep-alive
// and a "peer pipe" one with it, and a pipe is judged by the speed of its resource.
#pragma once

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd::small_file {

inline constexpr const logger& log = logs::small_file_dispatcher_v2;

// A speed that may be divided by.
constexpr bool is_measured(u32 speed) { return is_known(speed) && speed != 0; }

constexpr u64 time_for(u64 bytes, u32 speed) { return bytes * ms_per_second / speed; }

// The products have 32 bits on purpose: an unknown figure wraps to just below the top, and so counts as very large.
constexpr bool exceeds_percent_in_u32(u32 figure, u32 of, u32 percent) { return figure * 100 > of * percent; }
constexpr bool reaches_percent_in_u32(u32 figure, u32 of, u32 percent) { return figure * 100 >= of * percent; }

inline u32 res_speed(const data_pipe_wrapper* pipe) { return pipe->get_res_wrapper()->get_max_speed(); }
inline u32 res_exp_speed(const data_pipe_wrapper* pipe) { return pipe->get_res_wrapper()->get_experience_speed(); }
inline bool is_not_keep_alive(const data_pipe_wrapper* pipe) { return !pipe->is_keep_alive(); }
inline bool is_connected_server(const data_pipe_wrapper* pipe) {
    return pipe->is_connected() && !pipe->is_keep_alive();
}
inline bool can_download_something(const data_pipe_wrapper* pipe) {
    return pipe->can_download_ranges().all_range_length() > 0;
}

// Peers that are expected to be fast get pipes and blocks without being asked for proof.
inline bool is_speed_peer(const resource_wrapper& res) { return res.is_same_nat_peer() || res.is_acc_cdn(); }

template <class Predicate>
pipe_list pipes_where(const pipe_list& pipes, Predicate predicate) {
    pipe_list found;
    std::copy_if(pipes.begin(), pipes.end(), std::back_inserter(found), predicate);
    return found;
}

bool all_pipes_without_keep_alive(const pipe_list& pipes); // false for an empty list
bool none_connected(const pipe_list& pipes);
bool find_same_resource(const data_pipe_wrapper* pipe, const pipe_list& pipes);
bool find_same_resource_connected(const data_pipe_wrapper* pipe, const pipe_list& pipes);

// The largest measured figure; unknown when there is none.
u32 max_connected_res_speed(const pipe_list& pipes);
u32 max_res_exp_speed(const pipe_list& pipes);

// The order in which server pipes choose their blocks.
struct ranked_pipes {
    pipe_list known;   // fastest first
    pipe_list unknown; // most bytes received first
};
ranked_pipes sort_svr_pipes(const pipe_list& pipes);

} // namespace rangeherd::small_file
