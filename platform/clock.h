// The only clocks that the module reads.
#pragma once

#include <rangeherd/types.h>

namespace rangeherd::platform {

// Milliseconds since the system started. It wraps after 49 days, so compare differences only.
u32 tick_count();

// Seconds since 1970.
i64 time_of_day();

struct calendar_time {
    int year, month, day, hour, minute, second, millisecond;
};

calendar_time local_time();

} // namespace rangeherd::platform
