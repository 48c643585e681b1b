#pragma once

#include "dispatcher/core/base/addressed_log.h"
#include "dispatcher/core/task/task_faces.h"

namespace rangeherd {

// One pass over a task's pipes. It retries the failed ones whose delay has passed, deletes those that have failed too
// often, and abandons a resource that has no others. It removes wrappers, so it runs before any list of them is made.
class failure_review {
public:
    // `verdict_log` takes the lines that tell what becomes of a pipe. An `origin_retry_count` of 0 is without end.
    failure_review(addressed_log log, addressed_log verdict_log, u32 origin_retry_count)
        : _log(log), _verdict_log(verdict_log), _origin_retry_count(origin_retry_count) {}
    virtual ~failure_review() = default;

    // Answers how many pipes had reached their limit.
    u32 process_connect_failed_res(const resource_getter& sources);

protected:
    // Where a dispatcher may add rules of its own.
    virtual u32 get_fail_limit(u32 resource_count) const;
    virtual void examine(data_pipe_wrapper& /*pipe*/) const {} // before its failures are counted
    virtual bool is_reach_fail_count_limit(const data_pipe_wrapper& pipe, u32 limit) const;
    virtual void retry_pipe(data_pipe_wrapper& pipe) const;
    virtual void leave_alone(const data_pipe_wrapper& /*pipe*/) const {}

    const addressed_log _log;
    const addressed_log _verdict_log;

private:
    void review(resource_wrapper& resource, u32 limit);
    bool is_lost_passive_pipe(const data_pipe_wrapper& pipe) const;
    void give_up(resource_wrapper& resource, const pipe_list& pipe_to_delete);

    u32 _origin_retry_count;
    resource_list _to_abandon;
    u32 _close_pipe_count = 0;
};

} // namespace rangeherd
