/*
 * Drives real wrappers by hand: engine resources and pipes are registered with the wrapper
 * manager, then looked up again by the engine object they wrap. A test calls refresh() to bring
 * ranges, speed and pipe parameters up to date before it dispatches.
 */
#include "tests/support/task_frame.h"

#include "dispatcher/core/task/task_ranges.h"
#include "dispatcher/progressive/play/pipe_factory.h"

namespace rangeherd::test {

task_frame::~task_frame() {
    const call_scope scope;
    // as_dispatcher() returns the listener, so events raised while clearing reach the frame's own
    // empty handlers, not a test's dispatcher that may already be destroyed.
    listener = this;
    wrappers.clear_all_wrapper();
}

resource_wrapper& task_frame::insert(host::resource& source) {
    // Inserting a known source again just returns its existing wrapper.
    if (!wrappers.is_in(&source)) wrappers.insert_resource(&source);
    return *wrapper_of(source);
}

host::pipe& task_frame::create_pipe(host::resource& source) {
    insert(source);
    host::pipe& pipe = source.make_pipe();
    wrappers.insert_outter_pipe(&pipe, false);
    return pipe;
}

host::pipe& task_frame::connect_pipe(host::resource& source) {
    host::pipe& pipe = create_pipe(source);
    wrapper_of(pipe)->open();
    pipe.connect();
    return pipe;
}

resource_wrapper* task_frame::wrapper_of(const host::resource& source) const {
    resource_list all;
    wrappers.get_all_resources(all);
    std::erase_if(all, [&](const resource_wrapper* each) { return each->get_inner_res() != &source; });
    return all.empty() ? nullptr : all.front();
}

data_pipe_wrapper* task_frame::wrapper_of(const host::pipe& pipe) const {
    pipe_list all;
    wrappers.get_all_pipes(all);
    std::erase_if(all, [&](const data_pipe_wrapper* each) { return each->get_inner_pipe() != &pipe; });
    return all.empty() ? nullptr : all.front();
}

void task_frame::refresh(bool is_svr) {
    file_size = read_uncomplete_ranges(task, needed);
    read_priority_ranges(task, priority);
    // A size of 0 leaves the needed ranges unclipped and gives the speed meter no sample.
    if (file_size != 0) {
        alter_end_to_filesize(needed, file_size);
        speed_meter.update(needed.all_range_length());
        speed_meter.calc();
    }
    pipe_list pipes;
    wrappers.get_all_pipes(pipes);
    // Runs last because each pipe takes the file size just read.
    for (data_pipe_wrapper* pipe : pipes) pipe->init_pipe_dispatch_param(file_size, task.type == ORDINARY_TASK, is_svr);
}

com_ptr<data_pipe_wrapper> task_frame::make_pipe_wrapper(IDataPipe* pipe, resource_wrapper& resource) {
    return make_data_pipe_wrapper(pipe, &resource, this);
}

} // namespace rangeherd::test
