// The arithmetic that turns the global connection limits into what one tick may open and must close.
#pragma once

#include "dispatcher/core/base/values.h"

namespace rangeherd {

// The connected pipes of one transport over all tasks. Those of servers are not counted.
struct transport_usage {
    u32 pipes = 0;
    u32 tasks = 0; // that have any

    void add_task(u32 its_pipes) {
        pipes += its_pipes;
        if (its_pipes > 0) ++tasks;
    }
    void remove_task(u32 its_pipes) {
        pipes -= its_pipes;
        if (its_pipes > 0) --tasks;
    }
};

struct connection_usage {
    transport_usage udt;
    transport_usage tcp;
    u32 tasks_with_waiting_udt = 0;
};

// A number of pipes that the tasks draw on in turn. With `no_limit`, no budget applies.
struct pipe_budget {
    u32 total = no_limit;
    u32 each_task = no_limit;

    bool applies() const { return total != no_limit; }
    bool has_some_left() const { return applies() && total > 0; }
    u32 for_next_task() const { return std::min(total, each_task); }

    bool operator==(const pipe_budget&) const = default;
};

struct connection_budgets {
    pipe_budget open_udt;
    pipe_budget close_udt;
    pipe_budget close_tcp;
};

// The TCP limit acts only beside a UDT limit.
connection_budgets budgets_for(const connection_usage& usage, u32 udt_limit, u32 tcp_limit);

// A pipe of a task finds no place when it waits to open and every place is taken. Pipes beyond the limit are the
// closers' to take, and may be another task's.
constexpr bool lacks_a_place(u32 in_use, u32 limit, bool has_waiting) {
    return limit != no_limit && in_use == limit && has_waiting;
}

// The TCP closer cannot take a reserved pipe beyond the limit: it refuses to idle, and counts as closed all the same.
// So a waiting TCP peer lacks a place beyond the limit too.
constexpr bool lacks_a_tcp_place(u32 in_use, u32 limit, bool has_waiting) {
    return limit != no_limit && in_use >= limit && has_waiting;
}

} // namespace rangeherd
