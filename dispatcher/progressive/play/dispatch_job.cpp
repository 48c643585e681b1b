/*
 * Keeps one file's play position, its queue of missing ranges and its record of complete ones in
 * step. A drag or an error moves the queue's allocation start, and arriving data leaves the queue
 * and enters the record. After a drag, need_redispatch weighs the old position against the new one
 * and that record to decide whether the pipes must start over.
 */
#include "dispatcher/progressive/play/dispatch_job.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/progressive/play/general_dispatcher.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::dispatch_job;

constexpr u32 bits_per_byte = 8;

// A shorter step forward lands on bytes that are on their way.
constexpr u64 min_redispatch_step = 128 * KiB;

} // namespace

dispatch_job::dispatch_job(const range& bound, const range_queue& uncomplete, progressive_config& config,
                           const general_dispatcher& owner, u32 priority, u64 priority_pos)
    : m_priority(priority), m_priority_pos(priority_pos), m_bound(bound), m_dispatcher(&owner), m_complete_range(bound),
      m_config(&config) {
    LOG_DEBUG(log, "bound:", bound.to_string(), " uncomplete:", uncomplete.to_string());
    range_queue bounded;
    if (!bound.empty()) uncomplete.intersect_range_to(bound, bounded);
    // For a bound of 0 to 100 with 40 to 60 missing, 0 to 40 and 60 to 100 count as complete.
    m_complete_range.subtract(bounded);
    LOG_DEBUG(log, "bound:", bound.to_string(), " uncomplete:", uncomplete.to_string(),
              " bounded_uncomplete:", bounded.to_string(), " m_complete_range:", m_complete_range.to_string());

    m_queue.init(bound, bounded, priority_pos);
    init_config();
    // Needs the filled queue, whose first position it reads. During construction the virtual
    // getters resolve to this class and answer 0.
    adjust_config();
}

bool dispatch_job::notify_drag(u64 pos) {
    LOG_DEBUG(log, "notify drag:", pos);
    // With blocks of 100, a drag to 250 starts at 200, or at 230 if the bound begins there.
    const u64 block_start = std::max(round_down_to(pos, m_dispatcher->block_size()), m_bound.pos);
    const u64 old_pos = std::exchange(m_priority_pos, block_start);
    m_queue.set_priority_pos(m_priority_pos);
    adjust_config();
    return need_redispatch(old_pos);
}

void dispatch_job::range_done(const range& data) {
    m_queue.range_done(data);
    m_complete_range.add_range(data);
}

// The player may still have the error before it, so allocation falls back to the play position.
void dispatch_job::add_error_range(const range& error) {
    m_queue.insert_error_range(error);
    m_queue.set_priority_pos(m_priority_pos);
}

void dispatch_job::dump() const {
    LOG_DEBUG(log, "[dispatch job]priority:", m_priority, " priority pos:", m_priority_pos,
              " bound:", m_bound.to_string(), " ppos:", m_priority_pos);
    LOG_DEBUG(log, "complete:", m_complete_range.to_string());
    m_queue.dump();
}

void dispatch_job::init_config() {
    m_config->fit_to_length(m_bound.length);
    LOG_DEBUG(log, "init_config valid_down_range:", m_config->valid_down_range);
}

void dispatch_job::adjust_config() {
    const u32 seconds = get_buffer_seconds();
    const u32 media_buffer = seconds * (get_bit_rate() / bits_per_byte);
    const u64 left = m_bound.end() - m_queue.first_pos();
    m_config->fit_to_playback(seconds, media_buffer, left);
    // Sets how many bytes get_can_download_range may offer, which must not be 0 when it is called.
    m_queue.set_valid_download_range(m_config->buffer);
    LOG_DEBUG(log, "Adjust config! left length:", left, " buffer:", media_buffer, " set buffer:", m_config->buffer,
              " allocate seconds:", m_config->allocate_seconds);
}

bool dispatch_job::need_redispatch(u64 old_pos) const {
    // Only forward steps can be too short: 64 KiB ahead changes nothing, while 64 KiB back goes on
    // to the tests below.
    if (m_priority_pos > old_pos && m_priority_pos - old_pos < min_redispatch_step) return false;
    if (m_priority_pos >= m_queue.first_pos()) return true;
    // Before the first queued position, a restart is worthwhile only if something in between is
    // missing.
    return !m_complete_range.is_include(range::between(m_priority_pos, m_queue.first_pos()));
}

} // namespace rangeherd
