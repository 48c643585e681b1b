#pragma once

#include "dispatcher/core/task/dispatcher.h"
#include "dispatcher/progressive/small_file/connect_part.h"
#include "dispatcher/progressive/small_file/settings.h"

namespace rangeherd {

// Range and connect dispatcher in one, for files so small that they are over before the usual speed measurements
// could guide anything. Every cycle starts from what the pipes hold; next to nothing is kept in between.
class small_file_dispatcher_v2 final : public dispatcher, public connect_dispatcher {
public:
    small_file_dispatcher_v2(IUncompleteRangesGetter* uncomplete_ranges_getter, const resource_getter& resources,
                             const dispatch_set_info_getter& set_info, const down_speed_calculator& speed_calculator);
    small_file_dispatcher_v2(const small_file_dispatcher_v2&) = delete;
    small_file_dispatcher_v2& operator=(const small_file_dispatcher_v2&) = delete;

    void do_dispatch(const range_queue& requested) override;
    void do_period_dispatch() override;
    void request_assign_range(data_pipe_wrapper* pipe) override;
    void period_dispatch() override { do_connect_dispatch(); }

    // These two serve both faces.
    void do_connect_dispatch() override;
    bool need_find_more_resource() override { return false; }

private:
    void process_connect_failed_res();
    void dispatch_at_full_range();

    const resource_getter& _resource_getter;
    const dispatch_set_info_getter& _dispatch_set_info_getter;
    small_file::settings _settings = small_file::settings::load();
    small_file::task_survey _task;
    small_file::connect_part _connections{_task};
};

} // namespace rangeherd
