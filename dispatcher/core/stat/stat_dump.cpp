/*
 * Prints a statistics tree to the log by walking its nodes from list to resource to pipe. One
 * generic walker reads a list's count and hands each child to a callback, and each level writes to
 * its own logger. A task's dump starts from the root node, while a resource's dump takes the pipes
 * from its live list.
 */
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/stat/stat_dispatch.h"

namespace rangeherd {
namespace {

using key_list = std::initializer_list<const char*>;

// Narrowing suits the fields that were written from u32. A byte count must not go through here:
// 5368709120 (5 GiB) would come out as 1073741824.
u32 number_of(const qm_data& node, const char* key) { return static_cast<u32>(node.get_int64(key, 0)); }

void dump_numbers(const logger& log, const qm_data& node, key_list keys) {
    // The key is both the lookup name and the printed label, so renaming one changes the log text
    // as well.
    for (const char* key : keys) LOG_INFO(log, key, ": ", number_of(node, key));
}

template <class Dump>
void dump_list(const logger& log, const qm_data& list, const char* title, const char* count_label, Dump dump_element) {
    const u32 count = number_of(list, "count");
    LOG_INFO(log, title);
    LOG_INFO(log, count_label, count);
    // Children are fetched as "0" to count - 1, the numbering that stat_list::append gives them.
    // An empty list prints just its title and count.
    for (u32 i = 0; i < count; ++i) dump_element(list.get_child(num_to_str(i)));
}

void dump_pipe_node(const qm_data& pipe) {
    const logger& log = logs::stat_pipe;
    const u32 ip = number_of(pipe, "ip");
    LOG_INFO(log, "------[pipe]----------------------");
    dump_numbers(log, pipe, {"connect_cost", "connect_fail_count", "connect_count", "idle_count"});
    // The lowest byte comes first: 0x0100007F prints as 127.0.0.1. The last part needs no mask,
    // because shifting a u32 by 24 leaves 8 bits.
    LOG_INFO(log, "ip: ", ip & 0xFF, ".", (ip >> 8) & 0xFF, ".", (ip >> 16) & 0xFF, ".", ip >> 24);
    LOG_INFO(log, "download_bytes: ", static_cast<u64>(pipe.get_int64("download_bytes", 0)));
    dump_numbers(log, pipe, {"create_time", "time_before_transfer", "transfer_time"});
}

void dump_source(const logger& log, const qm_data& resource) {
    LOG_INFO(log, "resource_id: ", resource.get_string("resource_id", ""));
    dump_numbers(log, resource, {"experience_speed", "useable score"});
}

// The pipes come as a separate argument because the callers find them in different places: in the
// "pipe_list" child, or in a resource's own list before it is committed.
void dump_resource(const qm_data& resource, key_list abandon_keys, const qm_data& pipes) {
    dump_source(logs::stat_resource, resource);
    dump_numbers(logs::stat_resource, resource, abandon_keys);
    dump_list(logs::stat_pipe_list, pipes, "[pipe list]", "pipe count: ", dump_pipe_node);
}

void dump_resource_list(const qm_data& list, const char* title, key_list abandon_keys) {
    // Capturing by reference works because dump_list runs the callback before it returns. Kept for
    // later, it would refer to a key list that no longer exists.
    dump_list(logs::stat_res_list, list, title, "resource count: ", [&](const qm_data& resource) {
        dump_resource(resource, abandon_keys, resource.get_child("pipe_list"));
        LOG_INFO(logs::stat_res_list, " ");
    });
}

void dump_unused_list(const qm_data& list) {
    const logger& log = logs::stat_unused_res_list;
    dump_list(log, list, "---------------[unused resource list]---------------",
              "resource count: ", [&](const qm_data& resource) {
                  // An unused resource has no pipes and no abandon keys, so its source is all
                  // there is to print.
                  dump_source(log, resource);
                  LOG_INFO(log, "  ");
              });
}

} // namespace

void stat_resource::dump_to_log() const { dump_resource(_node, {"abandon_flag", "is_abandoned"}, _pipes.node()); }

// Call commit_resource_lists first: the lists are read from the root's children, not from the
// members that collect them.
void stat_dispatch::dump_to_log() const {
    const logger& log = logs::stat_dispatch;
    LOG_INFO(log, addressed{this}, "res_type: ", number_of(_node, "res_type"));
    LOG_INFO(log, addressed{this}, "task_url: ", _node.get_string("task_url", ""));
    LOG_INFO(log, addressed{this}, "task_start_time: ", number_of(_node, "task_start_time"));
    dump_unused_list(_node.get_child("unused_resource_list"));
    dump_resource_list(_node.get_child("used_resource_list"), "---------------[used resource list]---------------",
                       {"abandon_flag", "is_abandoned"});
    dump_resource_list(_node.get_child("abandoned_resource_list"),
                       "---------------[abandoned resource list]---------------", {"abandon_time"});
}

} // namespace rangeherd
