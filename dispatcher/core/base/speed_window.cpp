#include "dispatcher/core/base/speed_window.h"

namespace rangeherd {
namespace {

constexpr u32 sample_ms = 100;

} // namespace

speed_window::speed_window(u32 seconds) : _samples(std::max(seconds * (ms_per_second / sample_ms), 1U)) {}

void speed_window::add_bytes(u64 bytes, u32 tick, bool no_gap_fill) {
    if (_count != 0 && !no_gap_fill) {
        fill_gap(tick);
        spread_back(bytes, tick);
    } else {
        if (_count == 0 || !is_in_newest_sample(tick)) {
            push_empty_sample();
            // Bytes stand for the time before them; a start of measuring, with none, for the time after it.
            _newest_tick = bytes == 0 ? tick : tick - sample_ms;
        }
        _samples[_newest] += bytes;
        _total += bytes;
    }
    _last_bytes_tick = tick;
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

// A tick on the border still belongs to the newest sample: one that started there would have no time yet.
bool speed_window::is_in_newest_sample(u32 tick) const { return tick - _newest_tick <= sample_ms; }

void speed_window::fill_gap(u32 tick) {
    const u32 elapsed = tick - _newest_tick;
    const u32 steps = elapsed == 0 ? 0 : (elapsed - 1) / sample_ms;
    for (u32 left = std::min(steps, count_of(_samples)); left > 0; --left) push_empty_sample();
    _newest_tick += steps * sample_ms;
}

// Each sample takes the bytes of its share of the time they stand for. Put whole into the newest one, a
// block that took longer than a sample would count beside the older blocks whose time it shares, and a full
// window would read up to one block's worth too high.
void speed_window::spread_back(u64 bytes, u32 tick) {
    const u64 span = tick - _last_bytes_tick;
    if (span == 0) {
        _samples[_newest] += bytes;
        _total += bytes;
        return;
    }
    u64 given = 0;
    u64 sample_start_back = tick - _newest_tick; // from the start of a sample to `tick`
    std::size_t at = _newest;
    for (std::size_t walked = 0; walked < _count; ++walked) {
        const u64 covered = share_of(bytes, std::min(sample_start_back, span), span);
        _samples[at] += covered - given;
        _total += covered - given;
        given = covered;
        if (sample_start_back >= span) break;
        sample_start_back += sample_ms;
        at = (at == 0 ? _samples.size() : at) - 1;
    }
}

} // namespace rangeherd
