// Each waiting server pipe gets the most rewarding block: a blank one whole, or the tail of a busy one.
#include "dispatcher/core/base/assert.h"
#include "dispatcher/range_dispatch/server/block_pipes.h"
#include "dispatcher/range_dispatch/server/division.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

// The length may not exceed the block's, or the start would fall before it. For a block from 100
// to 500 and a length of 150, the answer runs from 350 to 500.
range tail_of(map_item item, u64 length) { return {item.end() - length, length}; }

} // namespace

void normal_dispatcher_imp2::dispatch_server_pipes() {
    LOG_SCOPE(log, trace, "enter dispatch_server_pipes...", "exit dispatch_server_pipes");
    serve_each(_need_dispatch_server_pipes, [this](data_pipe_wrapper* pipe) {
        return dispatch_one_server_pipe(pipe, &normal_dispatcher_imp2::try_divide_item);
    });
}

// Takes the same course as dispatch_server_pipes except in how much of a busy block is cut off:
// here the share follows from the bytes still needed and the number of pipes, not from the figures
// of the two pipes concerned.
void normal_dispatcher_imp2::dispatch_server_pipes_same_resource() {
    LOG_SCOPE(log, trace, "enter dispatch_server_pipes_same_resource...", "exit dispatch_server_pipes_same_resource");
    serve_each(_need_dispatch_server_pipes, [this](data_pipe_wrapper* pipe) {
        return dispatch_one_server_pipe(pipe, &normal_dispatcher_imp2::try_divide_item_same_resource);
    });
}

// Answers true only when the pipe was given a range. The dividing step comes in as a member
// pointer, so both stages choose a block in the same way. Only the front range of what the pipe
// can download counts as its limit.
bool normal_dispatcher_imp2::dispatch_one_server_pipe(data_pipe_wrapper* pipe, divide_step try_divide) {
    if (pipe->can_download_ranges().empty()) return false;
    const range limit = pipe->can_download_ranges().front();
    const std::optional<map_item> found = find_item_assign_to_server(limit);
    if (!found) {
        LOG_DEBUG(log, "can't find proper range to divide for pipe: ", pipe_and_res(pipe));
        return false;
    }

    const map_item item = *found;
    if (item->is_blank()) {
        LOG_DEBUG(log, "choose blank range ", pos_len_end(item), "  for pipe: ", pipe_and_res(pipe));
        // The block was found by overlap and may stick out of the limit, so it is cut to what the
        // pipe can fetch: a blank block from 0 to 100 and a limit from 40 to 200 give 40 to 100.
        _cur_map.assign_range_to_pipe(range_intersect(item.bounds(), limit), pipe);
        return true;
    }
    // A tail is measured from the block's own end, which could lie beyond the limit, so a busy
    // block that sticks out is refused, not cut.
    if (!limit.contains(item.bounds())) {
        LOG_DEBUG(log, "assigned range ", pos_len_end(item),
                  "  not in can download range of pipe: ", pipe_and_res(pipe));
        return false;
    }
    LOG_DEBUG(log, "try divide assigned range ", pos_len_end(item), "  for pipe: ", pipe_and_res(pipe));
    return (this->*try_divide)(item, pipe);
}

// The longest block within the limit, the first of equals. A blank one counts double, since none of it is shared.
std::optional<map_item> normal_dispatcher_imp2::find_item_assign_to_server(const range& limit) {
    LOG_SCOPE(log, trace, concat("enter find_item_assign_to_server. limited range:", limit.to_string()),
              "exit find_item_assign_to_server");
    std::optional<map_item> best;
    u64 best_weight = 0;
    for (const map_item item : _cur_map.items_over(limit)) {
        if (!item->is_ordinary()) continue;
        // Only bytes within the limit weigh. 60 blank bytes weigh 120 and beat a busy block of
        // 100, but not one of 130.
        const u64 weight = range_intersect(item.bounds(), limit).length * (item->pipes.empty() ? 2 : 1);
        if (weight > best_weight) {
            best = item;
            best_weight = weight;
        }
    }
    if (best) LOG_DEBUG(log, "find block:[", best->pos(), ", ", best->end(), "] for server.");
    return best;
}

bool normal_dispatcher_imp2::try_divide_item(map_item item, data_pipe_wrapper* pipe) {
    LOG_TRACE(log, "enter try_divide_item...");
    const u64 length = item.bounds().length;
    if (!is_divisible(length, _config.min_divide_len)) {
        LOG_TRACE(log, "exit try_divide_item for range to small, not divided");
        return false;
    }

    const data_pipe_wrapper* been_divide_ptr = item_min_cost_pipe(item);
    // Blank blocks were dealt with in dispatch_one_server_pipe, so a pipe to share with is
    // expected here.
    SKARNEL_ASSERT_AS(been_divide_ptr != nullptr, "been_divide_ptr != NULL");
    const tail_share tail =
        tail_for_newcomer(length, own_figures(*been_divide_ptr), own_figures(*pipe), _config.min_divide_len);
    if (tail.before_bounds) LOG_DEBUG(log, "assign to pipe : ", pipe, " len: ", *tail.before_bounds);
    LOG_DEBUG(log, "assign to pipe : ", pipe, " len: ", tail.length, tail.cause);
    _cur_map.assign_range_to_pipe(tail_of(item, tail.length), pipe);
    LOG_TRACE(log, "exit try_divide_item for divided ok");
    return true;
}

bool normal_dispatcher_imp2::try_divide_item_same_resource(map_item item, data_pipe_wrapper* pipe) {
    LOG_TRACE(log, "enter try_divide_item_same_resource...");
    const u64 length = item.bounds().length;
    if (!is_divisible(length, _config.min_same_resource_share)) {
        LOG_TRACE(log, "exit try_divide_item_same_resource for range to small, not divided");
        return false;
    }

    // With 100 MB still needed and 20 pipes, the even share is 5 MB. The configured minimum takes
    // over when the pipes are many or little is left.
    const u64 even_share = _task.uncomplete_ranges().all_range_length() / _all_pipes.size();
    const u64 share = std::max<u64>(even_share, _config.min_same_resource_share);
    _cur_map.assign_range_to_pipe(tail_of(item, tail_in_shares(length, share)), pipe);
    LOG_TRACE(log, "exit try_divide_item_same_resource for divided ok");
    return true;
}

} // namespace rangeherd
