// What the server strategy asks about a pipe, and about the pipes on one block.
#pragma once

#include "dispatcher/range_dispatch/common/download_map.h"
#include "dispatcher/range_dispatch/common/time_costs.h"

namespace rangeherd {

// This strategy judges a pipe by its own speed and connect time.
pipe_figures own_figures(const data_pipe_wrapper& pipe);
u32 pipe_time_cost(const range& r, const data_pipe_wrapper& pipe);
u32 pipe_direct_time_cost(const range& r, const data_pipe_wrapper& pipe);

// How soon the block's pipes will have it; unknown when it has none.
u32 item_min_cost(map_item item);

// The pipe that is quickest without reading through, the later of equals. Null when the block has none.
data_pipe_wrapper* item_min_cost_pipe(map_item item);

// The slowest pipe of one kind, the later of equals. None, at a cost of 0, when the block has no such pipe.
struct pipe_and_cost {
    data_pipe_wrapper* pipe = nullptr;
    u32 cost = 0;
};
pipe_and_cost item_max_cost_keep_alive_pipe(map_item item);
pipe_and_cost item_max_cost_not_keep_alive_pipe(map_item item);

u32 item_keep_alive_count(map_item item);
u32 item_not_keep_alive_count(map_item item);
bool item_has_keep_alive_pipe(map_item item);

} // namespace rangeherd
