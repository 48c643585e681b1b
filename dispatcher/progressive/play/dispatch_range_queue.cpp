/*
 * Holds the missing parts of one file as an ordered list of entries that do not overlap, each free
 * or held by a pipe. Assigning splits entries at the edges of the range, and freed or assigned
 * neighbours are merged again where they match. Finished data is cut out, so an empty list means
 * there is nothing left to fetch. An optional allocation start marks the entry from which the
 * download window is measured; splits, merges and erasures all have to keep it valid. Entry
 * positions are held across inserts and erasures, so the container must not invalidate them.
 */
#include "dispatcher/progressive/play/dispatch_range_queue.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::dispatch_range_queue;

} // namespace

void dispatch_range_queue::init(const range& bound, const range_queue& uncomplete, u64 index_pos) {
    LOG_DEBUG(log, "init dispatch_range_queue. index_pos:", index_pos, " uncomplete_queue", uncomplete.to_string());
    m_queue_length = bound.length;
    m_queue_pos = bound.pos;
    for (const range& needed : uncomplete) m_ranges_info.push_back({needed});
    // Needs the entries in place, because it searches them and may split one.
    locate_allocation_start(index_pos);
    dump();
}

void dispatch_range_queue::set_priority_pos(u64 pos) {
    if (m_allocate_begin_pos != m_ranges_info.end()) {
        merge_neighbours(m_allocate_begin_pos);
        m_allocate_begin_pos = m_ranges_info.end();
    }
    locate_allocation_start(pos);
}

void dispatch_range_queue::insert_error_range(const range& error) {
    range_queue uncovered;
    uncovered.add_range(error);
    for (const range_entry& entry : m_ranges_info) {
        // Parts already queued as errors keep their entry and its pipe. If 0 to 40 is one and 0 to
        // 100 is reported, only 40 to 100 is added.
        if (entry.is_error) uncovered.remove_range(entry.r);
    }
    for (const range& piece : uncovered) {
        // Plain entries under the piece go first, or the same bytes would be queued twice.
        cut_out(piece);
        m_ranges_info.insert(first_reaching_beyond(piece.pos), {.r = piece, .is_error = true});
    }
}

void dispatch_range_queue::assign_range_at(entry_pos range_pos, data_pipe_wrapper* pipe, const range& assign_range) {
    SKARNEL_ASSERT_AS(range_pos->r.contains(assign_range),
                      "range_pos->r.is_contain(assign_range) || assign_range.is_full_range()");
    // Giving 30 to 60 of an entry 0 to 100 to a pipe first splits off 0 to 30. The split copies
    // the old holder, so that part is freed here.
    if (assign_range.pos > range_pos->r.pos) split_off_front(range_pos, assign_range.pos)->pipe = nullptr;

    const bool leaves_tail = assign_range.end() < range_pos->r.end();
    // In the same example 30 to 60 is split off and assigned, while 60 to 100 stays behind in the
    // old entry with its holder unchanged.
    const auto assigned = leaves_tail ? split_off_front(range_pos, assign_range.end()) : range_pos;
    assigned->pipe = pipe;
    merge_neighbours(assigned);
}

// Goes on by position, because a merge can erase the next entry.
void dispatch_range_queue::assign_range_to(const range& wanted, data_pipe_wrapper* pipe) {
    LOG_SCOPE(log, debug, "enter assign_range_to", "leave assign_range_to");
    for (u64 pos = wanted.pos; pos < wanted.end();) {
        const auto entry = first_reaching_beyond(pos);
        if (entry == m_ranges_info.end() || !entry->r.overlaps(wanted)) return;
        // Read before the assignment, which can split or merge this entry. Gaps need no care,
        // since the search goes on to the next entry that ends beyond the position.
        pos = entry->r.end();
        if (entry->pipe != pipe) assign_range_at(entry, pipe, range_intersect(entry->r, wanted));
    }
}

void dispatch_range_queue::range_done(const range& data) {
    LOG_DEBUG(log, "range done: ", data.to_string());
    if (!data.empty()) cut_out(data);
}

void dispatch_range_queue::cancel_pipe(const data_pipe_wrapper* pipe) {
    LOG_DEBUG(log, "cancel pipe: ", pipe);
    for (auto entry = m_ranges_info.begin(); entry != m_ranges_info.end(); ++entry) {
        if (entry->pipe != pipe) continue;
        entry->pipe = nullptr;
        // The loop can go on from this entry, because a merge erases its neighbours and never the
        // entry itself.
        merge_neighbours(entry);
    }
}

range_queue dispatch_range_queue::get_can_download_range() const {
    SKARNEL_ASSERT(m_queue_length != 0);
    SKARNEL_ASSERT(m_valid_download_range != 0);
    if (is_finished()) return {};

    // Without an allocation start, the window begins at the first position still missing.
    const u64 start = m_allocate_begin_pos == m_ranges_info.end() ? first_pos() : m_allocate_begin_pos->r.pos;
    LOG_TRACE(log, "start pos:", start);
    range_queue window = window_from(start);
    LOG_TRACE(log, "get_can_download_range:", window.to_string());
    return window;
}

range_queue dispatch_range_queue::all_ranges() const {
    range_queue all;
    for (const range_entry& entry : m_ranges_info) all.add_range(entry.r);
    return all;
}

range_entry* dispatch_range_queue::entry_at(u64 pos) {
    const auto entry = first_reaching_beyond(pos);
    // A position in a gap gives null: with entries 0 to 10 and 20 to 30, position 15 finds the
    // second, which starts too late.
    return entry != m_ranges_info.end() && entry->r.pos <= pos ? &*entry : nullptr;
}

