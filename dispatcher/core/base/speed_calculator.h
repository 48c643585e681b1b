#pragma once

#include "dispatcher/core/base/values.h"

#include <vector>

namespace rangeherd {

// A speed meter over a ring of time slots. Its window grows from one slot to all of them and then slides.
class speed_calculator {
public:
    speed_calculator(u32 slot_count, u32 slot_ms);

    void add_bytes(u32 bytes);

    // The current slot counts as a whole one.
    u64 speed_value();

private:
    void advance();
    void clear_slots(u64 from, u64 to);

    std::vector<u32> _slots;
    u32 _slot_ms;
    u32 _last_tick;
    u64 _time; // the tick count, carried on past its wrap
    u64 _first;
    u64 _end;
};

} // namespace rangeherd
