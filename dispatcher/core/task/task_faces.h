// How a task shows itself to its dispatchers, to its wrappers and to the global dispatcher.
#pragma once

#include "dispatcher/core/base/range_queue.h"

#include <rangeherd/com_ptr.h>
#include <rangeherd/pipe.h>

#include <functional>

namespace rangeherd {

class data_pipe_wrapper;
class dispatcher;
class resource_wrapper;
class stat_dispatch;

using pipe_list = std::vector<data_pipe_wrapper*>;
using resource_list = std::vector<resource_wrapper*>;

// Both append, in the order of the host's interface pointers. The entries stay valid for the current `call_scope`.
class resource_getter {
public:
    virtual ~resource_getter() = default;

    virtual void get_all_pipes(pipe_list& out) const = 0;
    virtual void get_all_resources(resource_list& out) const = 0;
};

// A task ranked above the middle relies on peers, one below it on servers.
inline constexpr u8 middle_link_rank = 50;
inline constexpr u8 no_link_rank = 255;

struct origin_retry {
    u32 count; // 0: without end
    u32 wait_seconds;
};

// What the host has said about the task.
class dispatch_set_info_getter {
public:
    virtual u32 get_block_size() const = 0;
    virtual origin_retry get_origin_retry() const = 0;
    virtual u32 get_origin_thread_num() const = 0;
    virtual u8 get_link_rank() const = 0;
    virtual bool get_is_prev_download() const = 0;
    virtual u32 get_vindex_resource_cnt() const = 0;
    virtual u32 get_user_speed_limit() const = 0;

protected:
    ~dispatch_set_info_getter() = default;
};

// For a dispatcher that starts work from a timer of its own.
class dispatch_gate {
public:
    // Runs `work` as a dispatch call of the task: calls that arrive meanwhile are absorbed and replayed.
    virtual void run_as_dispatch(const std::function<void()>& work) = 0;

protected:
    ~dispatch_gate() = default;
};

// What the wrappers need of the bridge that owns them.
class wrapper_owner {
public:
    virtual dispatcher& as_dispatcher() = 0;
    virtual const dispatch_set_info_getter& set_info() const = 0;
    virtual const range_queue& get_priority_ranges() const = 0;

    // The record that a removed resource goes into; null while both statistics switches are off.
    virtual stat_dispatch* stat_for_removed_resources() = 0;

    virtual void request_early_global_dispatch() = 0;

    // A wrapper of the kind that the host pipe's interfaces call for. The kinds live above the core.
    virtual com_ptr<data_pipe_wrapper> make_pipe_wrapper(IDataPipe* pipe, resource_wrapper& resource) = 0;

protected:
    ~wrapper_owner() = default;
};

// A job that gives its pipes their ranges in progressive mode. The jobs live above the core, which only takes a
// pipe out of its job when the pipe leaves the task.
class pipe_job {
public:
    virtual void cancel_pipe(data_pipe_wrapper* pipe) = 0;

protected:
    ~pipe_job() = default;
};

// How long a task has gone without data. A task without data for a minute is starved, and the stall remedies act
// only then.
class starvation_clock {
public:
    static constexpr u32 starved_after = 60 * ms_per_second;

    virtual u32 get_time_without_data() const = 0; // since a measured pipe brought some, or the task began
    bool is_starved() const { return get_time_without_data() >= starved_after; }

protected:
    ~starvation_clock() = default;
};

// One task as the global dispatcher sees it. A task that the host releases in the middle of a tick leaves the
// global dispatcher at once; until the `call_scope` ends it can still be asked, and has no pipes.
class task_dispatcher : public starvation_clock {
public:
    static constexpr u32 normal_priority = 20;

    virtual u32 get_pipe_count() const = 0;
    virtual u32 get_task_priority() const { return normal_priority; }
    virtual void get_all_pipes(pipe_list& out) const = 0; // appends
    virtual void reserved_hook() = 0;
    virtual void set_speed_limit(u32 limit) = 0;
    virtual void do_period_dispatch() = 0;

    virtual u32 get_speed() const = 0;
    virtual u32 get_avg_speed() const = 0;
    virtual u32 get_this_cycle_avg_speed() const = 0;
    virtual u32 get_last_cycle_avg_speed() const = 0;
    virtual u32 get_avg_down_speed() const = 0; // since the task's meter was last restarted

    // The getters below tell what the last classification found. The lists replace `out`.
    virtual void classify_pipes() = 0;
    virtual void get_connect_waiting_pipes(pipe_list& out) const = 0;
    virtual void get_using_udt_pipes(pipe_list& out) const = 0;
    virtual u32 get_using_udt_pipe_count() const = 0;
    virtual void get_using_tcp_pipes(pipe_list& out) const = 0;
    virtual u32 get_using_tcp_pipes_size() const = 0;
    virtual u32 get_connect_waiting_udt_pipe_count() const = 0;
    virtual u32 get_new_connect_udt_pipe_count() const = 0;
    virtual u32 get_connected_udt_pipe_count() const = 0;

    // Appends the connected peers that could be kept for trading, with their speeds refreshed.
    virtual void add_tracker_peer(pipe_list& out) = 0;

protected:
    ~task_dispatcher() = default;
};

} // namespace rangeherd
