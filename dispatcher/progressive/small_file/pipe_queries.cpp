#include "dispatcher/progressive/small_file/pipe_queries.h"

namespace rangeherd::small_file {
namespace {

u32 max_measured(const pipe_list& pipes, u32 (*speed_of_pipe)(const data_pipe_wrapper*)) {
    u32 highest = unknown_speed;
    for (const data_pipe_wrapper* pipe : pipes)
        if (const u32 speed = speed_of_pipe(pipe); is_measured(speed)) highest = max_known(highest, speed);
    return highest;
}

pipe_list connected(const pipe_list& pipes) {
    return pipes_where(pipes, std::mem_fn(&data_pipe_wrapper::is_connected));
}

bool res_speed_greater(const data_pipe_wrapper* a, const data_pipe_wrapper* b) { return res_speed(a) > res_speed(b); }

bool pipe_compare_for_sort(const data_pipe_wrapper* a, const data_pipe_wrapper* b) {
    return a->get_download_bytes() > b->get_download_bytes();
}

} // namespace

bool all_pipes_without_keep_alive(const pipe_list& pipes) {
    return !pipes.empty() && std::all_of(pipes.begin(), pipes.end(), is_not_keep_alive);
}

bool none_connected(const pipe_list& pipes) { return connected(pipes).empty(); }

bool find_same_resource(const data_pipe_wrapper* pipe, const pipe_list& pipes) {
    return std::any_of(pipes.begin(), pipes.end(),
                       [pipe](const data_pipe_wrapper* other) { return other->get_res_id() == pipe->get_res_id(); });
}

bool find_same_resource_connected(const data_pipe_wrapper* pipe, const pipe_list& pipes) {
    return find_same_resource(pipe, connected(pipes));
}

u32 max_connected_res_speed(const pipe_list& pipes) { return max_measured(connected(pipes), res_speed); }

u32 max_res_exp_speed(const pipe_list& pipes) { return max_measured(pipes, res_exp_speed); }

ranked_pipes sort_svr_pipes(const pipe_list& pipes) {
    ranked_pipes ranked;
    for (data_pipe_wrapper* pipe : pipes)
        (is_measured(res_speed(pipe)) ? ranked.known : ranked.unknown).push_back(pipe);
    std::stable_sort(ranked.known.begin(), ranked.known.end(), res_speed_greater);
    std::stable_sort(ranked.unknown.begin(), ranked.unknown.end(), pipe_compare_for_sort);
    return ranked;
}

} // namespace rangeherd::small_file
