#pragma once

#include "dispatcher/connect_dispatch/global/connection_budgets.h"
#include "dispatcher/core/base/text.h"
#include "dispatcher/core/task/task_faces.h"

namespace rangeherd {

struct closing_rule;

using task_list = std::vector<task_dispatcher*>;
using pipe_list_getter = void (task_dispatcher::*)(pipe_list&) const;

// An early tick runs inside a pipe event or a task's dispatch cycle; one of the timer has nothing of ours beneath it.
enum class tick_kind { timer, early };

// Opens and closes the pipes of all tasks for the global dispatcher, within the budgets of a tick.
class global_connect_manager {
public:
    global_connect_manager(addressed owner, u32 max_open_count_each_task)
        : _owner(owner), _max_open_count_each_task(max_open_count_each_task) {}

    // While tasks are few, each may open more pipes with every tick. The cap never comes down again.
    void raise_open_cap(u32 task_count);

    // For a task that has had no data for a minute while a pipe of it finds no place, frees one place on each
    // transport that lacks one, and takes the freed places out of `usage`. The TCP limit acts only beside a UDT limit.
    void free_places_for_starved_tasks(const task_list& tasks, connection_usage& usage, u32 udt_limit, u32 tcp_limit);

    // Works on the tasks' last classification. Earlier tasks draw on the budgets first.
    void dispatch_tasks(const task_list& tasks, const connection_budgets& budgets, tick_kind kind);

private:
    bool free_a_place(task_dispatcher& task, pipe_list_getter get_pipes);
    u32 open_waiting_pipes(task_dispatcher& task);
    void close_udt_pipes(task_dispatcher& task);
    void close_tcp_pipes(task_dispatcher& task);
    void close_least_valuable(task_dispatcher& task, const closing_rule& rule, pipe_budget& budget);

    addressed _owner; // the log lines are the global dispatcher's
    u32 _max_open_count_each_task;
    connection_budgets _budgets;
};

} // namespace rangeherd
