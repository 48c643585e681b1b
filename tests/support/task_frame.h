#pragma once

#include "dispatcher/core/base/call_scope.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/dispatcher.h"
#include "dispatcher/core/task/down_speed_calculator.h"
#include "dispatcher/core/task/wrapper_manager.h"
#include "host/objects/engine.h"

namespace rangeherd::test {

// A task's real wrappers without a bridge, for driving one wrapper or one dispatcher by hand: no timer runs and
// nothing opens a pipe. The module must have been started, and must outlive the frame.
class task_frame final : public wrapper_owner,
                         public dispatch_set_info_getter,
                         public starvation_clock,
                         public dispatcher {
public:
    explicit task_frame(host::task& its_task) : task(its_task) {}
    ~task_frame() override;

    resource_wrapper& insert(host::resource& source);

    // A new pipe, waiting or connected, whatever the resource's limits.
    host::pipe& create_pipe(host::resource& source);
    host::pipe& connect_pipe(host::resource& source);

    // Null when the task does not have it.
    resource_wrapper* wrapper_of(const host::resource& source) const;
    data_pipe_wrapper* wrapper_of(const host::pipe& pipe) const;

    // Reads the task and its pipes from the engine, as a bridge does before each dispatch.
    void refresh(bool is_svr);

    host::task& task;
    wrapper_manager wrappers{*this};
    down_speed_calculator speed_meter;
    range_queue needed;
    range_queue priority;
    u64 file_size = 0;

    u32 block_size = 1;
    origin_retry retry{35, 5};
    u32 origin_thread_num = 5;
    u8 link_rank = no_link_rank;
    bool is_prev_download = false;
    u32 vindex_resource_count = 0;
    u32 user_speed_limit = no_limit;
    u32 time_without_data = 0;

    dispatcher* listener = this; // hears the pipes' events
    u32 early_tick_requests = 0;

    u32 get_block_size() const override { return block_size; }
    origin_retry get_origin_retry() const override { return retry; }
    u32 get_origin_thread_num() const override { return origin_thread_num; }
    u8 get_link_rank() const override { return link_rank; }
    bool get_is_prev_download() const override { return is_prev_download; }
    u32 get_vindex_resource_cnt() const override { return vindex_resource_count; }
    u32 get_user_speed_limit() const override { return user_speed_limit; }
    u32 get_time_without_data() const override { return time_without_data; }

    dispatcher& as_dispatcher() override { return *listener; }
    const dispatch_set_info_getter& set_info() const override { return *this; }
    const range_queue& get_priority_ranges() const override { return priority; }
    stat_dispatch* stat_for_removed_resources() override { return nullptr; }
    void request_early_global_dispatch() override { ++early_tick_requests; }
    com_ptr<data_pipe_wrapper> make_pipe_wrapper(IDataPipe* pipe, resource_wrapper& resource) override;

private:
    void do_dispatch(const range_queue& /*requested*/) override {}
    void do_period_dispatch() override {}
    void request_assign_range(data_pipe_wrapper* /*pipe*/) override {}
};

} // namespace rangeherd::test
