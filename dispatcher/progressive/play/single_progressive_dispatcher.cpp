#include "dispatcher/progressive/play/single_progressive_dispatcher.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/down_speed_calculator.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::single_progressive_dispatcher;

// Builds the job right after the mode switch, without waiting for a pipe's request.
constexpr u32 start_timer = 12345;
constexpr u32 start_delay_ms = 1;

} // namespace

single_progressive_dispatcher::single_progressive_dispatcher(const progressive_task& task,
                                                             const progressive_config& config, dispatch_gate& gate)
    : general_dispatcher(task, config), m_gate(&gate) {
    read_needed_ranges();
    update_pipes();
    for (const data_pipe_wrapper* pipe : pipes()) probe_p2p_face(*pipe);
    set_timer(start_timer, start_delay_ms, timer_mode::once);
}

single_progressive_dispatcher::~single_progressive_dispatcher() {
    kill_timers();
    LOG_INFO(log, "destruction");
}

void single_progressive_dispatcher::notify_connect_begin(data_pipe_wrapper* pipe) {
    LOG_DEBUG(log, "notify_connect_begin ", pipe);
    probe_p2p_face(*pipe);
}

void single_progressive_dispatcher::drag(u64 position) {
    LOG_DEBUG(log, "★★ drag to ", position);
    if (!m_job_created) {
        try_create_job();
    } else if (m_jobs.front()->notify_drag(position)) {
        redispatch_all_pipes();
    }
}

void single_progressive_dispatcher::handle_timeout(u32 timer_type) {
    MISTAKE_ASSERT(timer_type == start_timer,
                   "Firing the timer of a playing task that is no torrent with an id other than the one that it was "
                   "set with",
                   concat("dispatcher ", this, " set ", start_timer, ", fired ", timer_type));
    if (!m_job_created) m_gate->run_as_dispatch([this] { try_create_job(); });
}

// Both ways to false have served the pipes already.
bool single_progressive_dispatcher::init() {
    if (try_create_job()) return false;
    if (m_uncomplete_ranges.size() == 1 && m_uncomplete_ranges.front().is_open()) {
        dispatch_full_range();
        return false;
    }
    return true;
}

void single_progressive_dispatcher::dump() { LOG_DEBUG(log, "current speed:", m_down_speed_calculator->get_speed()); }

// Reads the needed ranges first: a job built from an older list would wait for bytes that have arrived since.
bool single_progressive_dispatcher::try_create_job() {
    read_needed_ranges();
    if (m_job_created || m_file_size == 0) return false;
    on_get_file_size();
    return true;
}

void single_progressive_dispatcher::on_get_file_size() {
    LOG_DEBUG(log, "on_get_file_size:", m_file_size);
    m_job_created = true;

    const range_queue error_ranges = current_error_ranges();
    add_job(std::make_unique<dispatch_job>(range{0, m_file_size}, needed_without(error_ranges), m_config, *this,
                                           /*priority=*/0, /*priority_pos=*/0),
            error_ranges);
    redispatch_all_pipes();
    m_jobs.front()->dump();
}

void single_progressive_dispatcher::dispatch_full_range() {
    LOG_TRACE(log, "dispatch_full_range...");
    update_pipes();
    for (data_pipe_wrapper* pipe : pipes()) {
        if (pipe->is_uncomplete_ranges_empty() && !pipe->can_download_ranges().empty()) {
            pipe->change_ranges(m_uncomplete_ranges);
        }
    }
}

} // namespace rangeherd
