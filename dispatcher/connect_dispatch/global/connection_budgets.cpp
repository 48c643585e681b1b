/*
 * Compares the connected pipes with the limits and splits the difference among the tasks
 * concerned. UDT pipes are either opened or closed in one tick, never both, and exactly at the
 * limit neither happens.
 */
#include "dispatcher/connect_dispatch/global/connection_budgets.h"

namespace rangeherd {
namespace {

constexpr pipe_budget nothing{0, 0};

// A share is at least one, or many tasks would leave a small total untouched.
pipe_budget shared_among(u32 total, u32 tasks) { return {total, tasks == 0 ? no_limit : std::max(1U, total / tasks)}; }

// For example, 130 pipes of 4 tasks against a limit of 100 give a total of 30 and 7 for each task.
pipe_budget excess_over(u32 limit, const transport_usage& used) {
    return used.pipes > limit ? shared_among(used.pipes - limit, used.tasks) : nothing;
}

} // namespace

connection_budgets budgets_for(const connection_usage& usage, u32 udt_limit, u32 tcp_limit) {
    if (udt_limit == no_limit) return {};

    const bool has_udt_room = usage.udt.pipes < udt_limit;
    return {.open_udt =
                has_udt_room ? shared_among(udt_limit - usage.udt.pipes, usage.tasks_with_waiting_udt) : nothing,
            .close_udt = has_udt_room ? pipe_budget{} : excess_over(udt_limit, usage.udt),
            .close_tcp = excess_over(tcp_limit, usage.tcp)};
}

} // namespace rangeherd
