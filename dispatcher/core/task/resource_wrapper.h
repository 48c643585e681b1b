#pragma once

#include "dispatcher/core/task/task_faces.h"

#include <rangeherd/com_ptr.h>
#include <rangeherd/pipe.h>
#include <rangeherd/resource.h>

namespace rangeherd {

class stat_resource;
class wrapper_manager;

// The module's view of one source of a task. It owns the wrappers of the source's pipes.
class resource_wrapper {
public:
    resource_wrapper(IResource* resource, wrapper_owner& owner, wrapper_manager& manager);
    resource_wrapper(const resource_wrapper&) = delete;
    resource_wrapper& operator=(const resource_wrapper&) = delete;
    ~resource_wrapper();

    // Removed from its task. It has no pipes, creates none, and is freed when the `call_scope` ends.
    bool has_left() const { return _has_left; }

    IResource* get_inner_res() const { return _inner_res_ptr.get(); }
    const std::string& get_res_id() const;
    const std::string& get_host_name();
    std::string dump_res() const;

    // Kind. Whatever is not a server counts as a peer, CDN nodes included.
    i32 res_type() const { return _res_type; }
    u32 nat_state() const { return _nat_state; }
    bool is_origin_resource() const { return _is_origin_resource; }
    bool is_server() const { return is_kind(0, 99); }
    bool is_peer() const { return !is_server(); }
    bool is_cdn() const { return is_kind(100, 199); }
    bool is_acc_cdn() const { return _res_type == 8 || _res_type == 102; }
    bool is_dcdn() const { return _res_type == 101; }
    bool is_tracker_peer() const { return _res_type == 200; }
    bool is_bt_peer() const { return is_kind(300, 399); }
    bool is_emule_peer() const { return is_kind(400, 499); }
    bool is_p2p_peer() const { return is_peer() && !is_bt_peer() && !is_emule_peer(); }
    bool is_same_nat_peer() const { return is_peer() && _nat_state == 1; }
    bool is_ftp() const { return _res_type == 0 || _res_type == 5; }
    bool is_http() const { return _res_type == 1 || _res_type == 4; }
    bool is_rtsp_or_mms() const { return is_kind(2, 3) || is_kind(6, 7); }

    // These ask the host.
    bool is_abandoned() const { return _inner_res_ptr->IsAbandoned() == S_OK; }
    bool is_pasv() const { return _inner_res_ptr->IsPassive() == S_OK; }
    bool is_forced_to_use() const { return _inner_res_ptr->IsForcedToUse() == S_OK; }
    u32 max_pipe_count() const;
    u32 get_experience_speed() const; // asks again only for the origin server
    u32 get_usable_score() const;
    u32 res_level() const;        // asks until the host has named one
    u32 res_use_priority() const; // likewise

    // Pipes, in the order they came.
    u32 get_pipe_count() const { return count_of(_pipe_vec); }
    bool has_pipe() const { return !_pipe_vec.empty(); }
    data_pipe_wrapper* first_pipe() const { return has_pipe() ? _pipe_vec.front().get() : nullptr; }
    pipe_list get_pipes() const;
    bool is_in(const data_pipe_wrapper* pipe) const;
    bool is_used() const { return _is_used; }

    // A new pipe waits to be opened.
    bool can_create_pipe();
    u32 try_create_n_pipe(u32 n);
    data_pipe_wrapper* create_more_svr_pipe();

    // Takes over a pipe that the host made. Null when the server's host has no room for it.
    data_pipe_wrapper* attach_pipe_wrapper(IDataPipe* pipe, bool connected);

    void delete_pipe(data_pipe_wrapper* pipe_wrapper_ptr); // tells the host's resource
    void take_pipe(data_pipe_wrapper* pipe_wrapper_ptr);   // does not
    void delete_all_pipes();

    // The allowance of pipes only ever shrinks. `remove_useless_pipes` sets it to the number that remain.
    u32 max_pipe_count_can_create() const { return _max_pipe_count_can_create; }
    void decrease_max_pipe_count();
    void remove_useless_pipes(const pipe_list& pipes);

    // Tells the host, then leaves the task with all its pipes.
    void abandon();

    // The figures below are those of the last `calc_speed_stat`, and unknown where no pipe had one.
    void calc_speed_stat();
    u32 get_max_speed() const { return _max_speed; }
    u32 get_max_avg_speed() const { return _max_avg_speed; }
    u32 get_speed_sum() const { return _speed_sum; }
    u32 get_highest_speed() const { return _highest_speed; }
    u32 get_recent_max_speed() const { return _recent_max_speed; }
    u32 get_avg_connect_time() const { return _avg_connect_time; }

    // Enters the resource in the used or the unused list.
    void add_to(stat_dispatch& statistics) const;

private:
    friend class wrapper_manager;

    // A level or a use priority: the default until the host names one.
    struct rating {
        u32 value;
        bool is_named = false;
    };
    using rating_getter = HRESULT (RANGEHERD_CALL IResourcePriority::*)(u8*);

    bool is_kind(i32 first, i32 last) const { return _res_type >= first && _res_type <= last; }
    u32 read_rating(rating& cached, rating_getter getter, const char* name) const;
    void make_stat_used_res(stat_resource& record) const;
    bool server_has_room();
    data_pipe_wrapper* create_pipe_wrapper();
    data_pipe_wrapper* wrap_pipe(IDataPipe* pipe);
    void unregister_pipe(data_pipe_wrapper& pipe, std::string_view log_text);
    u32 host_room();

    com_ptr<IResource> _inner_res_ptr;
    std::vector<com_ptr<data_pipe_wrapper>> _pipe_vec;
    wrapper_owner* _owner;
    wrapper_manager* _mgr_ptr;
    u32 _max_pipe_count_can_create;
    bool _is_used = false;
    bool _is_abandoning = false;
    // Ends: stalled peers that call again, each on a new pipe, take in turn the short block that only the origin could
    // fetch, and no pipe of theirs stays silent long enough to be relieved
    // (tests/host/stalls/stalled-callers-take-the-block-in-turn.json).
    u32 _silence_of_last_caller = 0;
    bool _has_left = false;

    i32 _res_type = 0;
    u32 _nat_state = 0;
    bool _is_origin_resource = false;
    std::string _host_name;

    // The host's latest answers.
    mutable std::string _res_id;
    mutable u32 _experience_speed = 0;
    mutable u32 _usable_score;
    mutable rating _level;
    mutable rating _use_priority;

    u32 _max_speed = unknown_speed;
    u32 _max_avg_speed = unknown_speed;
    u32 _speed_sum = 0;
    u32 _highest_speed = unknown_speed;
    u32 _recent_max_speed = unknown_speed;
    u32 _avg_connect_time = unknown_time;
};

} // namespace rangeherd
