#include "dispatcher/core/base/speed_window.h"

namespace rangeherd {
namespace {

constexpr u32 sample_ms = 100;

} // namespace

speed_window::speed_window(u32 seconds) : _samples(std::max(seconds * (ms_per_second / sample_ms), 1U)) {}

void speed_window::add_bytes(u64 bytes, u32 tick, bool no_gap_fill) {
    if (_count == 0 || (no_gap_fill && tick - _newest_tick > sample_ms)) {
        push_empty_sample();
        _newest_tick = tick;
    } else if (!no_gap_fill) {
        fill_gap(tick);
    }
    _samples[_newest] += bytes;
    _total += bytes;
}

void speed_window::roll_forward() {
    if (_count != 0) fill_gap(tick_count());
}

u32 speed_window::get_speed() const { return _count == 0 ? unknown_speed : speed_of(_total, u64{sample_ms} * _count); }

void speed_window::push_empty_sample() {
    if (++_newest == _samples.size()) _newest = 0;
    _total -= _samples[_newest];
    _samples[_newest] = 0;
    if (!is_full()) ++_count;
}

// A gap of g whole steps adds g samples, the last of which takes the bytes that end the gap. The samples stay on a
// grid of whole steps from the newest one, so that silence is counted once however often the window rolls forward.
void speed_window::fill_gap(u32 tick) {
    const u32 steps = (tick - _newest_tick) / sample_ms;
    for (u32 left = std::min(steps, count_of(_samples)); left > 0; --left) push_empty_sample();
    _newest_tick += steps * sample_ms;
}

} // namespace rangeherd
