// Refreshing the pipes, and listing those that need work.
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/range_dispatch/common/time_costs.h"
#include "dispatcher/range_dispatch/server/block_pipes.h"
#include "dispatcher/range_dispatch/server/division.h"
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

// The places in the lists go in the order of the pipes. When more peers need something than there are places, and no
// peer that has a place, idle or running dry, could be given anything, the peers that could be given nothing make
// way. Ends: peers that hold only splinters, too short to divide off, take the places in every cycle, and a peer
// behind them that holds the rest is never served.
void normal_dispatcher_imp2::cacl_need_dispatch_pipes() {
    LOG_SCOPE(log, trace, "enter cacl_need_dispatch_pipes...", "exit cacl_need_dispatch_pipes");
    std::vector<pipe_need> needs;
    needs.reserve(_all_pipes.size());
    for (const data_pipe_wrapper* pipe : _all_pipes) needs.push_back(need_of(*pipe));
    crowd_offers offers;
    const bool makes_way = are_places_held_in_vain(needs, offers);

    for (std::size_t i = 0; i < _all_pipes.size(); ++i) {
        data_pipe_wrapper* pipe = _all_pipes[i];
        if (needs[i] == pipe_need::more) {
            list_running_dry_peer(pipe);
            continue;
        }
        if (needs[i] != pipe_need::work) continue;

        LOG_DEBUG(log, "pipe ptr: ", pipe_and_res(pipe), " need dispatched");
        if (!is_peer(*pipe))
            list_idle_server_pipe(pipe);
        else if (makes_way && !could_be_given_work(*pipe, offers))
            LOG_INFO(log, "pipe : ", pipe_and_res(pipe), " need dispatch but could be given nothing");
        else if (has_room_for_p2p_pipe())
            _need_dispatch_p2p_pipes.push_back(pipe);
        else
            LOG_INFO(log, "pipe : ", pipe_and_res(pipe), " need dispatch but p2p pipe count over ",
                     _config.max_dispatch_p2p_pipe_count);
    }
    LOG_INFO(log, "need dispatch server pipe count: ", _need_dispatch_server_pipes.size(),
             " expect pos pipes count: ", _expect_pos_pipes.size(),
             " need dispatch p2p pipe count: ", _need_dispatch_p2p_pipes.size(),
             " not enough p2p pipe count: ", _not_enough_p2p_pipes.size());
}

// Whether some peers wait without a place, while none of the peers that have one could be given anything. Only a
// crowded cycle is looked at, so that the others ask the host nothing more.
bool normal_dispatcher_imp2::are_places_held_in_vain(const std::vector<pipe_need>& needs, crowd_offers& offers) {
    const auto needs_something = [&](std::size_t i) {
        return needs[i] != pipe_need::nothing && is_peer(*_all_pipes[i]);
    };
    std::size_t places = _config.max_dispatch_p2p_pipe_count;
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < _all_pipes.size(); ++i) waiting += needs_something(i) ? 1 : 0;
    if (waiting <= places) return false;

    for (std::size_t i = 0; places > 0; ++i) {
        if (!needs_something(i)) continue;
        --places;
        if (could_be_given_work(*_all_pipes[i], offers)) return false;
    }
    return true;
}

normal_dispatcher_imp2::pipe_need normal_dispatcher_imp2::need_of(const data_pipe_wrapper& pipe) const {
    if (!pipe.takes_ranges() || pipe.can_download_ranges().empty()) return pipe_need::nothing;
    if (is_busy(pipe)) return is_peer(pipe) && is_running_dry(pipe) ? pipe_need::more : pipe_need::nothing;
    return pipe_need::work;
}

// A pipe that keeps its connection between ranges, and so may be given several at once.
bool normal_dispatcher_imp2::is_peer(const data_pipe_wrapper& pipe) {
    return pipe.is_keep_alive() && pipe.is_connected();
}

// Its work comes to no more than it asks to keep in hand.
bool normal_dispatcher_imp2::is_running_dry(const data_pipe_wrapper& pipe) {
    return pipe.uncomplete_ranges().all_range_length() <= pipe.get_min_expected_sum_length();
}

