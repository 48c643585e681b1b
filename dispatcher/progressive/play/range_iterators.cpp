/*
 * Walks a job's queue as a ring that starts at the allocation start, and offers a variant that
 * skips entries which are not free. The flag for the second loop tells the first visit to the
 * start from the return to it, which ends the walk.
 */
#include "dispatcher/progressive/play/range_iterators.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/log.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::sequential_range_iterator;

} // namespace

// For entries A B C D with the start at C, the visits are C D A B. `m_current` reads the flag, so
// the flag must stay declared before it.
sequential_range_iterator::sequential_range_iterator(dispatch_range_queue& queue)
    : m_queue(&queue), need_second_loop(queue.m_allocate_begin_pos != queue.m_ranges_info.end()),
      m_current(need_second_loop ? queue.m_allocate_begin_pos : queue.m_ranges_info.begin()) {
    if (need_second_loop) SKARNEL_ASSERT(m_queue->m_allocate_begin_pos != m_queue->m_ranges_info.begin());
    LOG_TRACE(log, "construction. need second loop:", need_second_loop, " it:", current_text());
}

sequential_range_iterator& sequential_range_iterator::operator++() {
    SKARNEL_ASSERT(!is_end());
    LOG_TRACE(log, "++ before:", current_text());
    ++m_current;
    if (need_second_loop && m_current == m_queue->m_ranges_info.end()) {
        m_current = m_queue->m_ranges_info.begin();
        // From here on, reaching the allocation start means the end.
        need_second_loop = false;
        LOG_TRACE(log, "wrap around to:", current_text());
    }
    LOG_TRACE(log, "++ after:", current_text());
    return *this;
}

std::string sequential_range_iterator::current_text() const { return is_end() ? "end" : m_current->r.to_string(); }

allocate_iterator::allocate_iterator(dispatch_range_queue& queue) : sequential_range_iterator(queue) {
    // The entry at the start may be held or in error.
    skip_to_free_entry();
}

allocate_iterator& allocate_iterator::operator++() {
    sequential_range_iterator::operator++();
    skip_to_free_entry();
    return *this;
}

void allocate_iterator::skip_to_free_entry() {
    // The end test goes first, since the end position may have no entry to read.
    while (!is_end() && !position()->is_free()) {
        LOG_TRACE(logs::allocate_iterator, "find next NULL range");
        sequential_range_iterator::operator++();
    }
}

} // namespace rangeherd
