// Refreshing the pipes, and listing those that need work.
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/range_dispatch/common/time_costs.h"
#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"

namespace rangeherd {
namespace {

// How long a server may stay silent. Only FTP and HTTP servers have such a limit.
std::optional<u32> silence_limit(const resource_wrapper& resource) {
    if (resource.is_ftp()) return dispatch_config::get_instance()._max_recv_data_internal_ftp;
    if (resource.is_http()) return dispatch_config::get_instance()._max_recv_data_internal_http;
    return std::nullopt;
}

bool are_server_pipes_of_one_resource(const pipe_list& pipes) {
    return std::all_of(pipes.begin(), pipes.end(), [&](const data_pipe_wrapper* pipe) {
        return !pipe->is_keep_alive() && pipe->get_res_id() == pipes.front()->get_res_id();
    });
}

} // namespace

void normal_dispatcher_imp2::refresh_pipes() {
    for (data_pipe_wrapper* pipe : _all_pipes) {
        if (pipe->has_left()) continue;
        if (pipe->is_keep_alive())
            renew_min_expect_len(*pipe);
        else
            reopen_if_silent(*pipe);
        pipe->update_pipe_speed();
        pipe->update_silence();
        pipe->prep_ranges().clear();
    }
    drop_departed(_all_pipes);
    _is_all_same_server_res = are_server_pipes_of_one_resource(_all_pipes);
}

void normal_dispatcher_imp2::renew_min_expect_len(data_pipe_wrapper& pipe) const {
    const u32 length = calc_min_expect_len(pipe);
    if (length == pipe.get_min_expected_sum_length()) return;
    LOG_TRACE(log, " set_min_expected_sum_length : ", length, " pipe: ", &pipe);
    pipe.set_min_expected_sum_length(length);
}

// A few seconds of work, in whole base lengths.
u32 normal_dispatcher_imp2::calc_min_expect_len(const data_pipe_wrapper& pipe) const {
    const u32 base_len = base_len_of(pipe);
    const u32 speed = pipe.get_pipe_speed();
    if (!is_known(speed)) return base_len;

    LOG_TRACE(log, "speed != UI32_UNKNOWN, speed:", speed, " base len:", base_len);
    const u64 factor = u64{_config.min_expect_len_factor} * speed / base_len + 1;
    return saturate(base_len * std::min<u64>(factor, _config.min_expect_len_max_factor));
}

void normal_dispatcher_imp2::reopen_if_silent(data_pipe_wrapper& pipe) {
    const std::optional<u32> last_data_tick = pipe.get_last_recv_data_tick();
    const std::optional<u32> limit = silence_limit(*pipe.get_res_wrapper());
    if (!last_data_tick || !limit || elapsed_since(*last_data_tick) < *limit) return;

    LOG_DEBUG(log, "reopen pipe:[", &pipe, "] res_id:", pipe.get_res_id(), " for recv time out.");
    if (pipe.get_res_wrapper()->is_origin_resource()) return;
    pipe.add_timeout_and_delay();
    pipe.open();
}

// Its work is of some use, and the host has not asked for that work to be dealt out anew.
bool normal_dispatcher_imp2::is_busy(const data_pipe_wrapper& pipe) const {
    const range_queue& work = pipe.uncomplete_ranges();
    return _task.is_wanted(work) && !work.is_overlap(_task.requested_ranges());
}

void normal_dispatcher_imp2::cacl_need_dispatch_pipes() {
    LOG_SCOPE(log, trace, "enter cacl_need_dispatch_pipes...", "exit cacl_need_dispatch_pipes");
    std::vector<data_pipe_wrapper*> idle_peers;
    for (data_pipe_wrapper* pipe : _all_pipes) {
        if (!pipe->takes_ranges() || pipe->can_download_ranges().empty()) continue;
        // The lists are short, so a pipe that holds nothing of use must not keep another out of them.
        if (is_busy(*pipe))
            list_busy_pipe(pipe);
        else if (_task.is_wanted(pipe->can_download_ranges()))
            list_idle_pipe(pipe, idle_peers);
    }
    list_idle_peers(idle_peers);
    LOG_INFO(log, "need dispatch server pipe count: ", _need_dispatch_server_pipes.size(),
             " expect pos pipes count: ", _expect_pos_pipes.size(),
             " need dispatch p2p pipe count: ", _need_dispatch_p2p_pipes.size(),
             " not enough p2p pipe count: ", _not_enough_p2p_pipes.size());
}

void normal_dispatcher_imp2::list_busy_pipe(data_pipe_wrapper* pipe) {
    if (!pipe->is_keep_alive() || !pipe->is_connected()) return;
    if (pipe->uncomplete_ranges().all_range_length() > pipe->get_min_expected_sum_length()) return;

    if (!has_room_for_p2p_pipe()) {
        LOG_INFO(log, "pipe : ", pipe_and_res(pipe), " not enough but p2p pipe count over ",
                 _config.max_dispatch_p2p_pipe_count);
        return;
    }
    LOG_DEBUG(log, "pipe ptr: ", pipe_and_res(pipe), " not enough");
    _not_enough_p2p_pipes.push_back(pipe);
}

void normal_dispatcher_imp2::list_idle_pipe(data_pipe_wrapper* pipe, std::vector<data_pipe_wrapper*>& idle_peers) {
    LOG_DEBUG(log, "pipe ptr: ", pipe_and_res(pipe), " need dispatched");
    if (pipe->is_keep_alive() && pipe->is_connected()) {
        idle_peers.push_back(pipe);
        return;
    }

    if (!pipe->get_res_wrapper()->is_server()) return;
    if (_need_dispatch_server_pipes.size() >= _config.max_dispatch_server_pipe_count) {
        LOG_INFO(log, "pipe : ", pipe_and_res(pipe), " need dispatch but server pipe count over ",
                 _config.max_dispatch_server_pipe_count);
        return;
    }
    if (pipe->is_connected() && is_known(pipe->expected_pos())) {
        LOG_DEBUG(log, "pipe ptr: ", pipe_and_res(pipe), " expected pos: ", pipe->expected_pos());
        _expect_pos_pipes[pipe->expected_pos()] = pipe;
    }
    _need_dispatch_server_pipes.push_back(pipe);
}

// When there are more idle peers than places, those that could be given nothing make way: peers whose holdings are
// all too short to divide off a block would otherwise fill the places in every cycle, and a peer behind them that
// holds the rest would never be served.
void normal_dispatcher_imp2::list_idle_peers(const std::vector<data_pipe_wrapper*>& idle_peers) {
    const std::size_t taken = _need_dispatch_p2p_pipes.size() + _not_enough_p2p_pipes.size();
    const bool is_crowded = taken + idle_peers.size() > _config.max_dispatch_p2p_pipe_count;
    for (data_pipe_wrapper* pipe : idle_peers) {
        if (is_crowded && !has_piece_to_take(*pipe)) {
            LOG_INFO(log, "pipe : ", pipe_and_res(pipe), " need dispatch but holds no piece to divide off");
            continue;
        }
        if (has_room_for_p2p_pipe())
            _need_dispatch_p2p_pipes.push_back(pipe);
        else
            LOG_INFO(log, "pipe : ", pipe_and_res(pipe), " need dispatch but p2p pipe count over ",
                     _config.max_dispatch_p2p_pipe_count);
    }
}

// Whether the peer holds part of an unfinished block that it could be given: any part of an error block, and of any
// other block a part as long as the least worth dividing off, or any part of a blank block shorter than that.
bool normal_dispatcher_imp2::has_piece_to_take(const data_pipe_wrapper& pipe) {
    const u64 least = _config.min_divide_len;
    for (const map_item item : _cur_map) {
        if (item->is_completed) continue;
        const range block = item.bounds();
        for (const range& held : pipe.can_download_ranges().ranges_from(block.pos)) {
            if (held.pos >= block.end()) break;
            const u64 common = range_intersect(block, held).length;
            if (common == 0) continue;
            if (item->is_error || common >= least || (item->pipes.empty() && block.length < least)) return true;
        }
    }
    return false;
}

bool normal_dispatcher_imp2::has_room_for_p2p_pipe() const {
    return _need_dispatch_p2p_pipes.size() + _not_enough_p2p_pipes.size() < _config.max_dispatch_p2p_pipe_count;
}

bool normal_dispatcher_imp2::has_need_dispatch_p2p_pipes() const {
    return !_need_dispatch_p2p_pipes.empty() || !_not_enough_p2p_pipes.empty();
}

bool normal_dispatcher_imp2::has_need_dispatch_pipes() const {
    return !_need_dispatch_server_pipes.empty() || has_need_dispatch_p2p_pipes();
}

void normal_dispatcher_imp2::remove_expect_pos_pipe(const data_pipe_wrapper* pipe) {
    std::erase_if(_expect_pos_pipes, [pipe](const auto& entry) { return entry.second == pipe; });
}

void normal_dispatcher_imp2::remove_need_dispatch_server_pipe(const data_pipe_wrapper* pipe) {
    remove_pipe_from_list(_need_dispatch_server_pipes, pipe);
}

// A server pipe can hold one range only, so no later stage may give it another.
void normal_dispatcher_imp2::mark_server_pipe_served(const data_pipe_wrapper* pipe) {
    remove_expect_pos_pipe(pipe);
    remove_need_dispatch_server_pipe(pipe);
}

} // namespace rangeherd
