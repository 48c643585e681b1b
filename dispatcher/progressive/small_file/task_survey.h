#pragma once

#include "dispatcher/core/task/down_speed_calculator.h"
#include "dispatcher/progressive/small_file/pipe_queries.h"

#include <rangeherd/task.h>

namespace rangeherd::small_file {

// The task as a cycle finds it. The lists are valid from `init` to the end of that cycle.
class task_survey {
public:
    task_survey(addressed owner, IUncompleteRangesGetter* uncomplete_ranges_getter, const resource_getter& resources,
                const dispatch_set_info_getter& set_info, const down_speed_calculator& speed_calculator);

    // Reads the task anew. On the way it reopens silent servers and serves the pipes that cannot take ranges.
    void init();

    // Every log line begins with the dispatcher's address.
    addressed owner() const { return _owner; }

    u64 file_size() const { return _file_size; }
    const range_queue& needed() const { return _uncomplete_ranges; }
    const pipe_list& pipes() const { return _pipe_vec; }        // those that take ranges and have the whole file
    const resource_list& resources() const { return _res_vec; } // those that are not abandoned
    u32 max_res_speed() const { return _max_res_speed; }
    u32 speed() const { return _down_speed_calculator.get_speed(); }
    u32 best_avg_speed() const { return _down_speed_calculator.get_max_reset_avg_speed(); }
    u32 origin_thread_num() const { return _origin_thread_num; }

    // A master resource has delivered nearly as much as the best pipe had at the last `calc_max_recv_bytes`.
    void calc_max_recv_bytes();
    u64 max_recv_bytes() const { return _max_recv_bytes; }
    bool is_master_res(const resource_wrapper& res) const;

    // Makes the pipes forget ranges that others have finished, and answers those that still have useful work.
    pipe_list trim_pipe_ranges() const;

    // The ranges that hold a needed byte, each of them whole.
    range_queue still_useful(const range_queue& ranges) const;

private:
    void read_needed_ranges();
    void calc_all_pipe_speed();
    void filter_unusable_pipes();
    void reopen_if_silent(data_pipe_wrapper* pipe) const;
    bool has_whole_file(const data_pipe_wrapper* pipe) const;
    void let_read_on(data_pipe_wrapper* pipe) const;
    void survey_resources();

    // task_survey_dump.cpp
    void print_uncomplete_ranges() const;
    void print_pipe_figures(const data_pipe_wrapper* pipe) const;
    void print_pipe_state(const data_pipe_wrapper* pipe) const;

    addressed _owner;
    com_ptr<IUncompleteRangesGetter> _uncomplete_ranges_getter;
    const resource_getter& _resource_getter;
    const dispatch_set_info_getter& _dispatch_set_info_getter;
    const down_speed_calculator& _down_speed_calculator;

    u64 _file_size = 0;
    range_queue _uncomplete_ranges;
    resource_list _res_vec;
    pipe_list _pipe_vec;
    u32 _max_res_speed = unknown_speed;
    u32 _origin_thread_num = 0;
    u64 _max_recv_bytes = 0;
};

} // namespace rangeherd::small_file