void dispatch_range_queue::dump() const {
    if (!log.is_enabled(log_level::debug)) return;
    LOG_DEBUG(log, "-------- size:", m_ranges_info.size(), "---------");
    for (auto entry = m_ranges_info.begin(); entry != m_ranges_info.end(); ++entry) {
        LOG_DEBUG(log, "| ", entry->r.to_string(), entry->is_error ? "@" : "", "--->",
                  entry == m_allocate_begin_pos ? "*" : "", entry->pipe != nullptr ? entry->pipe->dump_pipe() : "");
    }
    LOG_DEBUG(log, "----------------------------------------------------------");
}

dispatch_range_queue::entry_pos dispatch_range_queue::first_reaching_beyond(u64 pos) {
    // As the entries are in ascending order, this is the one that holds `pos` or else the next one
    // after it.
    return std::find_if(m_ranges_info.begin(), m_ranges_info.end(),
                        [pos](const range_entry& entry) { return entry.r.end() > pos; });
}

void dispatch_range_queue::locate_allocation_start(u64 pos) {
    if (pos == 0) return;
    const auto entry = first_reaching_beyond(pos);
    // For position 40 in an entry 0 to 100, the new front entry takes 0 to 40 and `entry` now
    // begins at 40, so it is no longer the first.
    if (entry != m_ranges_info.end() && entry->r.pos < pos) split_off_front(entry, pos);

    // No start is set if nothing is missing from `pos` on, or if the entry found is the first,
    // where allocation begins anyway.
    if (entry == m_ranges_info.end() || entry == m_ranges_info.begin()) {
        LOG_TRACE(log, "find no priority range. ");
        return;
    }
    m_allocate_begin_pos = entry;
}

// The bytes before `pos` become a new entry, which is returned. The allocation start keeps its position.
dispatch_range_queue::entry_pos dispatch_range_queue::split_off_front(entry_pos entry, u64 pos) {
    // The copy takes over the pipe and the error mark too, so both halves stay as they were until
    // the caller changes one.
    const auto front = m_ranges_info.insert(entry, *entry);
    front->r = range::between(entry->r.pos, pos);
    entry->r.advance(front->r.length);
    if (entry == m_allocate_begin_pos) {
        m_allocate_begin_pos = front;
        LOG_TRACE(log, "update m_allocate_begin_pos:", front->r.to_string());
    }
    return front;
}

// `entry` itself survives, and nothing merges across the allocation start.
void dispatch_range_queue::merge_neighbours(entry_pos entry) {
    if (entry != m_ranges_info.begin() && entry != m_allocate_begin_pos) {
        const auto previous = std::prev(entry);
        if (can_merge(*previous, *entry)) {
            // Widened before the erase. If the previous entry was the allocation start,
            // erase_entry moves the mark to this one, which by then begins at the same position.
            entry->r = range::between(previous->r.pos, entry->r.end());
            erase_entry(previous);
        }
    }
    const auto next = std::next(entry);
    if (next != m_ranges_info.end() && next != m_allocate_begin_pos && can_merge(*entry, *next)) {
        entry->r = range::between(entry->r.pos, next->r.end());
        erase_entry(next);
    }
}

dispatch_range_queue::entry_pos dispatch_range_queue::erase_entry(entry_pos entry) {
    // Must come before the erase, which would leave the mark pointing at a removed entry.
    if (entry == m_allocate_begin_pos) ++m_allocate_begin_pos;
    const auto next = m_ranges_info.erase(entry);
    // The allocation start is never the first entry; once everything before it is gone, the mark
    // is cleared to end().
    if (m_allocate_begin_pos == m_ranges_info.begin()) m_allocate_begin_pos = m_ranges_info.end();
    return next;
}

void dispatch_range_queue::cut_out(const range& cut) {
    for (auto entry = m_ranges_info.begin(); entry != m_ranges_info.end();) {
        LOG_TRACE(log, "current range:", entry->r.to_string());
        if (entry->r.end() <= cut.pos) {
            LOG_TRACE(log, "continue");
            ++entry;
            continue;
        }
        if (entry->r.pos >= cut.end()) {
            LOG_TRACE(log, "break!!");
            return;
        }
        LOG_TRACE(log, "intersect");
        // Cutting 30 to 60 from 0 to 100 splits off 0 to 30, then moves the start of the rest to
        // 60. The next pass sees an entry at the end of the cut and returns.
        if (entry->r.pos < cut.pos) {
            LOG_TRACE(log, "before..");
            split_off_front(entry, cut.pos);
        }
        if (cut.end() < entry->r.end()) {
            LOG_TRACE(log, "after.. ");
            entry->r.advance(cut.end() - entry->r.pos);
        } else {
            LOG_TRACE(log, "erase.. ");
            // The erase gives the next entry, since one cut can cover several.
            entry = erase_entry(entry);
        }
    }
}

// What does not fit before the end of the bound wraps to its start.
range_queue dispatch_range_queue::window_from(u64 start) const {
    // For a bound of 0 to 100, a window of 30 and a start at 90, 10 bytes fit ahead and the other
    // 20 become 0 to 20. `start` must not lie beyond the end of the bound, or the unsigned
    // subtraction wraps.
    const u64 ahead = std::min<u64>(m_valid_download_range, m_queue_pos + m_queue_length - start);
    range_queue window(range{start, ahead});
    window.add_range({m_queue_pos, m_valid_download_range - ahead});
    return window;
}

} // namespace rangeherd
