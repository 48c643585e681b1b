#pragma once

#include "dispatcher/progressive/play/play_common.h"

#include <list>

namespace rangeherd {

// The bytes that a job still needs: disjoint entries in ascending order, each free or held by a pipe. Allocation
// starts at the play position, runs to the end of the job's bound and wraps to its start.
//
// Any call to the host can deliver data or remove a pipe, and both erase entries. So change the queue first, and
// keep no entry across such a call.
class dispatch_range_queue {
public:
    using entry_list = std::list<range_entry>;
    using entry_pos = entry_list::iterator;

    dispatch_range_queue() = default;
    dispatch_range_queue(const dispatch_range_queue&) = delete;
    dispatch_range_queue& operator=(const dispatch_range_queue&) = delete;

    void init(const range& bound, const range_queue& uncomplete, u64 index_pos);
    void set_valid_download_range(u32 length) { m_valid_download_range = length; }
    void set_priority_pos(u64 pos);

    // Takes the place of ordinary entries, and leaves alone what is an error entry already.
    void insert_error_range(const range& error);

    // What the entry has before `assign_range` becomes free. `range_pos` stays on what it has behind it, unless
    // `pipe` held the entry before.
    void assign_range_at(entry_pos range_pos, data_pipe_wrapper* pipe, const range& assign_range);
    void assign_range_to(const range& wanted, data_pipe_wrapper* pipe);

    void range_done(const range& data);
    void cancel_pipe(const data_pipe_wrapper* pipe);

    // The window that pipes may take from.
    range_queue get_can_download_range() const;

    u64 first_pos() const { return is_finished() ? 0 : m_ranges_info.front().r.pos; }
    bool is_finished() const { return m_ranges_info.empty(); }
    range_queue all_ranges() const;
    const entry_list& entries() const { return m_ranges_info; }

    // The entry that has the byte at `pos`, or null.
    range_entry* entry_at(u64 pos);

    void dump() const;

private:
    friend class sequential_range_iterator;

    entry_pos first_reaching_beyond(u64 pos);
    void locate_allocation_start(u64 pos);
    entry_pos split_off_front(entry_pos entry, u64 pos);
    void merge_neighbours(entry_pos entry);
    entry_pos erase_entry(entry_pos entry);
    void cut_out(const range& cut);
    range_queue window_from(u64 start) const;

    u32 m_valid_download_range = 2 * MiB;
    u64 m_queue_length = 0;
    u64 m_queue_pos = 0;
    entry_list m_ranges_info;

    // Never the first entry: `end()` stands for that, and tells the iterators that they need not wrap.
    entry_pos m_allocate_begin_pos = m_ranges_info.end();
};

} // namespace rangeherd
