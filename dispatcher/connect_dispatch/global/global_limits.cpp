// The limits that the host sets on all tasks together.
#include "dispatcher/connect_dispatch/global/global_dispatcher.h"
#include "dispatcher/core/base/log.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::global_dispatcher;

constexpr u32 max_speed_limit = 0x40000000;

constexpr u32 at_least_one(u32 count) { return std::max(1U, count); }

} // namespace

void global_dispatcher::set_max_connection_count(u32 count) {
    const mutex_guard guard(_mutex);
    _settings._max_connection_count = at_least_one(count);
    LOG_TRACE(log, addressed{this}, " _max_connection_count set to ", _settings._max_connection_count);
}

void global_dispatcher::set_max_tcp_connection_count(u32 count) {
    const mutex_guard guard(_mutex);
    _settings._max_tcp_connection_count = at_least_one(count);
    LOG_TRACE(log, addressed{this}, " _max_tcp_connection_count set to ", _settings._max_tcp_connection_count);
}

// Nothing is closed here. The next tick that calculates budgets works with the new limit, as it
// does for TCP.
void global_dispatcher::set_max_udt_connection_count(u32 count) {
    const mutex_guard guard(_mutex);
    _settings.max_udt_connection_count = at_least_one(count);
    LOG_TRACE(log, addressed{this}, " max_udt_connection_count set to ", _settings.max_udt_connection_count);
}

void global_dispatcher::set_syn_connection_limit(u32 count) {
    const mutex_guard guard(_mutex);
    // The subtrahend is capped at `count` so that the unsigned difference cannot wrap. With 5 kept
    // for others, 20 gives 15, while 3 gives 0, which is raised to 1.
    _syn_connection_limit = at_least_one(count - std::min(count, _settings.syn_num_for_others));
}

void global_dispatcher::set_download_speed_limit(u32 limit) {
    LOG_TRACE(log, "set_download_speed_limit: ", limit);
    // `no_limit` is passed on unchanged, as clamping could turn it into a real limit. A 0 becomes
    // 1, and larger values are cut to `max_speed_limit`.
    if (limit != no_limit) limit = std::clamp(limit, 1U, max_speed_limit);
    _settings._user_speed_limit = limit;

    const mutex_guard guard(_mutex);
    // Reaches the tasks listed now; a task inserted later is not given the limit here.
    for (task_dispatcher* task : _task_dispatchers) task->set_speed_limit(limit);
}

void global_dispatcher::set_enable_connection_optimizaion_flag(u32 flag) {
    LOG_TRACE(log, "set_enable_connection_optimizaion_flag: ", flag);
    // Only the value 1 turns optimization on; any other turns it off. Ticks read the flag as they
    // run.
    _settings._enable_connection_optimizaion_flag = flag;
}

u32 global_dispatcher::get_max_udt_connection_count() const {
    const mutex_guard guard(_mutex);
    return _settings.max_udt_connection_count;
}

u32 global_dispatcher::get_total_udt_connection_count() {
    u32 total = 0;
    for (task_dispatcher* task : _task_dispatchers) {
        // The count is read after a fresh classification, so it reflects the pipes as they are now
        // and not as the last tick saw them.
        task->classify_pipes();
        const u32 count = task->get_using_udt_pipe_count();
        total += count;
        LOG_DEBUG(log, "(*it)->get_using_udt_pipe_count():", count, "total_using_udt_pipe_count", total);
    }
    return total;
}

u32 global_dispatcher::get_total_down_speed() const {
    const mutex_guard guard(_mutex);
    return _total_down_speed;
}

} // namespace rangeherd
