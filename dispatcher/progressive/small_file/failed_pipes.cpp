#include "dispatcher/progressive/small_file/failed_pipes.h"

#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/progressive/small_file/pipe_queries.h"

namespace rangeherd::small_file {
namespace {

class failure_review {
public:
    failure_review(addressed owner, u32 origin_retry_count) : _owner(owner), _origin_retry_count(origin_retry_count) {}

    // Answers whether the resource is to be abandoned.
    bool review(resource_wrapper& res, u32 abandon_fail_times) const {
        const pipe_list pipes = res.get_pipes();
        LOG_DEBUG(log, _owner, "pipe vec size:", pipes.size());
        pipe_list pipe_to_delete;
        for (data_pipe_wrapper* pipe : pipes) {
            // We cannot call a passive source back.
            if (res.is_pasv() && pipe->get_fail_count() > 0) {
                LOG_DEBUG(log, _owner, "pipe_ptr:", pipe->pipe_brief(),
                          " pipe_ptr->get_res_wrapper()->is_pasv():", true, " pipe_ptr->get_fail_count()",
                          pipe->get_fail_count());
                delete_pipes(res, pipe_to_delete);
                return true;
            }
            if (is_reach_fail_count_limit(pipe, abandon_fail_times))
                pipe_to_delete.push_back(pipe);
            else if (pipe->is_idle() && pipe->get_pipe_idle_cause() != LET_IDLE && has_come(pipe->get_can_conn_tick()))
                retry_pipe(pipe);
        }
        if (pipe_to_delete.size() < pipes.size()) {
            delete_pipes(res, pipe_to_delete);
            return false;
        }
        LOG_DEBUG(log, _owner, " pipe_to_delete.size(): ", pipe_to_delete.size(), " pipe_vec.size(): ", pipes.size(),
                  " all pipes of res: ", res.get_res_id(), " is failed, abandon the res");
        return true;
    }

private:
    bool is_reach_fail_count_limit(const data_pipe_wrapper* pipe, u32 limit) const {
        const u32 failures = pipe->get_fail_count();
        if (pipe->get_res_wrapper()->is_origin_resource())
            return _origin_retry_count > 0 && failures >= _origin_retry_count;
        if (failures < limit) return false;
        LOG_TRACE(log, _owner, " pipe: ", pipe->pipe_brief(), " failed_count: ", failures,
                  " reached fail count limit: ", limit);
        return true;
    }

    // The failure counters stay, so that the pipe keeps climbing towards its limit.
    void retry_pipe(data_pipe_wrapper* pipe) const {
        LOG_DEBUG(log, _owner, " retry pipe: ", pipe->pipe_brief(), " idle_cause: ", pipe->get_pipe_idle_cause(),
                  " pipe_ptr->get_fail_count(): ", pipe->get_fail_count());
        pipe->set_state(CONNECT_WAITING);
        pipe->set_idle_cause(PIPE_IDLE_INIT);
        pipe->reset_reopen_count();
    }

    void delete_pipes(resource_wrapper& res, const pipe_list& pipe_to_delete) const {
        if (pipe_to_delete.empty()) return;
        LOG_DEBUG(log, _owner, " pipe_to_delete.size(): ", pipe_to_delete.size(),
                  " pipe_vec.size(): ", res.get_pipe_count(), " only close the useless pipes");
        res.remove_useless_pipes(pipe_to_delete);
    }

    addressed _owner;
    u32 _origin_retry_count; // 0: without end
};

} // namespace

void process_connect_failed_res(addressed owner, const resource_getter& resources, u32 origin_retry_count) {
    LOG_INFO(log, owner, " enter process_connect_failed_res");
    resource_list all;
    resources.get_all_resources(all);
    const u32 abandon_fail_times = dispatch_config::get_instance()._max_retry_times;
    LOG_DEBUG(log, owner, " abandon_fail_times: ", abandon_fail_times, " res count:", all.size());

    const failure_review failures(owner, origin_retry_count);
    resource_list to_abandon;
    for (resource_wrapper* res : all)
        if (res->has_pipe() && failures.review(*res, abandon_fail_times)) to_abandon.push_back(res);

    for (resource_wrapper* res : to_abandon) {
        if (res->has_left()) continue;
        LOG_DEBUG(log, owner, "abandon res in process_connect_fail,res is:", res->dump_res());
        res->abandon();
    }
    LOG_INFO(log, owner, " exit process_connect_failed_res");
}

} // namespace rangeherd::small_file
