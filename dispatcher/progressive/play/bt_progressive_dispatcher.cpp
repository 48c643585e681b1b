/*
 * Turns the host's list of file indices into jobs and steers pipes among them. set_file_priority
 * drops the old jobs, refreshes the needed ranges and builds one job for each valid index, in list
 * order. From then on current_job picks the first unfinished job, assign_job_to_pipe uses that
 * choice to give a pipe work, and drag passes a new play position to the job whose file holds it.
 * The job list and the needed ranges are shared with general_dispatcher.
 */
#include "dispatcher/progressive/play/bt_progressive_dispatcher.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/down_speed_calculator.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::bt_progressive_dispatcher;

// A player that has more than this in hand can spare pipes for the other files.
constexpr u32 long_buffer_seconds = 60;

// Compares what the task still needs inside the job's bound with what the job's queue holds. When
// the two are in step, the last line logs true.
void dump_job_against(const dispatch_job& job, const range_queue& needed) {
    range_queue cross;
    needed.intersect_range_to(job.bound(), cross);
    const range_queue queued = job.queue().all_ranges();
    LOG_DEBUG(log, "cross:", cross.to_string());
    LOG_DEBUG(log, "dispatch range queue:", queued.to_string());
    job.queue().dump();
    LOG_DEBUG(log, " equal?: ", cross == queued);
}

} // namespace

bt_progressive_dispatcher::bt_progressive_dispatcher(bt_seed_file_info files, const progressive_task& task,
                                                     const progressive_config& config)
    : general_dispatcher(task, config), m_bt_seed_file_info(std::move(files)) {
    LOG_DEBUG(log, "construction");
    read_needed_ranges();
    update_pipes();
    LOG_DEBUG(log, "uncomplete:", m_uncomplete_ranges.to_string());
    // Covers the pipes that exist at construction. Later ones are probed through
    // notify_connect_begin.
    for (const data_pipe_wrapper* pipe : pipes()) probe_p2p_face(*pipe);
    clear_all_pipe_task();
}

bt_progressive_dispatcher::~bt_progressive_dispatcher() { LOG_INFO(log, "destruction"); }

void bt_progressive_dispatcher::set_file_priority(std::span<const u32> file_indices) {
    // Cancelled before the list is cleared, because clearing it destroys the jobs that pipes may
    // still point to.
    for (const auto& job : m_jobs) cancel_job(*job);
    m_jobs.clear();

    // Read only now, because data can arrive while the pipes are being cleared.
    read_needed_ranges();
    LOG_DEBUG(log, "uncomplete:", m_uncomplete_ranges.to_string());

    // The priority is the place in the list, and a skipped index leaves a gap: with two files, the
    // list 0, 9, 1 gives jobs with priorities 0 and 2.
    for (u32 priority = 0; priority < file_indices.size(); ++priority) {
        set_single_dispatch_job(file_indices[priority], priority);
    }
    if (is_all_job_finished()) return;
    update_pipes();
    try_dispatch_idle_pipes();
}

void bt_progressive_dispatcher::notify_connect_begin(data_pipe_wrapper* pipe) {
    LOG_DEBUG(log, "notify_connect_begin ", pipe);
    probe_p2p_face(*pipe);
}

void bt_progressive_dispatcher::drag(u64 position) {
    if (is_all_job_finished()) return;
    LOG_DEBUG(log, "★★ drag to ", position);
    for (const auto& job : m_jobs) {
        // Tested against the file itself and not the job's bound, since the bounds of neighbouring
        // files can overlap in a shared block.
        const range& file = file_of(*job);
        if (file.pos <= position && position < file.end() && job->notify_drag(position)) redispatch_all_pipes();
    }
}

void bt_progressive_dispatcher::assign_job_to_pipe(data_pipe_wrapper& pipe) {
    const std::size_t current = current_job();
    if (current == m_jobs.size()) return;
    const bool has_long_buffer = m_jobs[current]->get_buffer_seconds() > long_buffer_seconds;

    const pipe_job* own_job = pipe.get_dispatch_job();
    // A pipe without work or without a job may be given a new one. A pipe that is still busy goes
    // on only if its job is the current one or the buffer is long.
    if (pipe.is_uncomplete_ranges_empty() || own_job == nullptr) {
        try_jobs(pipe, current, has_long_buffer ? m_jobs.size() : current + 1);
    } else if (own_job == m_jobs[current].get() || has_long_buffer) {
        pipe.take_range();
    } else {
        LOG_DEBUG(log, "not need to handle this job now:", own_job);
    }
}

void bt_progressive_dispatcher::dump() {
    // Runs whatever the log level is; the return below skips only the output.
    read_needed_ranges();
    if (!log.is_enabled(log_level::debug)) return;
    for (const auto& job : m_jobs) dump_job_against(*job, m_uncomplete_ranges);
    LOG_DEBUG(log, "current speed:", m_down_speed_calculator->get_speed());
}

void bt_progressive_dispatcher::set_single_dispatch_job(u32 file_index, u32 priority) {
    LOG_DEBUG(log, "set_single_dispatch_job,file_index:", file_index, " priotity:", priority);
    const std::vector<range>& files = m_bt_seed_file_info.file_ranges();
    if (file_index >= files.size()) return;

    // Error ranges are kept out of the needed ranges and passed to add_job separately, so that
    // they are not queued as plain data as well.
    const range_queue error_ranges = current_error_ranges();
    if (!error_ranges.empty()) LOG_DEBUG(log, "vell begin while correcting");
    add_job(std::make_unique<bt_dispatch_job>(bound_of(files[file_index]), needed_without(error_ranges), m_config,
                                              file_index, priority, *this, /*priority_pos=*/0),
            error_ranges);
}

// The end of a file can be checked only with the rest of its block, so a block that two files share is in both jobs.
range bt_progressive_dispatcher::bound_of(const range& file) const {
    const u64 task_size = m_file_size != 0 ? m_file_size : m_bt_seed_file_info.file_ranges().back().end();
    // With blocks of 100, a file at 120 to 250 in a task of 1000 gets the bound 120 to 300. In a
    // task of 270 the bound stops at 270. The start is not rounded.
    const u64 block_end = std::min(round_up_to(file.end(), block_size()), task_size);
    return range::between(file.pos, std::max(file.end(), block_end));
}

const range& bt_progressive_dispatcher::file_of(const dispatch_job& job) const {
    // The cast relies on jobs being made by set_single_dispatch_job, which also checked the index.
    return m_bt_seed_file_info.file_ranges()[static_cast<const bt_dispatch_job&>(job).file_index()];
}

// Searched from the front each time, because an error gives a finished job work again.
std::size_t bt_progressive_dispatcher::current_job() const {
    const auto current =
        std::find_if(m_jobs.begin(), m_jobs.end(), [](const auto& job) { return !job->is_finished(); });
    // Equals m_jobs.size() when no job is unfinished, which callers must test before indexing.
    return static_cast<std::size_t>(current - m_jobs.begin());
}

} // namespace rangeherd
