// One process-wide generator that gives the same numbers for the same seed on every platform.
#pragma once

#include <rangeherd/types.h>

namespace rangeherd::platform {

void seed_random_from_time_of_day();

// A number from 0 to `bound` - 1.
u32 random_below(u32 bound);

} // namespace rangeherd::platform
