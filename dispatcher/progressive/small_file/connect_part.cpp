#include "dispatcher/progressive/small_file/connect_part.h"

#include "dispatcher/connect_dispatch/global/global_dispatcher.h"
#include "dispatcher/core/services/dispatch_config.h"

namespace rangeherd::small_file {
namespace {

// Times since the first connect stage.
constexpr u32 start_phase_ms = 5000;
constexpr u32 wait_for_servers_ms = 10000;
constexpr u32 long_running_ms = 20000;

// Shares of the task's best average speed.
constexpr u32 running_well_percent = 70;
constexpr u32 resume_percent = 50;

// Shares of the fastest resource's speed.
constexpr u32 near_fastest_percent = 90;
constexpr u32 slow_peer_percent = 10;

constexpr u32 min_pipes_per_res = 4;
constexpr u64 file_bytes_per_peer = 2 * MiB;

// A task that is long-running and steady, but slow, gets this many peers in every cycle.
constexpr struct {
    u32 below_speed;
    u32 peers;
} slow_task_allowances[] = {{50 * KiB, 4}, {100 * KiB, 2}};

// A server that has failed has had its chance too.
bool is_server_connected(const resource_wrapper& res) {
    const pipe_list pipes = res.get_pipes();
    const auto has_failed = [](const data_pipe_wrapper* pipe) { return pipe->get_fail_count() > 0; };
    return !pipes.empty() && (is_known(res.get_max_speed()) || std::any_of(pipes.begin(), pipes.end(), has_failed));
}

bool was_let_idle(const resource_wrapper& res) {
    return res.has_pipe() && res.first_pipe()->get_pipe_idle_cause() == LET_IDLE;
}

} // namespace

bool connect_part::is_past_start() const { return _is_started && elapsed_since(_start_tick) >= start_phase_ms; }

void connect_part::open_more_pipes_on_good_res(block_plan& plan) {
    LOG_TRACE(log, _owner, "open_more_pipes_on_good_res() begin...");
    const u32 start = tick_count();
    LOG_DEBUG(log, _owner, " max speed : ", _task.max_res_speed());
    calc_can_open_peer();
    _task.calc_max_recv_bytes();
    const bool to_resume = should_resume();
    LOG_DEBUG(log, _owner, " max res speed : ", _task.max_res_speed(), " down_speed: ", _task.speed(),
              " phase_max_speed: ", _task.best_avg_speed(), " to_resume: ", to_resume,
              " can_create_peer: ", _can_open_peer_count);

    u32 created_peers = 0;
    for (resource_wrapper* res : _task.resources()) {
        if (res->has_left()) continue;
        if (res->is_server()) {
            open_pipes_on_server(*res, to_resume);
        } else if (is_speed_peer(*res)) {
            res->create_more_svr_pipe();
            LOG_DEBUG(log, _owner, "create pipe on speed peer:", res->get_res_id());
            // The TCP budget may have let it idle, and nothing else would bring it back.
            if (to_resume && _task.speed() == 0 && was_let_idle(*res)) resume_peer(*res);
        } else if (created_peers >= _can_open_peer_count) {
            continue;
        } else if (!res->has_pipe()) {
            // A peer that yields no pipe would otherwise use up the allowance in every cycle.
            if (res->create_more_svr_pipe() != nullptr) ++created_peers;
            LOG_DEBUG(log, _owner, "create pipe on peer:", res->get_res_id());
        } else if (to_resume) {
            resume_peer(*res);
        } else {
            idle_peer_if_slow(*res, plan);
        }
    }
    LOG_TRACE(log, _owner, "open_more_pipes_on_good_res() cost:", elapsed_since(start));
}

void connect_part::calc_can_open_peer() {
    LOG_TRACE(log, _owner, "calc_can_open_peer() begin...");
    _can_open_peer_count = 0;
    _downloading_peer_count = 0;
    if (std::exchange(_is_started, true)) {
        const bool all_servers_connected = count_peers_behind_connected_servers();
        _can_open_peer_count = peer_allowance(all_servers_connected);
    } else {
        _start_tick = tick_count();
    }
    LOG_TRACE(log, _owner, "calc_can_open_peer() end. can open peer:", _can_open_peer_count,
              " downloading peer:", _downloading_peer_count, " download time:", elapsed_since(_start_tick),
              "down speed: ", _task.speed());
}

// The count ends at the first server that is not connected; the answer is whether there was none.
bool connect_part::count_peers_behind_connected_servers() {
    for (const resource_wrapper* res : _task.resources()) {
        if (res->is_server() && !is_server_connected(*res)) {
            LOG_TRACE(log, _owner, "server res:[", res->get_res_id(), "] is not connected.");
            return false;
        }
        if (res->is_peer() && res->has_pipe() && !res->first_pipe()->is_idle()) ++_downloading_peer_count;
    }
    return true;
}

u32 connect_part::peer_allowance(bool all_servers_connected) const {
    const u32 elapsed = elapsed_since(_start_tick);
    const u32 speed = _task.speed();
    if (elapsed < (all_servers_connected ? start_phase_ms : wait_for_servers_ms) || !is_known(speed)) return 0;

    if (!exceeds_percent_in_u32(speed, _task.best_avg_speed(), running_well_percent)) {
        LOG_TRACE(log, _owner, "download speed is : ", speed, " max_speed: ", _task.best_avg_speed(),
                  " can create : ", _task.resources().size());
        return std::max(static_cast<u32>(_task.file_size() / file_bytes_per_peer), u32{1});
    }
    if (all_servers_connected && elapsed >= long_running_ms)
        for (const auto& [below_speed, peers] : slow_task_allowances)
            if (speed < below_speed) return peers;
    return needed_mib() - std::min(needed_mib(), _downloading_peer_count);
}

// A speed of 0 counts: once the fast source has died, the peers that were idled beside it may be all that is left.
bool connect_part::should_resume() const {
    const u32 speed = _task.speed();
    return is_known(speed) && is_past_start() && !exceeds_percent_in_u32(speed, _task.best_avg_speed(), resume_percent);
}

void connect_part::open_pipes_on_server(resource_wrapper& res, bool to_resume) const {
    const u32 pipes_per_res = std::max(needed_mib(), min_pipes_per_res);
    if (!res.is_abandoned() && !res.has_pipe() && !res.is_pasv()) {
        res.create_more_svr_pipe();
        LOG_DEBUG(log, _owner, "create a pipe for server res:", res.get_res_id(),
                  " url quality:", res.get_usable_score(), " exp_speed:", res.get_experience_speed());
    } else if (to_resume) {
        open_pipes_on_res(res, pipes_per_res);
    } else {
        open_pipes_on_proven_server(res, pipes_per_res);
    }
}

void connect_part::open_pipes_on_proven_server(resource_wrapper& res, u32 pipes_per_res) const {
    const u32 speed = res.get_max_speed();
    if (is_measured(speed) && speed == _task.max_res_speed()) {
        LOG_DEBUG(log, _owner, " open pipe on res: ", res.dump_res(), " count: ", pipes_per_res, " speed: ", speed);
        open_pipes_on_res(res, pipes_per_res);
    } else if (_task.resources().size() > 1 && _task.is_master_res(res)) {
        LOG_DEBUG(log, _owner, " open pipe on master res: ", res.dump_res(), " count: ", pipes_per_res,
                  " speed: ", speed, " max_recv_bytes: ", _task.max_recv_bytes());
        open_pipes_on_res(res, pipes_per_res);
    }

    const u32 experience = res.get_experience_speed();
    if (is_known(experience) && reaches_percent_in_u32(speed, _task.max_res_speed(), near_fastest_percent)) {
        LOG_DEBUG(log, _owner, " open all for exp speed.res: ", res.dump_res(), " speed: ", experience);
        open_pipes_on_res(res, dispatch_config::get_instance()._max_pipe_on_same_host / 2);
    }
}

void connect_part::open_pipes_on_res(resource_wrapper& res, u32 count) const {
    const u32 target = res.is_origin_resource() ? _task.origin_thread_num() : count;
    if (target > res.get_pipe_count()) res.try_create_n_pipe(target - res.get_pipe_count());

    const pipe_list pipes = res.get_pipes();
    for (data_pipe_wrapper* pipe : std::span(pipes).first(std::min(target, count_of(pipes))))
        if (pipe->is_idle()) pipe->set_state(CONNECT_WAITING);
}

void connect_part::resume_peer(resource_wrapper& res) const {
    if (!res.first_pipe()->is_idle()) return;
    res.first_pipe()->set_state(CONNECT_WAITING);
    LOG_DEBUG(log, _owner, " resume ilde peer res: ", res.dump_res());
}

void connect_part::idle_peer_if_slow(resource_wrapper& res, block_plan& plan) const {
    const u32 speed = res.get_max_speed();
    const u32 fastest = _task.max_res_speed();
    if (!is_known(speed) || !is_known(fastest) || exceeds_percent_in_u32(speed, fastest, slow_peer_percent)) return;
    if (data_pipe_wrapper* pipe = res.first_pipe(); !pipe->is_idle()) {
        pipe->let_pipe_idle();
        plan.remove_from_result(pipe);
        plan.remove_pipe_from_download_map(pipe);
    }
    LOG_DEBUG(log, _owner, "let idle peer: ", res.dump_res());
}

// A small file cannot afford to wait for the next global tick to get its first connections.
void connect_part::try_do_global_dispatch() const {
    const bool do_immediately = !is_past_start();
    LOG_TRACE(log, _owner, "try_do_global_dispatch do_immediately : ", do_immediately);
    global_dispatcher::get_instance().try_do_dispatch(do_immediately);
}

} // namespace rangeherd::small_file
