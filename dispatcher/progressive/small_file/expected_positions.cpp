// A server pipe pays for a new connection whenever its next range does not begin where its last one ended. These
// two stages spare it that.
#include "dispatcher/progressive/small_file/range_part.h"

namespace rangeherd::small_file {

// A block that only servers fetch absorbs the blank blocks behind it.
void range_part::extend_svr_block() {
    LOG_TRACE(log, _owner, "extend_svr_block() begin...");
    const u32 start = tick_count();
    for (auto block = _plan.begin(); block != _plan.end(); ++block) {
        if (block->second.is_complete || !all_pipes_without_keep_alive(block->second.pipes)) continue;
        const auto run_end =
            std::find_if(std::next(block), _plan.end(), [](const auto& next) { return !next.second.is_blank(); });
        const u64 extension = std::prev(run_end)->first.end() - block->first.end();
        if (extension == 0) continue;

        block = _plan.merge(block, run_end);
        for (data_pipe_wrapper* pipe : block->second.pipes) {
            const range_queue& held = _plan.get_result_ranges(pipe);
            if (held.empty()) continue;
            const range extended{held.front().pos, held.front().length + extension};
            _plan.add_to_result(pipe, extended);
            LOG_DEBUG(log, _owner, "extend pipe:[", pipe, "]'s block to", extended.to_string());
        }
    }
    LOG_DEBUG(log, _owner, "extend_svr_block() cost:", elapsed_since(start));
    LOG_TRACE(log, _owner, "extend_svr_block() end.");
}

// A server that has run dry reads on into the next needed block, if that is cheaper than to connect again.
void range_part::dispose_expected_pos() {
    LOG_TRACE(log, _owner, "dispose_expected_pos() begin...");
    const u32 start = tick_count();
    for (data_pipe_wrapper* pipe : collect_expected_pos_pipes())
        if (continue_from_expected_pos(pipe) == walk::stop) return;
    LOG_DEBUG(log, _owner, "dispose_expected_pos() cost:", elapsed_since(start));
    LOG_TRACE(log, _owner, "dispose_expected_pos() end.");
}

pipe_list range_part::collect_expected_pos_pipes() const {
    return pipes_where(_task.pipes(), [this](const data_pipe_wrapper* pipe) {
        return is_connected_server(pipe) && is_known(pipe->expected_pos()) && _plan.get_result_ranges(pipe).empty();
    });
}

range_part::walk range_part::continue_from_expected_pos(data_pipe_wrapper* pipe) {
    const u64 pos = pipe->expected_pos();
    const auto start =
        std::find_if(_plan.begin(), _plan.end(), [pos](const auto& block) { return block.first.end() >= pos; });
    if (start == _plan.end()) return walk::stop;
    LOG_DEBUG(log, _owner, " start_pos: ", start->first.to_string(), " pipe_ptr:", pipe);

    const auto target =
        std::find_if(std::next(start), _plan.end(), [](const auto& block) { return !block.second.is_complete; });
    if (target == _plan.end()) return walk::stop;
    LOG_DEBUG(log, _owner, " end_pos: ", target->first.to_string(), " pipe_ptr:", pipe);

    const u64 through_length = target->first.pos - pos;
    if (through_length == 0) return continue_at_no_cost(pipe, target);
    if (!is_reading_through_cheap(pipe, through_length)) return walk::go_on;
    if (!none_connected(target->second.pipes) && !can_outrun_holders(pipe, target)) return walk::stop;
    read_through(pipe, start, target);
    return walk::go_on;
}

range_part::walk range_part::continue_at_no_cost(data_pipe_wrapper* pipe, block_it target) {
    pipe_list& holders = target->second.pipes;
    const bool is_blank = holders.empty();
    if (is_blank || is_task_about_to_finish()) {
        if (find_same_resource(pipe, holders)) {
            LOG_DEBUG(log, _owner, " pipe:[", pipe, "] no cost, but can't overlapped.");
            return walk::go_on;
        }
        _plan.assign(target, pipe);
        LOG_DEBUG(log, _owner, " pipe:[", pipe, "] no cost. continue to down range: ", target->first.to_string());
        return is_blank ? walk::stop : walk::go_on;
    }

    if (find_same_resource_connected(pipe, holders)) {
        LOG_DEBUG(log, _owner, " find_same_resource_connected true..");
        return walk::stop;
    }
    const u32 speed = res_speed(pipe);
    const u32 fastest_holder = max_connected_res_speed(holders);
    if (is_measured(speed) && is_known(fastest_holder) && speed > fastest_holder) {
        _plan.remove_svr_pipes_from_block(holders);
        _plan.assign(target, pipe);
        LOG_DEBUG(log, _owner, " pipe:[", pipe, "no cost. continue to down range: ", target->first.to_string());
    }
    return walk::go_on;
}

bool range_part::is_reading_through_cheap(const data_pipe_wrapper* pipe, u64 through_length) const {
    const u32 speed = res_speed(pipe);
    if (!is_measured(speed) || !is_known(pipe->get_connect_time())) {
        LOG_DEBUG(log, _owner, " pipe:[ ", pipe, "] can't calc cost.");
        return false;
    }
    if (through_length * ms_per_second < reconnect_cost(pipe) * speed) return true;
    LOG_DEBUG(log, _owner, " pipe: ", pipe, " cost larger than reconn. through_length/speed",
              time_for(through_length, speed), " conn_time + _additional_connect_time", pipe->get_connect_time(), " ",
              _settings._additional_connect_time);
    return false;
}

// The pipe is credited with the reconnect that it saves.
bool range_part::can_outrun_holders(const data_pipe_wrapper* pipe, block_it target) const {
    if (find_same_resource_connected(pipe, target->second.pipes)) return false;
    const std::optional<u64> old_cost = calc_block_finish_time(target);
    const u64 through_cost = time_for(target->first.end() - pipe->expected_pos(), res_speed(pipe));
    if (!old_cost || through_cost > reconnect_cost(pipe) + *old_cost) return false;
    LOG_DEBUG(log, _owner, " pipe: ", pipe, " through_cost: ", through_cost,
              "conn_time + _additional_connect_time + old_cost ", pipe->get_connect_time(), " ",
              _settings._additional_connect_time, " ", *old_cost);
    return true;
}

void range_part::read_through(data_pipe_wrapper* pipe, block_it start, block_it target) {
    const u64 pos = pipe->expected_pos();
    const bool starts_inside = pos < start->first.end();
    const bool displaces_servers = !is_task_about_to_finish();

    for (auto block = std::next(start); block != std::next(target); ++block) {
        if (displaces_servers) _plan.remove_svr_pipes_from_block(block->second.pipes);
        block->second.pipes.push_back(pipe);
        if (!starts_inside)
            LOG_DEBUG(log, _owner, " add pipe:[", pipe, "] to ", block->first.to_string());
        else if (block != target)
            LOG_DEBUG(log, _owner, " add pipe to ", block->first.to_string(), " pipe_ptr ", pipe);
        else
            LOG_DEBUG(log, _owner, " add pipe[", pipe, "] to ", block->first.to_string());
    }
    if (starts_inside) {
        // A split at the block's very start would leave an empty block in the map.
        const auto rest = pos == start->first.pos ? start : _plan.split(start, pos).tail;
        rest->second.pipes.push_back(pipe);
    }

    const range stretch = range::between(pos, target->first.end());
    _plan.add_to_result(pipe, stretch);
    LOG_DEBUG(log, _owner, " pipe:[", pipe, "] exp_pos:", pos, " continue to down range: ", stretch.to_string());
}

} // namespace rangeherd::small_file
