// Pipes that are still without work join a busy block, or take the place of a slower pipe on a crowded one.
#include "dispatcher/range_dispatch/server/block_pipes.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::normal_dispatcher_imp2;

constexpr u32 min_overlap_pipes = 2;

// Offers `take` the blocks that the pipe can download whole, in order, until it answers true.
template <class Take>
bool take_first_block(download_map& map, const data_pipe_wrapper& pipe, Take take) {
    const range_queue& source = pipe.can_download_ranges();
    auto held = source.begin();
    for (map_item item = map.begin(); item != map.end() && held != source.end();) {
        const range block = item.bounds();
        LOG_DEBUG(log, "range: ", held->to_string(), " map range: ", block.to_string());
        if (held->end() <= block.pos) {
            ++held;
            continue;
        }
        if (held->contains(block) && take(item)) return true;
        ++item;
    }
    return false;
}

// A second pipe of one resource would only share the bandwidth of the first.
bool suits(map_item item, const data_pipe_wrapper& pipe, u64 expect) {
    return item->is_ordinary() && item.bounds().length <= expect && !item_has_same_res_pipe(item, pipe);
}

void log_refusal(map_item item, std::string_view verdict, const data_pipe_wrapper& pipe, u64 expect) {
    LOG_DEBUG(log, "range: ", item.bounds().to_string(), verdict, &pipe, " is completed ", item->is_completed,
              " is error: ", item->is_error, " expect len: ", expect,
              " has same resource: ", item_has_same_res_pipe(item, pipe));
}

// The block has a pipe of this one's kind.
bool replace_slower_pipe(map_item item, data_pipe_wrapper* pipe) {
    const pipe_and_cost victim =
        pipe->is_keep_alive() ? item_max_cost_keep_alive_pipe(item) : item_max_cost_not_keep_alive_pipe(item);
    const range block = item.bounds();
    const u32 cost = pipe_time_cost(block, *pipe);
    if (cost >= victim.cost) {
        LOG_DEBUG(log, "range: ", block.to_string(), " can't use pipe: ", pipe,
                  " to replace pipe: ", pipe_and_res(victim.pipe), " for my cost: ", cost,
                  " >= other cost: ", victim.cost);
        return false;
    }
    LOG_DEBUG(log, "range: ", block.to_string(), " use pipe: ", pipe, " to replace pipe: ", pipe_and_res(victim.pipe));
    remove_pipe_from_list(item->pipes, victim.pipe);
    item->pipes.push_back(pipe);
    return true;
}

} // namespace

void normal_dispatcher_imp2::calc_average_overlap_pipes() {
    LOG_SCOPE(log, trace, "enter calc_average_overlap_pipes...", "exit calc_average_overlap_pipes");
    u32 server_pipes = 0;
    u32 p2p_pipes = 0;
    for (const data_pipe_wrapper* pipe : _all_pipes)
        if (pipe->takes_ranges() && !pipe->can_download_ranges().empty())
            ++(pipe->is_keep_alive() ? p2p_pipes : server_pipes);

    u32 blocks = 0;
    for (const map_item item : _cur_map)
        if (!item->is_completed) ++blocks;

    const auto per_block = [blocks](u32 pipes) {
        return std::max(blocks != 0 ? pipes / blocks : 0, min_overlap_pipes);
    };
    _average_overlap_server_pipes = per_block(server_pipes);
    _average_overlap_p2p_pipes = per_block(p2p_pipes);
    LOG_DEBUG(log, "_average_overlap_server_pipes: ", _average_overlap_server_pipes,
              " _average_overlap_p2p_pipes: ", _average_overlap_p2p_pipes);
}

// Within each kind, all pipes try to join before any tries to replace.
void normal_dispatcher_imp2::run_overlap_passes(const overlap_step& join, const overlap_step& replace) {
    for (const overlap_step* step : {&join, &replace})
        serve_each(_need_dispatch_server_pipes, [&](data_pipe_wrapper* pipe) { return (*step)(pipe, length_to_end); });

    for (const overlap_step* step : {&join, &replace}) {
        serve_each(_need_dispatch_p2p_pipes,
                   [&](data_pipe_wrapper* pipe) { return (*step)(pipe, idle_expect_len(*pipe)); });
        serve_each(_not_enough_p2p_pipes,
                   [&](data_pipe_wrapper* pipe) { return (*step)(pipe, pipe->get_min_expected_sum_length()); });
    }
}

void normal_dispatcher_imp2::dispatch_for_normal_overlap() {
    LOG_SCOPE(log, trace, "enter dispatch_for_normal_overlap....", "exit dispatch_for_normal_overlap");
    run_overlap_passes(
        [this](data_pipe_wrapper* pipe, u64 expect) { return try_overlap_normal_with(pipe, expect); },
        [this](data_pipe_wrapper* pipe, u64 expect) { return try_replace_normal_overlap(pipe, expect); });
}

bool normal_dispatcher_imp2::try_overlap_normal_with(data_pipe_wrapper* pipe, u64 expect) {
    LOG_SCOPE(log, trace, concat("enter try_overlap_normal_with pipe: ", pipe_and_res(pipe)),
              "exit try_overlap_normal_with");
    return take_first_block(_cur_map, *pipe, [&](map_item item) {
        if (!has_room_for(item, *pipe) || !suits(item, *pipe, expect)) {
            log_refusal(item, " need not overlap for this pipe: ", *pipe, expect);
            return false;
        }
        LOG_DEBUG(log, "range: ", item.bounds().to_string(), " overlap with this pipe");
        item->pipes.push_back(pipe);
        return true;
    });
}

bool normal_dispatcher_imp2::try_replace_normal_overlap(data_pipe_wrapper* pipe, u64 expect) {
    LOG_SCOPE(log, trace, concat("enter try_replace_normal_overlap pipe: ", pipe_and_res(pipe)),
              "exit try_replace_normal_overlap");
    return take_first_block(_cur_map, *pipe, [&](map_item item) {
        if (has_room_for(item, *pipe) || !suits(item, *pipe, expect)) {
            log_refusal(item, " need not overlap replace for this pipe: ", *pipe, expect);
            return false;
        }
        return replace_slower_pipe(item, pipe);
    });
}

bool normal_dispatcher_imp2::has_room_for(map_item item, const data_pipe_wrapper& pipe) const {
    return pipe.is_keep_alive() ? item_keep_alive_count(item) < _average_overlap_p2p_pipes
                                : item_not_keep_alive_count(item) < _average_overlap_server_pipes;
}

} // namespace rangeherd
