#include "dispatcher/core/task/down_speed_calculator.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/services/dispatch_config.h"

#include <utility>

namespace rangeherd {
namespace {

constexpr const logger& log = logs::down_speed_calculator;

u32 tracer_cycle() { return dispatch_config::get_instance()._max_speed_tracer_time_cycle; }

} // namespace

down_speed_calculator::down_speed_calculator()
    : _down_speed_calc(dispatch_config::get_instance()._down_speed_calc_sample_count, ms_per_second),
      _avg_down_speed_calc(dispatch_config::get_instance()._avg_down_speed_calc_sample_count, ms_per_second),
      _this_cycle_calc(tracer_cycle() / ms_per_second, ms_per_second),
      _two_cycle_calc(tracer_cycle() / ms_per_second * 2, ms_per_second) {}

void down_speed_calculator::update(u64 uncomplete_size) {
    if (std::exchange(_is_first_update, false)) {
        _last = uncomplete_size;
        _first_update_tick = tick_count();
    } else if (uncomplete_size < _last) {
        const auto bytes = static_cast<u32>(std::exchange(_last, uncomplete_size) - uncomplete_size);
        for (speed_calculator* meter : {&_down_speed_calc, &_avg_down_speed_calc, &_this_cycle_calc, &_two_cycle_calc})
            meter->add_bytes(bytes);
        _download_bytes += bytes;
        _reset_bytes += bytes;
    } else if (uncomplete_size > _last) {
        // `_last` stays, so that bytes fetched again are not counted twice.
        LOG_WARN(log, "download roll back. _last: ", _last, " now_uncomplete_size: ", uncomplete_size);
    }
}

void down_speed_calculator::calc() {
    const dispatch_config& config = dispatch_config::get_instance();
    if (std::exchange(_is_first_calc, false) || elapsed_since(_last_calc_tick) >= config._calc_task_speed_cycle)
        calc_window_speeds();

    const u32 since_reset = elapsed_since(_reset_tick);
    if (since_reset > config._speed_calc_sample_count * ms_per_second)
        _reset_avg_speed = speed_of(_reset_bytes, since_reset);
    _max_reset_avg_speed = max_known(_max_reset_avg_speed, _reset_avg_speed);
}

void down_speed_calculator::calc_window_speeds() {
    _last_calc_tick = tick_count();
    _down_speed = saturate(_down_speed_calc.speed_value());
    _avg_down_speed = saturate(_avg_down_speed_calc.speed_value());
    _this_cycle_avg_speed = saturate(_this_cycle_calc.speed_value());
    const u32 two_cycle_speed = saturate(_two_cycle_calc.speed_value());
    _last_cycle_avg_speed = 2 * two_cycle_speed - _this_cycle_avg_speed;
    LOG_DEBUG(log, addressed{this}, " speed: ", _down_speed, " _this_cycle_avg_speed:", _this_cycle_avg_speed,
              " _two_cycle_calc_ptr->speed_value():", two_cycle_speed, " _avg_down_speed:", _avg_down_speed);
}

bool down_speed_calculator::has_run_for(u32 tracer_cycles) const {
    return elapsed_since(_first_update_tick) > tracer_cycles * tracer_cycle();
}

u32 down_speed_calculator::get_this_cycle_avg_speed() const {
    return has_run_for(1) ? _this_cycle_avg_speed : unknown_speed;
}

u32 down_speed_calculator::get_last_cycle_avg_speed() const {
    return has_run_for(2) ? _last_cycle_avg_speed : unknown_speed;
}

void down_speed_calculator::reset_avg() {
    _reset_bytes = 0;
    _reset_tick = tick_count();
    _reset_avg_speed = unknown_speed;
    _max_reset_avg_speed = unknown_speed;
}

} // namespace rangeherd
