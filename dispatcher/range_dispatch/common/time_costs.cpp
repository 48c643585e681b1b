/*
 * Gathers a pipe's figures and hands them to the cost formulas of the header. The speed is the
 * resource's maximum throughout, while the functions differ in which connect time they use and
 * whether reading on from the pipe's position counts.
 */
#include "dispatcher/range_dispatch/common/time_costs.h"

#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

constexpr u32 max_http_connect_time = 1000;
constexpr u32 default_base_len = 16 * KiB;

u32 own_or_average_connect_time(const data_pipe_wrapper& pipe) {
    return known_or(pipe.get_connect_time(), pipe.get_res_wrapper()->get_avg_connect_time());
}

pipe_figures at_resource_speed(const data_pipe_wrapper& pipe, u32 connect_time) {
    return figures_of(pipe, pipe.get_res_wrapper()->get_max_speed(), connect_time);
}

} // namespace

pipe_figures figures_of(const data_pipe_wrapper& pipe, u32 speed, u32 connect_time) {
    return {speed, connect_time, pipe.is_connected(), pipe.is_keep_alive(), pipe.expected_pos()};
}

u32 range_time_cost(const range& r, const data_pipe_wrapper& pipe) {
    const pipe_figures figures = at_resource_speed(pipe, own_or_average_connect_time(pipe));
    // With no connect time, reading on is not considered either: the cost is unknown unless the
    // pipe can start at the range at once.
    return is_known(figures.connect_time) ? least_cost(r, figures) : direct_cost(r, figures);
}

u32 range_direct_time_cost(const range& r, const data_pipe_wrapper& pipe) {
    return direct_cost(r, at_resource_speed(pipe, estimate_connect_time(pipe)));
}

u32 len_time_cost(u64 length, const data_pipe_wrapper& pipe) {
    pipe_figures figures = at_resource_speed(pipe, pipe.get_res_wrapper()->get_avg_connect_time());
    // Otherwise a connected pipe that stands at 0 would match the range made up below and skip its
    // connect time.
    figures.expected_pos = no_position; // a bare length lies nowhere
    return direct_cost({0, length}, figures);
}

u32 estimate_connect_time(const data_pipe_wrapper& pipe) {
    const u32 time = own_or_average_connect_time(pipe);
    // Only a known time is capped, so an unknown one stays unknown. For HTTP, 3000 ms counts as
    // 1000 here but as 3000 in range_time_cost.
    return is_known(time) && pipe.get_res_wrapper()->is_http() ? std::min(time, max_http_connect_time) : time;
}

u32 base_len_of(const data_pipe_wrapper& pipe) {
    const u32 base_len = pipe.get_base_len();
    return base_len != 0 ? base_len : default_base_len;
}

} // namespace rangeherd
