/*
 * Turns the host's events into work for the jobs and their pipes. A periodic run refreshes the
 * pipe lists, lets each job readjust and then feeds the idle pipes, while a pipe that asks for
 * work goes through the same checks alone. Both paths share a flag that turns away nested
 * dispatches, and both end in `take_range`, which draws from the queue of the linked job. Received
 * data updates the byte counts and the jobs' queues before the pipe hears of it. Pipes that fail
 * or close give their entries back through that same link.
 */
#include "dispatcher/progressive/play/general_dispatcher.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/task/task_ranges.h"
#include "dispatcher/progressive/play/peer_data_pipe.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::general_dispatcher;

void refresh(data_pipe_wrapper& pipe) {
    pipe.init_pipe_dispatch_param(/*file_size=*/0, /*need_alter_end=*/false, /*is_svr=*/false);
}

// Read as a signed number, an unknown speed comes after all others.
bool pipe_speed_greater(const data_pipe_wrapper* a, const data_pipe_wrapper* b) {
    // Equal speeds are decided by the bytes downloaded: of two pipes at 500, the one with 20 bytes
    // comes before the one with 10.
    const auto rank = [](const data_pipe_wrapper* pipe) {
        return std::pair(static_cast<i32>(pipe->get_pipe_speed()), pipe->get_download_bytes());
    };
    // The comparison must stay strict, because `std::stable_sort` needs a pipe never to come
    // before its equal.
    return rank(a) > rank(b);
}

// A CDN node counts as a peer too, but has server pipes, which keep no expected length.
bool has_enough_range(const data_pipe_wrapper& pipe) {
    // The cast gives null for a server pipe, so the null test has to stand before
    // `expected_length()` is read.
    const auto* peer = dynamic_cast<const peer_data_pipe*>(&pipe);
    return peer != nullptr && pipe.get_res_wrapper()->is_peer() &&
           pipe.uncomplete_ranges().all_range_length() >= peer->expected_length();
}

} // namespace

// Only the objects behind the references are kept, not `task` itself. Speed, resources and
// starvation clock are held by plain pointer and must outlive the dispatcher. A block size of 0
// becomes 1, so the jobs never see 0.
general_dispatcher::general_dispatcher(const progressive_task& task, const progressive_config& config)
    : m_down_speed_calculator(&task.speed), m_config(config), m_error_ranges_getter(&task.error_ranges),
      m_uncomplete_ranges_getter(&task.uncomplete_ranges), m_resource_getter(&task.resources),
      m_starvation(&task.starvation), m_block_size(std::max<u32>(task.block_size, 1)) {}

general_dispatcher::~general_dispatcher() { LOG_DEBUG(log, "destruction"); }

void general_dispatcher::do_dispatch(const range_queue& error_ranges) {
    LOG_DEBUG(log, "★find error range:", error_ranges.to_string());
    for (const range& error : error_ranges) {
        // An error range that crosses a job's bound is clipped for that job: with a bound of 0 to
        // 100 and an error of 20 bytes at 90, the job gets 10 bytes at 90.
        for (const auto& job : m_jobs) {
            if (job->bound().overlaps(error)) job->add_error_range(range_intersect(error, job->bound()));
        }
    }
}

void general_dispatcher::do_period_dispatch() {
    LOG_DEBUG(log, "--------------------do period dispatch------------------");
    // Calls to the host can lead back here. The nested call returns before it creates the scope
    // guard, so it cannot clear the flag of the outer run.
    if (std::exchange(m_in_dispatch, true)) return;
    const on_scope_exit leave_dispatch([this] { m_in_dispatch = false; });

    log_byte_counts();
    dump();
    if (!can_dispatch()) return;

    dump_queues();
    // The candidates are picked from the refreshed list, and `readjust` relies on both lists. The
    // idle pipes come last, so they can take what the jobs have just freed.
    update_pipes();
    update_candidate_pipes();
    log_good_pipes();
    for (const auto& job : m_jobs) job->readjust();
    try_dispatch_idle_pipes();
}

void general_dispatcher::request_assign_range(data_pipe_wrapper* pipe) {
    // Stands before the nesting check, so that a pipe is refreshed even when the call comes from
    // inside a dispatch and gets no work.
    refresh(*pipe);
    LOG_DEBUG(log, pipe, pipe->get_res_id(), " ----------------request assign ranges--------------");
    LOG_DEBUG(log, pipe->dump_pipe());
    if (std::exchange(m_in_dispatch, true)) return;
    const on_scope_exit leave_dispatch([this] { m_in_dispatch = false; });

    if (!pipe->can_download()) {
        LOG_DEBUG(log, "not dispatch this pipe");
    } else if (has_enough_range(*pipe)) {
        LOG_DEBUG(log, "enough range. return.");
    } else if (can_dispatch()) {
        dispatch_single_pipe(*pipe);
    } else {
        LOG_DEBUG(log, "init return false. quit request_assign_ranges");
    }
}