void normal_dispatcher_imp2::list_running_dry_peer(data_pipe_wrapper* pipe) {
    if (!has_room_for_p2p_pipe()) {
        LOG_INFO(log, "pipe : ", pipe_and_res(pipe), " not enough but p2p pipe count over ",
                 _config.max_dispatch_p2p_pipe_count);
        return;
    }
    LOG_DEBUG(log, "pipe ptr: ", pipe_and_res(pipe), " not enough");
    _not_enough_p2p_pipes.push_back(pipe);
}

void normal_dispatcher_imp2::list_idle_server_pipe(data_pipe_wrapper* pipe) {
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

// Whether some stage could give the idle peer part of what it holds: an error block that it could repair whole, a
// piece that the p2p stages divide off a block, a whole block to overlap, or a piece of the ranges that the priority,
// rest and rarest stages hand out, which may be shorter than a division where the range itself is. It is judged on
// the map as the cycle built it, before any stage has split a block, and without a word to the log; the host is asked
// only in a starved task, whether the peer may correct.
bool normal_dispatcher_imp2::could_be_given_work(const data_pipe_wrapper& pipe, crowd_offers& offers) {
    const range_queue& held = pipe.can_download_ranges();
    const u64 least = _config.min_divide_len;
    const u64 longest_to_overlap = _permit_overlap_download ? idle_expect_len(pipe) : 0;
    for (const map_item item : _cur_map) {
        if (item->is_completed && !item->is_error) continue;
        const range block = item.bounds();
        for (const range& source : held.ranges_from(block.pos)) {
            if (source.pos >= block.end()) break;
            const range common = range_intersect(block, source);
            if (common.empty()) continue;
            if (item->is_error) {
                if (could_repair(pipe, block, offers)) return true;
                continue;
            }
            if (common == block && block.length <= longest_to_overlap) return true;
            if (item_has_keep_alive_pipe(item)) continue;
            if (item->pipes.empty() ? yields_blank_piece(block, common, least)
                                    : yields_assigned_piece(block, common, least))
                return true;
        }
    }

    if (!offers.ranges) {
        offers.ranges = unassigned_parts(priority_ranges_to_dispatch(_task));
        const std::vector<range> rest = coming_rest_ranges();
        const std::vector<range> rarest = coming_rarest_ranges();
        offers.ranges->insert(offers.ranges->end(), rest.begin(), rest.end());
        offers.ranges->insert(offers.ranges->end(), rarest.begin(), rarest.end());
    }
    return std::any_of(offers.ranges->begin(), offers.ranges->end(), [&](const range& piece) {
        return std::any_of(held.begin(), held.end(), [&](const range& source) {
            return source.overlaps(piece) && yields_blank_piece(piece, range_intersect(piece, source), least);
        });
    });
}

// The error stages give a peer only an error range that it holds whole. In a starved task it must also be one that the
// peer's resource goes on with or that the host lets it correct. Ends: peers that the host has barred from correcting
// the last blocks, all corrupt, fill the places, and the one sound peer behind them never gets one
// (tests/host/stalls/peers-barred-from-repairs-hold-the-places.json).
bool normal_dispatcher_imp2::could_repair(const data_pipe_wrapper& pipe, const range& block, crowd_offers& offers) {
    const range_queue& held = pipe.can_download_ranges();
    if (!_starvation.is_starved()) {
        const std::vector<error_range>& errors = _task.host_error_ranges();
        return std::any_of(errors.begin(), errors.end(), [&](const error_range& error) {
            return error.block.overlaps(block) && held.is_include(error.block);
        });
    }

    if (!offers.repairs)
        offers.repairs = collect_error_dispatch_infos(_task.host_error_ranges(), _error_source.get(), _cur_map);
    return std::any_of(offers.repairs->begin(), offers.repairs->end(), [&](error_block_dispatch_info& info) {
        if (!info.block.overlaps(block) || !held.is_include(info.block)) return false;
        const dispatch_res_info* use = info.find_use(&pipe);
        return (use != nullptr && use->pipe == nullptr) || may_correct(info, pipe);
    });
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
