#include "dispatcher/core/task/failure_review.h"

#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

// A pipe that was let idle has not failed; it is resumed when more pipes are wanted.
bool is_due_for_retry(const data_pipe_wrapper& pipe) {
    return !pipe.has_left() && pipe.is_idle() && pipe.get_pipe_idle_cause() != LET_IDLE &&
           has_come(pipe.get_can_conn_tick());
}

} // namespace

u32 failure_review::process_connect_failed_res(const resource_getter& sources) {
    LOG_SCOPE(_log, info, " enter process_connect_failed_res", " exit process_connect_failed_res");
    resource_list resources;
    sources.get_all_resources(resources);
    const u32 limit = get_fail_limit(count_of(resources));
    LOG_DEBUG(_log, " abandon_fail_times: ", limit, " res count:", resources.size());

    for (resource_wrapper* resource : resources) review(*resource, limit);

    for (resource_wrapper* resource : std::exchange(_to_abandon, {})) {
        if (resource->has_left()) continue;
        LOG_DEBUG(_log, "abandon res in process_connect_fail,res is:", resource->dump_res());
        resource->abandon();
    }
    return std::exchange(_close_pipe_count, 0);
}

u32 failure_review::get_fail_limit(u32 /*resource_count*/) const {
    return dispatch_config::get_instance()._max_retry_times;
}

void failure_review::review(resource_wrapper& resource, u32 limit) {
    if (!resource.has_pipe()) return;
    LOG_DEBUG(_log, "pipe vec size:", resource.get_pipe_count());

    pipe_list pipe_to_delete;
    for (data_pipe_wrapper* pipe : resource.get_pipes()) {
        if (pipe->has_left()) continue;
        if (is_lost_passive_pipe(*pipe)) {
            _to_abandon.push_back(&resource);
            break;
        }
        examine(*pipe);
        if (is_reach_fail_count_limit(*pipe, limit))
            pipe_to_delete.push_back(pipe);
        else if (is_due_for_retry(*pipe))
            retry_pipe(*pipe);
        else
            leave_alone(*pipe);
    }

    drop_departed(pipe_to_delete);
    if (!pipe_to_delete.empty()) give_up(resource, pipe_to_delete);
}

// Only the other side can connect such a pipe, so there is nothing to retry.
bool failure_review::is_lost_passive_pipe(const data_pipe_wrapper& pipe) const {
    if (pipe.get_fail_count() == 0 || !pipe.get_res_wrapper()->is_pasv()) return false;
    LOG_DEBUG(_verdict_log, "pipe_ptr:", pipe.pipe_brief(), " pipe_ptr->get_res_wrapper()->is_pasv():", true,
              " pipe_ptr->get_fail_count()", pipe.get_fail_count());
    return true;
}

bool failure_review::is_reach_fail_count_limit(const data_pipe_wrapper& pipe, u32 limit) const {
    const u32 fail_count = pipe.get_fail_count();
    if (pipe.get_res_wrapper()->is_origin_resource())
        return _origin_retry_count != 0 && fail_count >= _origin_retry_count;
    if (fail_count < limit) return false;
    LOG_TRACE(_log, " pipe: ", pipe.pipe_brief(), " failed_count: ", fail_count, " reached fail count limit: ", limit);
    return true;
}

// The failure counters stay, so that the pipe keeps climbing towards its limit.
void failure_review::retry_pipe(data_pipe_wrapper& pipe) const {
    LOG_DEBUG(_verdict_log, " retry pipe: ", pipe.pipe_brief(), " idle_cause: ", pipe.get_pipe_idle_cause(),
              " pipe_ptr->get_fail_count(): ", pipe.get_fail_count());
    pipe.set_state(CONNECT_WAITING);
    pipe.set_idle_cause(PIPE_IDLE_INIT);
    pipe.reset_reopen_count();
}

void failure_review::give_up(resource_wrapper& resource, const pipe_list& pipe_to_delete) {
    const bool have_all_failed = count_of(pipe_to_delete) == resource.get_pipe_count();
    LOG_DEBUG(_verdict_log, " pipe_to_delete.size(): ", pipe_to_delete.size(),
              " pipe_vec.size(): ", resource.get_pipe_count(),
              have_all_failed ? concat(" all pipes of res: ", resource.get_res_id(), " is failed, abandon the res")
                              : " only close the useless pipes");

    _close_pipe_count += count_of(pipe_to_delete);
    if (have_all_failed)
        _to_abandon.push_back(&resource);
    else
        resource.remove_useless_pipes(pipe_to_delete);
}

} // namespace rangeherd
