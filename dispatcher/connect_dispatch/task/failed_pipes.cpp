// Retries failed pipes, deletes those that have failed too often, and gives up resources that have no others.
#include "dispatcher/connect_dispatch/task/connect_cycle.h"
#include "dispatcher/core/services/dispatch_config.h"

namespace rangeherd {

namespace {

class failure_handler {
public:
    failure_handler(const connect_cycle& cycle, u32 fail_limit)
        : _cycle(cycle), _log(cycle.log), _fail_limit(fail_limit) {}

    void examine(resource_wrapper& resource);
    void abandon_hopeless_resources() const;
    u32 closed_count() const { return _close_pipe_count; }

private:
    bool is_lost_passive_pipe(const data_pipe_wrapper& pipe) const;
    void reopen_for_recv_timeout(data_pipe_wrapper& pipe) const;
    bool is_reach_fail_count_limit(const data_pipe_wrapper& pipe) const;
    void retry_pipe(data_pipe_wrapper& pipe) const;
    void give_up(resource_wrapper& resource, const pipe_list& pipe_to_delete);

    const connect_cycle& _cycle;
    const connect_log& _log;
    u32 _fail_limit;
    resource_list _to_abandon;
    u32 _close_pipe_count = 0;
};

// A pipe that was let idle has not failed; it is resumed when more pipes are wanted.
bool is_due_for_retry(const data_pipe_wrapper& pipe) {
    return pipe.is_idle() && pipe.get_pipe_idle_cause() != LET_IDLE && has_come(pipe.get_can_conn_tick());
}

void failure_handler::examine(resource_wrapper& resource) {
    if (!resource.has_pipe()) return;
    LOG_DEBUG(_log, "pipe vec size:", resource.get_pipe_count());

    pipe_list pipe_to_delete;
    for (data_pipe_wrapper* pipe : resource.get_pipes()) {
        if (pipe->has_left()) continue;
        if (is_lost_passive_pipe(*pipe)) {
            _to_abandon.push_back(&resource);
            break;
        }
        reopen_for_recv_timeout(*pipe);
        if (is_reach_fail_count_limit(*pipe))
            pipe_to_delete.push_back(pipe);
        else if (!pipe->has_left() && is_due_for_retry(*pipe))
            retry_pipe(*pipe);
        else
            LOG_DEBUG(_log, "downloding pipe");
    }

    drop_departed(pipe_to_delete);
    if (!pipe_to_delete.empty()) give_up(resource, pipe_to_delete);
}

// Only the other side can connect such a pipe, so there is nothing to retry.
bool failure_handler::is_lost_passive_pipe(const data_pipe_wrapper& pipe) const {
    if (pipe.get_fail_count() == 0 || !pipe.get_res_wrapper()->is_pasv()) return false;
    LOG_DEBUG(_log.without_address(), "pipe_ptr:", pipe.pipe_brief(), " pipe_ptr->get_res_wrapper()->is_pasv():", true,
              " pipe_ptr->get_fail_count()", pipe.get_fail_count());
    return true;
}

// Closes a server's pipe whose data has stopped. It is retried after its delay, like any pipe that failed.
void failure_handler::reopen_for_recv_timeout(data_pipe_wrapper& pipe) const {
    const resource_wrapper& resource = *pipe.get_res_wrapper();
    const bool is_watched =
        _cycle.variant.times_out_every_server ? resource.is_server() : resource.is_http() || resource.is_ftp();
    if (!is_watched) return;

    if (!pipe.is_long_time_no_recv_data()) {
        LOG_DEBUG(_log, "pipe_ptr->is_long_time_no_recv_data() fail");
        return;
    }
    if (pipe.get_inner_pipe()->CanReconnect() != S_OK) {
        LOG_DEBUG(_log, "can't reconnect");
        return;
    }
    LOG_DEBUG(_log.without_address(), "reopen pipe:[", &pipe, "] res_id:", pipe.get_res_id(), " for recv time out.");
    pipe.add_timeout_and_delay();
    pipe.close();
    pipe.set_idle_cause(LONGTIME_NO_DATA);
}

bool failure_handler::is_reach_fail_count_limit(const data_pipe_wrapper& pipe) const {
    if (_cycle.is_spared(pipe)) return false;

    const u32 fail_count = pipe.get_fail_count();
    if (pipe.get_res_wrapper()->is_origin_resource()) {
        const u32 retry_count = _cycle.status.settings._original_retry_count;
        return retry_count != 0 && fail_count >= retry_count;
    }
    if (fail_count < _fail_limit) return false;
    LOG_TRACE(_log, " pipe: ", pipe.pipe_brief(), " failed_count: ", fail_count,
              " reached fail count limit: ", _fail_limit);
    return true;
}

void failure_handler::retry_pipe(data_pipe_wrapper& pipe) const {
    const network_status& network = _cycle.status.network;
    const bool is_line_full = network._global_reach_down_speed_limit || network._global_network_state_terrible;
    if (is_line_full && _cycle.status.speeds._curr_download_speed != 0 && !_cycle.is_spared(pipe)) {
        LOG_DEBUG(_log.without_address(), " _global_reach_down_speed_limit: ", network._global_reach_down_speed_limit,
                  " _global_network_state_terrible: ", network._global_network_state_terrible,
                  ", not to retry pipe: ", pipe.pipe_brief());
        return;
    }
    LOG_DEBUG(_log.without_address(), " retry pipe: ", pipe.pipe_brief(), " idle_cause: ", pipe.get_pipe_idle_cause(),
              " pipe_ptr->get_fail_count(): ", pipe.get_fail_count());
    pipe.set_state(CONNECT_WAITING);
    pipe.set_idle_cause(PIPE_IDLE_INIT);
    pipe.reset_reopen_count();
}

void failure_handler::give_up(resource_wrapper& resource, const pipe_list& pipe_to_delete) {
    const bool have_all_failed = count_of(pipe_to_delete) == resource.get_pipe_count();
    LOG_DEBUG(_log.without_address(), " pipe_to_delete.size(): ", pipe_to_delete.size(),
              " pipe_vec.size(): ", resource.get_pipe_count(),
              have_all_failed ? concat(" all pipes of res: ", resource.get_res_id(), " is failed, abandon the res")
                              : " only close the useless pipes");

    _close_pipe_count += count_of(pipe_to_delete);
    if (have_all_failed)
        _to_abandon.push_back(&resource);
    else
        resource.remove_useless_pipes(pipe_to_delete);
}

void failure_handler::abandon_hopeless_resources() const {
    for (resource_wrapper* resource : _to_abandon) {
        if (resource->has_left()) continue;
        LOG_DEBUG(_log, "abandon res in process_connect_fail,res is:", resource->dump_res());
        resource->abandon();
    }
}

} // namespace

u32 process_connect_failed_res(const connect_cycle& cycle) {
    LOG_SCOPE(cycle.log, info, " enter process_connect_failed_res", " exit process_connect_failed_res");
    resource_list resources;
    cycle.task.sources.get_all_resources(resources);

    const u32 max_retry_times = dispatch_config::get_instance()._max_retry_times;
    const u32 fail_limit = cycle.tuning.get_fail_limit(count_of(resources), max_retry_times);
    LOG_DEBUG(cycle.log, " _max_retry_times: ", max_retry_times);
    LOG_DEBUG(cycle.log, " abandon_fail_times: ", fail_limit, " res count:", resources.size());

    failure_handler handler(cycle, fail_limit);
    for (resource_wrapper* resource : resources) handler.examine(*resource);
    handler.abandon_hopeless_resources();
    return handler.closed_count();
}

} // namespace rangeherd