// A server reconnects to get at the very range it was given, so it keeps that.
void general_dispatcher::notify_reconnect(data_pipe_wrapper* pipe) {
    if (pipe->get_res_wrapper()->is_peer()) pipe->leave_job_queue();
}

// The entries are given up but the link to the job stays. A pipe without a job is left as it is.
void general_dispatcher::notify_failure(data_pipe_wrapper* pipe, u32 /*error_no*/) { pipe->leave_job_queue(); }

void general_dispatcher::notify_close(data_pipe_wrapper* pipe) { pipe->leave_job_queue(); }

void general_dispatcher::recv_data_success(data_pipe_wrapper* pipe, const range& data) {
    m_all_bytes += data.length;
    // Data that is only partly known goes to the other branch: with bytes 0 to 100 received, a
    // range from 50 to 150 adds 100 to the total but 50 to the received set.
    if (m_received_ranges.is_include(data)) {
        LOG_DEBUG(log, "overlap range:", data.to_string(), pipe->dump_pipe());
    } else {
        LOG_DEBUG(log, pipe, " recv_data_success ", data.to_string());
        m_received_ranges.add_range(data);
    }
    // Duplicates go to the jobs as well. Bytes that are fetched again after a failed check are
    // still in `m_received_ranges`, yet a queue may be waiting for them.
    for (const auto& job : m_jobs) {
        if (job->bound().overlaps(data)) job->range_done(data);
    }
    pipe->notify_recv_data(data);
}

// The jobs are not told, so the discarded bytes stay needed in their queues.
void general_dispatcher::recv_data_discard(data_pipe_wrapper* pipe, const range& data) {
    LOG_DEBUG(log, "recv_data_discard ", " ", data.to_string(), pipe->dump_pipe());
    m_all_bytes += data.length;
    m_discard_bytes += data.length;
}

void general_dispatcher::reset() {
    update_pipes();
    for (data_pipe_wrapper* pipe : m_pipes) pipe->clear_vell_info();
}

bool general_dispatcher::can_correct(const data_pipe_wrapper& pipe, const range& error) const {
    // Preset to 0, so that a call that leaves the answer untouched counts as a no.
    u32 answer = 0;
    m_error_ranges_getter->CanCorrectRange(error.pos, error.length, pipe.get_inner_pipe(), &answer);
    return answer == 1;
}

void general_dispatcher::assign_job_to_pipe(data_pipe_wrapper& pipe) {
    // A pipe in the middle of its work stays with its job. One that is idle or has no link is
    // offered the jobs from the highest priority down.
    if (!pipe.is_uncomplete_ranges_empty() && pipe.get_dispatch_job() != nullptr) {
        pipe.take_range();
    } else {
        try_jobs(pipe, 0, m_jobs.size());
    }
}

void general_dispatcher::read_needed_ranges() {
    m_file_size = read_uncomplete_ranges(*m_uncomplete_ranges_getter, m_uncomplete_ranges);
    m_uncomplete_ranges.normalize();
    // A size of 0 means unknown, and clipping to it would throw away every needed range.
    if (m_file_size != 0) m_uncomplete_ranges.clip_to(m_file_size);
}

// Left unmerged, so that each block becomes an entry of its own and can go to another pipe.
range_queue general_dispatcher::current_error_ranges() const {
    range_queue error_ranges;
    read_error_ranges(*m_error_ranges_getter, error_ranges.ranges());
    return error_ranges;
}

range_queue general_dispatcher::needed_without(const range_queue& error_ranges) const {
    range_queue needed = m_uncomplete_ranges;
    for (const range& error : error_ranges) needed.remove_range(error);
    return needed;
}

void general_dispatcher::add_job(std::unique_ptr<dispatch_job> job, const range_queue& error_ranges) {
    // The job must be in the list first, because `do_dispatch` finds its targets there. Earlier
    // jobs that overlap the ranges are offered them too.
    m_jobs.push_back(std::move(job));
    if (!error_ranges.empty()) do_dispatch(error_ranges);
}

