#pragma once

#include "dispatcher/core/base/values.h"

#include <vector>

namespace rangeherd {

// The speed of one pipe: a ring of samples that stand for 100 ms each.
class speed_window {
public:
    explicit speed_window(u32 seconds);

    // Each event's bytes go whole into one sample. The time since the newest sample counts as silence, unless
    // `no_gap_fill` says that nobody was measuring.
    void add_bytes(u64 bytes, u32 tick, bool no_gap_fill);
    void add_bytes_now(u64 bytes, bool no_gap_fill) { add_bytes(bytes, tick_count(), no_gap_fill); }

    // Counts the time since the newest sample as silence.
    void roll_forward();

    bool is_full() const { return _count == _samples.size(); }

    // Unknown while there is no sample.
    u32 get_speed() const;

private:
    void push_empty_sample();
    void fill_gap(u32 tick);

    std::vector<u64> _samples;
    std::size_t _newest = 0;
    std::size_t _count = 0;
    u32 _newest_tick = 0;
    u64 _total = 0;
};

} // namespace rangeherd
