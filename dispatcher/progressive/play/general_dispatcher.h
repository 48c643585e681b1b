#pragma once

#include "dispatcher/core/task/dispatcher.h"
#include "dispatcher/core/task/task_faces.h"
#include "dispatcher/progressive/play/dispatch_job.h"

#include <rangeherd/com_ptr.h>
#include <rangeherd/task.h>

#include <memory>

namespace rangeherd {

class down_speed_calculator;

// What a progressive dispatcher gets to see of its task.
struct progressive_task {
    IErrorRangesGetter& error_ranges;
    IUncompleteRangesGetter& uncomplete_ranges;
    const resource_getter& resources;
    const down_speed_calculator& speed;
    const starvation_clock& starvation;
    u32 block_size;
};

// The base of play-while-downloading. It owns the jobs, keeps their queues in step with what happens on the pipes,
// and sends pipes that want work to a job. It neither opens nor closes pipes.
//
// A pipe holds entries only in the queue of the job that it is linked to, and no link outlives its job.
class general_dispatcher : public dispatcher {
public:
    ~general_dispatcher() override;

    // The ranges have failed their check.
    void do_dispatch(const range_queue& error_ranges) override;
    void do_period_dispatch() override;
    void request_assign_range(data_pipe_wrapper* pipe) override;
    bool need_find_more_resource() override { return false; }

    void notify_reconnect(data_pipe_wrapper* pipe) override;
    void notify_failure(data_pipe_wrapper* pipe, u32 error_no) override;
    void notify_close(data_pipe_wrapper* pipe) override;
    void recv_data_success(data_pipe_wrapper* pipe, const range& data) override;
    void recv_data_discard(data_pipe_wrapper* pipe, const range& data) override;

    void reset() override;

    // For the jobs. The lists hold during the periodic dispatch.
    u32 block_size() const { return m_block_size; }
    const pipe_list& pipes() const { return m_pipes; }
    const pipe_list& candidate_pipes() const { return m_candidate_pipes; }
    bool can_correct(const data_pipe_wrapper& pipe, const range& error) const;
    bool is_task_starved() const { return m_starvation->is_starved(); }

protected:
    general_dispatcher(const progressive_task& task, const progressive_config& config);

    // False when the pipes cannot take from jobs now.
    virtual bool init() { return true; }
    virtual void assign_job_to_pipe(data_pipe_wrapper& pipe);
    virtual void dump() = 0;

    void read_needed_ranges();
    range_queue current_error_ranges() const;
    range_queue needed_without(const range_queue& error_ranges) const;
    void add_job(std::unique_ptr<dispatch_job> job, const range_queue& error_ranges);
    void cancel_job(const dispatch_job& job);
    bool is_all_job_finished() const;

    void update_pipes();
    void clear_all_pipe_task();
    void try_dispatch_idle_pipes();
    void redispatch_all_pipes();

    // Offers the pipe the jobs in [first, last) until one has work for it.
    void try_jobs(data_pipe_wrapper& pipe, std::size_t first, std::size_t last);

    static void probe_p2p_face(const data_pipe_wrapper& pipe);

    const down_speed_calculator* m_down_speed_calculator;
    progressive_config m_config;
    std::vector<std::unique_ptr<dispatch_job>> m_jobs; // in order of priority

    // As last read from the host. The size is 0 while it is unknown.
    range_queue m_uncomplete_ranges;
    u64 m_file_size = 0;

private:
    bool can_dispatch();
    void update_candidate_pipes();
    void dispatch_single_pipe(data_pipe_wrapper& pipe);

    // general_dispatcher_dump.cpp
    void log_byte_counts() const;
    void log_good_pipes(); // also refreshes their speeds, whatever the log level
    void dump_queues() const;

    com_ptr<IErrorRangesGetter> m_error_ranges_getter;
    com_ptr<IUncompleteRangesGetter> m_uncomplete_ranges_getter;
    const resource_getter* m_resource_getter;
    const starvation_clock* m_starvation;
    u32 m_block_size;
    pipe_list m_pipes;
    pipe_list m_candidate_pipes; // those that can take on a range without reconnecting
    bool m_in_dispatch = false;

    range_queue m_received_ranges;
    u64 m_all_bytes = 0; // duplicates and discarded data included
    u64 m_discard_bytes = 0;
};

} // namespace rangeherd
