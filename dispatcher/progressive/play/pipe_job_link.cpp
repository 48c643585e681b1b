// The members of the pipe wrapper that must know what a job is.
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/progressive/play/dispatch_job.h"

namespace rangeherd {

void data_pipe_wrapper::leave_job_queue() {
    if (_dispatch_job_ptr != nullptr) allocation_queue()->cancel_pipe(this);
}

dispatch_range_queue* data_pipe_wrapper::allocation_queue() const { return &_dispatch_job_ptr->queue(); }

const progressive_config* data_pipe_wrapper::get_job_config() const { return &_dispatch_job_ptr->config(); }

} // namespace rangeherd
