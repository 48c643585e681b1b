// What a task tells the global dispatcher and its own dispatchers about itself.
#include "dispatcher/connect_dispatch/global/global_dispatcher.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/task_ranges.h"
#include "dispatcher/plugin/dispatcher_bridge_imp.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::dispatcher_bridge_imp;

constexpr u32 small_task_priority = 30;

} // namespace

// A size of 0 does not count as small. With a small-file limit of 1000, an ordinary task of 1 to
// 1000 bytes gets 30, while 0 and 1001 get the normal priority, as does any other kind of task.
u32 dispatcher_bridge_imp::get_task_priority() const {
    const bool is_small = _file_size > 0 && _file_size <= dispatch_config::get_instance()._small_file_size;
    return _task_type == ORDINARY_TASK && is_small ? small_task_priority : normal_priority;
}

u32 dispatcher_bridge_imp::get_time_without_data() const {
    // A task with no ranges left to fetch answers 0, or the time since its last data would grow on
    // and make it look stalled.
    return _uncomplete_ranges.empty() ? 0 : elapsed_since(_last_recv_data_tick);
}

// A pipe that shows no speed yet is the first to lose its place over the TCP budget, and newcomers that bring a little
// each before they lose it would hide a task whose places bring nothing.
void dispatcher_bridge_imp::note_data_from(const data_pipe_wrapper& pipe) {
    if (is_known(pipe.get_recent_max_speed())) _last_recv_data_tick = tick_count();
}

void dispatcher_bridge_imp::classify_pipes() {
    // The lists hold plain pointers and the counts only grow below, so both start from nothing on
    // each pass. Leftovers would count pipes twice or point at pipes that are gone.
    clear_classification();
    pipe_list pipes;
    get_all_pipes(pipes);
    for (data_pipe_wrapper* pipe : pipes) classify_pipe(*pipe);
    LOG_INFO(log, "classify_pipes, pipe_vec", pipes.size(), " _using_tcp_pipes:", _using_tcp_pipes.size(),
             " _connect_waiting_pipes:", _connect_waiting_pipes.size(), " _using_udt_pipes:", _using_udt_pipes.size(),
             " _new_connect_udt_pipe_count:", _new_connect_udt_pipe_count,
             " _connect_waiting_udt_pipe_count:", _connect_waiting_udt_pipe_count);
}

void dispatcher_bridge_imp::classify_pipe(data_pipe_wrapper& pipe) {
    switch (pipe.get_connect_state()) {
    case CONNECT_WAITING:
        // A pipe whose time to connect has not come yet is left out of the waiting list and of the
        // UDT count, so it is not offered for opening.
        if (!has_come(pipe.get_can_conn_tick())) break;
        pipe.update_pipe_speed();
        pipe.calc_pipe_score();
        _connect_waiting_pipes.push_back(&pipe);
        if (pipe.is_udt_p2p()) ++_connect_waiting_udt_pipe_count;
        LOG_DEBUG(log, addressed{this}, "pipe:[", &pipe, "], score:[", pipe.get_score(),
                  "] is waiting to open. res:", pipe.get_res_id());
        break;
    case TL_CONNECTING:
    case AL_CONNECTING:
        // Only a first attempt counts as new. A UDT peer with one failure behind it is connecting
        // again and is left out.
        if (pipe.is_udt_p2p() && pipe.get_fail_count() == 0) ++_new_connect_udt_pipe_count;
        break;
    case CONNECTED:
        // Connected pipes to sources that are not peers go into neither list. Among peers,
        // whatever is not TCP is listed as UDT.
        if (pipe.get_res_wrapper()->is_peer()) (pipe.is_tcp() ? _using_tcp_pipes : _using_udt_pipes).push_back(&pipe);
        break;
    case IDLE: break;
    }
}

void dispatcher_bridge_imp::clear_classification() {
    _connect_waiting_pipes.clear();
    _using_udt_pipes.clear();
    _using_tcp_pipes.clear();
    _connect_waiting_udt_pipe_count = 0;
    _new_connect_udt_pipe_count = 0;
}

void dispatcher_bridge_imp::add_tracker_peer(pipe_list& out) {
    // An early tick can run in the middle of a dispatch, which has just read these and is still working with them.
    if (_dispatch_enter_count == 0) read_task_ranges();
    // Tasks of other kinds always trade with peers. An ordinary one does so only with overlap
    // permitted and a link rank of at least middle_link_rank; either alone is not enough.
    const bool trades = _task_type != ORDINARY_TASK || (_permit_overlap_download && _exp_link_rank >= middle_link_rank);
    // Has to follow the reading of the ranges above, which may be what makes the file size known.
    if (_file_size == 0 || !trades) return;

    pipe_list pipes;
    get_all_pipes(pipes);
    LOG_DEBUG(log, addressed{this}, "add_tracker_peer,_exp_link_rank:", _exp_link_rank, " _task_type:", _task_type,
              " _file_size:", _file_size, " pipe_vec size:", pipes.size());
    for (data_pipe_wrapper* pipe : pipes) {
        // Seeds are passed over, as are pipes not connected and sources that are not peers. What
        // remains is appended to `out`, which is not cleared here because the caller may be
        // gathering several tasks in it.
        if (!pipe->is_connected() || !pipe->get_res_wrapper()->is_peer() || pipe->is_seed()) continue;
        // Refreshed just before the pipe is handed over, so the caller compares current speeds.
        pipe->refresh_updown_speed();
        out.push_back(pipe);
    }
}

u32 dispatcher_bridge_imp::get_origin_thread_num() const {
    LOG_DEBUG(log, "get_origin_thread_num() return ", _origin_thread_num);
    return _origin_thread_num;
}

u8 dispatcher_bridge_imp::get_link_rank() const {
    LOG_DEBUG(log, addressed{this}, "get_link_rank ", _exp_link_rank);
    return _exp_link_rank;
}

void dispatcher_bridge_imp::request_early_global_dispatch() {
    // The tick may run at once and call back into this task, for example into add_tracker_peer,
    // while a dispatch is still on the stack.
    global_dispatcher::get_instance().try_do_dispatch(false);
}

} // namespace rangeherd
