/*
 * Turns the speed and connect time of single pipes into costs, and picks the quickest or slowest
 * pipe of a block by comparing them. Both cost functions go through the same figures, so a change
 * there shifts every choice made here. The block functions walk the pipes that the map lists on an
 * item, keep no state and change nothing.
 */
#include "dispatcher/range_dispatch/server/block_pipes.h"

#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

pipe_and_cost slowest_pipe(map_item item, bool keep_alive) {
    pipe_and_cost slowest;
    for (data_pipe_wrapper* pipe : item->pipes) {
        if (pipe->is_keep_alive() != keep_alive) continue;
        const u32 cost = pipe_time_cost(item.bounds(), *pipe);
        // Since the cost starts at 0, a strict comparison would pass over a pipe that costs 0 and
        // report that there is none.
        if (cost >= slowest.cost) slowest = {pipe, cost};
    }
    return slowest;
}

} // namespace

pipe_figures own_figures(const data_pipe_wrapper& pipe) {
    return figures_of(pipe, pipe.get_pipe_speed(), pipe.get_connect_time());
}

u32 pipe_time_cost(const range& r, const data_pipe_wrapper& pipe) { return least_cost(r, own_figures(pipe)); }

u32 pipe_direct_time_cost(const range& r, const data_pipe_wrapper& pipe) { return direct_cost(r, own_figures(pipe)); }

u32 item_min_cost(map_item item) {
    u32 least = unknown_cost;
    for (const data_pipe_wrapper* pipe : item->pipes) least = std::min(least, pipe_time_cost(item.bounds(), *pipe));
    return least;
}

data_pipe_wrapper* item_min_cost_pipe(map_item item) {
    pipe_and_cost quickest{nullptr, unknown_cost};
    for (data_pipe_wrapper* pipe : item->pipes) {
        const u32 cost = pipe_direct_time_cost(item.bounds(), *pipe);
        // Equality also lets in a pipe whose own cost is `unknown_cost`, so a block with such
        // pipes alone still yields one.
        if (cost <= quickest.cost) quickest = {pipe, cost};
    }
    return quickest.pipe;
}

pipe_and_cost item_max_cost_keep_alive_pipe(map_item item) { return slowest_pipe(item, true); }

pipe_and_cost item_max_cost_not_keep_alive_pipe(map_item item) { return slowest_pipe(item, false); }

u32 item_keep_alive_count(map_item item) {
    return static_cast<u32>(std::count_if(item->pipes.begin(), item->pipes.end(),
                                          [](const data_pipe_wrapper* pipe) { return pipe->is_keep_alive(); }));
}

u32 item_not_keep_alive_count(map_item item) { return count_of(item->pipes) - item_keep_alive_count(item); }

bool item_has_keep_alive_pipe(map_item item) { return item_keep_alive_count(item) != 0; }

} // namespace rangeherd