// Detaches the pipes but leaves the job in `m_jobs`. Run it before the job is destroyed, while the
// links still point to it.
void general_dispatcher::cancel_job(const dispatch_job& job) {
    LOG_DEBUG(log, "cancel job.");
    job.dump();
    update_pipes();
    for (data_pipe_wrapper* pipe : m_pipes) {
        if (pipe->get_dispatch_job() != &job) continue;
        LOG_DEBUG(log, "cancel pipe:", pipe->dump_pipe());
        // The queue is reached through the link, so the link is cleared last. The entries are
        // released before `change_ranges` calls the host.
        pipe->leave_job_queue();
        if (pipe->can_download()) pipe->change_ranges({});
        pipe->set_dispatch_job(nullptr);
    }
}

bool general_dispatcher::is_all_job_finished() const {
    // True for an empty list too, so without jobs `can_dispatch` says no.
    return std::all_of(m_jobs.begin(), m_jobs.end(), [](const auto& job) { return job->is_finished(); });
}

void general_dispatcher::update_pipes() {
    m_pipes.clear();
    m_resource_getter->get_all_pipes(m_pipes);
    for (data_pipe_wrapper* pipe : m_pipes) refresh(*pipe);
}

void general_dispatcher::clear_all_pipe_task() {
    LOG_SCOPE(log, debug, "--------------clear_all_pipe_task--->", "<--------------clear_all_pipe_task---");
    for (data_pipe_wrapper* pipe : m_pipes) {
        // Tested afresh for each pipe, since `change_ranges` on an earlier one can make the host
        // remove others.
        if (pipe->has_left()) continue;
        LOG_DEBUG(log, pipe->dump_pipe());
        if (pipe->is_uncomplete_ranges_empty() || !pipe->can_download()) continue;
        pipe->leave_job_queue();
        pipe->change_ranges({});
    }
}

// The fastest pipe comes first, and so gets the bytes that are played first.
void general_dispatcher::try_dispatch_idle_pipes() {
    // All speeds are updated before the sort, so that the order rests on one set of values. Pipes
    // that tie keep the order in which the host listed them.
    for (data_pipe_wrapper* pipe : m_pipes) pipe->update_pipe_speed();
    std::stable_sort(m_pipes.begin(), m_pipes.end(), pipe_speed_greater);

    LOG_SCOPE(log, debug, "----try_dispatch_idle_pipes----->", "<----try_dispatch_idle_pipes-----");
    for (data_pipe_wrapper* pipe : m_pipes) {
        // Judged when the pipe's turn comes, because serving the pipes before it may have changed
        // its state.
        if (pipe->is_uncomplete_ranges_empty() && pipe->can_download()) dispatch_single_pipe(*pipe);
    }
}

void general_dispatcher::redispatch_all_pipes() {
    update_pipes();
    clear_all_pipe_task();
    update_pipes(); // only a refresh shows the cleared pipes as idle
    try_dispatch_idle_pipes();
}

// The pipe must hold no entries in its former job's queue, since the link that could release them
// is overwritten. If no job has work, the pipe stays linked to the last one tried.
void general_dispatcher::try_jobs(data_pipe_wrapper& pipe, std::size_t first, std::size_t last) {
    for (std::size_t index = first; index < last; ++index) {
        pipe.set_dispatch_job(m_jobs[index].get());
        pipe.take_range();

        // The host may have closed or removed the pipe when it was handed its ranges.
        if (!pipe.is_uncomplete_ranges_empty() || !pipe.can_download()) return;
    }
}

// The host sees the query; nothing here needs the answer.
void general_dispatcher::probe_p2p_face(const data_pipe_wrapper& pipe) { query<IP2pDataPipe>(*pipe.get_inner_pipe()); }

bool general_dispatcher::can_dispatch() {
    // Comes before the look at the jobs, because an override can change the list.
    if (!init()) return false;
    if (!is_all_job_finished()) return true;
    LOG_DEBUG(log, "★ download complete");
    return false;
}

void general_dispatcher::update_candidate_pipes() {
    m_candidate_pipes.clear();
    for (data_pipe_wrapper* pipe : m_pipes) {
        if (pipe->is_keep_alive() && pipe->can_download()) m_candidate_pipes.push_back(pipe);
    }
}

void general_dispatcher::dispatch_single_pipe(data_pipe_wrapper& pipe) {
    LOG_DEBUG(log, "dispatch_single_pipe", pipe.dump_pipe());

    // Whatever a pipe without work still holds in the queue, it is not going to deliver.
    if (pipe.is_uncomplete_ranges_empty()) pipe.leave_job_queue();
    assign_job_to_pipe(pipe);
}

} // namespace rangeherd
