#pragma once

#include "dispatcher/progressive/small_file/block_plan.h"

namespace rangeherd::small_file {

// Decides which pipes the task has. The servers get the first seconds to themselves, since a small file is often
// done before a peer would be of use. New and resumed pipes wait for the global dispatcher.
class connect_part {
public:
    explicit connect_part(task_survey& task) : _task(task), _owner(task.owner()) {}

    // A peer that is sent to idle leaves `plan`.
    void open_more_pipes_on_good_res(block_plan& plan);
    void try_do_global_dispatch() const;

    // The task has had time to start, and nothing arrives.
    bool is_at_standstill() const { return is_past_start() && _task.speed() == 0; }

private:
    bool is_past_start() const;
    u32 needed_mib() const { return static_cast<u32>(_task.needed().all_range_length() / MiB); }
    void calc_can_open_peer();
    bool count_peers_behind_connected_servers();
    u32 peer_allowance(bool all_servers_connected) const;
    bool should_resume() const;
    void open_pipes_on_server(resource_wrapper& res, bool to_resume) const;
    void open_pipes_on_proven_server(resource_wrapper& res, u32 pipes_per_res) const;
    void open_pipes_on_res(resource_wrapper& res, u32 count) const;
    void resume_peer(resource_wrapper& res) const;
    void idle_peer_if_slow(resource_wrapper& res, block_plan& plan) const;

    task_survey& _task;
    addressed _owner;
    bool _is_started = false;
    u32 _start_tick = 0;
    u32 _can_open_peer_count = 0;
    u32 _downloading_peer_count = 0;
};

} // namespace rangeherd::small_file
