/*
 * Writes the figures of a finished task as named keys into host data nodes and nests the nodes:
 * pipes in a resource, resources in a list, lists in one root. Lists gather in nodes of their own
 * and join their parent at a commit call, so add the pipes before the resource, and the resources
 * before commit_resource_lists. The log dump reads the same keys back.
 */
#include "dispatcher/core/stat/stat_dispatch.h"

#include "dispatcher/core/base/text.h"

namespace rangeherd {
namespace {

// Used and unused resources share these keys. The last one is spelled with a space, and the dump
// looks it up in that spelling, so both must change together.
void write_source(qm_data& node, string_ref id, u32 experience_speed, u32 useable_score) {
    node.set_string("resource_id", id);
    node.set_int64("experience_speed", experience_speed);
    node.set_int64("useable score", useable_score);
}

} // namespace

stat_list::stat_list() { _node.set_int64("count", 0); }

void stat_list::append(const qm_data& element) {
    // The key is the count before the increment: the third element goes under "2" and "count"
    // becomes 3. Readers that loop from 0 to count - 1 rely on numbering without gaps.
    _node.set_child(num_to_str(_count), element);
    _node.set_int64("count", ++_count);
}

void stat_pipe::set(const figures& pipe) {
    _node.set_int64("connect_cost", pipe.connect_cost);
    _node.set_int64("connect_count", pipe.connect_count);
    _node.set_int64("connect_fail_count", pipe.connect_fail_count);
    _node.set_int64("create_time", pipe.create_time);
    // The node holds signed 64-bit numbers. The dump casts this one back to u64, so the round trip
    // keeps its value.
    _node.set_int64("download_bytes", static_cast<i64>(pipe.download_bytes));
    _node.set_int64("idle_count", pipe.idle_count);
    _node.set_int64("time_before_transfer", pipe.time_before_transfer);
    _node.set_int64("transfer_time", pipe.transfer_time);
    _node.set_int64("ip", pipe.ip);
}

void stat_resource::set_source(string_ref id, u32 experience_speed, u32 useable_score) {
    write_source(_node, id, experience_speed, useable_score);
}

void stat_resource::set_abandoned(bool abandon_flag, bool is_abandoned) {
    _node.set_int64("abandon_flag", abandon_flag);
    _node.set_int64("is_abandoned", is_abandoned);
}

void stat_resource::set_abandon_time(u32 tick) { _node.set_int64("abandon_time", tick); }

qm_data stat_resource::commit_pipe_list() {
    // The pipes join the node here. stat_res_list::add calls this, so a resource needs its pipes
    // before it is added.
    _node.set_child("pipe_list", qm_data(_pipes.node()));
    return _node;
}

void stat_unused_res_list::add(string_ref id, u32 experience_speed, u32 useable_score) {
    qm_data element;
    write_source(element, id, experience_speed, useable_score);
    append(element);
}

stat_dispatch::stat_dispatch() { _node.set_name("dispatch_stat"); }

void stat_dispatch::set_res_type(u32 link_rank) { _node.set_int64("res_type", link_rank); }
void stat_dispatch::set_task_url(string_ref url) { _node.set_string("task_url", url); }
void stat_dispatch::set_task_start_time(u32 tick) { _node.set_int64("task_start_time", tick); }

void stat_dispatch::add_unused_resource(string_ref id, u32 experience_speed, u32 useable_score) {
    _unused.add(id, experience_speed, useable_score);
}

void stat_dispatch::commit_resource_lists() {
    // Before this call the root has none of the three lists. An empty one is attached too, with a
    // count of 0.
    _node.set_child("unused_resource_list", qm_data(_unused.node()));
    _node.set_child("used_resource_list", qm_data(_used.node()));
    _node.set_child("abandoned_resource_list", qm_data(_abandoned.node()));
}

} // namespace rangeherd
