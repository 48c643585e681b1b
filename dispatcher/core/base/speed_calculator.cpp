#include "dispatcher/core/base/speed_calculator.h"

#include <numeric>

namespace rangeherd {

speed_calculator::speed_calculator(u32 slot_count, u32 slot_ms)
    : _slots(std::max(slot_count, 1U)), _slot_ms(std::max(slot_ms, 1U)), _last_tick(tick_count()), _time(_last_tick),
      _first(_time / _slot_ms), _end(_first + 1) {}

void speed_calculator::add_bytes(u32 bytes) {
    advance();
    _slots[static_cast<std::size_t>((_end - 1) % _slots.size())] += bytes;
}

u64 speed_calculator::speed_value() {
    advance();
    // The slots that are not live yet still hold 0.
    return std::accumulate(_slots.begin(), _slots.end(), u64{0}) * ms_per_second / (_slot_ms * (_end - _first));
}

void speed_calculator::advance() {
    const u32 now = tick_count();
    _time += now - _last_tick;
    _last_tick = now;

    const u64 end = _time / _slot_ms + 1;
    clear_slots(_end, end);
    _end = end;
    if (_end - _first > _slots.size()) _first = _end - _slots.size();
}

void speed_calculator::clear_slots(u64 from, u64 to) {
    for (u64 slot = from; slot < std::min(to, from + _slots.size()); ++slot)
        _slots[static_cast<std::size_t>(slot % _slots.size())] = 0;
}

} // namespace rangeherd
