#include "dispatcher/progressive/play/server_data_pipe.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/progressive/play/dispatch_job.h"
#include "dispatcher/progressive/play/range_iterators.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::server_data_pipe_wrapper;

constexpr u32 speed_per_extra_second = 5 * KiB;
constexpr u32 max_extra_seconds = 8;
constexpr u32 min_takes_per_window = 4;
constexpr std::size_t position_width = 8;

} // namespace

// The floor comes last: near the end of a file the window, and with it the cap, shrinks to nothing.
u32 server_allocate_size(u32 speed, u32 buffer_seconds, const progressive_config& config) {
    const u32 earned =
        config.server_allocate_seconds_base + std::min(speed / speed_per_extra_second, max_extra_seconds);
    const u64 seconds = std::min(std::max(earned, buffer_seconds / 2), config.server_max_allocate_seconds);
    const u32 capped = std::min(saturate(speed * seconds), config.buffer / min_takes_per_window);
    return std::max(capped, config.server_min_allocate_size);
}

void server_data_pipe::take_range() {
    LOG_DEBUG(log, "server begin to take range", dump_pipe());
    SKARNEL_ASSERT(can_download_ranges().ranges().size() != 0); // NOLINT(readability-container-size-empty)
    m_allocate_size = calc_allocate_size();

    if (is_known(expected_pos()) && !is_keep_alive()) {
        allocate_from_expected_pos();
        if (is_uncomplete_ranges_empty()) {
            LOG_DEBUG(log, "not support keep alive and expect pos not equal -1. need reconnect");
            allocate_fit_range();
        }
    } else {
        allocate_fit_range();
    }

    if (is_uncomplete_ranges_empty()) {
        LOG_DEBUG(log, "server not allocated");
        return;
    }
    ++m_allocate_count;
    LOG_DEBUG(log, "server allocated range:", uncomplete_ranges().to_string());
    LOG_DEBUG(log, "server get range_queue. ", "current queue:", uncomplete_ranges().to_string());
}

// An idle pipe would sit on its range until somebody opens it again.
bool server_data_pipe::can_download() {
    if (is_idle() || can_download_ranges().empty()) {
        LOG_DEBUG(log, "can not download any range. return.");
        return false;
    }
    if (!is_support_range()) {
        LOG_DEBUG(log, "pipe not support range.");
        return false;
    }
    return true;
}

// No position prints as -1.
std::string server_data_pipe::describe() const {
    return "expected pos:" + left_justified(static_cast<i64>(expected_pos()), position_width);
}

u32 server_data_pipe::calc_allocate_size() const {
    const progressive_config& config = job_of(*this).config();
    const u32 speed = known_or(get_window_speed(), 0);
    LOG_DEBUG(log, "speed:", speed);
    if (m_allocate_count == 0) LOG_DEBUG(log, "first time allocation");
    u32 size = m_allocate_count == 0 ? config.server_first_allocate_size
                                     : server_allocate_size(speed, job_of(*this).get_buffer_seconds(), config);

    // Nothing is ahead of a server that expects no position, or has sent its last byte.
    const std::span<const range> ahead = can_download_ranges().ranges_from(expected_pos());
    if (!ahead.empty()) size = std::min(size, saturate(ahead.front().end() - expected_pos()));

    LOG_DEBUG(log, "***|||server expect allocate size. speed: ", speed, "left: ", " expected size:", size);
    return size;
}

// Going on saves a reconnect, which is worth more than staying inside the window.
void server_data_pipe::allocate_from_expected_pos() {
    for (const range_entry& entry : job_of(*this).queue().entries()) {
        if (entry.pipe != nullptr) continue;
        LOG_TRACE(log, "current range: ", entry.r.to_string());
        if (entry.r.pos < expected_pos()) {
            LOG_TRACE(log, "pos before expect pos.");
            continue;
        }
        if (entry.r.pos > expected_pos()) {
            LOG_DEBUG(log, "pos after expect pos.");
            return;
        }
        LOG_TRACE(log, "pos equal expect pos. allocate from here");
        const range work{entry.r.pos, std::min<u64>(entry.r.length, m_allocate_size)};
        if (can_download_ranges().is_include(work)) replace_work_by(work);
        return;
    }
}

// The host may have closed or removed the pipe when it was offered its expected position.
void server_data_pipe::allocate_fit_range() {
    if (!can_download()) return;
    const range work = find_fit_range();
    if (!work.empty()) replace_work_by(work);
}

// The first free run of the window that is long enough, or else the longest. The search ends at the first free entry
// of which this pipe may take nothing.
range server_data_pipe::find_fit_range() const {
    range_queue takeable = job_of(*this).queue().get_can_download_range();
    LOG_TRACE(log, "allow download:", takeable.to_string());
    takeable.intersect(can_download_ranges());

    range best{0, 0};
    std::vector<range> parts;
    for (allocate_iterator entry(job_of(*this).queue()); !entry.is_end(); ++entry) {
        LOG_TRACE(log, "current range:", entry->r.to_string());
        takeable.intersect_range_to(entry->r, parts);
        if (parts.empty()) break;
        for (const range& part : parts) {
            LOG_TRACE(log, "[cut]current range:", part.to_string());
            if (part.length >= m_allocate_size) {
                LOG_TRACE(log, part.length > m_allocate_size ? "size too large. split and allocate it"
                                                             : "size fit. allocate it");
                return {part.pos, m_allocate_size};
            }
            if (part.length > best.length) {
                LOG_TRACE(log, "set as max");
                best = part;
            }
        }
    }
    if (!best.empty()) LOG_TRACE(log, "not find fit size. allocate max:", best.to_string());
    return best;
}

// The host drops the pipe's earlier work, so the queue must offer that to the others again.
void server_data_pipe::replace_work_by(const range& work) {
    leave_job_queue();
    job_of(*this).queue().assign_range_to(work, this);
    assign_ranges(range_queue(work));
}

} // namespace rangeherd
