// The statistics tree of a finished task, built from the host's data objects.
#pragma once

#include "dispatcher/core/services/qm_data.h"

namespace rangeherd {

// A node with a "count" and one child for each element, under the keys "0", "1", ...
class stat_list {
public:
    const qm_data& node() const { return _node; }

protected:
    stat_list();

    void append(const qm_data& element);

private:
    u32 _count = 0;
    qm_data _node;
};

class stat_pipe {
public:
    struct figures {
        u32 connect_cost;
        u32 connect_count;
        u32 connect_fail_count;
        u32 create_time;
        u64 download_bytes;
        u32 idle_count;
        u32 time_before_transfer;
        u32 transfer_time;
        u32 ip;
    };

    void set(const figures& pipe);
    const qm_data& node() const { return _node; }

private:
    qm_data _node;
};

class stat_pipe_list : public stat_list {
public:
    void add(const stat_pipe& pipe) { append(qm_data(pipe.node())); }
};

// A resource on which a pipe was created.
class stat_resource {
public:
    void set_source(string_ref id, u32 experience_speed, u32 useable_score);
    void set_abandoned(bool abandon_flag, bool is_abandoned);
    void set_abandon_time(u32 tick);
    void add_pipe(const stat_pipe& pipe) { _pipes.add(pipe); }

    // A copy of the node with the pipes as they are now.
    qm_data commit_pipe_list();

    void dump_to_log() const;

private:
    qm_data _node;
    stat_pipe_list _pipes;
};

class stat_res_list : public stat_list {
public:
    void add(stat_resource& resource) { append(resource.commit_pipe_list()); }
};

class stat_unused_res_list : public stat_list {
public:
    void add(string_ref id, u32 experience_speed, u32 useable_score);
};

class stat_dispatch {
public:
    stat_dispatch();

    void set_res_type(u32 link_rank);
    void set_task_url(string_ref url);
    void set_task_start_time(u32 tick);
    void add_used_resource(stat_resource& resource) { _used.add(resource); }
    void add_unused_resource(string_ref id, u32 experience_speed, u32 useable_score);
    void commit_resource_lists();

    qm_data stat_data_node() const { return _node; }

    // Reads everything back from the tree, so that the log shows what the host got.
    void dump_to_log() const;

private:
    stat_res_list _used;
    stat_res_list _abandoned;
    stat_unused_res_list _unused;
    qm_data _node;
};

} // namespace rangeherd
