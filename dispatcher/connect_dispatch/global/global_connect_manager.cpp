// Opening or closing one pipe may make the host remove others, so every walk asks again whether a pipe is still there.
#include "dispatcher/connect_dispatch/global/global_connect_manager.h"

#include "dispatcher/connect_dispatch/pipe_value_less.h"
#include "dispatcher/core/base/log.h"

#include <algorithm>

namespace rangeherd {

// What sets the closing of one transport apart from that of the other.
struct closing_rule {
    pipe_list_getter get_pipes;
    void (*order)(pipe_list&, const task_dispatcher&);
    void (*close)(addressed owner, data_pipe_wrapper&);
    const char* count_text;
};

namespace {

constexpr const logger& log = logs::global_dispatcher;

constexpr u32 many_tasks = 3;
constexpr u32 raise_per_missing_task = 10;

constexpr u32 out_of_use_after = 60 * ms_per_second;

std::string scored(const data_pipe_wrapper& pipe) {
    return concat(&pipe, "] score:[", pipe.get_score(), "] res:", pipe.get_res_id());
}

void close_udt_pipe(addressed owner, data_pipe_wrapper& pipe) {
    resource_wrapper& resource = *pipe.get_res_wrapper();
    if (resource.is_pasv())
        LOG_DEBUG(log, owner, " close pasv udt resource: ", pipe.pipe_brief());
    else
        LOG_DEBUG(log, owner, "close udt pipe:[", scored(pipe));
    resource.abandon();
}

// A reserved pipe refuses to idle, and counts as closed all the same.
void close_tcp_pipe(addressed owner, data_pipe_wrapper& pipe) {
    const bool is_passive = pipe.get_res_wrapper()->is_pasv();
    if (is_passive) LOG_DEBUG(log, owner, " close pasv tcp resource: ", pipe.pipe_brief());
    pipe.let_pipe_idle();
    if (!is_passive) LOG_DEBUG(log, owner, "close tcp pipe:[", scored(pipe));
}

// Among the pipes that have shown no speed yet, those without a byte since they connected go first, the one
// connected longest first. It has had its chance, while a newcomer may be the one sound source: with a budget of one
// or two, a fixed order would idle that newcomer before its first byte every time it came back.
void order_tcp_closing(pipe_list& pipes, const task_dispatcher& task) {
    struct key {
        pipe_value value;
        bool has_data;
        u32 connected_for; // of a pipe without data
    };
    // In a task that has had no data for a minute, a pipe at a recent maximum of 0 that has sent nothing since it
    // connected has shown no speed either. Ends: a stalled node that holds a TCP budget of one ranks above the
    // newcomer, and idles the one sound peer before its first byte each time it comes back
    // (tests/host/stalls/stalled-node-over-a-tcp-budget-of-one.json).
    const bool is_starved = task.is_starved();
    const auto key_of = [is_starved](const data_pipe_wrapper* pipe) {
        pipe_value value = value_of(pipe);
        if (is_starved && value == u64{0} && pipe->get_recv_bytes() == 0) value.reset();
        const bool has_data = value || pipe->get_recv_bytes() > 0;
        return key{value, has_data, has_data ? 0 : pipe->get_transfer_elapsed()};
    };
    sort_by_key(pipes, key_of, [](const key& a, const key& b) {
        if (a.value != b.value) return pipe_value_less(a.value, b.value);
        return a.has_data != b.has_data ? b.has_data : a.connected_for > b.connected_for;
    });
}

// In a task that has had no data for a minute, the pipes that have been a minute without work or data go first.
// Ends: passive peers with nothing left to give hold the UDT places, and the newcomer that has what the task lacks,
// of unknown speed and so the first to go, is abandoned each time it comes back
// (tests/host/stalls/newcomer-behind-passive-peers-over-the-udt-budget.json).
void order_udt_closing(pipe_list& pipes, const task_dispatcher& task) {
    sort_by_value(pipes);
    if (!task.is_starved()) return;
    std::stable_partition(pipes.begin(), pipes.end(), [](const data_pipe_wrapper* pipe) {
        const std::optional<u32> time = pipe->time_out_of_use();
        return time && *time >= out_of_use_after;
    });
}

constexpr closing_rule udt_closing{&task_dispatcher::get_using_udt_pipes, order_udt_closing, close_udt_pipe,
                                   "] using udt pipe count:"};
constexpr closing_rule tcp_closing{&task_dispatcher::get_using_tcp_pipes, order_tcp_closing, close_tcp_pipe,
                                   "] using tcp pipe count:"};

// A copy, because a call from the host may classify the task again in the middle of a walk.
pipe_list remaining_pipes(const task_dispatcher& task, pipe_list_getter get_list) {
    pipe_list pipes;
    (task.*get_list)(pipes);
    drop_departed(pipes);
    return pipes;
}

bool has_waiting_tcp_peer(const task_dispatcher& task) {
    pipe_list pipes;
    task.get_connect_waiting_pipes(pipes);
    return std::any_of(pipes.begin(), pipes.end(), [](const data_pipe_wrapper* pipe) {
        return !pipe->has_left() && pipe->get_res_wrapper()->is_peer() && pipe->is_tcp();
    });
}

// The pipe that has been longest without work or data, once one has been for a minute. Those that upload are kept,
// since other peers count on them. A reservation alone keeps none: it goes to the best traders whatever they send, so
// under a budget of a place or two it would shield the very peer that holds the place (a peer whose only block came
// corrupt, tests/host/stalls/reserved-peer-with-a-corrupt-block.json).
data_pipe_wrapper* longest_out_of_use(const pipe_list& pipes) {
    data_pipe_wrapper* longest = nullptr;
    u32 longest_time = 0;
    for (data_pipe_wrapper* pipe : pipes) {
        const std::optional<u32> time = pipe->time_out_of_use();
        if (!time || *time < out_of_use_after || (longest && *time <= longest_time)) continue;
        pipe->refresh_updown_speed(); // a tick reads it for trading tasks only, and after this
        if (pipe->get_up_speed() > 0) continue;
        longest = pipe;
        longest_time = *time;
    }
    return longest;
}

// Ends the stall in which a starved task's one UDT place goes, in the task's order, to the same few peers that connect,
// stall and come back after their retry delay, while a peer further down the list is never opened: the UDT pipes that
// have never been tried go first once the task has had no data for a minute.
void put_untried_udt_first(const task_dispatcher& task, pipe_list& pipes) {
    if (!task.is_starved()) return;
    std::stable_partition(pipes.begin(), pipes.end(),
                          [](const data_pipe_wrapper* pipe) { return pipe->is_udt_p2p() && pipe->is_untried(); });
}

} // namespace

// Ends the stall in which peers that have nothing left to give hold every place while a newcomer that has what the
// task lacks waits for one (tests/host/stalls/peer-with-nothing-to-give.json): a connected peer counts against the
// budgets for as long as it stays. A UDT place is freed only when no earlier task waits for one, since earlier tasks
// take the room first and the task would free its places one a tick for others; opening TCP draws on no budget.
void global_connect_manager::free_places_for_starved_tasks(const task_list& tasks, connection_usage& usage,
                                                           u32 udt_limit, u32 tcp_limit) {
    if (udt_limit == no_limit) return;
    bool an_earlier_task_waits_for_udt = false;
    for (task_dispatcher* task : tasks) {
        const bool waits_for_udt = task->get_connect_waiting_udt_pipe_count() > 0;
        const bool may_free_udt = waits_for_udt && !an_earlier_task_waits_for_udt;
        an_earlier_task_waits_for_udt = an_earlier_task_waits_for_udt || waits_for_udt;
        if (!task->is_starved()) continue;
        const u32 udt_pipes = task->get_using_udt_pipe_count();
        const u32 tcp_pipes = task->get_using_tcp_pipes_size();
        bool has_freed = false;
        if (lacks_a_place(usage.udt.pipes, udt_limit, may_free_udt))
            has_freed = free_a_place(*task, &task_dispatcher::get_using_udt_pipes);
        // Ends: reserved peers without work or data fill a TCP budget of one beyond its limit, and the closer idles the
        // one sound peer instead each time it comes back
        // (tests/host/stalls/reserved-peers-over-a-tcp-budget-of-one.json).
        if (lacks_a_tcp_place(usage.tcp.pipes, tcp_limit, has_waiting_tcp_peer(*task)))
            has_freed = free_a_place(*task, &task_dispatcher::get_using_tcp_pipes) || has_freed;
        if (!has_freed) continue;

        task->classify_pipes();
        usage.udt.remove_task(udt_pipes);
        usage.udt.add_task(task->get_using_udt_pipe_count());
        usage.tcp.remove_task(tcp_pipes);
        usage.tcp.add_task(task->get_using_tcp_pipes_size());
    }
}

bool global_connect_manager::free_a_place(task_dispatcher& task, pipe_list_getter get_pipes) {
    data_pipe_wrapper* pipe = longest_out_of_use(remaining_pipes(task, get_pipes));
    if (!pipe) return false;
    LOG_DEBUG(log, _owner, "free a place of task:[", &task, "] without data, pipe:", pipe->pipe_brief());
    pipe->set_reserved(false); // a reserved pipe refuses to idle
    pipe->let_pipe_idle();
    return true;
}

void global_connect_manager::raise_open_cap(u32 task_count) {
    if (task_count >= many_tasks) return;
    const u32 raise = (many_tasks - task_count) * raise_per_missing_task;
    _max_open_count_each_task = saturate(u64{_max_open_count_each_task} + raise);
}

void global_connect_manager::dispatch_tasks(const task_list& tasks, const connection_budgets& budgets, tick_kind kind) {
    _budgets = budgets;
    u32 opened = 0;
    for (task_dispatcher* task : tasks) {
        opened += open_waiting_pipes(*task);

        // UDT closing takes whole resources away, which must not happen under an event or a cycle that uses them.
        if (kind == tick_kind::timer) close_udt_pipes(*task);
        close_tcp_pipes(*task);

        LOG_TRACE(log, _owner, " after dispatch for task [", task,
                  "], _total_to_open_udt_pipe_count: ", _budgets.open_udt.total,
                  " _total_to_close_udt_pipe_count: ", _budgets.close_udt.total);
    }
    LOG_DEBUG(log, _owner, "total open:", opened, " pipes.");
}

u32 global_connect_manager::open_waiting_pipes(task_dispatcher& task) {
    const u32 start = tick_count();
    pipe_list pipes = remaining_pipes(task, &task_dispatcher::get_connect_waiting_pipes);
    if (pipes.size() > _max_open_count_each_task) sort_by_key(pipes, &data_pipe_wrapper::get_score, std::greater{});
    if (_budgets.open_udt.applies()) put_untried_udt_first(task, pipes);

    u32 udt_allowance = _budgets.open_udt.for_next_task();
    u32 opened = 0;
    for (data_pipe_wrapper* pipe : pipes) {
        if (opened >= _max_open_count_each_task) break;
        if (pipe->has_left() || pipe->get_connect_state() != CONNECT_WAITING) continue;

        const bool is_budgeted = _budgets.open_udt.applies() && pipe->is_udt_p2p();
        if (is_budgeted) {
            if (udt_allowance == 0) continue;
            --udt_allowance;
            --_budgets.open_udt.total;
        }
        pipe->open();
        ++opened;
        LOG_DEBUG(log, _owner, is_budgeted ? "open udt pipe:[" : "open pipe:[", scored(*pipe));
    }
    LOG_DEBUG(log, _owner, "open: ", opened, " pipe(s) for task:[", &task, "] waiting pipe count:", pipes.size(),
              ", cost:", elapsed_since(start));
    return opened;
}

void global_connect_manager::close_udt_pipes(task_dispatcher& task) {
    if (!_budgets.close_udt.has_some_left() || task.get_using_udt_pipe_count() == 0) return;
    LOG_DEBUG(log, _owner, "_total_to_close_udp_pipe_count is:", _budgets.close_udt.total);
    close_least_valuable(task, udt_closing, _budgets.close_udt);
}

void global_connect_manager::close_tcp_pipes(task_dispatcher& task) {
    if (!_budgets.close_tcp.has_some_left() || task.get_using_tcp_pipes_size() == 0) return;
    LOG_DEBUG(log, _owner, "_total_to_close_tcp_pipe_count is:", _budgets.close_tcp.total);
    close_least_valuable(task, tcp_closing, _budgets.close_tcp);
}

void global_connect_manager::close_least_valuable(task_dispatcher& task, const closing_rule& rule,
                                                  pipe_budget& budget) {
    const u32 start = tick_count();
    pipe_list pipes = remaining_pipes(task, rule.get_pipes);
    if (pipes.size() > budget.each_task) rule.order(pipes, task);

    const u32 allowance = budget.for_next_task();
    u32 closed = 0;
    for (data_pipe_wrapper* pipe : pipes) {
        if (closed >= allowance) break;
        if (pipe->has_left()) continue;
        rule.close(_owner, *pipe);
        ++closed;
    }
    budget.total -= closed;
    LOG_DEBUG(log, _owner, "close: ", closed, " pipe(s) for task:[", &task, rule.count_text, pipes.size(),
              ", cost:", elapsed_since(start));
}

} // namespace rangeherd
