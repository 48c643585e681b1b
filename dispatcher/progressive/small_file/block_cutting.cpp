// Splitting or sharing a block for one more pipe.
#include "dispatcher/core/base/assert.h"
#include "dispatcher/progressive/small_file/range_part.h"

namespace rangeherd::small_file {
namespace {

// A connection that had data this recently is alive, and a second one to its server would be no faster.
constexpr u32 recent_data_ms = 1000;

// The head that lets holder and newcomer finish together.
u64 share_of_holder(u64 length, u32 holder_speed, u32 newcomer_speed) {
    return length * holder_speed / (u64{holder_speed} + newcomer_speed);
}

bool is_receiving(const data_pipe_wrapper* pipe) {
    const std::optional<u32> last_data = pipe->get_last_recv_data_tick();
    return is_measured(res_speed(pipe)) && last_data && elapsed_since(*last_data) <= recent_data_ms;
}

} // namespace

bool range_part::is_task_about_to_finish() const {
    return _task.needed().all_range_length() * 100 < _settings._to_finish_len_percent * _task.file_size();
}

bool range_part::try_cut_big_block(block_it block, data_pipe_wrapper* pipe) {
    if (block->first.length <= _settings._min_big_block_len) return try_overlap_small_block(block, pipe);
    LOG_DEBUG(log, _owner, "try cut big block for pipe:[", pipe, "]");
    return cut_block(block, pipe, std::clamp(choose_cut_pos(block, pipe), block->first.pos, block->first.end()));
}

u64 range_part::choose_cut_pos(block_it block, const data_pipe_wrapper* pipe) const {
    const auto& [whole, info] = *block;
    if (const u32 speed = res_speed(pipe); is_measured(speed)) {
        if (const u32 holder = max_connected_res_speed(pipes_where(info.pipes, is_not_keep_alive)); is_known(holder)) {
            LOG_DEBUG(log, _owner, "cut range:", whole.to_string(), " base on speed. pipe_speed:[", speed,
                      "] max_speed:[", holder, "].");
            const u64 head_start = u64{_settings._additional_connect_time} * holder / ms_per_second;
            return whole.pos + share_of_holder(whole.length, holder, speed) + head_start;
        }
    } else if (const u32 expected = res_exp_speed(pipe); is_measured(expected)) {
        if (const u32 holder = max_res_exp_speed(info.pipes); is_known(holder)) {
            LOG_DEBUG(log, _owner, "cut range:", whole.to_string(), " base on experience speed. pipe_speed:[", expected,
                      "] max_speed:[", holder, "].");
            return whole.pos + share_of_holder(whole.length, holder, expected);
        }
    }
    LOG_DEBUG(log, _owner, "speed and experience speed all unknow. divides range into two.");
    return whole.pos + whole.length / 2;
}

bool range_part::cut_block(block_it block, data_pipe_wrapper* pipe, u64 cut_pos) {
    const range whole = block->first;
    LOG_DEBUG(log, _owner, "cut block:", whole.to_string(), " on pos:[", cut_pos, " for pipe:", pipe);
    if (cut_pos >= whole.end()) {
        LOG_DEBUG(log, _owner, "cut pos:", cut_pos, " exceed block's end. range:", whole.to_string(), " pipe:[", pipe,
                  "] speed:[", res_speed(pipe), "] exp_speed:[", res_exp_speed(pipe));
        return false;
    }
    if (cut_pos < whole.pos) {
        LOG_DEBUG(log, _owner, "error. cut before pos");
        return false;
    }
    if (cut_pos == whole.pos) {
        LOG_DEBUG(log, _owner, "cut pos == range pos.");
        _plan.assign(block, pipe);
        return true;
    }

    const auto [head, tail] = _plan.split(block, cut_pos);
    for (data_pipe_wrapper* holder : head->second.pipes) {
        range_queue kept(head->first);
        if (holder->is_keep_alive()) {
            kept = holder->uncomplete_ranges();
            kept.remove_range(tail->first);
            holder->set_uncomplete_ranges(kept);
        }
        _plan.change_result(holder, std::move(kept));
    }
    give_tail(tail, pipe);
    LOG_DEBUG(log, _owner, "cut range :", whole.to_string(), " at pos :", cut_pos, " r1: ", head->first.to_string(),
              " r2: ", tail->first.to_string());
    return true;
}

void range_part::give_tail(block_it tail, data_pipe_wrapper* pipe) {
    tail->second.pipes.clear();
    _plan.assign(tail, pipe);
}

bool range_part::try_overlap_small_block(block_it block, data_pipe_wrapper* pipe) {
    LOG_TRACE(log, _owner, "small block:", block->first.to_string(), ". try overlapp for pipe:[", pipe, "]");
    if (!is_task_about_to_finish()) return try_take_over_small_block(block, pipe);

    LOG_DEBUG(log, _owner, "about_to_finish. try overlapp for pipe:[", pipe, "]");
    _plan.assign(block, pipe);
    LOG_DEBUG(log, _owner, "range: ", block->first.to_string(), " less than:", _settings._min_big_block_len,
              " so, overlap pipe:", pipe);
    return true;
}

// The newcomer joins if it would be done first, its connect time included. The fastest holders race it, and the
// other servers are stopped.
bool range_part::try_take_over_small_block(block_it block, data_pipe_wrapper* pipe) {
    const u32 speed = res_speed(pipe);
    const u32 connect_time = pipe->get_connect_time();
    if (!is_measured(speed) || !is_known(connect_time)) return false;

    pipe_list& holders = block->second.pipes;
    u32 fastest = 0; // a holder of unknown speed counts as unbeatable
    for (const data_pipe_wrapper* holder : pipes_where(holders, is_connected_server)) {
        if (holder->get_res_id() == pipe->get_res_id() && is_receiving(holder)) {
            LOG_DEBUG(log, _owner, "same resource recv data .. can't overlap :");
            return false;
        }
        fastest = std::max(fastest, res_speed(holder));
    }
    const u64 length = block->first.length;
    if (fastest != 0 && time_for(length, speed) + connect_time >= time_for(length, fastest)) return false;

    const auto is_outpaced = [fastest](const data_pipe_wrapper* holder) {
        return !holder->is_keep_alive() && !(holder->is_connected() && res_speed(holder) == fastest);
    };
    for (data_pipe_wrapper* holder : pipes_where(holders, is_outpaced)) _plan.add_to_result(holder, stop_range);
    std::erase_if(holders, is_outpaced);
    _plan.assign(block, pipe);
    LOG_DEBUG(log, _owner, "range_ref: ", block->first.to_string(), " less than:", _settings._min_big_block_len,
              " pipe :", pipe, " speed faster to down it. speed: ", speed, " conn_time: ", connect_time);
    return true;
}

void range_part::cut_blank_block_for_peer(block_it block, data_pipe_wrapper* pipe, u64 wanted) {
    LOG_TRACE(log, _owner, "cut_blank_block_for_peer: ", pipe);
    const range block_range = block->first;
    const u64 cut_len = std::max(wanted, _settings._p2p_min_block_len);
    SKARNEL_ASSERT_AS(block_range.length > cut_len, "block_range.length() > cut_len");

    const auto [head, tail] = _plan.split(block, block_range.end() - cut_len);
    give_tail(tail, pipe);
    LOG_TRACE(log, _owner, "to cut range :", block_range.to_string(), " at pos: ", tail->first.pos,
              " r1: ", head->first.to_string(), " r2: ", tail->first.to_string());
}

void range_part::cut_p2p_block(block_it block, data_pipe_wrapper* pipe) {
    LOG_TRACE(log, _owner, "cut_p2p_block() for pipe:", pipe);
    const range whole = block->first;
    const u64 cut_pos = whole.end() - _settings._p2p_min_block_len;

    const auto [head, tail] = _plan.split(block, cut_pos);
    for (data_pipe_wrapper* holder : head->second.pipes) {
        range_queue kept = _plan.get_result_ranges(holder);
        // What the range had beyond the block goes too: a server pipe could not skip the gap.
        for (range& r : kept.ranges())
            if (r.contains(whole)) r = range::between(r.pos, cut_pos);
        _plan.change_result(holder, std::move(kept));
    }
    give_tail(tail, pipe);
    LOG_DEBUG(log, _owner, "to cut range :", whole.to_string(), " at pos : ", cut_pos, " r1: ", head->first.to_string(),
              " r2: ", tail->first.to_string());
}

std::optional<u64> range_part::calc_block_finish_time(block_it block) const {
    std::optional<u64> earliest;
    for (const data_pipe_wrapper* pipe : block->second.pipes) {
        if (!pipe->is_connected() || !is_measured(res_speed(pipe))) continue;
        const range_queue& held = _plan.get_result_ranges(pipe);
        if (!held.is_overlap(block->first)) continue;
        const u64 time = time_for(held.all_range_length(), res_speed(pipe));
        earliest = std::min(earliest.value_or(time), time);
    }
    return earliest;
}

bool range_part::is_about_to_finish(const data_pipe_wrapper* pipe) const {
    const u32 speed = res_speed(pipe);
    if (!is_measured(speed) || !is_known(pipe->get_connect_time())) return false;
    const u64 left = _plan.result_length(pipe);
    if (left * ms_per_second > reconnect_cost(pipe) * speed) return false;
    LOG_DEBUG(log, _owner, "pipe:[", pipe, "] is about to finish. uncomplete len:[", left, "] speed:[", speed,
              "] connect time:", pipe->get_connect_time());
    return true;
}

} // namespace rangeherd::small_file
