#pragma once

#include "dispatcher/core/base/speed_calculator.h"

namespace rangeherd {

// The speed of a task, measured by how fast its needed total shrinks. Every speed is unknown until it is calculated.
class down_speed_calculator {
public:
    down_speed_calculator();

    void update(u64 uncomplete_size);
    void calc();

    u32 get_speed() const { return _down_speed; }
    u32 get_avg_down_speed() const { return _avg_down_speed; }

    // Over the latest tracer cycle and the one before it; unknown until that cycle has passed.
    u32 get_this_cycle_avg_speed() const;
    u32 get_last_cycle_avg_speed() const;

    u32 get_total_download_bytes() const { return static_cast<u32>(_download_bytes); }

    // An average that the connect dispatchers restart.
    void reset_avg();
    u32 get_reset_avg_speed() const { return _reset_avg_speed; }
    u32 get_max_reset_avg_speed() const { return _max_reset_avg_speed; }

private:
    void calc_window_speeds();
    bool has_run_for(u32 tracer_cycles) const;

    u64 _last = 0;
    speed_calculator _down_speed_calc;
    speed_calculator _avg_down_speed_calc;
    speed_calculator _this_cycle_calc;
    speed_calculator _two_cycle_calc;
    u32 _down_speed = unknown_speed;
    u32 _avg_down_speed = unknown_speed;
    u32 _last_cycle_avg_speed = unknown_speed;
    u32 _this_cycle_avg_speed = unknown_speed;
    u64 _reset_bytes = 0;
    u32 _reset_tick = tick_count();
    u32 _reset_avg_speed = unknown_speed;
    u32 _max_reset_avg_speed = unknown_speed;
    bool _is_first_update = true;
    u32 _first_update_tick = no_tick;
    bool _is_first_calc = true;
    u32 _last_calc_tick = tick_count();
    u64 _download_bytes = 0;
};

} // namespace rangeherd
