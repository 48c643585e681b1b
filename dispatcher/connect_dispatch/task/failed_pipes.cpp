// What a task's connect dispatcher adds to the common review of failed pipes.
#include "dispatcher/connect_dispatch/task/connect_cycle.h"
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/task/failure_review.h"

namespace rangeherd {

namespace {

class connect_failure_review final : public failure_review {
public:
    explicit connect_failure_review(const connect_cycle& cycle)
        : failure_review(cycle.log, cycle.log.without_address(), cycle.status.settings._original_retry_count),
          _cycle(cycle) {}

private:
    u32 get_fail_limit(u32 resource_count) const override;
    void examine(data_pipe_wrapper& pipe) const override;
    bool is_reach_fail_count_limit(const data_pipe_wrapper& pipe, u32 limit) const override;
    void retry_pipe(data_pipe_wrapper& pipe) const override;
    void leave_alone(const data_pipe_wrapper& /*pipe*/) const override { LOG_DEBUG(_log, "downloding pipe"); }

    void reopen_for_recv_timeout(data_pipe_wrapper& pipe) const;

    const connect_cycle& _cycle;
};

u32 connect_failure_review::get_fail_limit(u32 resource_count) const {
    const u32 max_retry_times = dispatch_config::get_instance()._max_retry_times;
    LOG_DEBUG(_log, " _max_retry_times: ", max_retry_times);
    return _cycle.tuning.get_fail_limit(resource_count, max_retry_times);
}

void connect_failure_review::examine(data_pipe_wrapper& pipe) const {
    const resource_wrapper& resource = *pipe.get_res_wrapper();
    const bool is_watched =
        _cycle.variant.times_out_every_server ? resource.is_server() : resource.is_http() || resource.is_ftp();
    if (is_watched) reopen_for_recv_timeout(pipe);
}

// Closes a server's pipe whose data has stopped. It is retried after its delay, like any pipe that failed.
void connect_failure_review::reopen_for_recv_timeout(data_pipe_wrapper& pipe) const {
    if (!pipe.is_long_time_no_recv_data()) {
        LOG_DEBUG(_log, "pipe_ptr->is_long_time_no_recv_data() fail");
        return;
    }
    if (pipe.get_inner_pipe()->CanReconnect() != S_OK) {
        LOG_DEBUG(_log, "can't reconnect");
        return;
    }
    LOG_DEBUG(_verdict_log, "reopen pipe:[", &pipe, "] res_id:", pipe.get_res_id(), " for recv time out.");
    pipe.add_timeout_and_delay();
    pipe.close();
    pipe.set_idle_cause(LONGTIME_NO_DATA);
}

bool connect_failure_review::is_reach_fail_count_limit(const data_pipe_wrapper& pipe, u32 limit) const {
    return !_cycle.is_spared(pipe) && failure_review::is_reach_fail_count_limit(pipe, limit);
}

// A line that is full has no use for one more pipe, unless nothing moves on it.
void connect_failure_review::retry_pipe(data_pipe_wrapper& pipe) const {
    const network_status& network = _cycle.status.network;
    const bool is_line_full = network._global_reach_down_speed_limit || network._global_network_state_terrible;
    if (is_line_full && _cycle.status.speeds._curr_download_speed != 0 && !_cycle.is_spared(pipe)) {
        LOG_DEBUG(_verdict_log, " _global_reach_down_speed_limit: ", network._global_reach_down_speed_limit,
                  " _global_network_state_terrible: ", network._global_network_state_terrible,
                  ", not to retry pipe: ", pipe.pipe_brief());
        return;
    }
    failure_review::retry_pipe(pipe);
}

} // namespace

u32 process_connect_failed_res(const connect_cycle& cycle) {
    return connect_failure_review(cycle).process_connect_failed_res(cycle.task.sources);
}

} // namespace rangeherd
