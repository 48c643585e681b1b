// Walks over a job's queue in play order. They survive the assignment of the entry they stand on, and no other
// change of the queue.
#pragma once

#include "dispatcher/progressive/play/dispatch_range_queue.h"

namespace rangeherd {

// Visits every entry once: from the allocation start to the last, then from the first up to the allocation start.
class sequential_range_iterator {
public:
    explicit sequential_range_iterator(dispatch_range_queue& queue);

    bool is_end() const { return m_current == m_queue->m_allocate_begin_pos && !need_second_loop; }
    sequential_range_iterator& operator++();

    range_entry& operator*() const { return *m_current; }
    range_entry* operator->() const { return &*m_current; }
    dispatch_range_queue::entry_pos position() const { return m_current; }

private:
    std::string current_text() const;

    dispatch_range_queue* m_queue;
    bool need_second_loop;
    dispatch_range_queue::entry_pos m_current;
};

// Stops at free entries only.
class allocate_iterator : public sequential_range_iterator {
public:
    explicit allocate_iterator(dispatch_range_queue& queue);

    allocate_iterator& operator++();

private:
    void skip_to_free_entry();
};

} // namespace rangeherd
