#pragma once

#include "dispatcher/core/base/values.h"

#include <utility>

namespace rangeherd {

// An interval gate: open at the first query, and from the end of the interval until its owner restarts it.
class last_tick_wrapper {
public:
    explicit last_tick_wrapper(u32 interval) : _interval(interval) {}

    bool is_cycle_arrive() {
        if (!std::exchange(_is_first_query, false)) return elapsed_since(_last_tick) >= _interval;
        reset_tick();
        return true;
    }

    void reset_tick() { _last_tick = tick_count(); }

private:
    u32 _interval;
    bool _is_first_query = true;
    u32 _last_tick = 0;
};

} // namespace rangeherd
