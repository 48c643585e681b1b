// A server pipe without keep-alive pays for a new connection whenever it jumps. So it goes on from where it stands
// if that is cheaper, even through data that the task already has.
#include "dispatcher/range_dispatch/common/time_costs.h"
#include "dispatcher/range_dispatch/p2p/normal_dispatcher_imp.h"

namespace rangeherd {
namespace {

// The time in which the block's present pipes would finish it.
u32 item_min_cost(map_item item) {
    u32 least = unknown_cost;
    for (const data_pipe_wrapper* pipe : item->pipes) least = std::min(least, range_time_cost(item.bounds(), *pipe));
    return least;
}

} // namespace

void normal_dispatcher_imp::dispatch_expect_pos_pipes() {
    LOG_SCOPE(log, trace,
              concat(addressed{this}, "enter dispatch_expect_pos_pipes, pipe count: ", _expect_pos_pipes.size()),
              concat(addressed{this}, "exit dispatch_expect_pos_pipes"));
    for (const auto& [pos, pipe] : _expect_pos_pipes)
        if (dispatch_one_expect_pos_pipe(pos, pipe)) remove_pipe_from_list(_need_dispatch_pipes, pipe);
}

bool normal_dispatcher_imp::dispatch_one_expect_pos_pipe(u64 pos, data_pipe_wrapper* pipe) {
    LOG_TRACE(log, addressed{this}, "enter dispatch_one_expect_pos_pipe, pipe_ptr: ", pipe_and_res(pipe),
              " expect pos: ", pos);
    const std::optional<map_item> target = find_target_block(pos, *pipe);
    if (!target) return false;
    if (!_permit_overlap_download && target->pos() != pos) {
        LOG_INFO(log, addressed{this}, "expect pos != next and permit_overlap_download = false");
        return false;
    }
    if (!is_worth_going_through(pos, *target, *pipe)) return false;

    const std::optional<u64> end = end_of_rarest_part(*target);
    if (!end) {
        LOG_DEBUG(log, addressed{this}, "target block is not need max.!!");
        return false;
    }
    LOG_DEBUG(log, addressed{this}, " exp end_to_assign : ", *end);

    displace_pipes(*target, range::between(target->pos(), *end));
    LOG_DEBUG(log, addressed{this}, "pipe: ", pipe_and_res(pipe), " go_through_len: ", *end - pos);
    assign_range_to_pipe1(range::between(pos, *end), pipe);
    return true;
}

// The first needed block from `pos` on, if only completed ones lie before it and the pipe can deliver all of it.
std::optional<map_item> normal_dispatcher_imp::find_target_block(u64 pos, const data_pipe_wrapper& pipe) {
    if (pos > _ranges.file_size()) {
        LOG_WARN(log, "exit dispatch_one_expect_pos_pipe for no range after expect pos");
        return std::nullopt;
    }

    // The target lies in the density block of `pos`, or in the next one.
    const u64 next_block = next_block_end(block_align_down(pos));
    const auto beyond = _ranges.uncomplete_ranges().ranges_from(next_block);
    insert_block_border(
        range::between(pos, beyond.empty() ? next_block : std::max(next_block, beyond.front().pos) + 1));

    const u64 servable_end = first_servable_range(pipe).end();
    for (map_item item = _cur_map.first_item_from(pos); item != _cur_map.end() && item.end() <= servable_end; ++item) {
        if (item->is_error) {
            LOG_INFO(log, addressed{this}, "after expect pos is a error block, exit dispatch_one_expect_pos_pipe");
            return std::nullopt;
        }
        if (!item->is_completed) return item;
    }
    LOG_DEBUG(log, addressed{this},
              "not find can dispatch range for expect pos pipe, exit dispatch_one_expect_pos_pipe");
    return std::nullopt;
}

bool normal_dispatcher_imp::is_worth_going_through(u64 pos, map_item target, const data_pipe_wrapper& pipe) const {
    const u32 speed = pipe.get_res_wrapper()->get_max_speed();
    const u32 connect_time = estimate_connect_time(pipe);
    LOG_DEBUG(log, addressed{this}, "pipe: ", &pipe, " speed: ", speed, " connect time: ", connect_time);

    // A pipe that the host made itself has none.
    if (!is_known(connect_time)) return false;

    const u64 gap = target.pos() - pos;
    if (speed == 0 || !is_known(speed)) return gap == 0 && target->is_blank();

    const u64 reconnect_bytes = bytes_in(saturate(u64{_config.additional_connect_time} + connect_time), speed);
    if (reconnect_bytes < gap) {
        LOG_DEBUG(log, addressed{this}, "pipe: ", &pipe, " connect cost: ", reconnect_bytes, " < ", gap,
                  " exit dispatch_one_expect_pos_pipe");
        return false;
    }

    const u32 cost = transfer_time(target.end() - pos, speed);
    const u32 min_cost = item_min_cost(target);
    if (!is_known(min_cost)) LOG_DEBUG(log, addressed{this}, " can't estimate target block cost!");
    const bool is_cheaper = is_known(min_cost) && cost < min_cost;
    if (!is_cheaper && !target->pipes.empty()) {
        LOG_DEBUG(log, addressed{this}, "can't go through... pipe: ", &pipe, " cost : ", cost, " min_cost: ", min_cost);
        return false;
    }
    LOG_DEBUG(log, addressed{this}, " cost: ", cost, " min_cost: ", min_cost);
    return true;
}

// A server's time is best spent on what the fewest peers hold. Nothing when the target does not begin with that.
std::optional<u64> normal_dispatcher_imp::end_of_rarest_part(map_item target) const {
    const u64 start = block_align_down(target.pos());
    const u64 stop = block_align_down(target.end());
    u64 end = start;
    while (end < stop && density_at(end) >= _max_density_count) end = next_block_end(end);
    if (end == start) return std::nullopt;
    return std::min(end, target.end());
}

// Those that lose work here look for other work in the later stages.
void normal_dispatcher_imp::displace_pipes(map_item target, const range& taken) {
    const auto needs_ranges_again = [this](data_pipe_wrapper* pipe) {
        if (find_pipe(_need_dispatch_pipes, pipe) == _need_dispatch_pipes.end())
            _need_dispatch_pipes.push_back(*find_pipe(_dispatchable_pipes, pipe));
    };

    const pipe_list holders = target->pipes;
    for (data_pipe_wrapper* holder : holders) {
        if (!holder->is_keep_alive() || holder->is_downloading_range(taken)) continue;
        remove_pipe_from_list(target->pipes, holder);
        holder->prep_ranges().remove_range(taken);
        needs_ranges_again(holder);
    }

    // Without keep-alive a pipe cannot skip a block, so it starts afresh.
    for (data_pipe_wrapper* holder : holders) {
        if (holder->is_keep_alive() || holder->prep_ranges().empty()) continue;
        take_pipe_off_first_prep_range(holder);
        holder->prep_ranges().clear();
        needs_ranges_again(holder);
    }
}

void normal_dispatcher_imp::take_pipe_off_first_prep_range(data_pipe_wrapper* pipe) {
    for (const map_item item : _cur_map.items_over(pipe->prep_ranges().front()))
        remove_pipe_from_list(item->pipes, pipe);
}

} // namespace rangeherd
