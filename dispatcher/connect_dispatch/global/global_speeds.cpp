// The speeds of all tasks together, by which each task's connect dispatcher steers.
#include "dispatcher/connect_dispatch/global/global_dispatcher.h"
#include "dispatcher/core/base/log.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::global_dispatcher;

// One figure of a task, with the log texts of its sum.
struct task_speed {
    // A pointer to the getter lets one summing loop serve all three figures, so they treat unknown
    // speeds and overflow alike.
    u32 (task_dispatcher::*get)() const;
    const char* known_text; // may be null
    const char* unknown_text;
    const char* sum_text;
};

constexpr task_speed last_cycle_speed{
    &task_dispatcher::get_last_cycle_avg_speed,
    "task last_cycle_avg_down_speed is:",
    "task last_cycle_avg_down_speed is not cacluated",
    " _global_last_cycle_avg_down_speed is:",
};

constexpr task_speed this_cycle_speed{
    &task_dispatcher::get_this_cycle_avg_speed,
    "task this_cycle_avg_down_speed is:",
    "task this_cycle_avg_down_speed is not cacluated",
    " _global_this_cycle_avg_down_speed is:",
};

constexpr task_speed phase_speed{
    &task_dispatcher::get_avg_down_speed,
    nullptr,
    "task phase_avg_speed is not cacluated",
    " _global_phase_avg_speed is:",
};

// The sum starts as unknown and turns into a number at the first task whose speed is known. Speeds
// of unknown, 100 and 50 give 150, while an empty list or one with unknown speeds only gives
// unknown_speed, which callers must tell apart from a true 0.
u32 sum_of(const task_speed& figure, const task_list& tasks, addressed self) {
    u32 sum = unknown_speed;
    for (const task_dispatcher* task : tasks) {
        const u32 speed = (task->*figure.get)();
        if (!is_known(speed)) {
            LOG_DEBUG(log, self, figure.unknown_text);
            continue;
        }
        if (figure.known_text != nullptr) LOG_DEBUG(log, self, figure.known_text, speed);
        // The addition runs in 64 bits and is then saturated, so that many fast tasks cannot wrap
        // the sum to a small one. known_or turns the unknown start into 0 for the first addend.
        sum = saturate(u64{known_or(sum, 0)} + speed);
    }
    LOG_DEBUG(log, self, "task num is:", tasks.size(), figure.sum_text, sum);
    return sum;
}

} // namespace

u32 global_dispatcher::get_global_last_cycle_avg_down_speed() const {
    return sum_of(last_cycle_speed, _task_dispatchers, addressed{this});
}

u32 global_dispatcher::get_global_this_cycle_avg_down_speed() const {
    return sum_of(this_cycle_speed, _task_dispatchers, addressed{this});
}

u32 global_dispatcher::get_global_phase_avg_speed() const {
    return sum_of(phase_speed, _task_dispatchers, addressed{this});
}

// The gate is never restarted: it only holds the first answer for a while.
download_speed_trend global_dispatcher::get_global_speed_trend() {
    LOG_INFO(log, addressed{this}, "enter get_global_speed_trend");
    // Until the gate arrives, callers get the stored trend without any summing. Afterwards each
    // call for which it reports arrival sums both cycles again.
    if (_speed_trend_cycle.is_cycle_arrive()) {
        const u32 this_cycle = get_global_this_cycle_avg_down_speed();
        const u32 last_cycle = get_global_last_cycle_avg_down_speed();
        // The older speed goes first; swapping the two would turn a rise into a fall. Either may
        // be unknown_speed here, when no task has a figure for that cycle.
        _global_speed_trend = speed_trend_between(last_cycle, this_cycle);
        LOG_INFO(log, addressed{this}, " exit get_global_speed_trend,_global_speed_trend: ", _global_speed_trend,
                 this_cycle_speed.sum_text, this_cycle, last_cycle_speed.sum_text, last_cycle);
    }
    return _global_speed_trend;
}

} // namespace rangeherd
